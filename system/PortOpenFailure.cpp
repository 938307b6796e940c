/*
 * Finds out why a serial port did not open and puts it into words. diagnoseOpenFailure examines
 * the device after the failed open, lets classifyOpenFailure pick the reason and gathers what the
 * text for that reason needs, such as the device file's access or the program that holds the port.
 * openFailureDetails builds the text from the filled PortOpenFailure alone, without looking at the
 * system again. portHolder names the holder of a busy port, from lock files first and then from
 * open files.
 */
#include "system/PortOpenFailure.h"

#include "system/LockFileCheck.h"
#include "system/PortNodeAccess.h"
#include "system/SerialPortList.h"
#include "system/SystemTree.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace torvane {

namespace {

#ifndef Q_OS_WIN
bool mayReadAndWrite(const QString &location)
{
#ifdef Q_OS_UNIX
    // access() asks with the user's real ids and groups, as open() will.
    return ::access(QFile::encodeName(location).constData(), R_OK | W_OK) == 0;
#else
    const QFileInfo info(location);
    return info.isReadable() && info.isWritable();
#endif
}
#endif

// Where the system hints help: the connection check looks further.
const QLatin1String kCheckHint("If the lead is plugged in and its port is not listed, run the "
                               "connection check (Help > Connection check..., or "
                               "torvane-cli ports --check).");

} // namespace

QString portDeviceLocation(const QString &portName)
{
#ifdef Q_OS_UNIX
    if (portName.startsWith(QLatin1Char('/')))
        return portName;
    return QStringLiteral("/dev/") + portName;
#else
    return portName;
#endif
}

// The order of the tests matters. QSerialPort gives PermissionError both for missing rights and
// for a port held elsewhere, so accessible is tested first to tell them apart: PermissionError
// with accessible false is PermissionDenied, with accessible true it is InUse.
PortOpenFailure::Reason classifyOpenFailure(bool exists, bool accessible,
                                            QSerialPort::SerialPortError error)
{
    using Reason = PortOpenFailure::Reason;
    if (!exists || error == QSerialPort::DeviceNotFoundError)
        return Reason::NoSuchDevice;
    if (!accessible)
        return Reason::PermissionDenied;
    if (error == QSerialPort::UnsupportedOperationError)
        return Reason::NotASerialDevice;
    // The user may use the device, yet it was refused: its lock file is held or it is
    // opened exclusively, both by another program.
    if (error == QSerialPort::PermissionError)
        return Reason::InUse;
    return Reason::Other;
}

PortOpenFailure diagnoseOpenFailure(const QString &portName, QSerialPort::SerialPortError error,
                                    const QString &systemText)
{
    PortOpenFailure failure;
    failure.portName = portName;
    failure.systemText = systemText;
    failure.userName = currentUserName();
    // An empty name would stand for the folder /dev/ on Unix, which exists and would be diagnosed
    // as a device. The reason stays Other, but openFailureDetails answers an empty name before it
    // looks at the reason.
    if (portName.isEmpty())
        return failure;
#ifdef Q_OS_WIN
    // No device file to look at and no group to join: Qt's error is all there is, and
    // access denied to a port means that another program holds it.
    failure.reason = classifyOpenFailure(true, true, error);
#else
    const QString location = portDeviceLocation(portName);
    const QFileInfo info(location);
    // Looked up now, after the open failed: a lead pulled in the meantime is told as NoSuchDevice,
    // whatever error Qt gave.
    const bool exists = info.exists();
    failure.reason = classifyOpenFailure(exists, exists && mayReadAndWrite(location), error);
    if (exists)
        failure.group = info.group();
    if (failure.reason == PortOpenFailure::Reason::PermissionDenied) {
        // The device file itself: a port no group may use needs a rule, not a group.
        const NodeAccess node = readNodeAccess(location);
        failure.node = describeNode(node, info.owner(), info.group());
        // A device file of root:root with mode 0600 gives false and leads to the udev rule. When
        // the file could not be looked at, the advice stays with the group, since nothing shows
        // that a rule is needed.
        failure.groupHelps = !node.known || groupMayReadWrite(node);
        // Both names are turned into locations first, so that on Unix "ttyUSB0" and "/dev/ttyUSB0"
        // match. With no match usbId stays empty, and the rule goes by the kernel name instead.
        for (const SerialPortEntry &entry : serialPortEntries()) {
            if (portDeviceLocation(entry.name) == location)
                failure.usbId = entry.usbId;
        }
    }
    // The search may go through the open files of many processes, so it is made only for the one
    // reason whose text names a holder.
    if (failure.reason == PortOpenFailure::Reason::InUse)
        failure.holder = portHolder(location);
#endif
    return failure;
}

// The device is deliberately not looked at: its path may exist again as another program's
// terminal, and a diagnosis of that would give a different reason.
PortOpenFailure missingDeviceFailure(const QString &portName)
{
    PortOpenFailure failure;
    failure.portName = portName;
    failure.reason = PortOpenFailure::Reason::NoSuchDevice;
    failure.userName = currentUserName();
    return failure;
}

