/*
 * Compares two sets of fields by the bytes they encode to and reports each differing byte through
 * the fields that show it. deviceValueChanges encodes both sides block by block and hands the
 * bytes to blockValueChanges, which maps a position back to its fields with fieldsOfDeviceValue.
 */
#include "settings/ValueChanges.h"

#include "settings/BlockCodec.h"
#include "settings/BlockTable.h"
#include "settings/ChangeArrow.h"
#include "settings/FieldCaptions.h"
#include "settings/FieldTable.h"
#include "settings/UserError.h"

namespace torvane {

namespace {

// Only a failed number conversion becomes an empty array; other exceptions pass through to the
// caller.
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
    // The position must lie within the block; it is not checked here. With 3 values and 4 fields,
    // position 1 gives field 1 alone, and position 2 gives fields 2 and 3.
    const std::vector<FieldId> &fields = fieldsOfBlock(letter);
    if (position + 1 < deviceValueCount(letter))
        return {fields[size_t(position)]};
    return {fields.begin() + position, fields.end()};
}

std::vector<ValueChange> blockValueChanges(char letter, const QByteArray &fromValues,
                                           const QByteArray &toValues, const FieldAccess &from,
                                           const FieldAccess &to)
{
    std::vector<ValueChange> changes;
    for (int p = 0; p < deviceValueCount(letter); ++p) {
        // A position missing on either side counts as different, so an empty or short array cannot
        // pass for equal.
        if (p < fromValues.size() && p < toValues.size() && fromValues.at(p) == toValues.at(p))
            continue;
        const std::vector<FieldId> ids = fieldsOfDeviceValue(letter, p);
        const qsizetype before = qsizetype(changes.size());
        for (FieldId id : ids) {
            if (from.text(id) != to.text(id))
                changes.push_back({id, from.text(id), to.text(id)});
        }
        // At least one field text differed, so the change is already told in the window's own
        // words.
        if (qsizetype(changes.size()) > before)
            continue;
        // Both show alike (a clamp, a list without the item): the raw values tell them apart.
        const auto raw = [p](const QByteArray &values) {
            // Without the cast to quint8, a byte of 0xFF could read as -1 instead of 255 where
            // char is signed.
            return p < values.size() ? QString::number(quint8(values.at(p)))
                                     : QStringLiteral("nothing");
        };
        const FieldId id = ids.front();
        changes.push_back(
            {id, QStringLiteral("%1 (device value %2)").arg(from.text(id), raw(fromValues)),
             QStringLiteral("%1 (device value %2)").arg(to.text(id), raw(toValues))});
    }
    return changes;
}

std::vector<ValueChange> deviceValueChanges(const FieldAccess &from, const FieldAccess &to)
{
    std::vector<ValueChange> changes;
    for (const BlockDef &block : parameterBlocks()) {
        const std::vector<ValueChange> ofBlock =
            blockValueChanges(block.letter, blockOrNothing(block.letter, from),
                              blockOrNothing(block.letter, to), from, to);
        changes.insert(changes.end(), ofBlock.begin(), ofBlock.end());
    }
    return changes;
}

QString describeValueChange(const ValueChange &change)
{
    // All five texts go in with one arg call, so a "%1" inside a value stays as it is.
    return QStringLiteral("%1 (%2): %3 %4 %5")
        .arg(fieldCaptionWithUnit(change.field), pageCaption(fieldDef(change.field).page),
             change.from, changeArrow(), change.to);
}

} // namespace torvane
