#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <optional>

namespace torvane {

// The value a number field shows when v is set: below min gives min, otherwise above
// max gives max (the first test that holds wins, which matters when max < min: then 0
// with min 1 and max 0 shows 1, and every v from 1 up shows 0). When min equals max,
// v is shown unchanged.
int clampNumber(int v, int minValue, int maxValue);

// The pick list's index after applying index: the same index changes nothing, an
// index of an item selects it, anything else clears the selection (-1).
int pickIndexAfterApply(int currentIndex, int index, int count);

// The low-battery entry's key filter: backspace (code 8) and the digits "0" to "9"
// pass, everything else is dropped.
bool lowBatteryKeyAccepted(QChar key);

// The low-battery clamp after a user change of the edit text: the index of the item to
// pick, or nothing. Above the last item's number gives the last item; below the first
// item's number gives the first. Nothing for an empty text, and nothing when there are
// no items (there is no range to clamp to). Throws EConvertError when the text or an
// item is not a whole number.
std::optional<int> lowBatteryClampPick(const QString &text, const QStringList &items);

} // namespace torvane
