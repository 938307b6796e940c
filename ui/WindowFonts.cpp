#include "ui/WindowFonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

namespace torvane {

namespace {

const char *const kTahomaFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/tahomabd.ttf",
};

QFont tahoma(int pixelSize, bool bold)
{
    QFont font;
    // Narrow sans serifs first: the labels were measured for Tahoma.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("DejaVu Sans")});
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
    for (const char *path : kTahomaFiles) {
        const QString file = QString::fromLatin1(path);
        if (QFile::exists(file))
            QFontDatabase::addApplicationFont(file);
    }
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
