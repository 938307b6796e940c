#pragma once

#include "cli/ExitCode.h"
#include "cli/ParameterRows.h"
#include "cli/WriteOutcome.h"
#include "link/WriteVerification.h"
#include "system/SerialPortList.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace torvane::cli {

// The --json forms of the commands' results, for scripts. Keys are fixed. A number is a
// JSON number with its unit in a field of its own; each parameter names its field and
// its key in a profile ("LC", "LBP" ...); a pick list's value is its item text.
QByteArray portsJson(const QList<SerialPortEntry> &ports);
QByteArray infoJson(const QString &port, const FieldAccess &fields);
QByteArray readJson(const QString &port, const FieldAccess &fields);
QByteArray diffJson(const QString &port, const QString &profile,
                    const std::vector<ParameterDifference> &differences);
// write: the result word ("ok", "mismatch"), whether the values were read back, each
// value read back that differs from the one written, and the outcome's fields.
QByteArray writeJson(const QString &port, const QString &profile, const FieldAccess &fields,
                     const QString &result, bool verified, const std::vector<Mismatch> &mismatches,
                     const WriteOutcome &outcome);
// A command that failed: {"error": {"code": 3, "message": "..."}}, with a write's outcome
// beside code and message when it has one.
QByteArray errorJson(ExitCode code, const QString &message,
                     const std::optional<WriteOutcome> &outcome = {});
// The outcome's fields, the same wherever a write is told: "written", "refused",
// "sentNoAnswer" and "notSent" (block lists), "refusedField" (the parameter, or null),
// "backup" (the file, or null) and "changes" (changesJson).
void addWriteOutcome(QJsonObject &object, const WriteOutcome &outcome);
// What the write changed against the backup taken before it: each change as a parameter
// with "from" and "to".
QJsonArray changesJson(const std::vector<ValueChange> &changes);

// The controller's identity, numbers with their units apart.
QJsonObject identityJson(const FieldAccess &fields);

// A JSON object as one line, with what a terminal would act on escaped.
QByteArray jsonLine(const QJsonObject &object);

} // namespace torvane::cli
