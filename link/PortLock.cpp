#include "link/PortLock.h"

#include "settings/FileLocations.h"
#include "system/LockFileCheck.h"
#include "system/PortOpenFailure.h"
#include "system/SystemTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

namespace torvane {

namespace {

QString lockFolder()
{
    return currentFileLocations().locks;
}

// The device file a port name stands for, a link followed.
QString deviceFile(const QString &portName)
{
    const QString location = portDeviceLocation(portName);
    const QString device = QFileInfo(location).canonicalFilePath();
    return device.isEmpty() ? QDir::cleanPath(location) : device;
}

} // namespace

PortLock::PortLock(const QString &portName)
    : m_portName(portName), m_file(std::make_unique<QLockFile>(lockFilePath(portName)))
{
    // Only a holder that is gone lets go: a connection may last all day.
    m_file->setStaleLockTime(0);
    const QString serial = serialLockFilePath(portName);
    if (!serial.isEmpty()) {
        m_serialFile = std::make_unique<QLockFile>(serial);
        m_serialFile->setStaleLockTime(0);
    }
}

PortLock::~PortLock() = default;

QString PortLock::lockFilePath(const QString &portName)
{
    // Named after the device file the name stands for, so that a link and its target
    // share one lock, and apart from the serial programs' own "LCK.." files.
    QString name = deviceFile(portName);
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return lockFolder() + QStringLiteral("/torvane-port.%1.lock").arg(name);
}

namespace {

// Qt Serial Port's rule for where the serial lock file of a device at location goes: the
// first folder that holds the file already or may.
QString serialLockFileOf(const QString &location)
{
#ifdef Q_OS_UNIX
    const QString name = systemtree::lockFileName(location);
    for (const QString &folder : systemtree::lockFolders(QString())) {
        const QFileInfo info(folder);
        const QString path = folder + QLatin1Char('/') + name;
        if (info.isReadable() &&
            (QFileInfo(path).exists() || QFileInfo(path).isSymLink() || info.isWritable()))
            return path;
    }
#else
    Q_UNUSED(location);
#endif
    return {};
}

} // namespace

QString PortLock::serialLockFilePath(const QString &portName)
{
    return serialLockFileOf(deviceFile(portName));
}

QString PortLock::openName(const QString &portName)
{
#ifdef Q_OS_UNIX
    const QString location = portDeviceLocation(portName);
    const qsizetype slash = location.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        return location.left(slash) + QStringLiteral("/.") + location.mid(slash);
#endif
    return portName;
}

bool PortLock::clearWay(const QString &path, bool judgeHolder)
{
    if (path.isEmpty())
        return true;
    const systemtree::LockFileState state = systemtree::readLockFile(path);
    const LockVerdict verdict = judgeLockFile(QString(), state);
    if (!judgeHolder && verdict.kind != LockVerdict::Kind::Unholdable)
        return true;
    switch (verdict.kind) {
    case LockVerdict::Kind::Free:
        return true;
    case LockVerdict::Kind::Held:
        // Our own lock of an earlier connection, or one for QLockFile to judge.
        if (state.pid == QCoreApplication::applicationPid() || verdict.holder.isEmpty())
            return true;
        m_serialHolder = verdict.holder;
        return false;
    case LockVerdict::Kind::Stale:
        if (QFile::remove(path) || !QFileInfo(path).exists())
            return true;
        break;
    case LockVerdict::Kind::Unholdable:
        break;
    }
    m_obstacle = lockFileObstacle(
        path, verdict,
        lockRemovalCommand(path, mayRemoveLockFile(path, state, currentUserId(), false)));
    return false;
}

bool PortLock::tryLock()
{
    m_serialHolder.clear();
    m_obstacle.clear();
    // Each lock file is looked at before QLockFile opens it, which would wait for ever on
    // a named pipe and follow a link anywhere: ours, the serial one, and the serial
    // layer's per-open one. A live process named in the serial lock file holds the port,
    // whatever the file's layout: QLockFile would take a bare UUCP number for a stale
    // lock of another program. A stale one is removed here when we may, so that a number
    // since handed to another process does not keep the port.
    const QString serial = m_serialFile ? m_serialFile->fileName() : QString();
    const QString perOpen = serial.isEmpty() ? QString() : serialLockFileOf(openName(m_portName));
    if (!clearWay(m_file->fileName(), true) || !clearWay(serial, true))
        return false;
    // The per-open one is Qt's to judge (a connection that just ended may still hold it
    // for a moment); only what is no lock file at all is refused here.
    if (!clearWay(perOpen, false))
        return false;
    if (!m_file->tryLock(0))
        return false;
    if (!m_serialFile || m_serialFile->tryLock(0))
        return true;
    m_serialHolder = holderOf(*m_serialFile);
    m_file->unlock();
    return false;
}

bool PortLock::isLocked() const
{
    return m_file->isLocked();
}

QString PortLock::holder() const
{
    return m_serialHolder.isEmpty() ? holderOf(*m_file) : m_serialHolder;
}

QString PortLock::holderOf(const QLockFile &file)
{
    qint64 pid = 0;
    QString host;
    QString program;
    if (!file.getLockInfo(&pid, &host, &program) || pid <= 0)
        return {};
    return program.isEmpty() ? QStringLiteral("pid %1").arg(pid)
                             : QStringLiteral("%1 (pid %2)").arg(program).arg(pid);
}

} // namespace torvane
