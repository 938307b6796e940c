/*
 * Converts a block of settings fields to device bytes and back. encodeBlock and decodeBlock walk
 * fieldsOfBlock in the same order, with one byte for each field that has its own device value, so
 * a byte's position alone ties it to its field. Decoding re-encodes what the field now shows; a
 * byte that does not come back unchanged is held beside the field, and encoding prefers held
 * bytes. The low-battery items must match the nominal voltage before a block with that field is
 * decoded.
 */
#include "settings/BlockCodec.h"

#include "settings/BlockTable.h"
#include "settings/DeviceValues.h"
#include "settings/Encodings.h"
#include "settings/FieldTable.h"
#include "settings/RunTimeLists.h"
#include "settings/UserError.h"

namespace torvane {

namespace {

// The device value of one field; speBasSpdMtrSig travels inside cbbBasSpdMtrType's.
quint8 encodeField(FieldId id, const FieldAccess &fields)
{
    const std::optional<int> held = fields.heldDeviceValue(id);
    // The top two bits come from the held byte and the rest from the signals field: held 0xC5 with
    // 12 signals gives 0xC0 + 12 = 0xCC.
    if (held && fieldDef(id).coding == Coding::SpeedMeter) // the type code held, the signals shown
        return lowByte((*held & 0xC0) + fields.value(FieldId::speBasSpdMtrSig));
    if (held)
        return lowByte(*held);
    switch (fieldDef(id).coding) {
    case Coding::LowBattery:
        return encodeLowBattery(fields.text(id));
    case Coding::WheelDiameter:
        return encodeWheelDiameter(fields.value(id), fields.text(id));
    case Coding::SpeedMeter:
        return encodeSpeedMeter(fields.value(id), fields.value(FieldId::speBasSpdMtrSig));
    case Coding::PlainIndex:
        return encodePlainIndex(fields.value(id));
    case Coding::AssistLevel:
        return encodeAssistLevel(fields.value(id));
    case Coding::SpeedLimit:
        return encodeSpeedLimit(fields.value(id));
    case Coding::SlowStartMode:
        return encodeSlowStartMode(fields.value(id));
    case Coding::WorkMode:
        return encodeWorkMode(fields.value(id));
    case Coding::Number:
        return encodeNumber(fields.value(id));
    case Coding::SpeedMeterSignals:
    case Coding::None:
        break;
    }
    // Reaching this point is undefined behaviour: encodeBlock skips SpeedMeterSignals fields, and
    // a block must not list a field whose coding is None.
    Q_UNREACHABLE();
    return 0;
}

void decodeListedField(FieldId id, int c, FieldAccess &fields);

// Whether the field, as decoded, shows an item or a number that encodes back to c. A
// list without selection shows nothing, even where its encoding happens to give c.
bool showsExactly(FieldId id, int c, const FieldAccess &fields)
{
    if (fieldDef(id).kind == FieldKind::PickList && fields.value(id) < 0)
        return false;
    try {
        // A held value takes precedence in encodeField, so this tests the shown item only while
        // nothing is held for id.
        return encodeField(id, fields) == quint8(c);
    } catch (const EConvertError &) {
        return false; // a wheel diameter without selection
    }
}

// Sets the field, then checks it by encoding it again. If a number field given 120 ends up showing
// 100, the codes differ and 120 is held, so that a later encodeBlock still yields 120.
void decodeField(FieldId id, int c, FieldAccess &fields)
{
    switch (fieldDef(id).coding) {
    case Coding::LowBattery: {
        const int index = decodeLowBattery(c, fields.items(id));
        if (index >= 0)
            fields.setValue(id, index);
        else
            fields.holdDeviceValue(id, c, QString::number(c)); // not the old text
        return;
    }
    case Coding::SpeedMeter: {
        const SpeedMeterSetting setting = decodeSpeedMeter(c);
        fields.setValue(id, setting.typeIndex);
        fields.setValue(FieldId::speBasSpdMtrSig, setting.signalCount);
        if (fields.value(FieldId::speBasSpdMtrSig) != setting.signalCount)
            fields.holdDeviceValue(FieldId::speBasSpdMtrSig, setting.signalCount,
                                   QString::number(setting.signalCount));
        // Checked after both fields are set, because encoding the type also reads speBasSpdMtrSig.
        if (!showsExactly(id, c, fields))
            fields.holdDeviceValue(id, c, deviceValueText(id, c));
        return;
    }
    default:
        break;
    }
    decodeListedField(id, c, fields);
    if (!showsExactly(id, c, fields))
        fields.holdDeviceValue(id, c, deviceValueText(id, c));
}

void decodeListedField(FieldId id, int c, FieldAccess &fields)
{
    switch (fieldDef(id).coding) {
    case Coding::LowBattery:
    // decodeField finishes these two itself and returns before it would call this.
    case Coding::SpeedMeter:
        return;
    case Coding::WheelDiameter:
        fields.setValue(id, decodeWheelDiameter(c));
        return;
    case Coding::PlainIndex:
        fields.setValue(id, decodePlainIndex(c));
        return;
    case Coding::AssistLevel:
        fields.setValue(id, decodeAssistLevel(c));
        return;
    case Coding::SpeedLimit:
        fields.setValue(id, decodeSpeedLimit(c));
        return;
    case Coding::SlowStartMode:
        fields.setValue(id, decodeSlowStartMode(c));
        return;
    case Coding::WorkMode:
        fields.setValue(id, decodeWorkMode(c));
        return;
    case Coding::Number:
        fields.setValue(id, c);
        return;
    case Coding::SpeedMeterSignals:
    case Coding::None:
        return;
    }
}

// Encoding and decoding must share this test, or positions shift: with the signals field second of
// three, the third field's byte is at position 1.
bool hasOwnDeviceValue(FieldId id)
{
    return fieldDef(id).coding != Coding::SpeedMeterSignals;
}

} // namespace

QByteArray encodeBlock(char letter, const FieldAccess &fields)
{
    // A conversion error leaves through here with the half-built array, so no caller
    // ever holds a partial block.
    QByteArray values;
    for (FieldId id : fieldsOfBlock(letter)) {
        if (hasOwnDeviceValue(id))
            values.append(char(encodeField(id, fields)));
    }
    Q_ASSERT(values.size() == deviceValueCount(letter));
    return values;
}

// No length is passed, so deviceValues must hold at least deviceValueCount(letter) bytes.
void decodeBlock(char letter, const quint8 *deviceValues, FieldAccess &fields)
{
    int position = 0;
    for (FieldId id : fieldsOfBlock(letter)) {
        if (hasOwnDeviceValue(id))
            decodeField(id, deviceValues[position++], fields);
    }
}

void rebuildLowBatItems(const QString &nominalVoltageText, FieldAccess &fields)
{
    fields.setItems(FieldId::cbbBasLowBat, lowBatteryItems(nominalVoltageText));
}

void applyMaxCurrent(int m, FieldAccess &fields)
{
    fields.setMaxValue(FieldId::speBasCurrLim, m);
}

} // namespace torvane
