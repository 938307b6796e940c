#pragma once

#include <QString>

namespace torvane {

// Every field of the window that the link control or the profile files reach, named
// after its control. Parameter fields first, in frame order of their blocks, then the
// six controller-info labels.
enum class FieldId
{
    // Basic block ('R')
    cbbBasLowBat,
    speBasCurrLim,
    speBasAssist0CurrLim,
    speBasAssist1CurrLim,
    speBasAssist2CurrLim,
    speBasAssist3CurrLim,
    speBasAssist4CurrLim,
    speBasAssist5CurrLim,
    speBasAssist6CurrLim,
    speBasAssist7CurrLim,
    speBasAssist8CurrLim,
    speBasAssist9CurrLim,
    speBasAssist0SpdLim,
    speBasAssist1SpdLim,
    speBasAssist2SpdLim,
    speBasAssist3SpdLim,
    speBasAssist4SpdLim,
    speBasAssist5SpdLim,
    speBasAssist6SpdLim,
    speBasAssist7SpdLim,
    speBasAssist8SpdLim,
    speBasAssist9SpdLim,
    cbbBasWheelDiam,
    cbbBasSpdMtrType,
    speBasSpdMtrSig,
    // Pedal Assist block ('S')
    cbbPASPedalSensType,
    cbbPASDesigAssist,
    cbbPASSpdLim,
    spePASStartCurr,
    cbbPASSlowStartMode,
    spePASStartDeg,
    cbbPASWorkMode,
    spePASStopDelay,
    spePASCurrDecay,
    spePASStopDecay,
    spePASKeepCurr,
    // Throttle Handle block ('T')
    speThrStartVolt,
    speThrEndVolt,
    cbbThrMode,
    cbbThrAssistLvl,
    edThrSpeedLim,
    speThrStartCurr,
    // ControllerInfo labels
    lbManuf,
    lbModel,
    lbHWVer,
    lbFWVer,
    lbNomVolt,
    lbMaxCurr,
};

inline constexpr int kFieldCount = static_cast<int>(FieldId::lbMaxCurr) + 1;
inline constexpr int kParameterFieldCount = static_cast<int>(FieldId::speThrStartCurr) + 1;

enum class FieldKind
{
    Number,       // whole number with MinValue/MaxValue, clamped when set
    PickList,     // index of the selected item, -1 for none
    EditableList, // cbbBasLowBat: its value is its edit text
    Info,         // a label the program fills
};

// How a field's value travels in its block's frame (settings/Encodings.h).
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

} // namespace torvane
