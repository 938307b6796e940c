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

// Replaces the file at path with bytes in one step: a temporary file beside it, written
// and synced, renamed over it, and the folder synced, so that neither a crash nor a
// power loss leaves half a file or brings the old one back. A symbolic link is followed
// (the file it leads to is replaced, the link stays). The replaced file's owner (when
// this process may give it away), group and mode stay. Temporary files an earlier save
// of this program left in the folder when it was killed are removed first. Returns the
// system's reason on failure, with the old file as it was; an empty text on success.
// replaced, when given, tells whether the new file took the old one's place even so: the
// rename was done and only the folder's sync failed.
QString replaceFile(const QString &path, const QByteArray &bytes, bool *replaced = nullptr);

// Writes bytes to a new file at path, never over anything there: written and synced under
// a temporary name beside it, then given its name in one step that fails when the name is
// taken, so that nobody sees half a file and of processes that claim one name at once only
// one gets it. taken says (with nothing written) that something is at path already.
// Returns the system's reason on failure, with nothing left behind; an empty text else.
// Not on Windows, where createNewFileWindows does it.
QString createNewFile(const QString &path, const QByteArray &bytes, bool &taken);

// Removes the copies a save of path on Windows left beside it when it was killed before
// its move ("NAME.<32 hex digits>.tmp", see replaceFileWindows), once they are older than
// a minute, so that no save still running loses its copy. Nothing else is touched: no
// other name, no folder, no link. Called at the start of each save there.
void removeStaleSaveCopies(const QString &path);

} // namespace torvane
