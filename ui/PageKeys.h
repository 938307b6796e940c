#pragma once

class QTabWidget;
class QWidget;

namespace torvane {

// Ctrl+PgDn and Ctrl+Tab show the next page, Ctrl+PgUp and Ctrl+Shift+Tab the one
// before (each wraps round), wherever the focus is in the window: a list with the focus
// would otherwise take Ctrl+PgDn as a change of its value, and a control of the right
// panel would take none of them.
void bindPageKeys(QWidget &window, QTabWidget &pages);

} // namespace torvane
