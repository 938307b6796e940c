/*
 * Finds which values a controller holds differently from what was sent, and words each difference
 * for the user. Raw bytes decide whether a value differs; the field texts only decide which fields
 * are named for it.
 */
#include "cli/Verification.h"

#include "settings/BlockTable.h"
#include "settings/FieldCaptions.h"
#include "settings/FieldTable.h"
#include "settings/ValueChanges.h"

namespace torvane::cli {

std::vector<Mismatch>
compareReadBack(const std::function<std::pair<QByteArray, QByteArray>(char)> &valuesOf,
                const FieldAccess &sentFields, const FieldAccess &readFields)
{
    std::vector<Mismatch> mismatches;
    for (const char letter : {'R', 'S', 'T'}) {
        const auto [sent, readBack] = valuesOf(letter);
        // The block's full count is the bound, not the size of the reply: with 3 of 5 values read
        // back, positions 3 and 4 are still reported.
        for (int p = 0; p < deviceValueCount(letter); ++p) {
            const bool haveBoth = p < sent.size() && p < readBack.size();
            if (haveBoth && sent.at(p) == readBack.at(p))
                continue;
            const std::vector<FieldId> fields = fieldsOfDeviceValue(letter, p);
            std::vector<Mismatch> shown;
            for (const FieldId id : fields) {
                if (sentFields.text(id) != readFields.text(id))
                    shown.push_back({id, sentFields.text(id), readFields.text(id)});
            }
            if (shown.empty()) {
                // The window would show both alike (a clamp, a list without the item):
                // name the raw values so the difference is not lost.
                const auto raw = [p](const QByteArray &values) {
                    // Without quint8 a byte of 200 could print as -56, as char may be signed.
                    return p < values.size() ? QString::number(quint8(values.at(p)))
                                             : QStringLiteral("nothing");
                };
                // Needs at least one field for the position, since front() on an empty vector is
                // undefined.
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
    // One arg call fills all four places in a single pass, so a "%1" inside a caption or value is
    // not taken for a placeholder.
    return QStringLiteral("%1 (%2): sent %3, read back %4")
        .arg(fieldCaptionWithUnit(mismatch.field), pageCaption(fieldDef(mismatch.field).page),
             mismatch.sent, mismatch.readBack);
}

} // namespace torvane::cli
