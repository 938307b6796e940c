/*
 * Turns identities, parameters, differences and write results into the JSON the commands print.
 * The builders put together QJsonObjects, and those that return bytes send them through text() for
 * indented output or jsonLine() for a single line; both pass escaped() last. Parameters get their
 * page, caption, unit and key from parameter() and their values from valueOf(), so a parameter has
 * the same shape in read, diff and write output. Nothing is kept between calls but one compiled
 * pattern.
 */
#include "cli/JsonOutput.h"

#include "cli/TerminalText.h"
#include "profile/ProfileKeys.h"
#include "settings/FieldCaptions.h"
#include "settings/FieldTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace torvane::cli {

namespace {

// Works on the finished document, so keys and values of every builder pass through it without each
// having to remember it.
QByteArray escaped(const QByteArray &json)
{
    // The JSON writer leaves DEL, the C1 controls and the like raw; a terminal would act
    // on them.
    return escapedJson(QString::fromUtf8(json)).toUtf8();
}

// The indented form ends in a newline of its own, which callers printing through Console::out
// trim, since that adds one. QJsonObject keeps its keys sorted, so the order in which the builders
// list them does not show in the output.
QByteArray text(const QJsonObject &object)
{
    return escaped(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// A number field's value (and the low-battery text) as a number when it is a whole
// number; a pick list's item and anything else as the text shown.
QJsonValue valueOf(FieldId id, const QString &shown)
{
    // Decided by the field's kind before its text is looked at: an item that reads "3" stays a
    // string, so the type of a pick list's value does not change with the item chosen.
    if (fieldDef(id).kind == FieldKind::PickList)
        return shown;
    bool ok = false;
    // Trimmed for the conversion only: " 20 " becomes 20, while an empty text, "1.5" or a number
    // beyond int fails and goes out exactly as shown.
    const int number = shown.trimmed().toInt(&ok);
    return ok ? QJsonValue(number) : QJsonValue(shown);
}

QString profileKeyOf(FieldId id)
{
    // The first row for the field wins; a field without a row gets an empty string, so "key" is
    // present for every parameter.
    for (const ProfileKey &row : profileKeys()) {
        if (row.field == id)
            return QString::fromUtf16(row.key);
    }
    return {};
}

// "48V" as {"value": 48, "unit": "V"}; a text that is no number and unit stays a text.
QJsonValue measured(const QString &shown)
{
    // Anchored at both ends: "48V" and "48 V" match and give 48 and "V", while "48.5V", "-48V" or
    // an empty text do not and are returned unchanged.
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)\\s*([A-Za-z]+)$"));
    const QRegularExpressionMatch match = pattern.match(shown);
    if (!match.hasMatch())
        return shown;
    return QJsonObject{{QStringLiteral("value"), match.captured(1).toInt()},
                       {QStringLiteral("unit"), match.captured(2)}};
}

QJsonObject parameter(FieldId id, const QString &page, const QString &caption, const QString &unit)
{
    return QJsonObject{{QStringLiteral("page"), page},
                       {QStringLiteral("caption"), caption},
                       {QStringLiteral("unit"), unit},
                       {QStringLiteral("key"), profileKeyOf(id)}};
}

} // namespace

QJsonObject identityJson(const FieldAccess &fields)
{
    // Keys by the meaning of each label, not by its window name.
    const std::pair<FieldId, const char *> keys[] = {
        {FieldId::lbManuf, "manufacturer"},
        {FieldId::lbModel, "model"},
        {FieldId::lbHWVer, "hardwareVersion"},
        {FieldId::lbFWVer, "firmwareVersion"},
    };
    QJsonObject object;
    for (const auto &[id, key] : keys)
        object.insert(QLatin1String(key), fields.text(id));
    // These two are objects or plain strings depending on the text, so whoever reads the JSON has
    // to accept both.
    object.insert(QStringLiteral("nominalVoltage"), measured(fields.text(FieldId::lbNomVolt)));
    object.insert(QStringLiteral("maximumCurrent"), measured(fields.text(FieldId::lbMaxCurr)));
    return object;
}

QByteArray jsonLine(const QJsonObject &object)
{
    // The compact form has no line breaks, and those within strings are written as escapes, so the
    // result is one line; no newline is added at its end.
    return escaped(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QByteArray portsJson(const QList<SerialPortEntry> &ports)
{
    // "ports" stays the plain list of names; "devices" adds what the system says of each.
    QStringList names;
    QJsonArray devices;
    // Both lists are filled in the same pass, so the name at an index in "ports" belongs to the
    // device at that index in "devices".
    for (const SerialPortEntry &port : ports) {
        names << port.name;
        devices.append(QJsonObject{{QStringLiteral("port"), port.name},
                                   {QStringLiteral("description"), port.description},
                                   {QStringLiteral("manufacturer"), port.manufacturer},
                                   {QStringLiteral("usbId"), port.usbId}});
    }
    return text(QJsonObject{{QStringLiteral("ports"), QJsonArray::fromStringList(names)},
                            {QStringLiteral("devices"), devices}});
}

QByteArray infoJson(const QString &port, const FieldAccess &fields)
{
    return text(QJsonObject{{QStringLiteral("port"), port},
                            {QStringLiteral("controller"), identityJson(fields)}});
}

QByteArray readJson(const QString &port, const FieldAccess &fields)
{
    QJsonArray parameters;
    for (const ParameterRow &row : parameterRows(fields)) {
        QJsonObject object = parameter(row.field, row.page, row.caption, row.unit);
        // The value is added here and not in parameter(), because diff and write rows carry a pair
        // of values under other keys.
        object.insert(QStringLiteral("value"), valueOf(row.field, row.value));
        parameters.append(object);
    }
    return text(QJsonObject{{QStringLiteral("port"), port},
                            {QStringLiteral("controller"), identityJson(fields)},
                            {QStringLiteral("parameters"), parameters}});
}

QByteArray diffJson(const QString &port, const QString &profile,
                    const std::vector<ParameterDifference> &differences)
{
    QJsonArray rows;
    for (const ParameterDifference &d : differences) {
        QJsonObject object = parameter(d.field, d.page, d.caption, d.unit);
        // Each side is converted by itself: if only one of the two texts is a whole number, that
        // one is a number and the other a string.
        object.insert(QStringLiteral("controller"), valueOf(d.field, d.controller));
        object.insert(QStringLiteral("profile"), valueOf(d.field, d.profile));
        rows.append(object);
    }
    return text(QJsonObject{{QStringLiteral("port"), port},
                            {QStringLiteral("profile"), profile},
                            {QStringLiteral("differences"), rows}});
}

namespace {

// Each row as its parameter with its two values: a mismatch's sent and read back, a
// change's from and to.
template <typename Row>
QJsonArray valuePairs(const std::vector<Row> &rows, const char *firstKey, QString Row::*first,
                      const char *secondKey, QString Row::*second)
{
    // The member pointers let one loop serve both row types; a Row needs only a field and the two
    // QString members. Page, caption and unit are looked up from the field, as these rows are not
    // asked for them.
    QJsonArray array;
    for (const Row &row : rows) {
        QJsonObject object = parameter(row.field, pageCaption(fieldDef(row.field).page),
                                       fieldCaption(row.field), fieldUnit(row.field));
        object.insert(QLatin1String(firstKey), valueOf(row.field, row.*first));
        object.insert(QLatin1String(secondKey), valueOf(row.field, row.*second));
        array.append(object);
    }
    return array;
}

} // namespace

QJsonArray changesJson(const std::vector<ValueChange> &changes)
{
    return valuePairs(changes, "from", &ValueChange::from, "to", &ValueChange::to);
}

void addWriteOutcome(QJsonObject &object, const WriteOutcome &outcome)
{
    // Written straight into the caller's object, so a write's result and an error carry the same
    // keys. The four lists are present even when empty, and insert replaces a value already under
    // one of these names, so callers must not use them for anything else.
    object.insert(QStringLiteral("written"), QJsonArray::fromStringList(outcome.written));
    object.insert(QStringLiteral("refused"), QJsonArray::fromStringList(outcome.refused));
    object.insert(QStringLiteral("sentNoAnswer"), QJsonArray::fromStringList(outcome.sentNoAnswer));
    object.insert(QStringLiteral("notSent"), QJsonArray::fromStringList(outcome.notSent));
    const std::optional<FieldId> field = outcome.refusedField;
    // A missing field or backup is written as null and not left out, so the keys can be relied on.
    object.insert(QStringLiteral("refusedField"),
                  field ? QJsonValue(parameter(*field, pageCaption(fieldDef(*field).page),
                                               fieldCaption(*field), fieldUnit(*field)))
                        : QJsonValue(QJsonValue::Null));
    object.insert(QStringLiteral("backup"), outcome.backup.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                                     : QJsonValue(outcome.backup));
    object.insert(QStringLiteral("changes"), changesJson(outcome.changes));
}

QByteArray writeJson(const QString &port, const QString &profile, const FieldAccess &fields,
                     const QString &result, bool verified, const std::vector<Mismatch> &mismatches,
                     const WriteOutcome &outcome)
{
    // An empty list can also mean that nothing was read back, which is why "verified" goes out
    // beside it.
    const QJsonArray rows =
        valuePairs(mismatches, "sent", &Mismatch::sent, "readBack", &Mismatch::readBack);
    QJsonObject object{{QStringLiteral("port"), port},
                       {QStringLiteral("profile"), profile},
                       {QStringLiteral("controller"), identityJson(fields)},
                       {QStringLiteral("result"), result},
                       {QStringLiteral("verified"), verified},
                       {QStringLiteral("mismatches"), rows}};
    addWriteOutcome(object, outcome);
    return text(object);
}

QByteArray errorJson(ExitCode code, const QString &message,
                     const std::optional<WriteOutcome> &outcome)
{
    // The code goes out as the number of the exit code, so exitLineLost gives 6. The outcome's
    // keys join it inside "error", and without an outcome they are absent, not empty.
    QJsonObject error{{QStringLiteral("code"), int(code)}, {QStringLiteral("message"), message}};
    if (outcome)
        addWriteOutcome(error, *outcome);
    return text(QJsonObject{{QStringLiteral("error"), error}});
}

} // namespace torvane::cli
