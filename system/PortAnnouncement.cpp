/*
 * Publishes a port name to other programs of the same user through a pair of files in a runtime
 * folder: a .port file with the name and a .lock file that the announcing object keeps locked
 * while it lives. Readers try that lock to tell a live offer from a lapsed one. A set shared by
 * the whole process, guarded by a mutex, remembers the names announcedPorts has returned, and
 * mayOpen uses it to refuse a name whose offer is gone.
 */
#include "system/PortAnnouncement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>

namespace torvane {

namespace {

const QString kPortSuffix = QStringLiteral(".port");
const QString kLockSuffix = QStringLiteral(".lock");

QString lockPathFor(const QString &portFile)
{
    return portFile.left(portFile.size() - kPortSuffix.size()) + kLockSuffix;
}

// Every port an announcement has offered to this process.
QSet<QString> &offeredPorts()
{
    static QSet<QString> offered;
    return offered;
}
QMutex &offeredMutex()
{
    static QMutex mutex;
    return mutex;
}

} // namespace

QString PortAnnouncement::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QStringLiteral("/torvane-ports");
}

PortAnnouncement::PortAnnouncement(const QString &portName)
{
    const QDir dir(folder());
    if (!dir.mkpath(QStringLiteral(".")))
        return;
    const QString base = dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    // The lock comes before the port file: a reader that finds a .port file with a free lock
    // deletes it, so the other order could lose a fresh offer.
    auto lock = std::make_unique<QLockFile>(base + kLockSuffix);
    lock->setStaleLockTime(0); // only a dead owner makes it stale, never its age
    if (!lock->tryLock(0))
        return;
    QFile file(base + kPortSuffix);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(portName.toUtf8()) < 0)
        return;
    // Set only once every step has succeeded, so after a failure isActive is false and the
    // destructor has no file to remove.
    m_portFile = file.fileName();
    m_lock = std::move(lock);
}

PortAnnouncement::~PortAnnouncement()
{
    // m_lock is released after this body, so the file is withdrawn while still locked.
    if (!m_portFile.isEmpty())
        QFile::remove(m_portFile);
}

bool PortAnnouncement::isActive() const
{
    return m_lock != nullptr;
}

QStringList PortAnnouncement::announcedPorts()
{
    QStringList ports;
    const QDir dir(folder());
    const QStringList files =
        dir.entryList({QStringLiteral("*") + kPortSuffix}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        const QString portFile = dir.filePath(name);
        QLockFile lock(lockPathFor(portFile));
        lock.setStaleLockTime(0);
        if (lock.tryLock(0)) {
            // Nobody holds it any more: the owner is gone without withdrawing.
            QFile::remove(portFile);
            lock.unlock();
            continue;
        }
        // LockFailedError means that someone holds the lock, so the offer is live. Any other error
        // tells nothing about an owner: the offer is skipped, but its file stays.
        if (lock.error() != QLockFile::LockFailedError)
            continue;
        QFile file(portFile);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString port = QString::fromUtf8(file.readAll()).trimmed();
        if (!port.isEmpty() && QFileInfo::exists(port) && !ports.contains(port))
            ports << port;
    }
    const QMutexLocker lock(&offeredMutex());
    for (const QString &port : std::as_const(ports))
        offeredPorts().insert(port);
    return ports;
}

bool PortAnnouncement::mayOpen(const QString &portName)
{
    {
        const QMutexLocker lock(&offeredMutex());
        if (!offeredPorts().contains(portName))
            return true;
    }
    // The mutex must be free again here, because announcedPorts locks it too and it is not
    // recursive.
    return announcedPorts().contains(portName);
}

} // namespace torvane
