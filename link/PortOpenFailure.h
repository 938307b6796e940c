#pragma once

#include <QSerialPort>
#include <QString>

namespace torvane {

// Why a serial port did not open, in the words a user can act on. The message of the
// open error stays "Error opening serial port"; these details go beneath it.
struct PortOpenFailure
{
    enum class Reason
    {
        NoSuchDevice,     // unplugged, or a stale entry of the port list
        PermissionDenied, // the user may not use the device (on Linux: not in its group)
        InUse,            // another program holds the port
        NotASerialDevice, // the path exists but is no serial port
        Other             // the system's own text says why
    };

    QString portName; // as picked in the list
    Reason reason = Reason::Other;
    QString systemText; // the system's description of the error
    QString group;      // the group that owns the device, for the permission hint
};

// The device file a port name stands for: the name itself when it is a path, else the
// name under /dev (as QSerialPort opens it).
QString portDeviceLocation(const QString &portName);

// Sorts a failed open by what is known about the device: whether it exists, whether
// the user may read and write it, and the error QSerialPort gave.
PortOpenFailure::Reason classifyOpenFailure(bool exists, bool accessible,
                                            QSerialPort::SerialPortError error);

// Looks at the device of portName after QSerialPort failed to open it with error and
// systemText.
PortOpenFailure diagnoseOpenFailure(const QString &portName, QSerialPort::SerialPortError error,
                                    const QString &systemText);

// The lines shown beneath the error message: the port, the reason and what to do.
QString openFailureDetails(const PortOpenFailure &failure);

} // namespace torvane
