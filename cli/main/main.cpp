// torvane-cli: the controller's settings from the command line, for workshops. The
// same link control, codec, encodings and profile code as the window, on a
// QCoreApplication.
#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/InterruptWatch.h"

#include <QCoreApplication>
#include <cstdio>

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
    case Command::Help:
    case Command::Version:
        break;
    }
    return exitSuccess;
}

void printLine(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("torvane-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TORVANE_VERSION));
    try {
        const CliOptions options = parseArguments(QCoreApplication::arguments());
        if (options.command == CliOptions::Command::Help) {
            printLine(stdout, helpText());
            return exitSuccess;
        }
        if (options.command == CliOptions::Command::Version) {
            printLine(stdout, QStringLiteral("torvane-cli " TORVANE_VERSION));
            return exitSuccess;
        }
        InterruptWatch interrupts;
        Console console(!options.quiet);
        return runCommand({options, console, interrupts});
    } catch (const CliError &e) {
        // Reached after every port has been closed and the progress line cleared.
        printLine(stderr, e.message());
        return e.code();
    } catch (const std::exception &e) {
        printLine(stderr, QStringLiteral("torvane-cli: %1").arg(QString::fromUtf8(e.what())));
        return exitBadUsage;
    }
}
