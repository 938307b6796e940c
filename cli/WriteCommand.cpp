#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/LinkSession.h"
#include "cli/Verification.h"
#include "profile/ProfileReading.h"
#include "settings/FieldStore.h"

namespace torvane::cli {

ExitCode programController(LinkSession &session, FieldStore &fields, const ProfileReading &profile,
                           bool verify, Console &console)
{
    // After the handshake, as a technician would load it once connected: the low-battery
    // list and the current-limit maximum are the controller's.
    applyReading(profile, fields);
    session.setVerifying(false);
    session.writeAll();
    if (!verify)
        return exitSuccess;

    const FieldStore sent = fields;
    session.setVerifying(true);
    session.readAll();
    const std::vector<Mismatch> mismatches = compareReadBack(
        [&session](char letter) {
            return std::pair{session.sentValues(letter), session.readValues(letter)};
        },
        sent, fields);
    if (mismatches.empty()) {
        console.message(QStringLiteral("Verified: every value read back is the value written."));
        return exitSuccess;
    }
    for (const Mismatch &mismatch : mismatches)
        console.message(QStringLiteral("Read-back differs: ") + describeMismatch(mismatch));
    console.message(QStringLiteral("Verification failed: %1 value(s) read back differ from what "
                                   "was written.")
                        .arg(mismatches.size()));
    return exitDifferent;
}

ExitCode runWrite(const CommandContext &context)
{
    const CliOptions &options = context.options;
    // Read and checked once: every controller of a --repeat run gets these values, whatever
    // happens to the file meanwhile.
    const ProfileReading profile =
        requireProfile(options.profile, options.allowDefaults, context.console);
    if (options.repeat)
        return runRepeat(context, profile);
    FieldStore fields = startFields();
    LinkSession session(fields, context.console, context.interrupts);
    session.connectController(options.port, options.timeoutMs);
    return programController(session, fields, profile, options.verify, context.console);
}

} // namespace torvane::cli
