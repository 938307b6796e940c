#pragma once

#include <QByteArray>
#include <QString>

namespace torvane {

// The largest file taken for a profile; a real one is a few hundred bytes.
inline constexpr qint64 kMaxProfileBytes = 1024 * 1024;

// What reading a profile file gave.
struct FileRead
{
    enum class Status
    {
        Ok,
        Missing,     // nothing at the path, or a folder on the way is missing
        Folder,      // a folder, not a file
        Pipe,        // a named pipe
        Device,      // a device or other special file
        Socket,      // a socket
        SymlinkLoop, // symbolic links that lead round in a circle
        TooLarge,    // a regular file over kMaxProfileBytes
        Unreadable,  // the system refused to open or read it; reason says why
    };

    Status status = Status::Missing;
    QByteArray bytes; // the whole file, for Ok
    QString reason;   // the system's words, for Unreadable

    bool ok() const { return status == Status::Ok; }
};

// Reads the whole file at path, but only a regular file of at most kMaxProfileBytes:
// anything else is named and left unopened, so a pipe, a device or a huge file never
// blocks the caller or fills its memory. The type is checked again on the opened file,
// so a file swapped in between is caught too.
FileRead readRegularFile(const QString &path);

} // namespace torvane
