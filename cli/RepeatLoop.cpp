#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/JsonOutput.h"
#include "cli/LinkSession.h"
#include "cli/ShiftLog.h"
#include "cli/TerminalText.h"
#include "cli/WriteBackups.h"
#include "settings/FieldStore.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace torvane::cli {

namespace {

// How long a controller that is still plugged in may stay silent before it counts as
// gone: about three handshake attempts.
constexpr int kGoneAfterMs = 1500;
constexpr int kRetryOpenMs = 500;
constexpr int kPresenceProbeMs = 300;

// What the technician does with a controller that failed: each failure has its own
// remedy, and the run goes on with the next controller either way.
QString afterFailure(ExitCode code)
{
    switch (code) {
    case exitDifferent:
        return QStringLiteral("Not done: this controller keeps other values than those written. "
                              "Unplug it and set it aside, or plug it in again to program it "
                              "once more.");
    case exitRejected:
        return QStringLiteral("Not done: this controller refused a value of the profile. Check "
                              "that the profile suits this controller, then unplug it.");
    case exitLineLost:
        return QStringLiteral("Not done: the line to this controller failed. Check the lead, "
                              "then unplug the controller and plug it in again to program it "
                              "once more.");
    case exitBadUsage:
        return QStringLiteral("Not done: the profile does not fit this controller (see above). "
                              "Unplug it and set it aside.");
    default:
        return QStringLiteral("Not done: unplug this controller, then plug it in again to "
                              "program it once more.");
    }
}

// Which device file the port's name stands for: an adapter unplugged and plugged in again
// gets a new one, even between two probes. Empty where that cannot be told.
QByteArray portNode(const QString &port)
{
#ifdef Q_OS_UNIX
    struct stat status = {};
    if (::stat(QFile::encodeName(port).constData(), &status) != 0)
        return {};
    return QByteArray::number(qulonglong(status.st_dev)) + ':' +
           QByteArray::number(qulonglong(status.st_ino)) + ':' +
           QByteArray::number(qulonglong(status.st_rdev));
#else
    Q_UNUSED(port);
    return {};
#endif
}

} // namespace

ExitCode runRepeat(const CommandContext &context, const ProfileReading &profile, ShiftLog &log)
{
    const CliOptions &options = context.options;
    Console &console = context.console;
    FieldStore fields = startFields();
    // Each controller of the run gets its own backup.
    WriteBackups backups(options, console);
    LinkSession session(fields, console, context.interrupts,
                        writePolicies(fields, backups, options.verify));
    int succeeded = 0;
    int failed = 0;
    ExitCode lastFailure = exitSuccess;
    const auto total = [&] {
        console.note(QStringLiteral("Total: %1 controller(s), %2 succeeded, %3 failed.")
                         .arg(succeeded + failed)
                         .arg(succeeded)
                         .arg(failed));
    };

    const QString waitingStage = QStringLiteral("waiting for a controller on %1").arg(options.port);
    try {
        for (bool first = true;; first = false) {
            console.note(
                QStringLiteral("Waiting for %1 controller on %2 (Ctrl+C ends).")
                    .arg(first ? QStringLiteral("a") : QStringLiteral("the next"), options.port));
            fields = startFields();
            session.forgetValues();
            backups.forget();
            session.setConnectStage(waitingStage);
            while (!session.tryConnect(options.port, 0))
                session.pause(kRetryOpenMs); // the lead's adapter is unplugged
            QElapsedTimer clock;
            clock.start();
            const QDateTime startedAt = QDateTime::currentDateTime();
            const QString started = startedAt.toString(Qt::ISODate);
            WriteOutcome outcome;
            std::vector<ValueChange> changes;
            const auto record = [&](ExitCode result) {
                log.append({startedAt, options.port, &fields, result, blocksSent(session),
                            clock.elapsed() / 1000.0, outcome});
            };
            // One log line each: a newline the controller sends must not split it.
            const QString model = escapedText(fields.text(FieldId::lbModel));
            const QString firmware = escapedText(fields.text(FieldId::lbFWVer));
            // One line on standard output per controller: text, or with --json a JSON line.
            const auto summary = [&](ExitCode result) {
                if (options.json) {
                    QJsonObject line{
                        {QStringLiteral("time"), startedAt.toUTC().toString(Qt::ISODateWithMs)},
                        {QStringLiteral("port"), options.port},
                        {QStringLiteral("controller"), identityJson(fields)},
                        {QStringLiteral("result"), resultName(result)},
                        {QStringLiteral("seconds"), qRound(clock.elapsed() / 100.0) / 10.0}};
                    addWriteOutcome(line, outcome);
                    console.out(QString::fromUtf8(jsonLine(line)));
                    return;
                }
                console.out(QStringLiteral("%1  %2  %3  %4  %5 s")
                                .arg(started, model, firmware, resultName(result).toUpper())
                                .arg(clock.elapsed() / 1000.0, 0, 'f', 1));
            };
            ExitCode result = exitSuccess;
            try {
                result = programController(session, fields, profile, options.verify, options.force,
                                           options.clamp, console, nullptr, &changes);
                outcome = outcomeOfSuccess(session, backups.made());
                outcome.changes = changes;
            } catch (const CliError &e) {
                outcome = outcomeOfFailure(e, session, backups.made());
                outcome.changes = changes;
                if (e.code() == exitInterrupted) {
                    summary(exitInterrupted);
                    ++failed;
                    session.close();
                    record(exitInterrupted);
                    console.message(e.message());
                    total();
                    return exitInterrupted;
                }
                console.message(e.message());
                result = e.code();
            }
            session.close();
            summary(result);
            record(result);
            if (result == exitSuccess) {
                ++succeeded;
            } else {
                ++failed;
                lastFailure = result;
                // A backups folder or log that cannot be written to fails every controller
                // alike. A profile that does not fit this controller may fit the next.
                if (result == exitOutputFailed) {
                    total();
                    return result;
                }
            }
            if (result == exitSuccess)
                console.note(QStringLiteral("Done: unplug this controller."));
            else
                console.message(afterFailure(result));
            // Gone: silent for a whole probe, its port's device file replaced, or another
            // controller answering (one swapped in while the lead was empty for a moment).
            const QByteArray programmed = jsonLine(identityJson(fields));
            const QByteArray node = portNode(options.port);
            session.setConnectStage(QStringLiteral("waiting for this controller to be unplugged"));
            while (session.tryConnect(options.port, kGoneAfterMs)) {
                session.close();
                if (jsonLine(identityJson(fields)) != programmed) {
                    console.note(
                        QStringLiteral("Another controller answered on %1.").arg(options.port));
                    break;
                }
                if (portNode(options.port) != node)
                    break;
                session.pause(kPresenceProbeMs);
            }
        }
    } catch (const CliError &e) {
        if (e.code() != exitInterrupted)
            throw;
        session.close();
    }
    total();
    return lastFailure;
}

} // namespace torvane::cli
