#include "link/PortOpenFailure.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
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
    if (portName.isEmpty())
        return failure;
#ifdef Q_OS_WIN
    // No device file to look at and no group to join: Qt's error is all there is, and
    // access denied to a port means that another program holds it.
    failure.reason = classifyOpenFailure(true, true, error);
#else
    const QString location = portDeviceLocation(portName);
    const QFileInfo info(location);
    const bool exists = info.exists();
    failure.reason = classifyOpenFailure(exists, exists && mayReadAndWrite(location), error);
    if (exists)
        failure.group = info.group();
#endif
    return failure;
}

QString openFailureDetails(const PortOpenFailure &failure)
{
    using Reason = PortOpenFailure::Reason;
    if (failure.portName.isEmpty())
        return QStringLiteral("No port is picked. Plug in the programming lead and rescan the "
                              "ports (F5).");

    QString reason;
    switch (failure.reason) {
    case Reason::NoSuchDevice:
        reason = QStringLiteral("No such device: the lead may be unplugged. Plug it in and "
                                "rescan the ports (F5).");
        break;
    case Reason::PermissionDenied: {
        // Serial devices belong to the group "dialout" on Debian and its kin.
        const QString group = failure.group.isEmpty() || failure.group == QLatin1String("root")
                                  ? QStringLiteral("dialout")
                                  : failure.group;
        reason = QStringLiteral("Permission denied: your user may not use this port. Add it to "
                                "the group \"%1\" (sudo usermod -aG %1 $USER), then log out and "
                                "in again.")
                     .arg(group);
        break;
    }
    case Reason::InUse:
        reason = QStringLiteral("The port is in use by another program. Close that program, then "
                                "connect again.");
        break;
    case Reason::NotASerialDevice:
        reason = QStringLiteral("This device is not a serial port.");
        break;
    case Reason::Other:
        reason = failure.systemText.isEmpty()
                     ? QStringLiteral("The system gave no reason.")
                     : QStringLiteral("The system says: %1").arg(failure.systemText);
        break;
    }
    return QStringLiteral("Port: %1\n%2").arg(failure.portName, reason);
}

} // namespace torvane
