#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/LinkSession.h"
#include "cli/TerminalText.h"
#include "settings/FieldStore.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace torvane::cli {

namespace {

// How long a controller that is still plugged in may stay silent before it counts as
// gone: about three handshake attempts.
constexpr int kGoneAfterMs = 1500;
constexpr int kRetryOpenMs = 500;
constexpr int kPresenceProbeMs = 300;

QString resultWord(ExitCode code)
{
    switch (code) {
    case exitSuccess:
        return QStringLiteral("OK");
    case exitDifferent:
        return QStringLiteral("MISMATCH");
    case exitRejected:
        return QStringLiteral("REJECTED");
    case exitLineLost:
        return QStringLiteral("LINE-LOST");
    default:
        return QStringLiteral("FAILED");
    }
}

} // namespace

ExitCode runRepeat(const CommandContext &context, const ProfileReading &profile)
{
    const CliOptions &options = context.options;
    Console &console = context.console;
    FieldStore fields = startFields();
    LinkSession session(fields, console, context.interrupts);
    int succeeded = 0;
    int failed = 0;
    ExitCode lastFailure = exitSuccess;
    const auto total = [&] {
        console.message(QStringLiteral("Total: %1 controller(s), %2 succeeded, %3 failed.")
                            .arg(succeeded + failed)
                            .arg(succeeded)
                            .arg(failed));
    };

    try {
        for (;;) {
            console.message(
                QStringLiteral("Waiting for a controller on %1 (Ctrl+C ends).").arg(options.port));
            fields = startFields();
            while (!session.tryConnect(options.port, 0))
                session.pause(kRetryOpenMs); // the lead's adapter is unplugged
            QElapsedTimer clock;
            clock.start();
            const QString started = QDateTime::currentDateTime().toString(Qt::ISODate);
            // One log line each: a newline the controller sends must not split it.
            const QString model = escapedText(fields.text(FieldId::lbModel));
            const QString firmware = escapedText(fields.text(FieldId::lbFWVer));
            ExitCode result = exitSuccess;
            try {
                result = programController(session, fields, profile, options.verify, console);
            } catch (const CliError &e) {
                if (e.code() == exitInterrupted) {
                    console.out(QStringLiteral("%1  %2  %3  INTERRUPTED  %4 s")
                                    .arg(started, model, firmware)
                                    .arg(clock.elapsed() / 1000.0, 0, 'f', 1));
                    ++failed;
                    session.close();
                    console.message(e.message());
                    total();
                    return exitInterrupted;
                }
                console.message(e.message());
                result = e.code();
            }
            session.close();
            console.out(QStringLiteral("%1  %2  %3  %4  %5 s")
                            .arg(started, model, firmware, resultWord(result))
                            .arg(clock.elapsed() / 1000.0, 0, 'f', 1));
            if (result == exitSuccess) {
                ++succeeded;
            } else {
                ++failed;
                lastFailure = result;
                // A profile that cannot be written fails every controller alike.
                if (result == exitBadUsage) {
                    total();
                    return result;
                }
            }
            console.message(QStringLiteral("Done: unplug this controller."));
            while (session.tryConnect(options.port, kGoneAfterMs)) {
                session.close();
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
