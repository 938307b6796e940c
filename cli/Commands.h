#pragma once

#include "cli/CliOptions.h"
#include "cli/ExitCode.h"

namespace torvane {
class FieldStore;
}

namespace torvane::cli {

class Console;
class InterruptWatch;
class LinkSession;

struct CommandContext
{
    const CliOptions &options;
    Console &console;
    InterruptWatch &interrupts;
};

// Each command returns its exit code or throws CliError.
ExitCode runPorts(const CommandContext &context);
ExitCode runInfo(const CommandContext &context);
ExitCode runRead(const CommandContext &context);
ExitCode runWrite(const CommandContext &context);
ExitCode runDiff(const CommandContext &context);
ExitCode runRepeat(const CommandContext &context);

// The fields as the window has them once shown: start values, the run-time lists and
// the default profile beside the program, if there is one.
FieldStore startFields();

// Throws CliError(exitBadUsage) with the window's not-found text, or a reason, unless
// path names a profile that can be read.
void requireProfile(const QString &path);

// With the controller connected: the profile loaded as "Load" loads it, "Write Flash",
// and unless verify is off "Read Flash" with every device value compared. Returns
// exitSuccess or exitDifferent (each differing parameter has been printed); throws
// CliError for the rest.
ExitCode programController(LinkSession &session, FieldStore &fields, const QString &profile,
                           bool verify, Console &console);

} // namespace torvane::cli
