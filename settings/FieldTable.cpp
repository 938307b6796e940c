/*
 * Holds the fixed description of every field in one constant table and answers lookups by id or by
 * name from it. A lookup by id is a plain array access, which works only while the rows follow the
 * enum order; a compile-time check stops the build otherwise. The list texts are built anew on
 * each call, and their order matters because a pick list's value is the position of an item.
 */
#include "settings/FieldTable.h"

#include <array>

namespace torvane {

namespace {

using K = FieldKind;
using F = FieldId;
using C = Coding;

// The 1 after max is the start value of every number field, also where the minimum is 0.
// FieldStore copies it without clamping, so a row with a minimum above 1 would start out of range.
constexpr FieldDef number(F id, const char *name, int min, int max, char block, int page,
                          C coding = C::Number)
{
    return {id, name, K::Number, min, max, 1, block, page, coding};
}
// Minimum and maximum stay 0 because a pick list's limits come from the number of its items.
constexpr FieldDef pick(F id, const char *name, int start, char block, int page, C coding)
{
    return {id, name, K::PickList, 0, 0, start, block, page, coding};
}
// Block 0 goes together with the coding None, as the check below demands, and page -1 has no
// caption.
constexpr FieldDef info(F id, const char *name)
{
    return {id, name, K::Info, 0, 0, 0, 0, -1, C::None};
}

// In the order of FieldId, so that a field's entry is found by its number.
constexpr std::array<FieldDef, kFieldCount> kFields{{
    {F::cbbBasLowBat, "cbbBasLowBat", K::EditableList, 0, 0, 0, 'R', 0, C::LowBattery},
    number(F::speBasCurrLim, "speBasCurrLim", 1, 255, 'R', 0),
    number(F::speBasAssist0CurrLim, "speBasAssist0CurrLim", 0, 100, 'R', 0),
    number(F::speBasAssist1CurrLim, "speBasAssist1CurrLim", 0, 100, 'R', 0),
    number(F::speBasAssist2CurrLim, "speBasAssist2CurrLim", 0, 100, 'R', 0),
    number(F::speBasAssist3CurrLim, "speBasAssist3CurrLim", 0, 100, 'R', 0),
    number(F::speBasAssist4CurrLim, "speBasAssist4CurrLim", 0, 100, 'R', 0),
    number(F::speBasAssist5CurrLim, "speBasAssist5CurrLim", 0, 100, 'R', 0),
    number(F::speBasAssist6CurrLim, "speBasAssist6CurrLim", 0, 100, 'R', 0),
    number(F::speBasAssist7CurrLim, "speBasAssist7CurrLim", 0, 100, 'R', 0),
    number(F::speBasAssist8CurrLim, "speBasAssist8CurrLim", 0, 100, 'R', 0),
    number(F::speBasAssist9CurrLim, "speBasAssist9CurrLim", 0, 100, 'R', 0),
    number(F::speBasAssist0SpdLim, "speBasAssist0SpdLim", 0, 100, 'R', 0),
    number(F::speBasAssist1SpdLim, "speBasAssist1SpdLim", 0, 100, 'R', 0),
    number(F::speBasAssist2SpdLim, "speBasAssist2SpdLim", 0, 100, 'R', 0),
    number(F::speBasAssist3SpdLim, "speBasAssist3SpdLim", 0, 100, 'R', 0),
    number(F::speBasAssist4SpdLim, "speBasAssist4SpdLim", 0, 100, 'R', 0),
    number(F::speBasAssist5SpdLim, "speBasAssist5SpdLim", 0, 100, 'R', 0),
    number(F::speBasAssist6SpdLim, "speBasAssist6SpdLim", 0, 100, 'R', 0),
    number(F::speBasAssist7SpdLim, "speBasAssist7SpdLim", 0, 100, 'R', 0),
    number(F::speBasAssist8SpdLim, "speBasAssist8SpdLim", 0, 100, 'R', 0),
    number(F::speBasAssist9SpdLim, "speBasAssist9SpdLim", 0, 100, 'R', 0),
    pick(F::cbbBasWheelDiam, "cbbBasWheelDiam", -1, 'R', 0, C::WheelDiameter),
    pick(F::cbbBasSpdMtrType, "cbbBasSpdMtrType", -1, 'R', 0, C::SpeedMeter),
    number(F::speBasSpdMtrSig, "speBasSpdMtrSig", 1, 36, 'R', 0, C::SpeedMeterSignals),
    pick(F::cbbPASPedalSensType, "cbbPASPedalSensType", 0, 'S', 1, C::PlainIndex),
    pick(F::cbbPASDesigAssist, "cbbPASDesigAssist", -1, 'S', 1, C::AssistLevel),
    pick(F::cbbPASSpdLim, "cbbPASSpdLim", -1, 'S', 1, C::SpeedLimit),
    number(F::spePASStartCurr, "spePASStartCurr", 1, 20, 'S', 1),
    pick(F::cbbPASSlowStartMode, "cbbPASSlowStartMode", 0, 'S', 1, C::SlowStartMode),
    number(F::spePASStartDeg, "spePASStartDeg", 1, 100, 'S', 1),
    pick(F::cbbPASWorkMode, "cbbPASWorkMode", 0, 'S', 1, C::WorkMode),
    number(F::spePASStopDelay, "spePASStopDelay", 0, 255, 'S', 1),
    number(F::spePASCurrDecay, "spePASCurrDecay", 1, 8, 'S', 1),
    number(F::spePASStopDecay, "spePASStopDecay", 0, 255, 'S', 1),
    number(F::spePASKeepCurr, "spePASKeepCurr", 1, 100, 'S', 1),
    number(F::speThrStartVolt, "speThrStartVolt", 0, 50, 'T', 2),
    number(F::speThrEndVolt, "speThrEndVolt", 0, 50, 'T', 2),
    pick(F::cbbThrMode, "cbbThrMode", 0, 'T', 2, C::PlainIndex),
    pick(F::cbbThrAssistLvl, "cbbThrAssistLvl", 0, 'T', 2, C::AssistLevel),
    pick(F::edThrSpeedLim, "edThrSpeedLim", -1, 'T', 2, C::SpeedLimit),
    number(F::speThrStartCurr, "speThrStartCurr", 1, 100, 'T', 2),
    info(F::lbManuf, "lbManuf"),
    info(F::lbModel, "lbModel"),
    info(F::lbHWVer, "lbHWVer"),
    info(F::lbFWVer, "lbFWVer"),
    info(F::lbNomVolt, "lbNomVolt"),
    info(F::lbMaxCurr, "lbMaxCurr"),
}};

// Catches swapped rows and also a missing one: with 47 rows for the 48 fields, the last entry
// would be zero-filled and its id 0 would not match index 47.
constexpr bool tableInEnumOrder()
{
    for (int i = 0; i < kFieldCount; ++i) {
        if (static_cast<int>(kFields[size_t(i)].id) != i)
            return false;
    }
    return true;
}
static_assert(tableInEnumOrder(), "kFields must list every FieldId in enum order");

// A field travels in a frame exactly when it belongs to a block.
constexpr bool codedExactlyInBlocks()
{
    // The two conditions must agree, so both a block field without a coding and a label with one
    // stop the build.
    for (const FieldDef &def : kFields) {
        if ((def.block == 0) != (def.coding == C::None))
            return false;
    }
    return true;
}
static_assert(codedExactlyInBlocks(), "kFields gives a coding to every block field and no other");

// Both ends are included: 15 to 40 gives 26 texts. A last below first gives an empty list.
QStringList numberTexts(int first, int last, const QString &suffix = {})
{
    QStringList texts;
    for (int n = first; n <= last; ++n)
        texts.append(QString::number(n) + suffix);
    return texts;
}

// Has to stay the first item of the lists that use it, since their codings send index 0 as 255.
const QString kByDisplay = QStringLiteral("By Display's Command");

} // namespace

const FieldDef &fieldDef(FieldId id)
{
    // The index is not checked, so id must be one of the enumerators. The reference points into
    // the constant table and stays valid while the program runs.
    return kFields[size_t(static_cast<int>(id))];
}

QString fieldName(FieldId id)
{
    return QString::fromLatin1(fieldDef(id).name);
}

std::optional<FieldId> fieldFromName(QStringView name)
{
    // The whole name must match, including case; the info labels are found too. An unknown or
    // empty name gives nothing.
    for (const FieldDef &def : kFields) {
        if (name == QLatin1String(def.name))
            return def.id;
    }
    return std::nullopt;
}

QStringList startItems(FieldId id)
{
    switch (id) {
    case F::cbbBasLowBat:
        // offeredRange takes the first and last of these as the limits, so they must stay in
        // ascending order.
        return numberTexts(18, 55);
    case F::cbbPASPedalSensType:
        return {QStringLiteral("None"), QStringLiteral("DH-Sensor-12"),
                QStringLiteral("BB-Sensor-32"), QStringLiteral("DoubleSignal-24")};
    case F::cbbPASDesigAssist:
    case F::cbbThrAssistLvl:
        // The display item moves the levels up by one: level 3 is at index 4, which the
        // AssistLevel coding turns back into 3.
        return QStringList{kByDisplay} + numberTexts(0, 9);
    case F::cbbPASSpdLim:
    case F::edThrSpeedLim:
        // 15km/h is at index 1 and 40km/h at index 26, which fits the SpeedLimit coding of index
        // plus 14.
        return QStringList{kByDisplay} + numberTexts(15, 40, QStringLiteral("km/h"));
    case F::cbbPASSlowStartMode:
        // Mode 1 is at index 0, hence the coding of index plus 1.
        return numberTexts(1, 8);
    case F::cbbPASWorkMode:
        // 10 is at index 1 and 80 at index 71, so index plus 9 gives the number shown. With the
        // first item that makes 72.
        return QStringList{QStringLiteral("Undeterminated")} + numberTexts(10, 80);
    case F::cbbThrMode:
        return {QStringLiteral("Speed"), QStringLiteral("Current")};
    // Reached by number fields, labels and the two lists that are filled later, so an empty result
    // does not mean that the field is no list.
    default:
        return {};
    }
}

QString pageCaption(int page)
{
    switch (page) {
    case 0:
        return QStringLiteral("Basic");
    case 1:
        return QStringLiteral("Pedal Assist");
    case 2:
        return QStringLiteral("Throttle Handle");
    // Takes in the labels' page -1, which gets an empty caption.
    default:
        return {};
    }
}

} // namespace torvane
