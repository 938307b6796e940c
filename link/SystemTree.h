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

// The process number written in a lock file (ASCII in any of the usual layouts, or a
// binary int of four bytes); 0 when there is none.
qint64 lockFilePid(const QString &path);

// The processes in root's /proc, by number.
QList<qint64> processes(const QString &root);

bool processAlive(const QString &root, qint64 pid);

// The short program name of a process (its "comm"); empty when it cannot be read.
QString processName(const QString &root, qint64 pid);

// "name (pid N)", or "pid N" when the name cannot be read.
QString describeProcess(const QString &root, qint64 pid);

} // namespace torvane::systemtree
