/*
 * Turns a field's table entry or list items into the whole numbers it can offer.
 */
#include "settings/FieldLimits.h"

#include "settings/FieldTable.h"
#include "settings/RunTimeLists.h"

namespace torvane {

namespace {

// The lists the window fills when it is first shown, before any profile is loaded.
int itemCount(FieldId id)
{
    // startItems gives these two lists nothing, so counting it would make their range 0..-1.
    switch (id) {
    case FieldId::cbbBasWheelDiam:
        return int(wheelDiameterItems().size());
    case FieldId::cbbBasSpdMtrType:
        return int(speedMeterTypeItems().size());
    default:
        return int(startItems(id).size());
    }
}

} // namespace

ValueRange offeredRange(FieldId id)
{
    const FieldDef &def = fieldDef(id);
    switch (def.kind) {
    case FieldKind::Number:
        return {def.minValue, def.maxValue};
    case FieldKind::PickList:
        return {0, itemCount(id) - 1};
    case FieldKind::EditableList: {
        // Reading only the ends relies on startItems listing the voltages in ascending order.
        const QStringList volts = startItems(id);
        return {volts.first().toInt(), volts.last().toInt()};
    }
    case FieldKind::Info:
        break;
    }
    // With low above high, holds() is false for every number.
    return {0, -1};
}

bool offersItems(FieldId id)
{
    const FieldKind kind = fieldDef(id).kind;
    return kind == FieldKind::PickList || kind == FieldKind::EditableList;
}

} // namespace torvane
