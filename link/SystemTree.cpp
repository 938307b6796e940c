/*
 * Reads lock files and the process table through plain file access, keeping no state between
 * calls. A folder from lockFolders joined with lockFileName gives a path for lockFilePid, whose
 * number processAlive and describeProcess can look up. A lock file or process name that cannot be
 * read comes back as 0 or an empty string, not as an error.
 */
#include "link/SystemTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace torvane::systemtree {

QStringList lockFolders(const QString &root)
{
    // QSerialPort's list, the usual places of the UUCP convention.
    static const char *const kFolders[] = {"/var/lock",        "/run/lock",        "/etc/locks",
                                           "/var/spool/locks", "/var/spool/uucp",  "/tmp",
                                           "/var/tmp",         "/var/lock/lockdev"};
    QStringList found;
    QStringList canonical;
    for (const char *folder : kFolders) {
        const QString path = root + QLatin1String(folder);
        const QFileInfo info(path);
        if (!info.isDir())
            continue;
        // Links are resolved for the comparison only: when /var/lock links to /run/lock, the first
        // spelling, /var/lock, is returned and the second is skipped.
        const QString real = info.canonicalFilePath();
        if (canonical.contains(real))
            continue;
        canonical << real;
        found << path;
    }
    return found;
}

QString lockFileName(const QString &location)
{
    QString name = location;
    // /dev/pts/3 becomes pts_3, while /dev/./ttyUSB0 keeps its dot and becomes ._ttyUSB0, which
    // names a different lock file from that of /dev/ttyUSB0.
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

qint64 lockFilePid(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.read(128);
    // The text "123" with its line break is also four bytes long; the line break tells it from the
    // binary form.
    if (bytes.size() == 4 && !bytes.contains('\n')) {
        // The old binary layout: the number as the machine stores an int.
        qint32 pid = 0;
        memcpy(&pid, bytes.constData(), sizeof pid);
        return pid > 0 ? pid : 0;
    }
    bool ok = false;
    // Only the first line counts, and padding around the number is trimmed.
    const qint64 pid = bytes.split('\n').value(0).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

QList<qint64> processes(const QString &root)
{
    QList<qint64> pids;
    const QStringList entries =
        QDir(root + QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok && pid > 0)
            pids << pid;
    }
    // Sorted by value, since names compared as text would put 10 before 9.
    std::sort(pids.begin(), pids.end());
    return pids;
}

bool processAlive(const QString &root, qint64 pid)
{
    return pid > 0 && QFileInfo(QStringLiteral("%1/proc/%2").arg(root).arg(pid)).isDir();
}

QString processName(const QString &root, qint64 pid)
{
    QFile comm(QStringLiteral("%1/proc/%2/comm").arg(root).arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

QString describeProcess(const QString &root, qint64 pid)
{
    const QString name = processName(root, pid);
    return name.isEmpty() ? QStringLiteral("pid %1").arg(pid)
                          : QStringLiteral("%1 (pid %2)").arg(name).arg(pid);
}

} // namespace torvane::systemtree
