#pragma once

namespace torvane {

// The value a number field shows when v is set: below min gives min, otherwise above
// max gives max (the first test that holds wins, which matters when max < min: then 0
// with min 1 and max 0 shows 1, and every v from 1 up shows 0). When min equals max,
// v is shown unchanged.
int clampNumber(int v, int minValue, int maxValue);

// The pick list's index after applying index: the same index changes nothing, an
// index of an item selects it, anything else clears the selection (-1).
int pickIndexAfterApply(int currentIndex, int index, int count);

} // namespace torvane
