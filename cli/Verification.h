#pragma once

#include "settings/FieldAccess.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace torvane::cli {

// A parameter whose device value read back differs from the one written, with both as
// the window would show them.
struct Mismatch
{
    FieldId field;
    QString sent;
    QString readBack;
};

// Compares, block by block, the device values of each WriteRequest sent with those of
// the ReadReply that followed: raw bytes, so no clamp or list rule can hide a change.
// valuesOf gives (sent, read back) for a block letter. sentFields holds the values as
// written, readFields as read back. A block read back short or not at all counts as
// differing in every value.
std::vector<Mismatch>
compareReadBack(const std::function<std::pair<QByteArray, QByteArray>(char)> &valuesOf,
                const FieldAccess &sentFields, const FieldAccess &readFields);

// "Assist 3 Current Limit [%] (Basic): sent 40, read back 99"
QString describeMismatch(const Mismatch &mismatch);

} // namespace torvane::cli
