#include "profile/ProfileWindow.h"

#include <QStandardPaths>

namespace torvane {

QString ProfileWindow::userProfilesFolder() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/Profiles");
}

} // namespace torvane
