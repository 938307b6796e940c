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

private:
    QString m_portName;
    std::unique_ptr<QLockFile> m_file;
};

} // namespace torvane
