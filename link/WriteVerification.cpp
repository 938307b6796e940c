/*
 * Finds values that differ around a write and words them for the user. One path compares the
 * device values sent with those read back and yields mismatches; the other compares shown texts
 * before and after, and its changes end up in the success note. Nothing is stored between calls.
 */
#include "link/WriteVerification.h"

#include "settings/BlockTable.h"
#include "settings/ChangeArrow.h"
#include "settings/FieldCaptions.h"
#include "settings/FieldTable.h"
#include "settings/ValueChanges.h"

#include <QStringList>

namespace torvane {

// valuesOf is asked once for each of the three letters, written or not, so it must answer them
// all. Mismatches come out in the order R, S, T.
std::vector<Mismatch>
compareReadBack(const std::function<std::pair<QByteArray, QByteArray>(char)> &valuesOf,
                const FieldAccess &sentFields, const FieldAccess &readFields)
{
    std::vector<Mismatch> mismatches;
    for (const char letter : {'R', 'S', 'T'}) {
        const auto [sent, readBack] = valuesOf(letter);
        if (sent.isEmpty())
            continue; // not written, so nothing to compare
        for (const ValueChange &differs :
             blockValueChanges(letter, sent, readBack, sentFields, readFields))
            mismatches.push_back({differs.field, differs.from, differs.to});
    }
    return mismatches;
}

QString describeMismatch(const Mismatch &mismatch)
{
    // All four texts go into one arg() call, so a "%" in a caption's unit or a value is not taken
    // for a placeholder.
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
            // Shown texts decide here, so device values that differ but display alike are not
            // listed.
            if (before.text(id) != after.text(id))
                changes.push_back({id, before.text(id), after.text(id)});
        }
    }
    return changes;
}

QString describeChange(const ValueChange &change)
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(fieldCaptionWithUnit(change.field), change.from, changeArrow(), change.to);
}

QString readBackNote(const std::optional<std::vector<ValueChange>> &changes)
{
    QString note = QStringLiteral("The values were read back and match.");
    if (!changes)
        return note;
    // An empty list states that nothing changed; an absent one leaves the question unmentioned.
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
