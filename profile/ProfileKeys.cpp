/*
 * Holds the one table that ties each section and key of a profile to its field, the kind of
 * integer stored and the default. Saving walks the rows to write the keys; loading walks the same
 * rows to read them and fill the fields. A reading names a key by its row number and keeps its
 * values in a parallel array, so both depend on this order.
 */
#include "profile/ProfileKeys.h"

namespace torvane {

namespace {

// 10 for the low-battery text, every number field and the wheel diameter (item "26");
// the first item for every other pick list.
constexpr int defaultFor(FieldId field, StoredKind kind)
{
    if (kind == StoredKind::ItemIndex && field != FieldId::cbbBasWheelDiam)
        return 0;
    // WD is stored as an index and still ends here, so its 10 is a list position, while the 10 of
    // LBP becomes the text "10".
    return 10;
}

constexpr ProfileKey row(const char16_t *section, const char16_t *key, FieldId field,
                         StoredKind kind)
{
    return {section, key, field, kind, defaultFor(field, kind)};
}

// These names are part of the file format: a changed one would make the keys of existing profiles
// read as missing. The section check in readProfile spells them out again and must match.
constexpr const char16_t *kBasic = u"Basic";
constexpr const char16_t *kPedal = u"Pedal Assist";
constexpr const char16_t *kThrottle = u"Throttle Handle";

using F = FieldId;
using K = StoredKind;

// DA, SL and SC each stand in two sections, so a key is identified only together with its section.
// A row more than kProfileKeyCount does not compile; a row fewer leaves a zeroed last entry with
// null names.
constexpr std::array<ProfileKey, kProfileKeyCount> kKeys = {
    row(kBasic, u"LBP", F::cbbBasLowBat, K::Volts),
    row(kBasic, u"LC", F::speBasCurrLim, K::Number),
    row(kBasic, u"ALC0", F::speBasAssist0CurrLim, K::Number),
    row(kBasic, u"ALC1", F::speBasAssist1CurrLim, K::Number),
    row(kBasic, u"ALC2", F::speBasAssist2CurrLim, K::Number),
    row(kBasic, u"ALC3", F::speBasAssist3CurrLim, K::Number),
    row(kBasic, u"ALC4", F::speBasAssist4CurrLim, K::Number),
    row(kBasic, u"ALC5", F::speBasAssist5CurrLim, K::Number),
    row(kBasic, u"ALC6", F::speBasAssist6CurrLim, K::Number),
    row(kBasic, u"ALC7", F::speBasAssist7CurrLim, K::Number),
    row(kBasic, u"ALC8", F::speBasAssist8CurrLim, K::Number),
    row(kBasic, u"ALC9", F::speBasAssist9CurrLim, K::Number),
    row(kBasic, u"ALBP0", F::speBasAssist0SpdLim, K::Number),
    row(kBasic, u"ALBP1", F::speBasAssist1SpdLim, K::Number),
    row(kBasic, u"ALBP2", F::speBasAssist2SpdLim, K::Number),
    row(kBasic, u"ALBP3", F::speBasAssist3SpdLim, K::Number),
    row(kBasic, u"ALBP4", F::speBasAssist4SpdLim, K::Number),
    row(kBasic, u"ALBP5", F::speBasAssist5SpdLim, K::Number),
    row(kBasic, u"ALBP6", F::speBasAssist6SpdLim, K::Number),
    row(kBasic, u"ALBP7", F::speBasAssist7SpdLim, K::Number),
    row(kBasic, u"ALBP8", F::speBasAssist8SpdLim, K::Number),
    row(kBasic, u"ALBP9", F::speBasAssist9SpdLim, K::Number),
    row(kBasic, u"WD", F::cbbBasWheelDiam, K::ItemIndex),
    row(kBasic, u"SMM", F::cbbBasSpdMtrType, K::ItemIndex),
    row(kBasic, u"SMS", F::speBasSpdMtrSig, K::Number),
    row(kPedal, u"PT", F::cbbPASPedalSensType, K::ItemIndex),
    row(kPedal, u"DA", F::cbbPASDesigAssist, K::ItemIndex),
    row(kPedal, u"SL", F::cbbPASSpdLim, K::ItemIndex),
    row(kPedal, u"SSM", F::cbbPASSlowStartMode, K::ItemIndex),
    row(kPedal, u"WM", F::cbbPASWorkMode, K::ItemIndex),
    row(kPedal, u"SC", F::spePASStartCurr, K::Number),
    row(kPedal, u"SDN", F::spePASStartDeg, K::Number),
    row(kPedal, u"TS", F::spePASStopDelay, K::Number),
    row(kPedal, u"CD", F::spePASCurrDecay, K::Number),
    row(kPedal, u"SD", F::spePASStopDecay, K::Number),
    row(kPedal, u"KC", F::spePASKeepCurr, K::Number),
    row(kThrottle, u"SV", F::speThrStartVolt, K::Number),
    row(kThrottle, u"EV", F::speThrEndVolt, K::Number),
    row(kThrottle, u"MODE", F::cbbThrMode, K::ItemIndex),
    row(kThrottle, u"DA", F::cbbThrAssistLvl, K::ItemIndex),
    row(kThrottle, u"SL", F::edThrSpeedLim, K::ItemIndex),
    row(kThrottle, u"SC", F::speThrStartCurr, K::Number),
};

} // namespace

const std::array<ProfileKey, kProfileKeyCount> &profileKeys()
{
    // The table is a compile-time constant, so the reference holds for the whole run.
    return kKeys;
}

} // namespace torvane
