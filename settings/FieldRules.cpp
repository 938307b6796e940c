/*
 * Decides, without keeping any state, what a control shows after a value, index, key or text
 * reaches it.
 */
#include "settings/FieldRules.h"

#include "settings/IntegerText.h"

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

bool lowBatteryKeyAccepted(QChar key)
{
    return key.unicode() == 8 || (key.unicode() >= u'0' && key.unicode() <= u'9');
}

std::optional<int> lowBatteryClampPick(const QString &text, const QStringList &items)
{
    if (text.isEmpty() || items.isEmpty())
        return std::nullopt;
    std::optional<int> pick;
    QString current = text;
    // With items 18 to 55, "60" picks index 37 and goes on as "55", so the next test compares that
    // item. "5" skips this branch and picks 0 below.
    if (textToInt(items.last()) < textToInt(current)) {
        pick = int(items.size()) - 1;
        current = items.last();
    }
    if (textToInt(current) < textToInt(items.first()))
        pick = 0;
    return pick;
}

} // namespace torvane
