#pragma once

#include "cli/ParameterRows.h"

#include <QByteArray>
#include <QStringList>

namespace torvane::cli {

// The --json forms of the commands' results, for scripts. Keys are fixed; texts are
// the same as in the tables.
QByteArray portsJson(const QStringList &ports);
QByteArray infoJson(const QString &port, const FieldAccess &fields);
QByteArray readJson(const QString &port, const FieldAccess &fields);
QByteArray diffJson(const QString &port, const QString &profile,
                    const std::vector<ParameterDifference> &differences);

} // namespace torvane::cli
