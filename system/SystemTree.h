#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace torvane::systemtree {

// Reading the parts of a Linux system that tell about serial ports: the process table,
// serial lock files. Every function takes the root of the tree ("" for the running
// system), so that tests can hand it a made-up one. Nothing here needs root.

// The folders where serial programs keep their lock files, those that exist, each once
// (/var/lock is usually /run/lock).
QStringList lockFolders(const QString &root);

// The lock file's name for the device at location: "LCK..ttyUSB0", "LCK..pts_3".
QString lockFileName(const QString &location);

// A lock file as found, read without waiting and without following a link: anyone may
// put a named pipe, a link to a device or a huge file where a lock file belongs.
struct LockFileState
{
    enum class Kind
    {
        Absent,    // nothing there (or nothing that can be looked at)
        Lock,      // a small regular file: pid and modified tell the rest
        Unholdable // anything else: what names it
    };
    Kind kind = Kind::Absent;
    QString what;        // Unholdable: "a named pipe", "a symbolic link", "a file of 5000000 bytes"
    qint64 pid = 0;      // Lock: the process it names; 0 when it names none
    qint64 modified = 0; // Lock: when it was last written, in ms since the epoch
    uint ownerId = 0;
};

// The largest file taken for a lock file; one holds a number and perhaps two names.
inline constexpr qint64 kMaxLockFileBytes = 4096;

LockFileState readLockFile(const QString &path);

// The process number written in a lock file (ASCII in any of the usual layouts, or a
// binary int of four bytes); 0 when there is none or it is no lock file.
qint64 lockFilePid(const QString &path);

// When a process of root's /proc began, in ms since the epoch (from its start in clock
// ticks after boot and the boot time); 0 when it cannot be told.
qint64 processStartTime(const QString &root, qint64 pid);

// The processes in root's /proc, by number.
QList<qint64> processes(const QString &root);

bool processAlive(const QString &root, qint64 pid);

// The short program name of a process (its "comm"); empty when it cannot be read.
QString processName(const QString &root, qint64 pid);

// "name (pid N)", or "pid N" when the name cannot be read.
QString describeProcess(const QString &root, qint64 pid);

} // namespace torvane::systemtree
