/*
 * Decides whether a serial lock file really keeps a port busy, and words the remedy when no one
 * holds it. judgeLockFile weighs the state already read from the file against the processes under
 * root and gives a verdict. mayRemoveLockFile and lockRemovalCommand settle which command the user
 * needs, and lockFileObstacle joins verdict and command into one text. Nothing here removes a file
 * itself.
 */
#include "system/LockFileCheck.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace torvane {

namespace {

// Process start times come from whole seconds of the boot time; a lock written within
// this of its process's start is taken for that process's.
constexpr qint64 kStartSlackMs = 2000;

} // namespace

LockVerdict judgeLockFile(const QString &root, const systemtree::LockFileState &state)
{
    using Kind = systemtree::LockFileState::Kind;
    LockVerdict verdict;
    switch (state.kind) {
    case Kind::Absent:
        return verdict;
    case Kind::Unholdable:
        verdict.kind = LockVerdict::Kind::Unholdable;
        verdict.why = QStringLiteral("It is %1, not a lock file: no program holds the port "
                                     "through it, yet programs that honour lock files take the "
                                     "port for busy.")
                          .arg(state.what);
        return verdict;
    case Kind::Lock:
        break;
    }
    // A file naming no process is left alone: it may be a lock being written this moment.
    if (state.pid <= 0 || systemtree::processAlive(root, state.pid)) {
        // A live process proves nothing by itself, since the system hands numbers out again. For a
        // lock last written at 100000 ms, a process started at 101500 still counts as its maker,
        // one started at 102500 does not. When either time is unknown (0), the lock stays Held.
        const qint64 started = systemtree::processStartTime(root, state.pid);
        const bool later =
            started > 0 && state.modified > 0 && started > state.modified + kStartSlackMs;
        if (state.pid <= 0 || !later) {
            verdict.kind = LockVerdict::Kind::Held;
            if (state.pid > 0)
                verdict.holder = systemtree::describeProcess(root, state.pid);
            return verdict;
        }
        verdict.kind = LockVerdict::Kind::Stale;
        verdict.why = QStringLiteral("Process %1, which made it, has ended; the number now "
                                     "belongs to %2, started after the lock was made.")
                          .arg(state.pid)
                          .arg(systemtree::describeProcess(root, state.pid));
        return verdict;
    }
    verdict.kind = LockVerdict::Kind::Stale;
    verdict.why = QStringLiteral("Process %1, which made it, has ended.").arg(state.pid);
    return verdict;
}

bool mayRemoveLockFile(const QString &path, const systemtree::LockFileState &state, uint userId,
                       bool isRoot)
{
    if (isRoot)
        return true;
#ifdef Q_OS_UNIX
    struct stat folder;
    if (::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder) != 0)
        return false;
    const bool writable =
        folder.st_uid == userId ? (folder.st_mode & S_IWUSR) != 0 : (folder.st_mode & S_IWOTH) != 0;
    const bool sticky = (folder.st_mode & S_ISVTX) != 0;
    // In a sticky folder such as /tmp, write permission is not enough: only the owner of the file
    // or of the folder may remove an entry. User 1000 may so remove their own lock there, but not
    // one of user 1001.
    return writable && (!sticky || state.ownerId == userId || folder.st_uid == userId);
#else
    Q_UNUSED(path);
    Q_UNUSED(state);
    Q_UNUSED(userId);
    return true;
#endif
}

QString lockRemovalCommand(const QString &path, bool mayRemove)
{
    return (mayRemove ? QStringLiteral("rm %1") : QStringLiteral("sudo rm %1")).arg(path);
}

QString lockFileObstacle(const QString &path, const LockVerdict &verdict, const QString &removal)
{
    // Meant for Unholdable and Stale verdicts: a Held or Free one would get the stale wording,
    // with nothing in why to explain it.
    const QString what = verdict.kind == LockVerdict::Kind::Unholdable
                             ? QStringLiteral("The port's lock file %1 is in the way. ")
                             : QStringLiteral("A stale lock file keeps the port: %1. ");
    return what.arg(path) + verdict.why +
           QStringLiteral(" Remove it, then connect again:\n    %1").arg(removal);
}

} // namespace torvane
