/*
 * Keeps one record per field in an array indexed by the enum number, and lets the kind in the
 * field table decide what a call does to it. A normal value goes through setValue and the rules in
 * FieldRules; a device value goes in unclamped through holdDeviceValue and is marked as held. The
 * hold ends when a new value, a new text or a pick list's new items are set. fillRunTimeLists has
 * to run before an index can be selected in the wheel-diameter or speed-meter list.
 */
#include "settings/FieldStore.h"

#include "settings/DeviceValues.h"
#include "settings/FieldRules.h"
#include "settings/FieldTable.h"
#include "settings/RunTimeLists.h"

namespace torvane {

FieldStore::FieldStore()
{
    for (int i = 0; i < kFieldCount; ++i) {
        const auto id = static_cast<FieldId>(i);
        const FieldDef &def = fieldDef(id);
        Field &field = at(id);
        field.minValue = def.minValue;
        field.maxValue = def.maxValue;
        field.items = startItems(id);
        // The table has 0 for the low-battery list, which as an index would mean its first item;
        // -1 goes with its empty start text.
        field.value = def.kind == FieldKind::EditableList ? -1 : def.startValue;
    }
}

void FieldStore::fillRunTimeLists()
{
    setItems(FieldId::cbbBasWheelDiam, wheelDiameterItems());
    setItems(FieldId::cbbBasSpdMtrType, speedMeterTypeItems());
}

int FieldStore::value(FieldId id) const
{
    return at(id).value;
}

void FieldStore::setValue(FieldId id, int v)
{
    Field &field = at(id);
    if (field.held) {
        // The extra item goes; an index is applied to the list as it was before.
        field.held.reset();
        // An index outside the low-battery items changes nothing further down, so this -1 is then
        // what remains, with the text kept.
        field.value = -1;
    }
    switch (fieldDef(id).kind) {
    case FieldKind::Number:
        field.value = clampNumber(v, field.minValue, field.maxValue);
        break;
    case FieldKind::PickList:
        field.value = pickIndexAfterApply(field.value, v, int(field.items.size()));
        break;
    case FieldKind::EditableList:
        if (v >= 0 && v < field.items.size()) {
            field.value = v;
            field.text = field.items.at(v);
        }
        break;
    case FieldKind::Info:
        break;
    }
}

QString FieldStore::text(FieldId id) const
{
    const Field &field = at(id);
    switch (fieldDef(id).kind) {
    case FieldKind::Number:
        return QString::number(field.value);
    case FieldKind::PickList:
        // This test comes first because a held pick list has index -1 and would otherwise read as
        // empty.
        if (field.held)
            return offListItemText(field.heldText);
        return field.value >= 0 ? field.items.at(field.value) : QString();
    case FieldKind::EditableList:
    case FieldKind::Info:
        return field.text;
    }
    return {};
}

void FieldStore::setText(FieldId id, const QString &text)
{
    const FieldKind kind = fieldDef(id).kind;
    if (kind != FieldKind::EditableList && kind != FieldKind::Info)
        return;
    at(id).text = text;
    at(id).held.reset();
}

QStringList FieldStore::items(FieldId id) const
{
    return at(id).items;
}

void FieldStore::setItems(FieldId id, const QStringList &items)
{
    const FieldKind kind = fieldDef(id).kind;
    if (kind != FieldKind::PickList && kind != FieldKind::EditableList)
        return;
    Field &field = at(id);
    field.items = items;
    // Written directly, since setValue would also drop the low-battery list's held value.
    field.value = -1;
    // The editable list keeps its text, and so the device value it holds.
    if (kind == FieldKind::PickList)
        field.held.reset();
}

void FieldStore::setMaxValue(FieldId id, int maxValue)
{
    // The stored value is not clamped here: a field at 200 whose maximum becomes 25 still reads
    // 200 until setValue or leaveNumber runs.
    if (fieldDef(id).kind == FieldKind::Number)
        at(id).maxValue = maxValue;
}

void FieldStore::holdDeviceValue(FieldId id, int deviceValue, const QString &shown)
{
    Field &field = at(id);
    switch (fieldDef(id).kind) {
    case FieldKind::Number:
        // No clamping, so a device value of 120 in a 0..100 field is shown as 120.
        field.value = deviceValue;
        break;
    case FieldKind::PickList:
        field.value = -1;
        break;
    case FieldKind::EditableList:
        field.value = -1;
        field.text = QString::number(deviceValue);
        break;
    case FieldKind::Info:
        return;
    }
    field.held = deviceValue;
    field.heldText = shown;
}

std::optional<int> FieldStore::heldDeviceValue(FieldId id) const
{
    const Field &field = at(id);
    // A number typed or set since no longer is the controller's.
    if (field.held && fieldDef(id).kind == FieldKind::Number && field.value != *field.held)
        return std::nullopt;
    // typeNumber does not erase the hold: with 120 held, typing 30 gives nothing here, and typing
    // 120 again gives 120.
    return field.held;
}

int FieldStore::minValue(FieldId id) const
{
    return at(id).minValue;
}

int FieldStore::maxValue(FieldId id) const
{
    return at(id).maxValue;
}

void FieldStore::typeNumber(FieldId id, int v)
{
    if (fieldDef(id).kind == FieldKind::Number)
        at(id).value = v;
}

void FieldStore::leaveNumber(FieldId id)
{
    const int v = value(id);
    // A value within the range is not set again, because setValue would end the hold on a device
    // value that needs no clamping.
    if (clampNumber(v, minValue(id), maxValue(id)) != v)
        setValue(id, v);
}

} // namespace torvane
