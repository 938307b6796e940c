#pragma once

#include "link/Operation.h"
#include "settings/ValueChanges.h"

#include <QString>
#include <vector>

namespace torvane {

// How a restore ended: the operation's own report (kind Restore while the blocks were
// being written, RestoreCheck once the read-back had begun), and what the read-back found.
struct RestoreReport
{
    OperationReport operation;
    // Each device value read back that is not the one restored (from: restored, to:
    // read back); empty when all match or the read-back did not end.
    std::vector<ValueChange> differences;
    // Beneath the result: where the backup made before the restore is, if one was.
    QString backupNote;
    // The technician said No to the changes: nothing was written.
    bool declined = false;

    // Written, read back and every value the backup's.
    bool restored() const
    {
        return operation.kind == OperationKind::RestoreCheck &&
               operation.end == OperationEnd::Done && differences.empty();
    }
};

} // namespace torvane
