/*
 * Builds the sentences a screen reader speaks from a caption, a unit, a value and the choices. The
 * caller passes these in as text; only the unit lookup goes by field.
 */
#include "settings/FieldSpeech.h"

#include "settings/FieldCaptions.h"

namespace torvane {

namespace {

QString joined(QStringList parts)
{
    // An empty part is dropped before joining, so a field without a unit does not leave two commas
    // in a row.
    parts.removeAll(QString());
    return parts.join(QLatin1String(", "));
}

} // namespace

QString fieldUnitWords(FieldId id)
{
    struct Unit
    {
        const char *unit;
        const char *words;
    };
    // The labels' short units, which a reader would spell out letter by letter.
    static constexpr Unit kUnits[] = {
        {"A", "amperes"},
        {"V", "volts"},
        {"%", "percent"},
        {"Inch", "inches"},
        {"x10ms", "tens of milliseconds"},
        {"x100mV", "hundreds of millivolts"},
    };
    // The match is exact and case-sensitive. A unit that is not in the table, or an empty one, is
    // returned as it stands.
    const QString unit = fieldUnit(id);
    for (const Unit &known : kUnits) {
        if (unit == QLatin1String(known.unit))
            return QString::fromLatin1(known.words);
    }
    return unit;
}

QString numberSpeech(const QString &caption, const QString &unitWords, const QString &value,
                     int minValue, int maxValue)
{
    return joined(
        {caption, unitWords, value, QStringLiteral("from %1 to %2").arg(minValue).arg(maxValue)});
}

QString listSpeech(const QString &caption, const QString &unitWords, const QString &value,
                   const QStringList &items)
{
    const QString chosen = value.isEmpty() ? QStringLiteral("none chosen") : value;
    // A long list (the 72 work modes) is said by its ends, not item by item.
    constexpr qsizetype kSaidInFull = 10;
    // Ten items are still listed in full; the eleven assist levels become "one of 11 items from By
    // Display's Command to 9".
    QString choices;
    if (items.isEmpty())
        choices = QStringLiteral("no items");
    else if (items.size() <= kSaidInFull)
        choices = QStringLiteral("one of %1").arg(items.join(QLatin1String("; ")));
    else
        choices = QStringLiteral("one of %1 items from %2 to %3")
                      .arg(items.size())
                      .arg(items.first(), items.last());
    return joined({caption, unitWords, chosen, choices});
}

QString identitySpeech(const QString &title, const QString &value)
{
    // The two-argument arg fills both places in one pass, so a "%2" inside the title stays as
    // text.
    return QStringLiteral("%1: %2").arg(title,
                                        value.isEmpty() ? QStringLiteral("not read") : value);
}

} // namespace torvane
