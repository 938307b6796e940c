/*
 * Reads the controller's values into a local FieldStore, then saves them as a profile, prints
 * them, or both. Connecting and reading come first and throw on failure, so no file is written and
 * nothing is printed from a partial read.
 */
#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/JsonOutput.h"
#include "cli/LinkSession.h"
#include "cli/TerminalText.h"
#include "profile/ProfileFile.h"
#include "profile/WriteError.h"
#include "settings/FieldStore.h"
#include "settings/UserError.h"

namespace torvane::cli {

ExitCode runRead(const CommandContext &context)
{
    const CliOptions &options = context.options;
    FieldStore fields = startFields();
    {
        // The inner scope ends the session before saving and printing, so the port is not held
        // meanwhile; fields outlives it and keeps the values.
        LinkSession session(fields, context.console, context.interrupts);
        session.connectController(options.port, options.timeoutMs);
        session.readAll();
    }
    if (!options.output.isEmpty()) {
        // As Save As names it: ".el" added to a name without it.
        const QString target = profileSaveName(options.output);
        // Like any output that cannot be written, a profile that cannot be saved is exit 7.
        try {
            SaveProfile(target, fields);
        } catch (const EUnconfirmedWrite &e) {
            // Caught apart so that its message is not prefixed with "The profile was not saved".
            throw CliError(exitOutputFailed,
                           QStringLiteral("%1 (%2).").arg(e.message(), e.details()));
        } catch (const UserError &e) {
            QString text = QStringLiteral("The profile was not saved: %1").arg(e.message());
            if (!e.details().isEmpty())
                text += QStringLiteral(" (%1)").arg(e.details());
            throw CliError(exitOutputFailed, text);
        }
        context.console.note(QStringLiteral("Saved to %1").arg(escapedText(target)));
    }
    // JSON is printed even when a file was saved; the table appears only when neither was asked
    // for.
    if (options.json) {
        context.console.out(QString::fromUtf8(readJson(options.port, fields)).trimmed());
    } else if (options.output.isEmpty()) {
        // The headings are an ordinary first row, so they count towards the column widths.
        QList<QStringList> rows{{QStringLiteral("Page"), QStringLiteral("Parameter"),
                                 QStringLiteral("Unit"), QStringLiteral("Value")}};
        for (const ParameterRow &row : parameterRows(fields))
            rows.append({row.page, row.caption, row.unit, row.value});
        for (const QString &line : alignedTable(rows))
            context.console.out(line);
    }
    return exitSuccess;
}

} // namespace torvane::cli
