/*
 * Lists the serial ports as JSON or as lines of fields, or runs the connection check instead. The
 * check is looked at first, so it prints text even when JSON was asked for.
 */
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/JsonOutput.h"
#include "system/ConnectionCheck.h"
#include "system/SerialPortList.h"

namespace torvane::cli {

ExitCode runPorts(const CommandContext &context)
{
    if (context.options.check) {
        const CheckResult result = runLiveConnectionCheck();
        context.console.out(connectionCheckText(result).trimmed());
        // Findings become a non-zero exit, so a script can tell them without reading the text.
        return result.findings.isEmpty() ? exitSuccess : exitDifferent;
    }
    const QList<SerialPortEntry> ports = serialPortEntries();
    if (context.options.json) {
        context.console.out(QString::fromUtf8(portsJson(ports)).trimmed());
        return exitSuccess;
    }
    // The name first, so that scripts take it with cut -f1.
    for (const SerialPortEntry &port : ports) {
        const QString summary = port.summary();
        context.console.outFields(summary.isEmpty() ? QStringList{port.name}
                                                    : QStringList{port.name, summary});
    }
    return exitSuccess;
}

} // namespace torvane::cli
