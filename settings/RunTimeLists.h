#pragma once

#include <QString>
#include <QStringList>

namespace torvane {

// "16" to "30" with "700C" in front of "28": "700C" is item 12, "28" item 13.
QStringList wheelDiameterItems();

// "External, Wheel Meter", "Internal, Motor Meter", "By Motor Phase".
QStringList speedMeterTypeItems();

// The low-battery voltages offered for a nominal-voltage text ("24V", "36V", "48V",
// "60V", "24-48V", "24-60V"); no items for any other text.
QStringList lowBatteryItems(const QString &nominalVoltage);

} // namespace torvane
