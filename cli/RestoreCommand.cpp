/*
 * Writes a backup's values into a connected controller and reports whether the values read back
 * agree. The command line or the connected controller's identity leads to a backup, the backup and
 * the controller's fields to a plan, and the plan's values to the session, whose report decides
 * the exit code. The session, the plan, the log and the JSON output share one FieldStore. With no
 * backup named, the connection must come first, because the choice depends on the model and
 * firmware it brings.
 */
#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/JsonOutput.h"
#include "cli/LinkSession.h"
#include "cli/ShiftLog.h"
#include "cli/TerminalText.h"
#include "cli/WriteBackups.h"
#include "profile/Backup.h"
#include "profile/RestorePlan.h"
#include "settings/FieldStore.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>

namespace torvane::cli {

namespace {

// The backup named on the command line, else the newest of the connected controller's
// model and firmware in the folder.
QString chosenBackup(const CliOptions &options, const FieldAccess &connected)
{
    if (!options.profile.isEmpty())
        return options.profile;
    const QString folder = options.backupDir.isEmpty() ? backupsFolder() : options.backupDir;
    // The first entry of the same model wins, so the choice rests on the order in which
    // listBackups returns them.
    for (const BackupEntry &entry : listBackups(folder, connected)) {
        if (entry.sameModel)
            return entry.path;
    }
    throw CliError(exitBadUsage,
                   QStringLiteral("No backup of a %1 %2 in %3; nothing was sent. Name one: "
                                  "torvane-cli restore -p PORT BACKUP.el.")
                       .arg(connected.text(FieldId::lbModel), connected.text(FieldId::lbFWVer),
                            escapedText(QDir::toNativeSeparators(folder))));
}

} // namespace

ExitCode runRestore(const CommandContext &context)
{
    const CliOptions &options = context.options;
    // A backup named on the command line is checked before anything is sent.
    std::optional<ProfileReading> named;
    if (!options.profile.isEmpty())
        named = requireProfile(options.profile, false, context.console);
    ShiftLog log(options.log, options.profile);
    FieldStore fields = startFields();
    // A restore is checked against its own values and always read back, whatever the
    // policies say of other writes.
    WriteBackups backups(options, context.console);
    // Built after fields and backups and so destroyed before them: the session works with both.
    // The nullptr leaves out the refusal check that write installs.
    LinkSession session(fields, context.console, context.interrupts,
                        LinkPolicies{nullptr, &backups, true});
    session.connectController(options.port, options.timeoutMs);

    // A failure here or in planning leaves no log record, since record is first called after them.
    const QString path = chosenBackup(options, fields);
    if (!named) {
        context.console.note(QStringLiteral("Restoring %1").arg(escapedText(path)));
        named = requireProfile(path, false, context.console);
        // The log was opened with an empty profile path, so the name and hash must be set before
        // the first append.
        log.setProfile(path);
    }
    const RestorePlan plan = planRestore(*named, fields);
    if (!plan.released.isEmpty()) {
        context.console.message(
            QStringLiteral("The backup was read from another controller; the values it holds "
                           "as that one held them are not written to this one:"));
        for (const QString &line : plan.released)
            context.console.message(line);
    }
    // Connected: from here on a controller is being written, and the log says how it went.
    QElapsedTimer clock;
    clock.start();
    const QDateTime started = QDateTime::currentDateTime();
    // Both ways out of the restore go through this, and fields and the blocks sent are read when
    // it is called, not here. An elapsed time of 12340 ms is passed as 12.34 seconds, which the
    // log rounds to 12.3.
    const auto record = [&](ExitCode result, const WriteOutcome &outcome) {
        log.append({started, options.port, &fields, result, blocksSent(session),
                    clock.elapsed() / 1000.0, outcome});
    };
    RestoreReport report;
    try {
        report = session.restore(plan.values);
    } catch (CliError &e) {
        session.close();
        // The outcome is put into the exception before it is thrown on, so the caller sees the
        // same one as the log.
        e.setOutcome(outcomeOfFailure(e, session, backups.made()));
        record(e.code(), *e.outcome());
        throw;
    }
    session.close();
    WriteOutcome outcome = outcomeOfSuccess(session, backups.made());
    if (report.operation.changes)
        outcome.changes = *report.operation.changes;

    const std::vector<Mismatch> &mismatches = report.operation.mismatches;
    // One differing value is enough for exitDifferent, which the log and the JSON both call
    // "mismatch".
    const ExitCode result = mismatches.empty() ? exitSuccess : exitDifferent;
    for (const Mismatch &mismatch : mismatches)
        context.console.message(QStringLiteral("Read-back differs: ") + describeMismatch(mismatch));
    if (result == exitSuccess)
        context.console.note(QStringLiteral("Restored: every value read back is the one written."));
    else
        context.console.message(QStringLiteral("Restore failed: %1 value(s) read back differ from "
                                               "the backup.")
                                    .arg(mismatches.size()));
    // Logged before the JSON is printed, so a failure in that output cannot cost the record.
    record(result, outcome);
    if (options.json) {
        context.console.out(
            QString::fromUtf8(writeJson(options.port, path, fields, resultName(result), true,
                                        mismatches, outcome))
                .trimmed());
    }
    return result;
}

} // namespace torvane::cli
