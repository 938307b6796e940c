#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/JsonOutput.h"
#include "cli/LinkSession.h"
#include "profile/ProfileReading.h"
#include "settings/FieldStore.h"

namespace torvane::cli {

ExitCode runDiff(const CommandContext &context)
{
    const CliOptions &options = context.options;
    const ProfileReading profile =
        requireProfile(options.profile, options.allowDefaults, context.console);
    FieldStore fields = startFields();
    FieldStore fromProfile;
    {
        LinkSession session(fields, context.console, context.interrupts);
        session.connectController(options.port, options.timeoutMs);
        // The profile as "Load" would show it on this controller: the same low-battery
        // list and current-limit maximum.
        fromProfile = fields;
        applyReading(profile, fromProfile);
        session.readAll();
    }
    const std::vector<ParameterDifference> differences = parameterDifferences(fields, fromProfile);
    if (options.json) {
        context.console.out(
            QString::fromUtf8(diffJson(options.port, options.profile, differences)).trimmed());
    } else if (differences.empty()) {
        // A person at a terminal is told; a script has the exit code and an empty output.
        if (context.console.outputIsTerminal())
            context.console.out(
                QStringLiteral("No differences: the controller holds every value of the profile."));
    } else {
        QList<QStringList> rows{{QStringLiteral("Page"), QStringLiteral("Parameter"),
                                 QStringLiteral("Unit"), QStringLiteral("Controller"),
                                 QStringLiteral("Profile")}};
        for (const ParameterDifference &d : differences)
            rows.append({d.page, d.caption, d.unit, d.controller, d.profile});
        for (const QString &line : alignedTable(rows))
            context.console.out(line);
    }
    return differences.empty() ? exitSuccess : exitDifferent;
}

} // namespace torvane::cli
