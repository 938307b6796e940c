#pragma once

#include <QString>

namespace torvane::help {

// The manual is one source for every system. A part that holds for one system only
// stands between a line "<!-- only linux -->" (or "<!-- only windows -->") and a line
// "<!-- end only -->". Keeps the parts for `system` ("linux", "windows") and drops the
// others; an empty `system` keeps every part. The marker lines themselves are dropped.
// A marker of an unknown system, a part inside another or one never ended is an error:
// `error` then says which line, and the result is empty.
QString sectionsForSystem(const QString &markdown, const QString &system, QString *error);

} // namespace torvane::help
