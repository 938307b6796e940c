#pragma once

#include "link/Operation.h"

#include <QString>

namespace torvane {

// How a restore ended: the operation's own report (kind Restore; after the read-back, as
// every write's, with what it found: readBack, mismatches).
struct RestoreReport
{
    OperationReport operation;
    // Beneath the result: where the backup made before the restore is, if one was.
    QString backupNote;
    // The technician said No to the changes: nothing was written.
    bool declined = false;

    // Written, read back and every value the backup's.
    bool restored() const
    {
        return operation.kind == OperationKind::Restore && operation.end == OperationEnd::Done &&
               operation.readBack && operation.mismatches.empty();
    }
};

} // namespace torvane
