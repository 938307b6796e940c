/*
 * Turns the controller identity shown in the info labels into a record, keeps that record in one
 * INI section, and checks it against the labels later on. Labels and file both end in the same
 * struct, so a record read from a profile can be held against a connected controller. An exact
 * comparison decides whether it is the same controller, and a looser one gives the reasons a
 * profile does not fit. Missing parts travel as empty text or -1.
 */
#include "profile/ControllerRecord.h"

#include <QDate>

namespace torvane {

namespace {

const QString kSection = QStringLiteral("Controller");

// "25A" -> 25; -1 for anything else.
int amperes(const QString &text)
{
    bool ok = false;
    // remove() edits its string in place, so it works on a copy: the test on the next line still
    // needs the "A". "25" without the letter gives -1, and so does empty text.
    const int value = QString(text).remove(u'A').toInt(&ok);
    return ok && text.endsWith(u'A') ? value : -1;
}

} // namespace

std::optional<ControllerRecord> recordOf(const FieldAccess &fields)
{
    // The model alone decides whether there is an identity; the other labels may be empty and are
    // taken as they are.
    if (fields.text(FieldId::lbModel).isEmpty())
        return std::nullopt;
    // The values are matched to the members by position. Nearly all are QString, so a swapped pair
    // would compile and go unnoticed.
    return ControllerRecord{fields.text(FieldId::lbModel),
                            fields.text(FieldId::lbFWVer),
                            fields.text(FieldId::lbNomVolt),
                            amperes(fields.text(FieldId::lbMaxCurr)),
                            QDate::currentDate().toString(Qt::ISODate),
                            fields.text(FieldId::lbManuf),
                            fields.text(FieldId::lbHWVer)};
}

bool isRecordedController(const ControllerRecord &record, const FieldAccess &connected)
{
    const std::optional<ControllerRecord> now = recordOf(connected);
    // The date is left out on purpose: now carries today's, so a record saved on another day would
    // never match.
    return now && now->manufacturer == record.manufacturer && now->model == record.model &&
           now->hardware == record.hardware && now->firmware == record.firmware &&
           now->nominalVoltage == record.nominalVoltage && now->maxCurrent == record.maxCurrent;
}

void writeRecord(IniDocument &doc, const ControllerRecord &record)
{
    doc.setValue(kSection, QStringLiteral("Model"), record.model);
    doc.setValue(kSection, QStringLiteral("Firmware"), record.firmware);
    doc.setValue(kSection, QStringLiteral("NominalVoltage"), record.nominalVoltage);
    doc.setValue(kSection, QStringLiteral("MaxCurrent"), QString::number(record.maxCurrent));
    doc.setValue(kSection, QStringLiteral("Date"), record.date);
    doc.setValue(kSection, QStringLiteral("Manufacturer"), record.manufacturer);
    doc.setValue(kSection, QStringLiteral("Hardware"), record.hardware);
}

std::optional<ControllerRecord> readRecord(const IniDocument &doc)
{
    if (!doc.hasSection(kSection))
        return std::nullopt;
    // A missing key reads as empty text, so a record without Manufacturer or Hardware is still
    // returned.
    const auto text = [&](const char *key) {
        return doc.value(kSection, QLatin1String(key)).value_or(QString());
    };
    bool ok = false;
    int maxCurrent = text("MaxCurrent").toInt(&ok);
    // toInt gives 0 on failure, which would pass for a real current; ok turns that into -1, the
    // mark for unknown.
    return ControllerRecord{text("Model"),        text("Firmware"), text("NominalVoltage"),
                            ok ? maxCurrent : -1, text("Date"),     text("Manufacturer"),
                            text("Hardware")};
}

QString recordMismatch(const ControllerRecord &madeFor, const FieldAccess &connected)
{
    const QString voltage = connected.text(FieldId::lbNomVolt);
    const int maxCurrent = amperes(connected.text(FieldId::lbMaxCurr));
    QStringList why;
    // A voltage unknown on either side is no mismatch. Known ones are compared as text: "48V"
    // against "36V" is a reason.
    if (!madeFor.nominalVoltage.isEmpty() && !voltage.isEmpty() &&
        madeFor.nominalVoltage != voltage)
        why.append(QStringLiteral("it was made for a %1 controller, this one is %2")
                       .arg(madeFor.nominalVoltage, voltage));
    // Only a larger current counts: a profile made for 25 is reported on a controller of 15, one
    // made for 15 on a controller of 25 is not.
    if (madeFor.maxCurrent >= 0 && maxCurrent >= 0 && madeFor.maxCurrent > maxCurrent)
        why.append(QStringLiteral("it was made for a controller of %1A, this one's maximum "
                                  "current is %2A")
                       .arg(madeFor.maxCurrent)
                       .arg(maxCurrent));
    if (why.isEmpty())
        return {};
    // One arg() call fills all four places in a single pass, so a "%2" inside a label's text is
    // not taken for a placeholder.
    return QStringLiteral("The profile does not fit this controller: %1 (made for %2 %3, "
                          "saved %4).")
        .arg(why.join(QStringLiteral("; ")), madeFor.model, madeFor.firmware, madeFor.date);
}

} // namespace torvane
