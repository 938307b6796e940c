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
    // False when another process holds the port; holder() then says who, if known. False
    // too when a lock file is in the way that nobody holds and we may not remove (a
    // stale one of another user), or that is no lock file at all (a named pipe, a link,
    // a device, a huge file): obstacle() then says which and how to remove it. Lock
    // files are never opened in a way that could wait or follow a link.
    bool tryLock();
    bool isLocked() const;
    // "torvane-cli (pid 1234)", or empty when the lock file names no live process.
    QString holder() const;
    // Why a lock file nobody holds keeps the port, with the command that removes it;
    // empty when a holder (or nothing known) refused it.
    const QString &obstacle() const { return m_obstacle; }

    // The lock file of a port: in the system's serial lock folder when we may write
    // there (so that the lock is shared by all users), else in the user's runtime folder.
    static QString lockFilePath(const QString &portName);
    // The serial lock file of a port's device, where Qt Serial Port and the UUCP
    // convention look for it; empty when no folder may hold it (or not on Unix).
    static QString serialLockFilePath(const QString &portName);
    // The name the serial layer opens the port under, so that its per-open lock file is
    // its own: "/dev/./ttyUSB0" for ttyUSB0 (see SerialWorker).
    static QString openName(const QString &portName);

private:
    static QString holderOf(const QLockFile &file);
    // Clears a lock file out of the way, or says why it stays and refuses the port; a
    // live holder refuses it too when judgeHolder is set.
    bool clearWay(const QString &path, bool judgeHolder);

    QString m_portName;
    std::unique_ptr<QLockFile> m_file;
    std::unique_ptr<QLockFile> m_serialFile; // null without a serial lock folder
    QString m_serialHolder; // who holds the serial lock file, when that refused the port
    QString m_obstacle;
};

} // namespace torvane
