#include "settings/ValueChanges.h"

#include "settings/BlockCodec.h"
#include "settings/BlockTable.h"
#include "settings/FieldCaptions.h"
#include "settings/FieldTable.h"
#include "settings/UserError.h"

namespace torvane {

namespace {

QByteArray blockOrNothing(char letter, const FieldAccess &fields)
{
    try {
        return encodeBlock(letter, fields);
    } catch (const EConvertError &) {
        return {}; // a text that is no number: every value counts as changed
    }
}

} // namespace

std::vector<FieldId> fieldsOfDeviceValue(char letter, int position)
{
    const std::vector<FieldId> &fields = fieldsOfBlock(letter);
    if (position + 1 < deviceValueCount(letter))
        return {fields[size_t(position)]};
    return {fields.begin() + position, fields.end()};
}

std::vector<ValueChange> deviceValueChanges(const FieldAccess &from, const FieldAccess &to)
{
    std::vector<ValueChange> changes;
    for (const BlockDef &block : parameterBlocks()) {
        const char letter = block.letter;
        const QByteArray a = blockOrNothing(letter, from);
        const QByteArray b = blockOrNothing(letter, to);
        for (int p = 0; p < deviceValueCount(letter); ++p) {
            if (p < a.size() && p < b.size() && a.at(p) == b.at(p))
                continue;
            const std::vector<FieldId> ids = fieldsOfDeviceValue(letter, p);
            const qsizetype before = qsizetype(changes.size());
            for (FieldId id : ids) {
                if (from.text(id) != to.text(id))
                    changes.push_back({id, from.text(id), to.text(id)});
            }
            if (qsizetype(changes.size()) > before)
                continue;
            const auto raw = [p](const QByteArray &values) {
                return p < values.size() ? QString::number(quint8(values.at(p)))
                                         : QStringLiteral("none");
            };
            const FieldId id = ids.front();
            changes.push_back({id,
                               QStringLiteral("%1 (device value %2)").arg(from.text(id), raw(a)),
                               QStringLiteral("%1 (device value %2)").arg(to.text(id), raw(b))});
        }
    }
    return changes;
}

QString describeValueChange(const ValueChange &change)
{
    return QStringLiteral("%1 (%2): %3 -> %4")
        .arg(fieldCaptionWithUnit(change.field), pageCaption(fieldDef(change.field).page),
             change.from, change.to);
}

} // namespace torvane
