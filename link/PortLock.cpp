#include "link/PortLock.h"

#include "link/PortOpenFailure.h"
#include "link/SystemTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace torvane {

namespace {

QString lockFolder()
{
#ifdef Q_OS_UNIX
    for (const char *folder : {"/run/lock", "/var/lock"}) {
        const QFileInfo info(QString::fromLatin1(folder));
        if (info.isDir() && info.isWritable())
            return info.absoluteFilePath();
    }
#endif
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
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

QString PortLock::serialLockFilePath(const QString &portName)
{
#ifdef Q_OS_UNIX
    // Qt Serial Port's rule: the first folder that holds the file already or may.
    const QString name = systemtree::lockFileName(deviceFile(portName));
    for (const QString &folder : systemtree::lockFolders(QString())) {
        const QFileInfo info(folder);
        const QString path = folder + QLatin1Char('/') + name;
        if (info.isReadable() && (QFileInfo::exists(path) || info.isWritable()))
            return path;
    }
#else
    Q_UNUSED(portName);
#endif
    return {};
}

bool PortLock::tryLock()
{
    m_serialHolder.clear();
    if (!m_file->tryLock(0))
        return false;
    if (!m_serialFile)
        return true;
    // A live process named in the serial lock file holds the port, whatever the file's
    // layout: QLockFile would take a bare UUCP number for a stale lock of another program.
    const qint64 pid = systemtree::lockFilePid(m_serialFile->fileName());
    const bool heldAlive = pid > 0 && pid != QCoreApplication::applicationPid() &&
                           systemtree::processAlive(QString(), pid);
    if (!heldAlive && m_serialFile->tryLock(0))
        return true;
    m_serialHolder = heldAlive ? systemtree::describeProcess(QString(), pid) : QString();
    if (m_serialHolder.isEmpty())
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
