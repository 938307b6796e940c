#include "link/PortLock.h"

#include "link/PortOpenFailure.h"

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

} // namespace

PortLock::PortLock(const QString &portName)
    : m_portName(portName), m_file(std::make_unique<QLockFile>(lockFilePath(portName)))
{
    // Only a holder that is gone lets go: a connection may last all day.
    m_file->setStaleLockTime(0);
}

PortLock::~PortLock() = default;

QString PortLock::lockFilePath(const QString &portName)
{
    // Named after the device file the name stands for, so that a link and its target
    // share one lock, and apart from the serial programs' own "LCK.." files.
    const QString location = portDeviceLocation(portName);
    const QString device = QFileInfo(location).canonicalFilePath();
    QString name = device.isEmpty() ? QDir::cleanPath(location) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return lockFolder() + QStringLiteral("/torvane-port.%1.lock").arg(name);
}

bool PortLock::tryLock()
{
    return m_file->tryLock(0);
}

bool PortLock::isLocked() const
{
    return m_file->isLocked();
}

QString PortLock::holder() const
{
    qint64 pid = 0;
    QString host;
    QString program;
    if (!m_file->getLockInfo(&pid, &host, &program) || pid <= 0)
        return {};
    return program.isEmpty() ? QStringLiteral("pid %1").arg(pid)
                             : QStringLiteral("%1 (pid %2)").arg(program).arg(pid);
}

} // namespace torvane
