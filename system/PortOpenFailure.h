#pragma once

#include <QSerialPort>
#include <QString>

namespace torvane {

// Why a serial port did not open, in the words a user can act on. The message of the
// open error stays "Error opening serial port"; these details go beneath it, the same in
// the window and in torvane-cli.
struct PortOpenFailure
{
    enum class Reason
    {
        NoSuchDevice,     // unplugged, or a stale entry of the port list
        PermissionDenied, // the user may not use the device (on Linux: not in its group)
        InUse,            // another program holds the port
        NotASerialDevice, // the path exists but is no serial port
        LockFile,         // a lock file nobody holds is in the way (obstacle says which)
        Other             // the system's own text says why
    };

    QString portName; // as picked in the list
    Reason reason = Reason::Other;
    QString systemText; // the system's description of the error
    QString group;      // the group that owns the device, for the permission hint
    QString holder;     // who holds a busy port, "brltty (pid 812)"; empty when unknown
    QString userName;   // the user running the program, for the permission hint
    QString obstacle;   // LockFile: the file, what is wrong with it and how to remove it
    // The permission hint's device file: "crw------- root root", and whether joining its
    // group would give access (else a udev rule for the adapter, usbId "1a86:7523", does).
    QString node;
    bool groupHelps = true;
    QString usbId;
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

// A port the program will not open because the list entry is stale (the announcement of
// an emulator that has ended): told as a missing device.
PortOpenFailure missingDeviceFailure(const QString &portName);

// The lines shown beneath the error message: the port, the reason and what to do.
QString openFailureDetails(const PortOpenFailure &failure);

// The program that holds the serial device at location, as "name (pid N)", looked up
// under root (empty for the running system): first the serial lock files (the UUCP
// convention that QSerialPort and most serial programs follow) whose process is alive,
// then the open files of the processes this user may look into. Empty when none is
// found.
QString portHolder(const QString &location, const QString &root = {});

// The user running this program (login name), or empty where that cannot be told.
QString currentUserName();

// The user's id on Unix; 0 elsewhere.
uint currentUserId();

} // namespace torvane
