#pragma once

#include "settings/FieldAccess.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace torvane {

// A parameter whose device value differs between two sets of fields, with both as the
// window shows them ("25km/h", "50km/h (not in the list)").
struct ValueChange
{
    FieldId field;
    QString from;
    QString to;
    bool operator==(const ValueChange &) const = default;
};

// The fields that make up the device value at a position of a block's frame order: one,
// except the Basic block's last value, which the speed-meter type and signals share.
std::vector<FieldId> fieldsOfDeviceValue(char letter, int position);

// The device values of a block (letter) that differ between two frames' values, compared as
// bytes, so no clamp or list rule can hide a change; each named by the fields as from and to
// show it. Where both show alike, the device values are named beside the texts ("nothing"
// for one missing, as in a block read back short).
std::vector<ValueChange> blockValueChanges(char letter, const QByteArray &fromValues,
                                           const QByteArray &toValues, const FieldAccess &from,
                                           const FieldAccess &to);

// Every device value of the three blocks that differs from one set of fields to the
// other, compared as bytes, so no clamp or list rule can hide a change. Where both show
// alike, the device values are named beside the texts.
std::vector<ValueChange> deviceValueChanges(const FieldAccess &from, const FieldAccess &to);

// "Speed Limit (Pedal Assist): 25km/h -> 50km/h (not in the list)".
QString describeValueChange(const ValueChange &change);

} // namespace torvane
