// The bytes on the line of the operation a button or a restore starts: planned before its
// first request, counted as requests are handed over and replies taken (LineProgress).
#include "link/LinkControl.h"

namespace torvane {

void LinkControl::planProgress(Transfer transfer, const std::vector<char> &letters)
{
    const bool writes = transfer == Transfer::Write;
    // A restore reads the three blocks in any case; a write when its backup is due,
    // unless the pages hold them as read.
    const bool backupRead =
        writes && (m_restore || (backupDue() && m_readCopy.unedited(m_fields) == nullptr));
    const bool readBack = writes && (m_policies.readBackAfterWrite || m_restore);
    m_progress = LineProgress(linePlan(transfer, letters, backupRead, readBack));
    reportProgress();
}

void LinkControl::reportProgress() const
{
    m_events.on(event::Progress{m_progress.done(), m_progress.total()});
}

} // namespace torvane
