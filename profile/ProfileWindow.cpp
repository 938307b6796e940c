/*
 * Supplies the default user profiles folder, which a window may override.
 */
#include "profile/ProfileWindow.h"

#include "settings/FileLocations.h"

namespace torvane {

QString ProfileWindow::userProfilesFolder() const
{
    return currentFileLocations().profiles;
}

} // namespace torvane
