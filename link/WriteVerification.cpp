#include "link/WriteVerification.h"

#include "settings/BlockTable.h"
#include "settings/FieldCaptions.h"
#include "settings/FieldTable.h"

#include <QStringList>

namespace torvane {

namespace {

// The fields that make up the device value at a position: one, except the Basic
// block's last value, which the speed-meter type and signals share.
std::vector<FieldId> fieldsAt(char letter, int position)
{
    const std::vector<FieldId> &fields = fieldsOfBlock(letter);
    if (position + 1 < deviceValueCount(letter))
        return {fields[size_t(position)]};
    return {fields.begin() + position, fields.end()};
}

} // namespace

std::vector<Mismatch>
compareReadBack(const std::function<std::pair<QByteArray, QByteArray>(char)> &valuesOf,
                const FieldAccess &sentFields, const FieldAccess &readFields)
{
    std::vector<Mismatch> mismatches;
    for (const char letter : {'R', 'S', 'T'}) {
        const auto [sent, readBack] = valuesOf(letter);
        if (sent.isEmpty())
            continue; // not written, so nothing to compare
        for (int p = 0; p < deviceValueCount(letter); ++p) {
            const bool haveBoth = p < sent.size() && p < readBack.size();
            if (haveBoth && sent.at(p) == readBack.at(p))
                continue;
            const std::vector<FieldId> fields = fieldsAt(letter, p);
            std::vector<Mismatch> shown;
            for (const FieldId id : fields) {
                if (sentFields.text(id) != readFields.text(id))
                    shown.push_back({id, sentFields.text(id), readFields.text(id)});
            }
            if (shown.empty()) {
                // The window would show both alike (a clamp, a list without the item):
                // name the raw values so the difference is not lost.
                const auto raw = [p](const QByteArray &values) {
                    return p < values.size() ? QString::number(quint8(values.at(p)))
                                             : QStringLiteral("nothing");
                };
                const FieldId id = fields.front();
                shown.push_back(
                    {id, QStringLiteral("%1 (device value %2)").arg(sentFields.text(id), raw(sent)),
                     QStringLiteral("%1 (device value %2)")
                         .arg(readFields.text(id), raw(readBack))});
            }
            mismatches.insert(mismatches.end(), shown.begin(), shown.end());
        }
    }
    return mismatches;
}

QString describeMismatch(const Mismatch &mismatch)
{
    return QStringLiteral("%1 (%2): sent %3, read back %4")
        .arg(fieldCaptionWithUnit(mismatch.field), pageCaption(fieldDef(mismatch.field).page),
             mismatch.sent, mismatch.readBack);
}

std::vector<ValueChange> changedValues(const QString &letters, const FieldAccess &before,
                                       const FieldAccess &after)
{
    std::vector<ValueChange> changes;
    for (const QChar letter : letters) {
        for (const FieldId id : fieldsOfBlock(char(letter.unicode()))) {
            if (before.text(id) != after.text(id))
                changes.push_back({id, before.text(id), after.text(id)});
        }
    }
    return changes;
}

QString describeChange(const ValueChange &change)
{
    return QStringLiteral("%1 %2 \u2192 %3")
        .arg(fieldCaptionWithUnit(change.field), change.from, change.to);
}

QString readBackNote(const std::optional<std::vector<ValueChange>> &changes)
{
    QString note = QStringLiteral("The values were read back and match.");
    if (!changes)
        return note;
    if (changes->empty())
        return note + QStringLiteral("\nNo value changed.");
    QStringList described;
    for (const ValueChange &change : *changes)
        described << describeChange(change);
    return note + QStringLiteral("\nChanged: ") + described.join(QStringLiteral("; ")) +
           QLatin1Char('.');
}

QString readBackDiffersText()
{
    return QStringLiteral("The values read back differ from those written!");
}

} // namespace torvane
