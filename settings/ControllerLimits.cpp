/*
 * Checks parameter values against their field's range or list and against the voltage and maximum
 * current the controller reports. limitBreaches decodes a block into a scratch store narrowed to
 * those limits and takes each value the store can only hold as a breach, for which breachOf finds
 * a replacement and the wording. fieldBreaches applies this to the encoded fields,
 * bringWithinLimits sets the replacements, and writeRefusal runs the same check on a finished
 * frame.
 */
#include "settings/ControllerLimits.h"

#include "settings/BlockCodec.h"
#include "settings/BlockTable.h"
#include "settings/FieldCaptions.h"
#include "settings/FieldStore.h"
#include "settings/FieldTable.h"
#include "settings/RunTimeLists.h"
#include "settings/UserError.h"

#include <algorithm>
#include <cstdlib>

namespace torvane {

namespace {

constexpr char kBlockLetters[] = {'R', 'S', 'T'};

// The low-battery voltages a controller of this nominal voltage takes; all of them when
// its voltage has no list of its own.
QStringList lowBatteryList(const QString &nominalVoltage)
{
    const QStringList volts = lowBatteryItems(nominalVoltage);
    return volts.isEmpty() ? startItems(FieldId::cbbBasLowBat) : volts;
}

QString shownName(FieldId id)
{
    // The page tells apart fields with the same caption: "Start Current [%]" belongs to both
    // spePASStartCurr and speThrStartCurr.
    return QStringLiteral("%1 (%2)").arg(fieldCaptionWithUnit(id), pageCaption(fieldDef(id).page));
}

LimitBreach breachOf(FieldId id, int value, const ControllerLimits &limits)
{
    const FieldDef &def = fieldDef(id);
    if (def.coding == Coding::LowBattery) {
        const QStringList volts = lowBatteryList(limits.nominalVoltage);
        int nearest = volts.first().toInt();
        for (const QString &item : volts) {
            // The strict comparison keeps the earlier item on a tie: with items 40 and 42, a value
            // of 41 gives 40.
            if (std::abs(item.toInt() - value) < std::abs(nearest - value))
                nearest = item.toInt();
        }
        const QString list =
            limits.nominalVoltage.isEmpty() || lowBatteryItems(limits.nominalVoltage).isEmpty()
                ? QStringLiteral("the low-battery list")
                : QStringLiteral("the %1 list").arg(limits.nominalVoltage);
        return {id, value, nearest,
                QStringLiteral("not in %1, %2 to %3").arg(list, volts.first(), volts.last())};
    }
    if (def.kind == FieldKind::Number) {
        // The controller's maximum counts only when it is known and lower than the field's own;
        // otherwise the field's range alone decides.
        const bool controllerBound = id == FieldId::speBasCurrLim && limits.maxCurrent >= 0 &&
                                     limits.maxCurrent < def.maxValue;
        const int high = controllerBound ? limits.maxCurrent : def.maxValue;
        // Only a value the field itself would accept is put down to the controller. With a field
        // maximum of 40 and a controller maximum of 15, 20 gets this text, while 50 falls through
        // to the range text, which then also ends at 15.
        if (controllerBound && value > high && value <= def.maxValue) {
            std::optional<int> within;
            if (high >= def.minValue)
                within = high;
            return {id, value, within,
                    QStringLiteral("above the controller's maximum current of %1 A").arg(high)};
        }
        std::optional<int> within;
        // When the controller's maximum lies below the field's minimum, no value meets both, so
        // none is offered. The test also keeps std::clamp from getting a lower bound above its
        // upper one, which is undefined.
        if (high >= def.minValue)
            within = std::clamp(value, def.minValue, high);
        return {id, value, within, QStringLiteral("outside %1 to %2").arg(def.minValue).arg(high)};
    }
    // A list choice has no nearest neighbour, so no replacement is given and bringWithinLimits
    // leaves such a field alone.
    return {id, value, std::nullopt, QStringLiteral("not in the list")};
}

} // namespace

std::optional<ControllerLimits> controllerLimits(const FieldAccess &fields)
{
    const QString voltage = fields.text(FieldId::lbNomVolt).trimmed();
    QString current = fields.text(FieldId::lbMaxCurr).trimmed();
    if (current.endsWith(u'A'))
        current.chop(1);
    bool ok = false;
    const int maxCurrent = current.toInt(&ok);
    // One readable label is enough. "48V" beside an unreadable current gives a maximum of -1,
    // which the checks treat as no bound.
    if (voltage.isEmpty() && !ok)
        return std::nullopt;
    return ControllerLimits{voltage, ok ? maxCurrent : -1};
}

std::vector<LimitBreach> limitBreaches(char letter, const QByteArray &deviceValues,
                                       const ControllerLimits &limits)
{
    // decodeBlock takes a bare pointer and relies on the block's full count of bytes, so the size
    // has to match before it is called.
    if (deviceValueCount(letter) == 0 || deviceValues.size() != deviceValueCount(letter))
        return {};
    // The codec decides what a field can show: a device value it has to hold as it is
    // lies beyond the field's range or list, here with the controller's list and maximum.
    FieldStore scratch;
    // The lists and the maximum must be in place before decodeBlock runs, because it matches the
    // values against whatever the store holds at that moment.
    scratch.fillRunTimeLists();
    scratch.setItems(FieldId::cbbBasLowBat, lowBatteryList(limits.nominalVoltage));
    if (limits.maxCurrent >= 0 && limits.maxCurrent < fieldDef(FieldId::speBasCurrLim).maxValue)
        scratch.setMaxValue(FieldId::speBasCurrLim, limits.maxCurrent);
    decodeBlock(letter, reinterpret_cast<const quint8 *>(deviceValues.constData()), scratch);

    std::vector<LimitBreach> breaches;
    for (FieldId id : fieldsOfBlock(letter)) {
        if (const std::optional<int> held = scratch.heldDeviceValue(id))
            breaches.push_back(breachOf(id, *held, limits));
    }
    return breaches;
}

QString describeBreach(const LimitBreach &breach)
{
    return QStringLiteral("%1: %2, %3")
        .arg(shownName(breach.field))
        .arg(breach.value)
        .arg(breach.allowed);
}

QString describeChange(const LimitBreach &breach)
{
    // One arg call fills both places of %2, so 20 against a maximum of 15 reads "from 20 to 15; 20
    // is above the controller's maximum current of 15 A". Without a replacement the old value
    // appears on both sides.
    return QStringLiteral("%1: from %2 to %3; %2 is %4")
        .arg(shownName(breach.field))
        .arg(breach.value)
        .arg(breach.within.value_or(breach.value))
        .arg(breach.allowed);
}

std::vector<LimitBreach> fieldBreaches(const FieldAccess &fields, const ControllerLimits &limits)
{
    std::vector<LimitBreach> all;
    for (char letter : kBlockLetters) {
        QByteArray values;
        try {
            values = encodeBlock(letter, fields);
        } catch (const EConvertError &) {
            continue; // a block that cannot be built is never sent either
        }
        for (const LimitBreach &breach : limitBreaches(letter, values, limits)) {
            // This asks the caller's fields, not the scratch store inside limitBreaches, where
            // every breach is a held value by construction.
            if (!fields.heldDeviceValue(breach.field))
                all.push_back(breach);
        }
    }
    return all;
}

std::vector<LimitBreach> bringWithinLimits(FieldAccess &fields, const ControllerLimits &limits)
{
    std::vector<LimitBreach> changed;
    // The breaches are collected in full before the first field is set, so the changes made here
    // do not affect the list being walked.
    for (const LimitBreach &breach : fieldBreaches(fields, limits)) {
        if (!breach.within)
            continue;
        if (fieldDef(breach.field).coding == Coding::LowBattery) {
            const QString text = QString::number(*breach.within);
            // setValue on the editable list expects an item index, not volts, so the number is
            // looked up first. If the field's current items lack it, it goes into the edit line as
            // text.
            const qsizetype index = fields.items(breach.field).indexOf(text);
            if (index >= 0)
                fields.setValue(breach.field, int(index));
            else
                fields.setText(breach.field, text);
        } else {
            fields.setValue(breach.field, *breach.within);
        }
        changed.push_back(breach);
    }
    return changed;
}

QString writeRefusal(char letter, const QByteArray &frame, const FieldAccess &fields)
{
    const int count = deviceValueCount(letter);
    // Three bytes (16, letter, count) precede the values, so an 'S' frame needs at least 3 + 11 =
    // 14 bytes for mid to deliver a whole block.
    if (count == 0 || frame.size() < 3 + count)
        return {};
    QStringList lines;
    // With no controller information the default limits apply, which leaves the fields' own ranges
    // and lists as the only bounds.
    for (const LimitBreach &breach : limitBreaches(
             letter, frame.mid(3, count), controllerLimits(fields).value_or(ControllerLimits{}))) {
        if (!fields.heldDeviceValue(breach.field))
            lines.append(describeBreach(breach));
    }
    if (lines.isEmpty())
        return {};
    return QStringLiteral("Not written: beyond what this controller states:\n") + lines.join(u'\n');
}

} // namespace torvane
