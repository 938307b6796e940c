#include "ui/Pictures.h"

#include "link/BackgroundTask.h"

#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <memory>

// The resources live in a static library, so nothing would pull them into the program
// unless they are registered by name.
static void registerPictureResources()
{
    Q_INIT_RESOURCE(pictures);
}

namespace torvane {

namespace {

const int kIconSizes[] = {16, 24, 32, 48, 64, 72, 128, 256};

QString iconFile(int size)
{
    return QStringLiteral("icon-%1.png").arg(size);
}

QImage decode(const QString &fileName)
{
    // Told the format and not to guess, the reader goes straight to its own PNG decoder;
    // guessing would first load and ask every image-format plugin on the machine.
    QImageReader reader(QStringLiteral(":/pictures/") + fileName, "png");
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    // The form a pixmap keeps on raster platforms, so QPixmap::fromImage takes it as it is.
    if (image.hasAlphaChannel())
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

using Decoded = QHash<QString, QImage>;

// Everything the window and its icon show, decoded on a thread of their own (QImage may
// be used off the window's thread; QPixmap may not) while the fonts load.
Decoded decodeStartPictures()
{
    Decoded decoded;
    for (const char *name : {"logo.png", "rescan.png"})
        decoded.insert(QString::fromLatin1(name), decode(QString::fromLatin1(name)));
    for (int size : kIconSizes)
        decoded.insert(iconFile(size), decode(iconFile(size)));
    return decoded;
}

// Used from the window's thread only.
std::unique_ptr<BackgroundTask<Decoded>> startPictures;

} // namespace

void loadPictures()
{
    // Once: the resources registered, then their decoding started.
    static const bool started = [] {
        registerPictureResources();
#ifdef Q_OS_WIN
        // A process whose first PNG was decoded on another thread than this one never
        // ends under Wine: its C++ runtime waits at unload on an object nothing will
        // signal. One small picture decoded here first avoids that, at a fraction of a
        // millisecond.
        decode(iconFile(kIconSizes[0]));
#endif
        startPictures = std::make_unique<BackgroundTask<Decoded>>(decodeStartPictures);
        return true;
    }();
    Q_UNUSED(started);
}

QPixmap picture(const QString &fileName)
{
    loadPictures();
    const Decoded &decoded = startPictures->get();
    const auto ready = decoded.constFind(fileName);
    return QPixmap::fromImage(ready != decoded.cend() ? *ready : decode(fileName));
}

QIcon programIcon()
{
    QIcon icon;
    for (int size : kIconSizes)
        icon.addPixmap(picture(iconFile(size)));
    return icon;
}

} // namespace torvane
