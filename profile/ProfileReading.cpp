/*
 * Turns a profile's bytes into field values in two steps. readProfile parses the text and checks
 * each key against what its field offers, touching no field and collecting the departures as
 * findings; applyReading then puts the result into the fields. The describe functions turn
 * findings into lines for the user. The row number in the key table links a value, its finding and
 * its key.
 */
#include "profile/ProfileReading.h"

#include "profile/IniDocument.h"
#include "settings/ControllerLimits.h"
#include "settings/FieldLimits.h"
#include "settings/FieldTable.h"
#include "settings/IntegerText.h"

#include <QDir>
#include <algorithm>

namespace torvane {

namespace {

const char16_t *const kSections[] = {u"Basic", u"Pedal Assist", u"Throttle Handle"};

} // namespace

ProfileReading readProfile(const QByteArray &bytes)
{
    const IniDocument doc = IniDocument::fromBytes(bytes);
    ProfileReading reading;
    // One section is enough. With none found, the loop below still runs and gives each key its
    // default and a Missing finding, so isProfile is what tells such a text apart.
    for (const char16_t *section : kSections)
        reading.isProfile = reading.isProfile || doc.hasSection(QString::fromUtf16(section));
    reading.madeFor = readRecord(doc);
    reading.held = readHeldValues(doc);

    const auto &keys = profileKeys();
    for (int row = 0; row < kProfileKeyCount; ++row) {
        const ProfileKey &key = keys[size_t(row)];
        const QString section = QString::fromUtf16(key.section);
        const QString name = QString::fromUtf16(key.key);
        int &value = reading.values[size_t(row)];
        // The default goes in first, so a path that leaves early or only records a finding keeps
        // it.
        value = key.defaultValue;
        const std::optional<QString> text = doc.value(section, name);
        const auto find = [&](KeyProblem problem, int applied) {
            reading.findings.push_back(
                {row, problem, doc.lineOf(section, name), text.value_or(QString()), applied});
        };
        if (!text) {
            find(KeyProblem::Missing, value);
            continue;
        }
        const std::optional<qint32> parsed = parseInteger(*text);
        if (!parsed) {
            find(KeyProblem::NotANumber, value);
            continue;
        }
        const ValueRange range = offeredRange(key.field);
        // The key of a held value only stands in for the readers that skip the held
        // sections: the field gets the held byte, so what the key says is no finding.
        const bool standsIn = std::any_of(reading.held.begin(), reading.held.end(),
                                          [row](const HeldKey &h) { return h.row == row; });
        if (range.holds(*parsed)) {
            value = *parsed;
        } else if (offersItems(key.field)) {
            // A pick list would lose its selection and send a byte no item stands for.
            if (!standsIn)
                find(KeyProblem::NotInList, value);
        } else {
            // Kept unclamped, unlike the bound in the finding: with a range of 0 to 100, a written
            // 150 stays 150 in values while applied is 100, and -5 gives an applied 0.
            value = *parsed; // the number field shows the nearest bound
            if (!standsIn)
                find(KeyProblem::OutOfRange, *parsed < range.low ? range.low : range.high);
        }
    }
    return reading;
}

void applyReading(const ProfileReading &reading, FieldAccess &fields)
{
    // The values as written, not cut to a connected controller's maximum current in
    // silence: the front end brings them within that controller's limits in the open.
    const FieldId current = FieldId::speBasCurrLim;
    // Must come before the loop, as the setters clamp: with a connected maximum of 20, a written
    // 30 would otherwise arrive as 20.
    fields.setMaxValue(current, fieldDef(current).maxValue);
    const auto &keys = profileKeys();
    for (int row = 0; row < kProfileKeyCount; ++row) {
        const ProfileKey &key = keys[size_t(row)];
        const int value = reading.values[size_t(row)];
        // SaveProfile converts this field back from its text, so it is set as text too.
        if (key.kind == StoredKind::Volts)
            fields.setText(key.field, QString::number(value));
        else
            fields.setValue(key.field, value);
    }
    applyHeldValues(reading.held, fields);
    const std::optional<ControllerLimits> limits = controllerLimits(fields);
    // A negative maximum is not applied; the field then keeps the table's maximum set above.
    if (limits && limits->maxCurrent >= 0)
        fields.setMaxValue(current, limits->maxCurrent);
}

QString describeFinding(const KeyFinding &finding)
{
    const ProfileKey &key = profileKeys()[size_t(finding.row)];
    const QString name =
        QStringLiteral("[%1] %2").arg(QString::fromUtf16(key.section), QString::fromUtf16(key.key));
    // Looked up again, because a finding stores the value applied but not the bounds.
    const ValueRange range = offeredRange(key.field);
    const QString written = name + u'=' + finding.text;
    switch (finding.problem) {
    case KeyProblem::Missing:
        return QStringLiteral("%1: missing; takes the default %2").arg(name).arg(finding.applied);
    case KeyProblem::NotANumber:
        return QStringLiteral("%1: not a number; takes the default %2")
            .arg(written)
            .arg(finding.applied);
    case KeyProblem::NotInList:
        return QStringLiteral("%1: not a list item (%2 to %3); takes the default %4")
            .arg(written)
            .arg(range.low)
            .arg(range.high)
            .arg(finding.applied);
    case KeyProblem::OutOfRange:
        return QStringLiteral("%1: out of range (%2 to %3); takes %4")
            .arg(written)
            .arg(range.low)
            .arg(range.high)
            .arg(finding.applied);
    }
    return name;
}

QStringList describeFindings(const ProfileReading &reading)
{
    QStringList lines;
    for (const KeyFinding &finding : reading.findings) {
        const QString text = describeFinding(finding);
        lines.append(finding.line > 0 ? QStringLiteral("Line %1: %2").arg(finding.line).arg(text)
                                      : text);
    }
    return lines;
}

QString notAProfileText(const QString &path)
{
    return QStringLiteral("File \"%1\" holds none of the sections of a profile (Basic, Pedal "
                          "Assist, Throttle Handle)!")
        .arg(QDir::toNativeSeparators(path));
}

} // namespace torvane
