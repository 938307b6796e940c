/*
 * Maps a block's letter to the fields whose rejection the controller can report, each paired with
 * the text shown to the user. An entry's position in its array is the status code itself, so the
 * order is data: inserting, removing or sorting entries changes the meaning of every code after
 * that point. The arrays are compile-time constants, and the lookup at the end hands out views of
 * them without copying.
 */
#include "link/WriteAckTables.h"

#include <array>

namespace torvane::codec {

namespace {

// The controller numbers the assist levels' limits level by level (current, then speed),
// not in the order they travel in the frame.
constexpr std::array<RejectableField, 24> kBasic{{
    {FieldId::cbbBasLowBat, "Low Battery Protection out of range, please reset!"},
    {FieldId::speBasCurrLim, "Current Limit out of range, please reset!"},
    {FieldId::speBasAssist0CurrLim, "Current Limit for PAS0 out of range, please reset!"},
    {FieldId::speBasAssist0SpdLim, "Speed Limit for PAS0 out of range, please reset!"},
    {FieldId::speBasAssist1CurrLim, "Current Limit for PAS1 out of range, please reset!"},
    {FieldId::speBasAssist1SpdLim, "Speed Limit for PAS1 out of range, please reset!"},
    {FieldId::speBasAssist2CurrLim, "Current Limit for PAS2 out of range, please reset!"},
    {FieldId::speBasAssist2SpdLim, "Speed Limit for PAS2 out of range, please reset!"},
    {FieldId::speBasAssist3CurrLim, "Current Limit for PAS3 out of range, please reset!"},
    {FieldId::speBasAssist3SpdLim, "Speed Limit for PAS3 out of range, please reset!"},
    {FieldId::speBasAssist4CurrLim, "Current Limit for PAS4 out of range, please reset!"},
    {FieldId::speBasAssist4SpdLim, "Speed Limit for PAS4 out of range, please reset!"},
    {FieldId::speBasAssist5CurrLim, "Current Limit for PAS5 out of range, please reset!"},
    {FieldId::speBasAssist5SpdLim, "Speed Limit for PAS5 out of range, please reset!"},
    {FieldId::speBasAssist6CurrLim, "Current Limit for PAS6 out of range, please reset!"},
    {FieldId::speBasAssist6SpdLim, "Speed Limit for PAS6 out of range, please reset!"},
    {FieldId::speBasAssist7CurrLim, "Current Limit for PAS7 out of range, please reset!"},
    {FieldId::speBasAssist7SpdLim, "Speed Limit for PAS7 out of range, please reset!"},
    {FieldId::speBasAssist8CurrLim, "Current Limit for PAS8 out of range, please reset!"},
    {FieldId::speBasAssist8SpdLim, "Speed Limit for PAS8 out of range, please reset!"},
    {FieldId::speBasAssist9CurrLim, "Current Limit for PAS9 out of range, please reset!"},
    {FieldId::speBasAssist9SpdLim, "Speed Limit for PAS9 out of range, please reset!"},
    // The misspelling is the text users and their manuals know.
    {FieldId::cbbBasWheelDiam, "Wheel Diameter out of range, plese reset!"},
    {FieldId::speBasSpdMtrSig, "Speed Meter Signals out of range, please reset!"},
}};

// Codes 0 to 10, with 11 as acceptance. Status 5, for example, counts from cbbPASPedalSensType at
// 0 to spePASStartDeg, so the user reads "Start Degree out of range".
constexpr std::array<RejectableField, 11> kPedalAssist{{
    {FieldId::cbbPASPedalSensType, "Pedal Sensor Type error, please reset!"},
    {FieldId::cbbPASDesigAssist, "Designated Assist Level error, please reset!"},
    {FieldId::cbbPASSpdLim, "Speed Limit error, please reset!"},
    {FieldId::spePASStartCurr, "Start Current out of range, please reset!"},
    {FieldId::cbbPASSlowStartMode, "Slow-start Mode error, please reset!"},
    {FieldId::spePASStartDeg, "Start Degree out of range, please reset!"},
    {FieldId::cbbPASWorkMode, "Work Mode error, please reset!"},
    {FieldId::spePASStopDelay, "Stop Delay out of range, please reset!"},
    {FieldId::spePASCurrDecay, "Current Decay out of range, please reset!"},
    {FieldId::spePASStopDecay, "Stop Decay out of range, please reset!"},
    {FieldId::spePASKeepCurr, "Keep Current out of range, please reset!"},
}};

// The declared size has to change together with the entries. One entry too many does not compile,
// but one too few does: the array is then filled up with an entry whose message is null, and the
// acceptance code stays one too high. With the six here, 0 to 5 are rejections and 6 is
// acceptance.
constexpr std::array<RejectableField, 6> kThrottle{{
    {FieldId::speThrStartVolt, "Start Voltage out of range, please reset!"},
    {FieldId::speThrEndVolt, "End Voltage out of range, please reset!"},
    {FieldId::cbbThrMode, "Mode error, please reset!"},
    {FieldId::cbbThrAssistLvl, "Designated Assist error, please reset!"},
    {FieldId::edThrSpeedLim, "Speed Limit error, please reset!"},
    {FieldId::speThrStartCurr, "Start Current out of range, please reset!"},
}};

} // namespace

// The span points into static storage, so it stays valid for the whole run and the caller owns
// nothing. Letters are matched exactly: a lower-case 'r' gets the empty table.
std::span<const RejectableField> writeAckTable(char letter)
{
    switch (letter) {
    case 'R':
        return kBasic;
    case 'S':
        return kPedalAssist;
    case 'T':
        return kThrottle;
    // With no entries, size() is 0, so a caller that takes the size as the acceptance code has to
    // test for empty first, or status 0 would pass as accepted.
    default:
        return {};
    }
}

} // namespace torvane::codec
