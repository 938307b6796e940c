// torvane-cli: the controller's settings from the command line, for workshops. The
// same link control, codec, encodings and profile code as the window, on a
// QCoreApplication.
#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/InterruptWatch.h"
#include "cli/JsonOutput.h"
#include "cli/RuntimeFolder.h"
#include "settings/ChangeArrow.h"

#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

using namespace torvane::cli;

namespace {

ExitCode runCommand(const CommandContext &context)
{
    using Command = CliOptions::Command;
    switch (context.options.command) {
    case Command::Ports:
        return runPorts(context);
    case Command::Info:
        return runInfo(context);
    case Command::Read:
        return runRead(context);
    case Command::Write:
        return runWrite(context);
    case Command::Diff:
        return runDiff(context);
    case Command::Restore:
        return runRestore(context);
    case Command::Help:
    case Command::Version:
        break;
    }
    return exitSuccess;
}

// A failed command: its line on standard error, and with --json its JSON on standard
// output, where the script reads its results.
ExitCode failed(Console &console, ExitCode code, const QString &message,
                const std::optional<WriteOutcome> &outcome = {})
{
    console.message(message);
    if (QCoreApplication::arguments().contains(QLatin1String("--json")))
        console.out(QString::fromUtf8(errorJson(code, message, outcome)).trimmed());
    return code;
}

ExitCode run(Console &console)
{
    try {
        const CliOptions options = parseArguments(QCoreApplication::arguments());
        if (options.command == CliOptions::Command::Help) {
            console.out(helpText());
            return exitSuccess;
        }
        if (options.command == CliOptions::Command::Version) {
            console.out(QStringLiteral("torvane-cli " TORVANE_VERSION));
            return exitSuccess;
        }
        InterruptWatch interrupts;
        // JSON is for programs: no line is drawn for a person beside it.
        console.setProgressWanted(!options.json);
        console.setQuiet(options.quiet);
        return runCommand({options, console, interrupts});
    } catch (const CliError &e) {
        // Reached after every port has been closed and the progress line cleared.
        return failed(console, e.code(), e.message(), e.outcome());
    } catch (const std::exception &e) {
        return failed(console, exitBadUsage,
                      QStringLiteral("torvane-cli: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Before anything opens a file that could take a closed stream's number.
    reserveStandardStreams();
#ifdef Q_OS_UNIX
    // A reader that went (`| head -1`) or a file over the size limit (`ulimit -f`) would
    // kill the tool in the middle of a write, without its lists, its log line or its
    // locks let go: the failed write is reported as any other output failure instead.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
#endif
    chooseRuntimeFolderQuietly();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("torvane-cli"));
    // Its output is read on consoles of any code page, in logs and by scripts: plain ASCII.
    torvane::setChangeArrow(QStringLiteral("->"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TORVANE_VERSION));
    Console console;
    ExitCode code = run(console);
    // A result or a report that could not be written is no success: a script would
    // take the empty file for the answer. A failure of the command's own keeps its code.
    if (!console.failure().isEmpty()) {
        console.message(QStringLiteral("torvane-cli: %1.").arg(console.failure()));
        if (code == exitSuccess)
            code = exitOutputFailed;
    }
    return code;
}
