#include "ui/Pictures.h"

#include <QImageReader>
#include <QString>

// The resources live in a static library, so nothing would pull them into the program
// unless they are registered by name.
static void registerPictureResources()
{
    Q_INIT_RESOURCE(pictures);
}

namespace torvane {

void loadPictures()
{
    static const bool registered = (registerPictureResources(), true);
    Q_UNUSED(registered);
}

QPixmap picture(const QString &fileName)
{
    loadPictures();
    // Told the format and not to guess, the reader goes straight to its own PNG decoder;
    // guessing would first load and ask every image-format plugin on the machine.
    QImageReader reader(QStringLiteral(":/pictures/") + fileName, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 72, 128, 256})
        icon.addPixmap(picture(QStringLiteral("icon-%1.png").arg(size)));
    return icon;
}

} // namespace torvane
