/*
 * Connects to the controller and prints its identity, as JSON or as an aligned table, from the
 * fields the session was given.
 */
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/JsonOutput.h"
#include "cli/LinkSession.h"
#include "settings/FieldStore.h"

namespace torvane::cli {

ExitCode runInfo(const CommandContext &context)
{
    const CliOptions &options = context.options;
    FieldStore fields = startFields();
    {
        // The session ends with this block, before anything is printed; fields is declared outside
        // it and so keeps the identity.
        LinkSession session(fields, context.console, context.interrupts);
        session.connectController(options.port, options.timeoutMs);
    }
    if (options.json) {
        context.console.out(QString::fromUtf8(infoJson(options.port, fields)).trimmed());
        return exitSuccess;
    }
    QList<QStringList> rows;
    for (const IdentityRow &row : identityRows(fields))
        rows.append({row.title + QLatin1Char(':'), row.value});
    for (const QString &line : alignedTable(rows))
        context.console.out(line);
    return exitSuccess;
}

} // namespace torvane::cli
