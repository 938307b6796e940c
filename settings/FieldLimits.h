#pragma once

#include "settings/FieldId.h"

namespace torvane {

// The values a parameter field offers the technician, as whole numbers: a number field's
// MinValue..MaxValue, a pick list's item indexes 0..count-1 once its items are filled,
// the low-battery voltages of every nominal voltage (18..55). A value outside them is
// one the window cannot show as it is: a number field would clamp it, a pick list would
// lose its selection, and its device value would be one no item stands for.
struct ValueRange
{
    int low;
    int high;
    bool holds(int v) const { return v >= low && v <= high; }
};

ValueRange offeredRange(FieldId id);

// Whether out-of-range values are list items that do not exist (pick lists, the
// low-battery list) rather than numbers beyond a bound.
bool offersItems(FieldId id);

} // namespace torvane
