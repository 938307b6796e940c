#pragma once

#include <QString>
#include <QStringList>

namespace torvane {

// Where the program keeps its files, worked out from plain values so that each system's
// answer can be checked on any system. Both tools share every place: one per-user folder
// (named with the program's title, as stored files have it) holds the profiles and the
// backups, and on Windows the window's settings too; lock files go where the system keeps
// locks, or to a folder that is emptied with the session.
enum class HostSystem
{
    Linux,
    Windows
};

// What the system gives for the user, with "/" between folders.
struct UserFolders
{
    QString dataHome;   // Linux: $XDG_DATA_HOME or ~/.local/share; Windows: %APPDATA%
    QString configHome; // Linux: $XDG_CONFIG_HOME or ~/.config; not used on Windows
    QString runtime;    // Linux: the session's runtime folder; not used on Windows
    QString temp;       // the temporary folder (Windows: %TEMP%, under %LOCALAPPDATA%)
    // Linux: the system's lock folders the user may write to, the one to use first.
    QStringList systemLockFolders;
};

struct FileLocations
{
    QString data; // the per-user folder
    QString profiles;
    QString backups;
    QString settingsFile;
    // Where an earlier version kept the settings, taken over once (empty: nowhere else).
    QString earlierSettingsFile;
    QString locks;
};

FileLocations fileLocations(HostSystem system, const UserFolders &folders);

// This machine's answer.
FileLocations currentFileLocations();

// When the settings file does not exist and the earlier one does, moves the earlier one
// into its place (and its folder too, once empty). True when it moved.
bool takeOverEarlierSettings(const FileLocations &locations);

} // namespace torvane