QString openFailureDetails(const PortOpenFailure &failure)
{
    using Reason = PortOpenFailure::Reason;
    if (failure.portName.isEmpty())
        return QStringLiteral("No port is picked. Plug in the programming lead; its port joins "
                              "the list within two seconds (F5 rescans at once).\n") +
               kCheckHint;

    QString reason;
    switch (failure.reason) {
    case Reason::NoSuchDevice:
        reason = QStringLiteral("No such device: the lead is unplugged, or was pulled since the "
                                "list was made. Plug it in and pick its port again.\n") +
                 kCheckHint;
        break;
    case Reason::PermissionDenied: {
        if (!failure.groupHelps) {
            // When the login name is unknown, the command shows $USER, which the user's shell
            // fills in when it is typed.
            const QString user =
                failure.userName.isEmpty() ? QStringLiteral("$USER") : failure.userName;
            // Plugging the lead in again is part of the remedy, because the rule acts when the
            // device appears; a file already there keeps its mode. The login must be renewed
            // because a running session keeps the groups it began with.
            reason =
                QStringLiteral("Permission denied: the port's device file is %1, so no "
                               "group gives the user %2 access to it. A udev rule gives the "
                               "lead's port to the group \"dialout\":\n    %3\nthen unplug "
                               "the lead and plug it in again (and, if %2 is not in "
                               "\"dialout\" yet: sudo usermod -aG dialout %2, then log out "
                               "and in again).")
                    .arg(failure.node, user,
                         udevRuleCommands(failure.usbId, QFileInfo(failure.portName).fileName())
                             .join(QStringLiteral("\n    ")));
            break;
        }
        // Serial devices belong to the group "dialout" on Debian and its kin.
        const QString group = failure.group.isEmpty() || failure.group == QLatin1String("root")
                                  ? QStringLiteral("dialout")
                                  : failure.group;
        const QString user =
            failure.userName.isEmpty() ? QStringLiteral("$USER") : failure.userName;
        // Without -a, usermod -G would replace the user's other extra groups instead of adding
        // this one.
        reason = QStringLiteral("Permission denied: the user %2 may not use this port. Add the "
                                "user to the group \"%1\":\n    sudo usermod -aG %1 %2\nthen log "
                                "out and in again.")
                     .arg(group, user);
        break;
    }
    case Reason::InUse:
        reason = failure.holder.isEmpty()
                     ? QStringLiteral("The port is in use by another program. Close that "
                                      "program, then connect again.")
                     : QStringLiteral("The port is in use by another program: %1. Close that "
                                      "program, then connect again.")
                           .arg(failure.holder);
        break;
    // classifyOpenFailure does not give this reason. Whoever sets it must fill obstacle too, or
    // the text would end after the port's name.
    case Reason::LockFile:
        reason = failure.obstacle;
        break;
    case Reason::NotASerialDevice:
        reason = QStringLiteral("This is not a serial device. Pick the lead's port from the list "
                                "(on Linux /dev/ttyUSB0, /dev/ttyACM0 or the like).");
        break;
    case Reason::Other:
        reason = failure.systemText.isEmpty()
                     ? QStringLiteral("The system gave no reason.")
                     : QStringLiteral("The system says: %1").arg(failure.systemText);
        break;
    }
    // Both values go in with one call, so a "%1" within the system's text or a port name is not
    // taken for a placeholder.
    return QStringLiteral("Port: %1\n%2").arg(failure.portName, reason);
}

QString portHolder(const QString &location, const QString &root)
{
    using namespace systemtree;
    // A lock file names its owner; one whose process is gone, or whose number a later
    // process has, is stale and names no one.
    const QString lockName = lockFileName(location);
    // The first folder with a live holder decides. judgeLockFile fills holder only for a Held lock
    // that names a process, so a free, stale or unholdable one, or one without a number, leads on
    // to the next folder and at last to the open files.
    for (const QString &folder : lockFolders(root)) {
        const LockVerdict verdict =
            judgeLockFile(root, readLockFile(folder + QLatin1Char('/') + lockName));
        if (!verdict.holder.isEmpty())
            return verdict.holder;
    }
    // A program that opened the device without a lock file: its open files tell, for
    // the processes this user may look into.
    for (const qint64 pid : processes(root)) {
        const QDir fds(QStringLiteral("%1/proc/%2/fd").arg(root).arg(pid));
        // The entries are links to whatever the process has open. System is needed beside Files,
        // since devices, pipes and sockets are left out without it. A folder this user may not
        // read gives an empty list, so that process is passed over.
        const QStringList entries =
            fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fd : entries) {
            // The target is compared as text with location, which carries no root prefix: in a
            // made-up tree the links must also point to plain names such as "/dev/ttyUSB0".
            if (QFile::symLinkTarget(fds.filePath(fd)) == location)
                return describeProcess(root, pid);
        }
    }
    return {};
}

QString currentUserName()
{
#ifdef Q_OS_UNIX
    // The account of the real user id comes first, because USER is only a variable and may be
    // unset or changed. The name is copied at once, as getpwuid returns storage that a later call
    // may overwrite.
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
#endif
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? qEnvironmentVariable("USERNAME") : user;
}

uint currentUserId()
{
#ifdef Q_OS_UNIX
    // The real id, not the effective one, to agree with access() in mayReadAndWrite, which judges
    // by the real id as well.
    return ::getuid();
#else
    return 0;
#endif
}

} // namespace torvane
