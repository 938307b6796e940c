#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace torvane {

// The connection check: why a programming lead is not listed or does not open, found
// by looking at the system without root. Pure logic over a system tree, so that tests
// can hand it a made-up one.

// What the check looks at: the tree's root ("" for the running system: its /sys, /proc,
// /dev, /etc/group, /etc/passwd and serial lock folders) and who asks.
struct CheckInput
{
    QString root;
    QString userName;
    QList<uint> processGroups; // the group ids this program runs with
    bool isRoot = false;       // root may use every port
    uint userId = uint(-1);    // the user's id: the ports' owner and access lists, who may remove a lock
};

// One obstacle found, with the exact commands that remove it.
struct CheckFinding
{
    enum class Kind
    {
        AdapterClaimed,    // a USB serial chip without a port: a program took it
        AdapterNoDriver,   // a USB serial chip without a port and without a driver
        ModemManager,      // ModemManager probes new serial ports
        NotInGroup,        // the user is not in the group that owns the ports
        GroupNotInSession, // in the group, but this login session began before that
        PortClosed,        // the port's device file gives no group of the user access
        StaleLockFile,     // a serial lock file of a program that has ended
        NoComPort,         // Windows: no port of a known USB serial chip
        BadLockFile,       // a named pipe, link, device or huge file named as a lock file
    };
    Kind kind;
    QString summary;     // one line: what is wrong
    QString explanation; // why it matters
    QStringList fix;     // the commands that fix it, each as typed
    QString afterFix;    // what to do after the commands, or empty
};

// A USB serial adapter the kernel saw, with the port it made (empty when none).
struct UsbSerialAdapter
{
    QString chip;    // "CH340"
    QString usbId;   // "1a86:7523"
    QString product; // as the adapter names itself, may be empty
    QString port;    // "/dev/ttyUSB0", or empty
    QString driver;  // the driver bound to it, or empty
    QString module;  // the kernel module made for the chip
};

struct CheckResult
{
    QList<UsbSerialAdapter> adapters;
    QList<CheckFinding> findings;
};

CheckResult runConnectionCheck(const CheckInput &input);

struct SerialPortEntry;

// Where the system's tree cannot be read (Windows), what the serial ports tell: the
// ports of known USB serial chips, or, when there is none, where to look for the
// adapter and its driver.
CheckResult runPortsCheck(const QList<SerialPortEntry> &ports);

// The check that suits the running system: the system's tree on Linux, the ports on
// Windows.
CheckResult runLiveConnectionCheck();

// The check as the user reads it, the same in the window and in torvane-cli: the
// adapters seen, then each finding with its fix, or that nothing was found.
QString connectionCheckText(const CheckResult &result);

// The input for the running system and this program.
CheckInput liveCheckInput();

} // namespace torvane
