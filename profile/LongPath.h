#pragma once

#include <QString>

namespace torvane {

// The form of an absolute Windows path that the system's file calls take at any length,
// beyond the 260 characters they take otherwise: "\\?\C:\folder\file.el", and
// "\\?\UNC\server\share\file.el" for a network path. The system takes such a path as it
// stands, so the separators become backslashes and "." and ".." are resolved here (".."
// stops at the drive or share). A path that is not absolute ("file.el", "C:file.el",
// "\folder") or that already names the system's namespace ("\\?\", "\\.\") comes back
// unchanged. Plain text in, plain text out, on any system.
QString windowsLongPath(const QString &path);

} // namespace torvane
