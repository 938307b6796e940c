/*
 * Puts device values that match no list item into words and, where possible, into an index.
 * heldDeviceValueLines walks the named blocks in frame order and describes each held value, using
 * deviceValueText for list fields, and heldDeviceValueReport adds the heading. indexForDeviceValue
 * works separately, through the decoders and encoders.
 */
#include "settings/DeviceValues.h"

#include "settings/BlockTable.h"
#include "settings/Encodings.h"
#include "settings/FieldCaptions.h"
#include "settings/FieldTable.h"

namespace torvane {

QString offListItemText(const QString &shown)
{
    return shown + QStringLiteral(" (not in the list)");
}

QString deviceValueText(FieldId id, int c)
{
    switch (fieldDef(id).coding) {
    case Coding::SpeedLimit:
        return QStringLiteral("%1km/h").arg(c);
    case Coding::WheelDiameter:
        // The byte counts half inches: 52 gives "26" and 31 gives "15.5".
        return c % 2 == 0 ? QString::number(c / 2) : QStringLiteral("%1.5").arg(c / 2);
    case Coding::SpeedMeter:
        // The type sits in the top two bits; the signal count in the lower six is left out, so 198
        // gives type code 3.
        return QStringLiteral("type code %1").arg(c / 64);
    default:
        return QString::number(c);
    }
}

std::optional<int> indexForDeviceValue(FieldId id, int c)
{
    int index = 0;
    quint8 back = 0;
    switch (fieldDef(id).coding) {
    case Coding::PlainIndex:
        index = decodePlainIndex(c);
        back = encodePlainIndex(index);
        break;
    case Coding::AssistLevel:
        index = decodeAssistLevel(c);
        back = encodeAssistLevel(index);
        break;
    case Coding::SpeedLimit:
        index = decodeSpeedLimit(c);
        back = encodeSpeedLimit(index);
        break;
    case Coding::SlowStartMode:
        index = decodeSlowStartMode(c);
        back = encodeSlowStartMode(index);
        break;
    case Coding::WorkMode:
        index = decodeWorkMode(c);
        back = encodeWorkMode(index);
        break;
    default:
        return std::nullopt; // the wheel and the speed meter depend on item texts
    }
    // Only an exact round trip counts. A speed limit of 50 decodes to index 36, which encodes to
    // 50 again; 14 decodes to index 0, which encodes to 255, so it has no index.
    if (back != quint8(c))
        return std::nullopt;
    return index;
}

QStringList heldDeviceValueLines(const QString &letters, const FieldAccess &fields)
{
    QStringList lines;
    // A letter that names no block adds nothing, because its field list is empty.
    for (QChar letter : letters) {
        for (FieldId id : fieldsOfBlock(char(letter.unicode()))) {
            const std::optional<int> held = fields.heldDeviceValue(id);
            if (!held)
                continue;
            const FieldDef &def = fieldDef(id);
            const QString name =
                QStringLiteral("%1 (%2)").arg(fieldCaptionWithUnit(id), pageCaption(def.page));
            // A number field shows the raw number, while a list field needs its value worded like
            // an item, such as "50km/h".
            if (def.kind == FieldKind::Number)
                lines.append(QStringLiteral("%1: %2, outside its range").arg(name).arg(*held));
            else
                lines.append(QStringLiteral("%1: %2, not in the list")
                                 .arg(name, deviceValueText(id, *held)));
        }
    }
    return lines;
}

QString heldDeviceValueReport(const QString &letters, const FieldAccess &fields)
{
    const QStringList lines = heldDeviceValueLines(letters, fields);
    if (lines.isEmpty())
        return {};
    return QStringLiteral("The controller holds values that no entry of the window stands "
                          "for; they are shown and kept as the controller holds them:\n") +
           lines.join(u'\n');
}

} // namespace torvane
