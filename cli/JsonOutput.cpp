#include "cli/JsonOutput.h"

#include "cli/TerminalText.h"
#include "settings/FieldTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace torvane::cli {

namespace {

QByteArray text(const QJsonObject &object)
{
    // The JSON writer leaves DEL, the C1 controls and the like raw; a terminal would act
    // on them.
    return escapedJson(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)))
        .toUtf8();
}

QJsonObject identity(const FieldAccess &fields)
{
    // Keys by the meaning of each label, not by its window name.
    const std::pair<FieldId, const char *> keys[] = {
        {FieldId::lbManuf, "manufacturer"},     {FieldId::lbModel, "model"},
        {FieldId::lbHWVer, "hardwareVersion"},  {FieldId::lbFWVer, "firmwareVersion"},
        {FieldId::lbNomVolt, "nominalVoltage"}, {FieldId::lbMaxCurr, "maximumCurrent"},
    };
    QJsonObject object;
    for (const auto &[id, key] : keys)
        object.insert(QLatin1String(key), fields.text(id));
    return object;
}

} // namespace

QByteArray portsJson(const QStringList &ports)
{
    return text(QJsonObject{{QStringLiteral("ports"), QJsonArray::fromStringList(ports)}});
}

QByteArray infoJson(const QString &port, const FieldAccess &fields)
{
    return text(QJsonObject{{QStringLiteral("port"), port},
                            {QStringLiteral("controller"), identity(fields)}});
}

QByteArray readJson(const QString &port, const FieldAccess &fields)
{
    QJsonArray parameters;
    for (const ParameterRow &row : parameterRows(fields)) {
        parameters.append(QJsonObject{{QStringLiteral("page"), row.page},
                                      {QStringLiteral("caption"), row.caption},
                                      {QStringLiteral("unit"), row.unit},
                                      {QStringLiteral("field"), fieldName(row.field)},
                                      {QStringLiteral("value"), row.value}});
    }
    return text(QJsonObject{{QStringLiteral("port"), port},
                            {QStringLiteral("controller"), identity(fields)},
                            {QStringLiteral("parameters"), parameters}});
}

QByteArray diffJson(const QString &port, const QString &profile,
                    const std::vector<ParameterDifference> &differences)
{
    QJsonArray rows;
    for (const ParameterDifference &d : differences) {
        rows.append(QJsonObject{{QStringLiteral("page"), d.page},
                                {QStringLiteral("caption"), d.caption},
                                {QStringLiteral("unit"), d.unit},
                                {QStringLiteral("field"), fieldName(d.field)},
                                {QStringLiteral("controller"), d.controller},
                                {QStringLiteral("profile"), d.profile}});
    }
    return text(QJsonObject{{QStringLiteral("port"), port},
                            {QStringLiteral("profile"), profile},
                            {QStringLiteral("differences"), rows}});
}

} // namespace torvane::cli
