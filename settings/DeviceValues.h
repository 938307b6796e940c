#pragma once

#include "settings/FieldAccess.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace torvane {

// The text of the extra item a pick list shows for a device value no item stands for:
// "50km/h (not in the list)".
QString offListItemText(const QString &shown);

// A device value as the field's list would show it if it had an item for it: "50km/h"
// for a speed limit, "15.5" for a wheel diameter in half inches, the number otherwise.
QString deviceValueText(FieldId id, int deviceValue);

// The item index a profile stores for a device value no item stands for, where one
// encodes back to exactly that value (a speed limit of 50 km/h is index 36); nothing
// where none does.
std::optional<int> indexForDeviceValue(FieldId id, int deviceValue);

// One line per field of the blocks named by letters ("RST", "S") that holds a device
// value it cannot show as it is: "Speed Limit (Pedal Assist): 50km/h, not in the list".
QStringList heldDeviceValueLines(const QString &letters, const FieldAccess &fields);

// The text beneath a read's success message when any value was outside the lists,
// empty otherwise.
QString heldDeviceValueReport(const QString &letters, const FieldAccess &fields);

} // namespace torvane
