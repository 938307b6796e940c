/*
 * Reads from a file tree what it tells about the use of serial ports: where lock files lie, what
 * one says, which processes run and since when. A caller can join a folder of lockFolders() with
 * lockFileName(), pass the path to readLockFile(), and hold the pid found against processAlive()
 * and processStartTime(). The functions share no state and report failure as 0, false, an empty
 * value or Absent. root goes in front of the /proc and lock folder paths, while readLockFile() and
 * lockFilePid() take a path as it is.
 */
#include "system/SystemTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
        // Compared by canonical path but returned under the name listed first: where /var/lock
        // links to /run/lock, only /var/lock comes back.
        const QString real = info.canonicalFilePath();
        if (canonical.contains(real))
            continue;
        canonical << real;
        found << path;
    }
    return found;
}

// Only a leading "/dev/" is cut; every slash left becomes an underscore, so "/dev/pts/3" gives
// "LCK..pts_3" and "/tmp/ttyX" gives "LCK.._tmp_ttyX".
QString lockFileName(const QString &location)
{
    QString name = location;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

namespace {

qint64 pidOfLockText(const QByteArray &bytes)
{
    // A newline among the four bytes marks text: "123\n" is parsed as 123 further down.
    if (bytes.size() == 4 && !bytes.contains('\n')) {
        // The old binary layout: the number as the machine stores an int.
        qint32 pid = 0;
        memcpy(&pid, bytes.constData(), sizeof pid);
        return pid > 0 ? pid : 0;
    }
    bool ok = false;
    // Only the first line counts, its padding trimmed: "      1234\nname" gives 1234. Empty text,
    // other words and numbers below 1 all end as 0.
    const qint64 pid = bytes.split('\n').value(0).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

#ifdef Q_OS_UNIX
// Anything but a regular file of lock size, named; empty for a file worth reading.
QString unholdableKind(const struct stat &st)
{
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("a symbolic link");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("a named pipe");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("a folder");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("a socket");
    // Links, pipes, folders and sockets are sorted out above, so what is not a regular file here
    // is a character or block device.
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("a device");
    if (st.st_size > kMaxLockFileBytes)
        return QStringLiteral("a file of %1 bytes").arg(qint64(st.st_size));
    return {};
}
#endif

} // namespace

LockFileState readLockFile(const QString &path)
{
    LockFileState state;
    QByteArray bytes;
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    // The type first, so that a device is never opened and a pipe never waited for;
    // then again on what was opened, in case something else took the name meanwhile.
    struct stat st;
    // lstat() describes a link itself, not its target. Any failure, not just a missing file,
    // leaves the state Absent.
    if (::lstat(native.constData(), &st) != 0)
        return state;
    state.what = unholdableKind(st);
    if (state.what.isEmpty()) {
        // O_NONBLOCK keeps the open from waiting for a pipe's writer, O_NOFOLLOW makes it fail on
        // a link that appeared after lstat(), and O_NOCTTY keeps a terminal from becoming the
        // controlling one.
        const int fd =
            ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            // A lock file we may not read is still a lock; its holder stays unknown.
            if (errno == ENOENT)
                return state;
        } else {
            if (::fstat(fd, &st) == 0)
                state.what = unholdableKind(st);
            if (state.what.isEmpty()) {
                char buffer[kMaxLockFileBytes];
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0)
                    bytes = QByteArray(buffer, qsizetype(n));
            }
            ::close(fd);
        }
    }
    // Filled in for Unholdable too. st describes the opened file, or what lstat() saw when nothing
    // was opened.
    state.ownerId = st.st_uid;
    state.modified = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
#else
    const QFileInfo info(path);
    // exists() follows links, so a link whose target is gone counts as present only through the
    // second test.
    if (!info.exists() && !info.isSymLink())
        return state;
    if (info.isSymLink())
        state.what = QStringLiteral("a symbolic link");
    else if (info.isDir())
        state.what = QStringLiteral("a folder");
    else if (!info.isFile())
        state.what = QStringLiteral("a device");
    else if (info.size() > kMaxLockFileBytes)
        state.what = QStringLiteral("a file of %1 bytes").arg(info.size());
    QFile file(path);
    if (state.what.isEmpty() && file.open(QIODevice::ReadOnly))
        bytes = file.read(kMaxLockFileBytes);
    state.ownerId = info.ownerId();
    state.modified = info.lastModified().toMSecsSinceEpoch();
#endif
    if (!state.what.isEmpty()) {
        state.kind = LockFileState::Kind::Unholdable;
        return state;
    }
    state.kind = LockFileState::Kind::Lock;
    // A file that could not be read arrives here without bytes and stays a Lock with pid 0.
    state.pid = pidOfLockText(bytes);
    return state;
}

qint64 lockFilePid(const QString &path)
{
    return readLockFile(path).pid;
}

qint64 processStartTime(const QString &root, qint64 pid)
{
#ifdef Q_OS_UNIX
    // Field 22 of the process's stat line, after the name in brackets (which may hold
    // blanks and brackets of its own), and "btime" of the system's.
    QFile stat(QStringLiteral("%1/proc/%2/stat").arg(root).arg(pid));
    QFile system(root + QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly) || !system.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.read(4096);
    // Cutting after the last bracket puts field 3, the state, at index 0 and so field 22 at index
    // 19, whatever the name holds.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ');
    bool ok = false;
    const qint64 ticks = fields.value(22 - 3).toLongLong(&ok);
    if (!ok)
        return 0;
    qint64 boot = 0;
    for (const QByteArray &entry : system.read(65536).split('\n')) {
        if (entry.startsWith("btime "))
            boot = entry.mid(6).trimmed().toLongLong();
    }
    // The tick rate is the running system's, even when root is a made-up tree.
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    if (boot <= 0 || perSecond <= 0)
        return 0;
    // Multiplied before dividing to keep the fraction: 12345 ticks at 100 per second are 123450
    // ms. The boot time has whole seconds only.
    return boot * 1000 + ticks * 1000 / perSecond;
#else
    Q_UNUSED(root);
    Q_UNUSED(pid);
    return 0;
#endif
}

QList<qint64> processes(const QString &root)
{
    QList<qint64> pids;
    const QStringList entries =
        QDir(root + QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        // Folders of /proc that are no process, such as "sys", fail the conversion and are
        // skipped.
        const qint64 pid = entry.toLongLong(&ok);
        if (ok && pid > 0)
            pids << pid;
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

// True for whichever process has the number now; only its start time can tell whether the number
// was reused.
bool processAlive(const QString &root, qint64 pid)
{
    return pid > 0 && QFileInfo(QStringLiteral("%1/proc/%2").arg(root).arg(pid)).isDir();
}

QString processName(const QString &root, qint64 pid)
{
    QFile comm(QStringLiteral("%1/proc/%2/comm").arg(root).arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    // The kernel ends comm with a newline, which trimmed() takes off.
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

QString describeProcess(const QString &root, qint64 pid)
{
    const QString name = processName(root, pid);
    return name.isEmpty() ? QStringLiteral("pid %1").arg(pid)
                          : QStringLiteral("%1 (pid %2)").arg(name).arg(pid);
}

} // namespace torvane::systemtree
