#pragma once

#include <QString>

namespace torvane {

// How this program writes a change, "from → to": the window with the arrow sign, the
// command-line tool with "->" (setChangeArrow at its start), which reads the same on a
// console or terminal whose code page is not UTF-8, in a log and in a script's grep.
QString changeArrow();
void setChangeArrow(const QString &arrow);

} // namespace torvane
