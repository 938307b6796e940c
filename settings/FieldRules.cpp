#include "settings/FieldRules.h"

namespace torvane {

int clampNumber(int v, int minValue, int maxValue)
{
    if (minValue == maxValue)
        return v;
    if (v < minValue)
        return minValue;
    if (v > maxValue)
        return maxValue;
    return v;
}

int pickIndexAfterApply(int currentIndex, int index, int count)
{
    if (index == currentIndex)
        return currentIndex;
    if (index >= 0 && index < count)
        return index;
    return -1;
}

} // namespace torvane
