#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/JsonOutput.h"
#include "link/SerialPortList.h"

namespace torvane::cli {

ExitCode runPorts(const CommandContext &context)
{
    const QStringList ports = GetSerialPortList();
    if (context.options.json) {
        context.console.out(QString::fromUtf8(portsJson(ports)).trimmed());
        return exitSuccess;
    }
    for (const QString &port : ports)
        context.console.out(port);
    return exitSuccess;
}

} // namespace torvane::cli
