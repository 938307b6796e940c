/*
 * Builds the item texts of three choice lists from fixed data, keeping no state between calls. The
 * low-battery list is looked up in a small table by the nominal-voltage text.
 */
#include "settings/RunTimeLists.h"

#include <array>

namespace torvane {

namespace {

struct LowBatteryRun
{
    const char *nominalVoltage;
    int first;
    int last;
};

// Both ends belong to the run: "24V" gives 18, 19, 20, 21 and 22, five items.
constexpr std::array<LowBatteryRun, 6> kLowBatteryRuns{{
    {"24V", 18, 22},
    {"36V", 28, 32},
    {"48V", 38, 43},
    {"60V", 48, 55},
    {"24-48V", 18, 43},
    {"24-60V", 18, 55},
}};

} // namespace

QStringList wheelDiameterItems()
{
    QStringList items;
    for (int inches = 16; inches <= 30; ++inches)
        items.append(QString::number(inches));
    // "700C" is a 28-inch class rim; it sits right before "28" so that the item order
    // follows the diameter.
    items.insert(items.indexOf(QStringLiteral("28")), QStringLiteral("700C"));
    return items;
}

QStringList speedMeterTypeItems()
{
    return {QStringLiteral("External, Wheel Meter"), QStringLiteral("Internal, Motor Meter"),
            QStringLiteral("By Motor Phase")};
}

QStringList lowBatteryItems(const QString &nominalVoltage)
{
    QStringList items;
    for (const LowBatteryRun &run : kLowBatteryRuns) {
        // The match is exact and case-sensitive, so "24v" or "24 V" finds no run and the list
        // stays empty.
        if (nominalVoltage == QLatin1String(run.nominalVoltage)) {
            for (int volts = run.first; volts <= run.last; ++volts)
                items.append(QString::number(volts));
            break;
        }
    }
    return items;
}

} // namespace torvane
