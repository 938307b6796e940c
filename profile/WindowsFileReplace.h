#pragma once

#include <QByteArray>
#include <QString>

namespace torvane {

// Replaces the file at path with bytes in one step, the Windows way: a new file beside
// it, written and flushed to disk, then moved over the target with MoveFileEx (replace
// existing, write through). On any failure the new file is removed and the target keeps
// its old bytes. Throws EWriteError with the system's reason (a sharing violation when
// another program holds the target open).
void replaceFileWindows(const QString &path, const QByteArray &bytes);

// Writes bytes to a new file at path the same way, but the move never replaces anything:
// false (with nothing written) when the name is taken, true once the file is there.
// Throws EWriteError with the system's reason otherwise.
bool createNewFileWindows(const QString &path, const QByteArray &bytes);

} // namespace torvane
