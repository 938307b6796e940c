#pragma once

#include "link/WriteVerification.h"
#include "settings/FieldId.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace torvane::cli {

// What a write did to a controller, for scripts: the blocks ("Basic", ...) by what came
// back, the field the controller refused, and the backup made before. write's JSON, its
// JSON error and each --log line carry it as fields of their own (addWriteOutcome).
struct WriteOutcome
{
    QStringList written;
    QStringList refused;
    QStringList sentNoAnswer;
    QStringList notSent;
    std::optional<FieldId> refusedField;
    QString backup; // empty: none was made
    std::vector<ValueChange> changes;
};

} // namespace torvane::cli
