#pragma once

#include "system/SystemTree.h"

#include <QString>

namespace torvane {

// Whether a lock file keeps a port from us, judged from the file and the process it
// names under root ("" for the running system), so that tests can hand it a made-up one.
struct LockVerdict
{
    enum class Kind
    {
        Free,      // no lock file
        Held,      // a live process made it: holder says who
        Stale,     // its process has ended, or the number now belongs to a later process
        Unholdable // no lock file at all (a pipe, a link, a device, a huge file)
    };
    Kind kind = Kind::Free;
    QString holder; // Held: "minicom (pid 77)"
    QString why;    // Stale and Unholdable: what is wrong with the file, one sentence
};

// As a lock of the running system is judged, with the file already read. A process
// counts as the lock's maker only when it began before the file was last written: a
// number the system has since handed to another process ("sleep") holds nothing.
LockVerdict judgeLockFile(const QString &root, const systemtree::LockFileState &state);

// Whether the user (userId, or root) may remove the lock file at path: not another
// user's file in a folder only its owners may remove from, nor one in a folder the user
// may not write.
bool mayRemoveLockFile(const QString &path, const systemtree::LockFileState &state, uint userId,
                       bool isRoot);

// The command that removes the lock file shown as path: "rm PATH", or "sudo rm PATH".
QString lockRemovalCommand(const QString &path, bool mayRemove);

// The lines shown beneath "Error opening serial port" for a lock file that keeps the
// port and that no one is holding: what is wrong with it, and the command that removes it.
QString lockFileObstacle(const QString &path, const LockVerdict &verdict, const QString &removal);

} // namespace torvane
