#pragma once

#include "settings/FieldAccess.h"
#include "settings/ValueChanges.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace torvane {

// A parameter whose device value read back differs from the one written, with both as
// the window would show them.
struct Mismatch
{
    FieldId field;
    QString sent;
    QString readBack;
};

// Compares, block by block, the device values of each WriteRequest sent with those of
// the ReadReply that followed (blockValueChanges).
// valuesOf gives (sent, read back) for a block letter; a block sent nothing is not
// compared. sentFields holds the values as written, readFields as read back. A block
// read back short or not at all counts as differing in every value.
std::vector<Mismatch>
compareReadBack(const std::function<std::pair<QByteArray, QByteArray>(char)> &valuesOf,
                const FieldAccess &sentFields, const FieldAccess &readFields);

// "Assist 3 Current Limit [%] (Basic): sent 40, read back 99"
QString describeMismatch(const Mismatch &mismatch);

// The parameters of the blocks (letters) whose shown value differs between the backup
// taken before a write and the values read back after it, in frame order.
std::vector<ValueChange> changedValues(const QString &letters, const FieldAccess &before,
                                       const FieldAccess &after);

// "Current Limit [A] 20 → 22"
QString describeChange(const ValueChange &change);

// The words beneath a write's success message once its blocks were read back and match:
// "The values were read back and match." and, when a backup was at hand, "Changed: …; …"
// or "No value changed.".
QString readBackNote(const std::optional<std::vector<ValueChange>> &changes);

// The error box's text when a value read back differs from the one written.
QString readBackDiffersText();

} // namespace torvane
