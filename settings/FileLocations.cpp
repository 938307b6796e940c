#include "settings/FileLocations.h"

#include "settings/ProgramName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace torvane {

namespace {

const QString kSettingsName = QStringLiteral("torvane-config.ini");

HostSystem currentSystem()
{
#ifdef Q_OS_WIN
    return HostSystem::Windows;
#else
    return HostSystem::Linux;
#endif
}

UserFolders currentUserFolders()
{
    UserFolders folders;
    folders.temp = QDir::tempPath();
#ifdef Q_OS_WIN
    // The roaming folder, which follows the user from machine to machine; Qt's generic
    // data folder is the local one.
    folders.dataHome = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
    if (folders.dataHome.isEmpty())
        folders.dataHome =
            QFileInfo(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).path();
#else
    folders.dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    folders.configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (const char *folder : {"/run/lock", "/var/lock"}) {
        const QFileInfo info(QString::fromLatin1(folder));
        if (info.isDir() && info.isWritable())
            folders.systemLockFolders << info.absoluteFilePath();
    }
    // Asked only when needed: Qt warns of a session without one.
    if (folders.systemLockFolders.isEmpty())
        folders.runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
#endif
    return folders;
}

} // namespace

FileLocations fileLocations(HostSystem system, const UserFolders &folders)
{
    FileLocations where;
    where.data = folders.dataHome + u'/' + QString::fromLatin1(kApplicationTitle);
    where.profiles = where.data + QStringLiteral("/Profiles");
    where.backups = where.data + QStringLiteral("/Backups");
    switch (system) {
    case HostSystem::Linux:
        // Settings apart from data, where the desktop keeps every program's.
        where.settingsFile = folders.configHome + QStringLiteral("/torvane/") + kSettingsName;
        where.locks = !folders.systemLockFolders.isEmpty() ? folders.systemLockFolders.first()
                      : !folders.runtime.isEmpty()         ? folders.runtime
                                                           : folders.temp;
        break;
    case HostSystem::Windows:
        // All the program keeps in one folder; earlier versions had the settings in a
        // folder of their own.
        where.settingsFile = where.data + u'/' + kSettingsName;
        where.earlierSettingsFile = folders.dataHome + QStringLiteral("/torvane/") + kSettingsName;
        // A lock a killed tool left behind is gone with the temporary files, and is
        // never among the user's own.
        where.locks = folders.temp;
        break;
    }
    return where;
}

FileLocations currentFileLocations()
{
    return fileLocations(currentSystem(), currentUserFolders());
}

bool takeOverEarlierSettings(const FileLocations &locations)
{
    const QString &earlier = locations.earlierSettingsFile;
    if (earlier.isEmpty() || QFileInfo::exists(locations.settingsFile) ||
        !QFileInfo::exists(earlier))
        return false;
    if (!QDir().mkpath(QFileInfo(locations.settingsFile).path()) ||
        !QFile::copy(earlier, locations.settingsFile))
        return false;
    QFile::remove(earlier);
    QDir().rmdir(QFileInfo(earlier).path());
    return true;
}

} // namespace torvane
