#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace torvane {

// Keeps a serial port ours for a whole connection. Qt Serial Port takes a lock file for
// each open and drops it at each close, and the link closes and reopens the port after
// every reply; in that gap another program could take the port. This lock lasts from
// Connect to Disconnect (or a lost line) and every instance of this project's tools
// takes it before opening a port, so a second one is refused for as long as the first
// is connected. A crashed holder's lock lapses with its process.
//
// On Unix it also holds the serial lock file that terminal programs honour
// ("LCK..ttyUSB0" in /var/lock) for the whole connection, so that they cannot take the
// port in the restarts either; a live holder of that file refuses the port as well.
// The serial layer then opens the port under a name whose per-open lock file is Qt's
// alone (see SerialWorker).
class PortLock
{
public:
    explicit PortLock(const QString &portName);
    ~PortLock();
    PortLock(const PortLock &) = delete;
    PortLock &operator=(const PortLock &) = delete;

    const QString &portName() const { return m_portName; }
    // False when another process holds the port; holder() then says who, if known.
    bool tryLock();
    bool isLocked() const;
    // "torvane-cli (pid 1234)", or empty when the lock file names no live process.
    QString holder() const;

    // The lock file of a port: in the system's serial lock folder when we may write
    // there (so that the lock is shared by all users), else in the user's runtime folder.
    static QString lockFilePath(const QString &portName);
    // The serial lock file of a port's device, where Qt Serial Port and the UUCP
    // convention look for it; empty when no folder may hold it (or not on Unix).
    static QString serialLockFilePath(const QString &portName);

private:
    static QString holderOf(const QLockFile &file);

    QString m_portName;
    std::unique_ptr<QLockFile> m_file;
    std::unique_ptr<QLockFile> m_serialFile; // null without a serial lock folder
    QString m_serialHolder; // who holds the serial lock file, when that refused the port
};

} // namespace torvane
