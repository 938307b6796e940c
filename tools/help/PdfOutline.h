#pragma once

#include <QString>
#include <vector>

namespace torvane::help {

// One bookmark: its title, its depth (1 for a section, 2 for a subsection of the last
// section before it), the page it leads to (0 for the first) and the height on that
// page to show at the top of the window, in points from the page's foot.
struct OutlineEntry
{
    QString title;
    int level = 1;
    int page = 0;
    double top = 0;
};

// Adds an outline (bookmarks) to a finished PDF file as an incremental update appended
// to it: the outline objects, a catalog that names them and opens the outline panel,
// and an xref section whose trailer points back to the file's own. The file's bytes
// are kept as they are. Expects a classic xref table and a single page tree, as
// QPdfWriter writes them. Returns an error text, empty on success.
QString appendPdfOutline(const QString &path, const std::vector<OutlineEntry> &entries);

} // namespace torvane::help
