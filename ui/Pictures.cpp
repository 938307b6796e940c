#include "ui/Pictures.h"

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

QIcon programIcon()
{
    loadPictures();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 72, 128, 256})
        icon.addFile(QStringLiteral(":/pictures/icon-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace torvane
