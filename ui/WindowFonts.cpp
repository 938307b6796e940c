#include "ui/WindowFonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

namespace torvane {

namespace {

#ifndef Q_OS_WIN
// Wine's Tahoma, for the regular text. Its bold companion (tahomabd.ttf) is left out on
// purpose: at 11 px it draws hardly heavier than the regular face and with wide gaps
// ("/ dev/ ttyS0"), so bold text takes DejaVu Sans Condensed Bold instead, a face of
// the same family of designs, crisp at this size and about as wide as Tahoma Bold.
const char kWineTahoma[] = "/usr/share/wine/fonts/tahoma.ttf";

bool wineTahomaLoaded = false;
#else
// Windows has Tahoma and its own Tahoma Bold, which is heavy and tight as it should be.
constexpr bool wineTahomaLoaded = false;
#endif

QFont tahoma(int pixelSize, bool bold)
{
    QFont font;
    if (bold && wineTahomaLoaded) {
        font.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Tahoma"),
                          QStringLiteral("Liberation Sans")});
    } else {
        // Narrow sans serifs first: the labels were measured for Tahoma.
        font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                          QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                          QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
    }
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace

void loadWindowFonts()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
#ifndef Q_OS_WIN
    const QString file = QString::fromLatin1(kWineTahoma);
    if (QFile::exists(file))
        wineTahomaLoaded = QFontDatabase::addApplicationFont(file) >= 0;
#endif
}

QFont windowFont(bool bold)
{
    return tahoma(11, bold);
}

QFont tabCaptionFont()
{
    return tahoma(21, false);
}

} // namespace torvane
