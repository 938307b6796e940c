#include "profile/ProfileWindow.h"

#include <QStandardPaths>

namespace torvane {

QString ProfileWindow::userProfilesFolder() const
{
    // The roaming %APPDATA% folder on Windows; the same as the local data folder elsewhere.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/Profiles");
}

} // namespace torvane
