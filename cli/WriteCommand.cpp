#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/JsonOutput.h"
#include "cli/LinkSession.h"
#include "cli/ShiftLog.h"
#include "cli/WriteBackups.h"
#include "profile/ProfileReading.h"
#include "settings/BlockTable.h"
#include "settings/ControllerLimits.h"
#include "settings/FieldStore.h"
#include "settings/FieldTable.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <algorithm>

namespace torvane::cli {

LinkPolicies writePolicies(const FieldAccess &fields, BackupKeeper &backups, bool verify)
{
    return {[&fields](char letter, const QByteArray &frame) {
                return writeRefusal(letter, frame, fields);
            },
            &backups, verify};
}

ExitCode programController(LinkSession &session, FieldStore &fields, const ProfileReading &profile,
                           bool verify, bool force, bool clamp, Console &console,
                           std::vector<Mismatch> *mismatchesOut,
                           std::vector<ValueChange> *changesOut)
{
    // A profile made for another controller is written with --force, or with --clamp,
    // which fits every value to this one. Said once it is sure to be written.
    const QString otherController =
        profile.madeFor ? recordMismatch(*profile.madeFor, fields) : QString();
    if (!otherController.isEmpty() && !force && !clamp)
        throw CliError(exitBadUsage,
                       otherController + QStringLiteral(" Nothing was sent; --force writes it "
                                                        "anyway."));
    // After the handshake, as a technician would load it once connected: the low-battery
    // list and the current-limit maximum are the controller's. What the controller cannot
    // take is refused, or with --clamp brought within its limits as the window does.
    applyReading(profile, fields);
    const ControllerLimits limits = controllerLimits(fields).value_or(ControllerLimits{});
    const std::vector<LimitBreach> breaches = fieldBreaches(fields, limits);
    const bool clampable = std::all_of(breaches.begin(), breaches.end(),
                                       [](const LimitBreach &b) { return b.within.has_value(); });
    if (!breaches.empty() && (!clamp || !clampable)) {
        QStringList lines;
        for (const LimitBreach &breach : breaches)
            lines.append(describeBreach(breach));
        throw CliError(exitBadUsage,
                       QStringLiteral("The profile does not fit this controller's limits:\n") +
                           lines.join(u'\n') +
                           (clampable ? QStringLiteral("\nNothing was sent; --clamp brings these "
                                                       "values within its limits.")
                                      : QStringLiteral("\nNothing was sent.")));
    }
    if (!otherController.isEmpty())
        console.message(otherController + (force
                                               ? QStringLiteral(" Written anyway (--force).")
                                               : QStringLiteral(" Written within this "
                                                                "controller's limits (--clamp).")));
    for (const LimitBreach &change : bringWithinLimits(fields, limits))
        console.message(QStringLiteral("Clamped: ") + describeChange(change));
    // Values kept as another controller held them never go into this one.
    if (!profile.held.empty() &&
        !(profile.madeFor && isRecordedController(*profile.madeFor, fields))) {
        console.message(QStringLiteral("The profile keeps values as another controller held "
                                       "them; they are not written to this one:"));
        for (const QString &line : releaseHeldValues(fields, profile.values))
            console.message(line);
    }
    session.writeAll();
    if (!verify)
        return exitSuccess;
    // The link read the blocks back and compared them; the success message said so.
    const OperationReport &report = session.lastReport();
    if (mismatchesOut != nullptr)
        *mismatchesOut = report.mismatches;
    if (changesOut != nullptr && report.changes)
        *changesOut = *report.changes;
    if (report.mismatches.empty())
        return exitSuccess;
    for (const Mismatch &mismatch : report.mismatches)
        console.message(QStringLiteral("Read-back differs: ") + describeMismatch(mismatch));
    console.message(QStringLiteral("Verification failed: %1 value(s) read back differ from what "
                                   "was written.")
                        .arg(report.mismatches.size()));
    return exitDifferent;
}

QStringList blocksSent(const LinkSession &session)
{
    QStringList blocks;
    for (const char letter : {'R', 'S', 'T'}) {
        if (!session.sentValues(letter).isEmpty())
            blocks.append(pageCaption(pageOfBlock(letter)));
    }
    return blocks;
}

WriteOutcome outcomeOfSuccess(const LinkSession &session, const QString &backup)
{
    WriteOutcome outcome;
    outcome.written = blocksSent(session);
    outcome.backup = backup;
    return outcome;
}

WriteOutcome outcomeOfFailure(const CliError &error, const LinkSession &session,
                              const QString &backup)
{
    // A failure without a report of the chain's (a profile that does not fit, a block that
    // cannot be encoded): what was sent counts as written, the rest as not sent.
    WriteOutcome outcome = error.outcome().value_or(WriteOutcome{});
    if (!error.outcome()) {
        outcome.written = blocksSent(session);
        for (const char letter : {'R', 'S', 'T'}) {
            const QString block = pageCaption(pageOfBlock(letter));
            if (!outcome.written.contains(block))
                outcome.notSent << block;
        }
    }
    outcome.backup = backup;
    return outcome;
}

ExitCode runWrite(const CommandContext &context)
{
    const CliOptions &options = context.options;
    // Read and checked once: every controller of a --repeat run gets these values, whatever
    // happens to the file meanwhile.
    const ProfileReading profile =
        requireProfile(options.profile, options.allowDefaults, context.console);
    ShiftLog log(options.log, options.profile);
    if (options.repeat)
        return runRepeat(context, profile, log);
    FieldStore fields = startFields();
    WriteBackups backups(options, context.console);
    LinkSession session(fields, context.console, context.interrupts,
                        writePolicies(fields, backups, options.verify));
    session.connectController(options.port, options.timeoutMs);

    // Connected: from here on a controller is being written, and the log says how it went.
    QElapsedTimer clock;
    clock.start();
    const QDateTime started = QDateTime::currentDateTime();
    std::vector<ValueChange> changes;
    const auto record = [&](ExitCode result, const WriteOutcome &outcome) {
        log.append({started, options.port, &fields, result, blocksSent(session),
                    clock.elapsed() / 1000.0, outcome});
    };
    ExitCode result = exitSuccess;
    std::vector<Mismatch> mismatches;
    try {
        result = programController(session, fields, profile, options.verify, options.force,
                                   options.clamp, context.console, &mismatches, &changes);
    } catch (CliError &e) {
        session.close();
        WriteOutcome failed = outcomeOfFailure(e, session, backups.made());
        failed.changes = changes;
        e.setOutcome(failed);
        record(e.code(), *e.outcome());
        throw;
    }
    session.close();
    WriteOutcome outcome = outcomeOfSuccess(session, backups.made());
    outcome.changes = changes;
    record(result, outcome);
    if (options.json) {
        context.console.out(
            QString::fromUtf8(writeJson(options.port, options.profile, fields, resultName(result),
                                        options.verify, mismatches, outcome))
                .trimmed());
    }
    return result;
}

} // namespace torvane::cli
