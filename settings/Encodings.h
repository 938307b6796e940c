#pragma once

#include "settings/FieldId.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace torvane {

// How a parameter field's value becomes its device value (one byte) and back. Every
// encoder returns the low 8 bits of its number, negative numbers included; every
// decoder returns the value or index to apply, which may lie outside the field.

enum class Coding
{
    Number,            // n
    LowBattery,        // the edit text as a whole number
    WheelDiameter,     // half inches, "700C" 55
    SpeedMeter,        // type code * 64 + signals (cbbBasSpdMtrType with speBasSpdMtrSig)
    SpeedMeterSignals, // speBasSpdMtrSig: only as part of SpeedMeter
    PlainIndex,        // i
    AssistLevel,       // index 0: 255, else i - 1
    SpeedLimit,        // index 0: 255, else i + 14 km/h
    SlowStartMode,     // i + 1
    WorkMode,          // index 0: 255, else i + 9
    None,              // info labels
};

Coding codingOf(FieldId id);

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
