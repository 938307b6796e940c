#pragma once

#include "settings/FieldId.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace torvane {

// How a parameter field's value becomes its device value (one byte) and back; a field's
// Coding is a column of the field table. Every encoder returns the low 8 bits of its number,
// negative numbers included; every decoder returns the value or index to apply, which may lie
// outside the field.

quint8 lowByte(int n);

quint8 encodeNumber(int n);

// Throws EConvertError when the text is not a whole number.
quint8 encodeLowBattery(const QString &text);
// The index of the item whose text is c's decimal text, -1 when there is none.
int decodeLowBattery(int c, const QStringList &items);

// index is the list's value, itemText the text it shows (empty for no selection).
// Throws EConvertError when "700C" is not selected and itemText is not a whole number.
quint8 encodeWheelDiameter(int index, const QString &itemText);
int decodeWheelDiameter(int c);

struct SpeedMeterSetting
{
    int typeIndex;
    int signalCount;
};
quint8 encodeSpeedMeter(int typeIndex, int signalCount);
SpeedMeterSetting decodeSpeedMeter(int c);

quint8 encodePlainIndex(int i);
int decodePlainIndex(int c);
quint8 encodeAssistLevel(int i);
int decodeAssistLevel(int c);
quint8 encodeSpeedLimit(int i);
int decodeSpeedLimit(int c);
quint8 encodeSlowStartMode(int i);
int decodeSlowStartMode(int c);
quint8 encodeWorkMode(int i);
int decodeWorkMode(int c);

} // namespace torvane
