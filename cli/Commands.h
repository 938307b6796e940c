#pragma once

#include "cli/CliOptions.h"
#include "cli/ExitCode.h"
#include "cli/WriteOutcome.h"
#include "link/LinkPolicies.h"
#include "link/WriteVerification.h"

#include <QStringList>
#include <vector>

namespace torvane {
class FieldStore;
struct ProfileReading;
} // namespace torvane

namespace torvane::cli {

class CliError;
class Console;
class InterruptWatch;
class LinkSession;
class ShiftLog;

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
// restore -p PORT [BACKUP]: the backup's values written exactly, read back and compared.
ExitCode runRestore(const CommandContext &context);
ExitCode runRepeat(const CommandContext &context, const ProfileReading &profile, ShiftLog &log);

// The fields as the window has them once shown: start values, the run-time lists and
// the default profile beside the program, if there is one.
FieldStore startFields();

// The profile at path, read once and checked before anything is sent. Throws
// CliError(exitBadUsage) with the window's not-found text or a reason when path names
// no profile that can be read, and, unless allowDefaults, naming every key that is
// missing or unusable with its line. With allowDefaults each such key is listed on the
// console with the value it takes.
ProfileReading requireProfile(const QString &path, bool allowDefaults, Console &console);

// What the session of a write decides for every write: the same last word before each
// block as the window's (nothing beyond the controller's limits), the backups, and the
// read-back unless verify is off (then programController must be told the same).
LinkPolicies writePolicies(const FieldAccess &fields, BackupKeeper &backups, bool verify);

// With the controller connected: the profile's values put into the fields as "Load"
// puts them, then "Write Flash", which unless verify is off reads its blocks back and
// compares every device value. Returns exitSuccess or exitDifferent (each differing
// parameter has been printed, and put into mismatches when given; changes gets what the
// write changed against the backup taken before it); throws CliError for the rest.
// A profile made for a controller of another nominal voltage or a larger maximum current
// than the connected one throws CliError(exitBadUsage) before anything is sent, unless
// force. A value beyond the connected controller's limits throws CliError(exitBadUsage)
// naming each, unless clamp: then each is brought within them and the change printed.
ExitCode programController(LinkSession &session, FieldStore &fields, const ProfileReading &profile,
                           bool verify, bool force, bool clamp, Console &console,
                           std::vector<Mismatch> *mismatches = nullptr,
                           std::vector<ValueChange> *changes = nullptr);

// The blocks ("Basic", ...) whose values the session has sent since it last forgot them.
QStringList blocksSent(const LinkSession &session);

// What a write did: after success, every block sent written; after a failure, the
// failure's own outcome, or without one the blocks sent as written and the rest as not
// sent. Each with the backup made, if any.
WriteOutcome outcomeOfSuccess(const LinkSession &session, const QString &backup);
WriteOutcome outcomeOfFailure(const CliError &error, const LinkSession &session,
                              const QString &backup);

} // namespace torvane::cli
