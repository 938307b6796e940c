/*
 * Turns the argument list into a CliOptions, or throws a CliError with exitBadUsage, and builds
 * the --help text. Both jobs register the same option constants through addOptions, so what is
 * parsed and what is listed cannot drift apart. parseArguments finds the command's row in
 * kCommands, holds the file count and the port against it, and then refuses options that do not
 * belong to that command. Nothing here opens a port or a file; names are passed on as typed.
 */
#include "cli/CliOptions.h"

#include "cli/CliError.h"

#include <QCommandLineParser>
#include <cmath>

namespace torvane::cli {

namespace {

using Command = CliOptions::Command;

// These constants both register an option and look it up through isSet and value. Renaming one
// also means changing the text handed to onlyFor, the messages and the prose in helpText.
const QCommandLineOption kPort({QStringLiteral("p"), QStringLiteral("port")},
                               QStringLiteral("The serial port of the controller's lead."),
                               QStringLiteral("PORT"));
const QCommandLineOption kOutput({QStringLiteral("o"), QStringLiteral("output")},
                                 QStringLiteral("read: save the values to this profile."),
                                 QStringLiteral("FILE.el"));
// value() returns this default when the option is absent, so it passes through the same range
// check as a typed value: 10 becomes 10000 ms, equal to the initial timeoutMs in CliOptions.
// Change both together.
const QCommandLineOption kTimeout(QStringLiteral("timeout"),
                                  QStringLiteral("Seconds to wait for a controller to answer "
                                                 "the handshake (default 10)."),
                                  QStringLiteral("SECONDS"), QStringLiteral("10"));
const QCommandLineOption kNoVerify(QStringLiteral("no-verify"),
                                   QStringLiteral("write: do not read the values back."));
const QCommandLineOption kNoBackup(QStringLiteral("no-backup"),
                                   QStringLiteral("write, restore: do not back the controller's "
                                                  "values up before writing them."));
const QCommandLineOption
    kBackupDir(QStringLiteral("backup-dir"),
               QStringLiteral("write, restore: keep the backups in this folder "
                              "(made when missing) instead of the backups "
                              "folder; restore takes the newest from it."),
               QStringLiteral("DIR"));
const QCommandLineOption kLabel(QStringLiteral("label"),
                                QStringLiteral("write, restore: a bike or job label for the "
                                               "backup's name and first line."),
                                QStringLiteral("TEXT"));
const QCommandLineOption kRepeat(QStringLiteral("repeat"),
                                 QStringLiteral("write: program one controller after another "
                                                "until Ctrl+C."));
const QCommandLineOption kAllowDefaults(
    QStringLiteral("allow-defaults"),
    QStringLiteral("write, diff: use a profile with missing or unusable keys, each taking "
                   "the value listed."));
const QCommandLineOption
    kForce(QStringLiteral("force"),
           QStringLiteral("write: write a profile made for a controller of another nominal voltage "
                          "or a smaller maximum current."));
const QCommandLineOption
    kClamp(QStringLiteral("clamp"),
           QStringLiteral("write: bring values beyond what the controller states within its "
                          "limits, each change listed, instead of refusing the profile (also "
                          "one made for another controller)."));
const QCommandLineOption kJson(QStringLiteral("json"),
                               QStringLiteral("JSON on standard output, errors too: numbers as "
                                              "numbers, each with its unit and profile key; "
                                              "no progress line."));
const QCommandLineOption kLog(QStringLiteral("log"),
                              QStringLiteral("write, restore: append one JSON line per "
                                             "controller written to this file (a shift log)."),
                              QStringLiteral("FILE"));
const QCommandLineOption kCheck(QStringLiteral("check"),
                                QStringLiteral("ports: look for what keeps a lead from being "
                                               "listed or opened, and how to fix it."));
const QCommandLineOption kQuiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                QStringLiteral("Quiet: no progress line and no notes (\"Flash "
                                               "write successful\", what it changed ...); "
                                               "results and errors only."));
// Help and version are plain switches, not Qt's addHelpOption and addVersionOption, because
// parseArguments turns them into commands of their own and the help text comes from helpText.
const QCommandLineOption kHelp({QStringLiteral("h"), QStringLiteral("help")},
                               QStringLiteral("Show this help and exit."));
const QCommandLineOption kVersion({QStringLiteral("v"), QStringLiteral("version")},
                                  QStringLiteral("Show the version and exit."));

// An option declared above but left out of this list is unknown to the parser and absent from the
// help.
void addOptions(QCommandLineParser &parser)
{
    // A single dash introduces short names that may be run together: -qh is -q and -h, and -pCOM3
    // is -p with the value COM3. Long names need two dashes; -port would be read as -p with the
    // value ort.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.addOptions({kPort, kOutput, kTimeout, kNoVerify, kNoBackup, kBackupDir, kLabel, kRepeat,
                       kAllowDefaults, kForce, kClamp, kJson, kLog, kCheck, kQuiet, kHelp,
                       kVersion});
}

// Ends parsing with exitBadUsage and a pointer to --help. Because it never returns, the checks in
// parseArguments need no else: the code after a check runs only when the check passed.
[[noreturn]] void badUsage(const QString &what)
{
    throw CliError(exitBadUsage,
                   what + QStringLiteral("\nTry 'torvane-cli --help' for more information."));
}

// One row per command word: how many files may follow it and whether it must have a port. Which
// options it accepts is kept apart, in the onlyFor calls of parseArguments.
struct CommandRule
{
    const char *name;
    Command command;
    int files;      // positional profile arguments after the command; -1: none or one
    bool needsPort; // -p
};

// Help and Version have no row because they are options, not command words. A new command needs a
// row here, its place in the onlyFor lists it may use and its lines in helpText. Names are matched
// whole and case-sensitively.
constexpr CommandRule kCommands[] = {
    {"ports", Command::Ports, 0, false}, {"info", Command::Info, 0, true},
    {"read", Command::Read, 0, true},    {"write", Command::Write, 1, true},
    {"diff", Command::Diff, 1, true},    {"restore", Command::Restore, -1, true},
};

} // namespace

// Checks run from the general to the particular: syntax, help and version, command word, file
// count, port, option fit, then option values. The first failure throws, so later checks may rely
// on the earlier ones.
CliOptions parseArguments(const QStringList &arguments)
{
    QCommandLineParser parser;
    addOptions(parser);
    // parse() only reports a failure, where Qt's process() would print and exit by itself; this
    // keeps the message and exit code with CliError. It fails on an unknown option or a missing
    // value, even when --help is also given.
    if (!parser.parse(arguments))
        badUsage(parser.errorText());

    CliOptions options;
    // Tested before the command, so --help works alone and also beside an incomplete command such
    // as write without a file. The remaining fields keep their defaults. With both switches given,
    // help wins over version.
    if (parser.isSet(kHelp)) {
        options.command = Command::Help;
        return options;
    }
    if (parser.isSet(kVersion)) {
        options.command = Command::Version;
        return options;
    }
    // Options are already taken out, wherever they stood: write -p COM3 a.el leaves write and
    // a.el. The first is the command; after takeFirst the list holds only files, which the counts
    // below depend on.
    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        badUsage(QStringLiteral("No command given."));
    const QString name = positional.takeFirst();
    const CommandRule *rule = nullptr;
    for (const CommandRule &r : kCommands) {
        if (name == QLatin1String(r.name))
            rule = &r;
    }
    if (rule == nullptr)
        badUsage(QStringLiteral("Unknown command '%1'.").arg(name));
    options.command = rule->command;
    const QString command = QLatin1String(rule->name);

    // Only restore has a negative count: no file or one passes. The other rows need an exact
    // number.
    if (rule->files < 0 && positional.size() > 1)
        badUsage(QStringLiteral("'%1' takes at most one backup file.").arg(command));
    if (rule->files >= 0 && positional.size() != rule->files) {
        // A count of 0 can only fail with at least one file present, so first() is valid in that
        // branch: read x.el names x.el. With a count of 1, no file and two files both get the
        // second message.
        badUsage(rule->files == 0
                     ? QStringLiteral("'%1' takes no file: '%2'.").arg(command, positional.first())
                     : QStringLiteral("'%1' needs one profile file.").arg(command));
    }
    if (!positional.isEmpty())
        options.profile = positional.first();

    options.port = parser.value(kPort);
    // Tests the value rather than isSet, so -p with an empty string counts as no port. The next
    // test uses isSet, so that ports refuses even an empty one.
    if (rule->needsPort && options.port.isEmpty())
        badUsage(QStringLiteral("'%1' needs a port: -p PORT.").arg(command));
    if (!rule->needsPort && parser.isSet(kPort))
        badUsage(QStringLiteral("'%1' takes no port.").arg(command));

    // Refuses an option the chosen command has no use for instead of silently ignoring it: diff
    // --force stops with "--force is not an option of 'diff'." It reads options.command, which
    // must therefore be set first. --json and --quiet have no call below and are accepted with
    // every command.
    const auto onlyFor = [&](const QCommandLineOption &option,
                             std::initializer_list<Command> allowed, const char *text) {
        if (parser.isSet(option) &&
            std::find(allowed.begin(), allowed.end(), options.command) == allowed.end())
            badUsage(
                QStringLiteral("%1 is not an option of '%2'.").arg(QLatin1String(text), command));
    };
    onlyFor(kOutput, {Command::Read}, "-o");
    onlyFor(kNoVerify, {Command::Write}, "--no-verify");
    onlyFor(kRepeat, {Command::Write}, "--repeat");
    onlyFor(kNoBackup, {Command::Write, Command::Restore}, "--no-backup");
    onlyFor(kBackupDir, {Command::Write, Command::Restore}, "--backup-dir");
    // Comes after the onlyFor calls for both options, so under diff the user hears that the option
    // does not belong there, not that the two clash.
    if (parser.isSet(kNoBackup) && parser.isSet(kBackupDir))
        badUsage(QStringLiteral("--no-backup and --backup-dir exclude each other."));
    // A given but empty folder would leave backupDir just as it is without the option, and the
    // mistake would go unnoticed.
    if (parser.isSet(kBackupDir) && parser.value(kBackupDir).isEmpty())
        badUsage(QStringLiteral("--backup-dir needs a folder."));
    onlyFor(kLabel, {Command::Write, Command::Restore}, "--label");
    if (parser.isSet(kNoBackup) && parser.isSet(kLabel))
        badUsage(QStringLiteral("--label names a backup, which --no-backup does not make."));
    onlyFor(kAllowDefaults, {Command::Write, Command::Diff}, "--allow-defaults");
    onlyFor(kLog, {Command::Write, Command::Restore}, "--log");
    onlyFor(kCheck, {Command::Ports}, "--check");
    if (parser.isSet(kCheck) && parser.isSet(kJson))
        badUsage(QStringLiteral("--check gives no JSON."));
    onlyFor(kForce, {Command::Write}, "--force");
    onlyFor(kClamp, {Command::Write}, "--clamp");
    // The list matches the rows of kCommands that need a port. isSet is true only for an option
    // typed on the command line, so the default of 10 does not make ports fail here.
    onlyFor(kTimeout,
            {Command::Info, Command::Read, Command::Write, Command::Diff, Command::Restore},
            "--timeout");

    // An option that was not given yields an empty string. The tests below keep that meaning
    // unambiguous: -o or --log typed with an empty name is refused, not taken as absent.
    options.output = parser.value(kOutput);
    options.log = parser.value(kLog);
    if (parser.isSet(kLog) && options.log.isEmpty())
        badUsage(QStringLiteral("--log needs a file name."));
    if (parser.isSet(kOutput) && options.output.isEmpty())
        badUsage(QStringLiteral("-o needs a file name."));
    bool ok = false;
    const double seconds = parser.value(kTimeout).toDouble(&ok);
    // Below a millisecond the limit would round to 0, which means "no limit".
    if (!ok || !std::isfinite(seconds) || seconds < 0.001 || seconds > 86400)
        badUsage(QStringLiteral("--timeout wants a number of seconds from 0.001 to 86400, not "
                                "'%1'.")
                     .arg(parser.value(kTimeout)));
    // Rounds to the nearest millisecond instead of cutting off: 2.5 gives 2500 and 0.0014 gives 1.
    // The upper limit of 86400 seconds makes 86400000, well within a 32-bit int.
    options.timeoutMs = int(std::lround(seconds * 1000));
    // The --no- switches are stored as their opposite, so verify and backup are true unless
    // switched off.
    options.verify = !parser.isSet(kNoVerify);
    options.repeat = parser.isSet(kRepeat);
    options.backup = !parser.isSet(kNoBackup);
    options.backupDir = parser.value(kBackupDir);
    options.label = parser.value(kLabel);
    options.json = parser.isSet(kJson);
    options.allowDefaults = parser.isSet(kAllowDefaults);
    options.force = parser.isSet(kForce);
    options.clamp = parser.isSet(kClamp);
    options.quiet = parser.isSet(kQuiet);
    options.check = parser.isSet(kCheck);
    return options;
}

// Takes the system as an argument, so the text for either one can be produced on both. The pieces
// that differ are prepared first and then joined with the fixed text.
QString helpText(HelpSystem system)
{
    const bool windows = system == HelpSystem::Windows;
    // What the connection check looks at differs: Linux has drivers taken by other
    // services, groups and lock files, Windows only its COM ports and their drivers.
    const QString check =
        windows ? QStringLiteral(
                      "  ports --check           Look for what keeps a lead from being listed:\n"
                      "                          the COM ports of adapters with a known chip,\n"
                      "                          or where to find one without its driver\n"
                      "                          (the Device Manager).\n")
                : QStringLiteral(
                      "  ports --check           Look for what keeps a lead from being listed or\n"
                      "                          opened (a driver taken by brltty, ModemManager,\n"
                      "                          a missing group, stale lock files), each with\n"
                      "                          the command that fixes it.\n");
    // Carries its own trailing blank line, so that the empty string on Linux leaves no gap.
    const QString port =
        windows ? QStringLiteral("PORT is the lead's COM port as Windows names it (COM3), as\n"
                                 "torvane-cli ports lists them.\n"
                                 "\n")
                : QString();
    // Goes into the middle of a sentence, between "folder " and " or in --backup-dir", so it has
    // no line break at its end.
    const QString backups =
        windows
            ? QStringLiteral("(Backups in the window's data folder, %APPDATA%\\KVX VOVUD ZMO\n"
                             "CONTROLLER SOFTWARE\\Backups on Windows)")
            : QStringLiteral("(Backups in the window's data folder, ~/.local/share/KVX VOVUD ZMO\n"
                             "CONTROLLER SOFTWARE/Backups on Linux)");
    // Closes the exit status list and keeps its layout: two spaces, the code, then text from the
    // eighth column.
    const QString interrupt =
        windows
            ? QStringLiteral(
                  "  130  interrupted by Ctrl+C, Ctrl+Break or closing the console window; the\n"
                  "       blocks written and not sent are listed and the port is closed. With\n"
                  "       --repeat, Ctrl+C ends the run with a total and 0 when every controller\n"
                  "       succeeded, else the code of the last one that failed (130 if one was\n"
                  "       being programmed)\n")
            : QStringLiteral(
                  "  130  interrupted by Ctrl+C, SIGTERM or SIGHUP; the blocks written and not\n"
                  "       sent are listed and the port is closed. With --repeat, Ctrl+C ends\n"
                  "       the run with a total and 0 when every controller succeeded, else the\n"
                  "       code of the last one that failed (130 if one was being programmed)\n");
    // This parser never parses anything; it is here to have Qt format the option list from the
    // constants above.
    QCommandLineParser parser;
    addOptions(parser);
    // The cut looks for Qt's English heading. Were it not found, indexOf would give -1 and mid
    // would keep the whole text.
    QString options = parser.helpText();
    // Qt's text begins with its own usage line; ours names the commands instead.
    options = options.mid(options.indexOf(QLatin1String("Options:")));
    // The option list follows the constants by itself, but the prose restates rules kept in code:
    // a change to kCommands, to an onlyFor list or to an exit code must be carried over by hand.
    // Command descriptions start at column 27, as in check.
    return QStringLiteral(
               "Usage: torvane-cli COMMAND [options]\n"
               "Reads, writes and checks the settings of an electric-bicycle motor\n"
               "controller over its serial programming lead, with the same rules as the\n"
               "Torvane Configuration Tool's window.\n"
               "\n"
               "Commands:\n"
               "  ports                   The serial ports the window offers, one a line:\n"
               "                          the name, a tab, what the system says of the\n"
               "                          device (description and USB vendor:product).\n") +
           check +
           QStringLiteral(
               "  info -p PORT            Connect and show the controller's identity.\n"
               "  read -p PORT [-o FILE.el]\n"
               "                          Read all three blocks: a table of every parameter,\n"
               "                          or with -o a profile saved as File > Save As saves\n"
               "                          it (\".el\" is added to a name without it).\n"
               "  write -p PORT FILE.el   Load the profile, back the controller's values up,\n"
               "                          write all three blocks, read them back and compare\n"
               "                          every value, and name what changed against the\n"
               "                          backup (--no-verify skips the read-back;\n"
               "                          --repeat programs one controller after another\n"
               "                          until Ctrl+C).\n"
               "  diff -p PORT FILE.el    Read the controller and show the parameters whose\n"
               "                          value differs from the profile (on a terminal, says\n"
               "                          so when none does; silent when piped).\n"
               "  restore -p PORT [BACKUP.el]\n"
               "                          Put a backup's values back exactly, values held\n"
               "                          outside the lists included: back the controller's\n"
               "                          values up, write the backup's bytes, read them back\n"
               "                          and compare (exit codes as write). Without BACKUP,\n"
               "                          the newest backup of the connected controller's\n"
               "                          model and firmware in the backups folder (or\n"
               "                          --backup-dir).\n"
               "\n") +
           port +
           QStringLiteral(
               "write and diff check the profile first: a file without the profile's\n"
               "sections, or a key that is missing, not a number, not a list item or out of\n"
               "range, refuses it (exit 2, each key named with its line) before anything is\n"
               "sent; --allow-defaults uses it with the values listed instead. A profile\n"
               "saved from a controller of another nominal voltage, or of a larger maximum\n"
               "current than the connected one, is not written (exit 2) unless --force or\n"
               "--clamp.\n"
               "Once the controller has answered, write refuses (exit 2, each field named)\n"
               "a current limit above its maximum current, a low-battery value not in its\n"
               "voltage's list or any value outside its field's range; --clamp brings\n"
               "them within its limits and lists every change.\n"
               "\n"
               "write first reads the controller's three blocks and keeps them as a profile,\n"
               "named MODEL-FIRMWARE-yyyy-mm-dd-hhmmss[-LABEL].el (--label), in the backups\n"
               "folder ") +
           backups +
           QStringLiteral(
               " or in --backup-dir; a backup that cannot\n"
               "be made stops the write before anything is sent (exit 6, or 7 when it cannot\n"
               "be saved). A backup keeps each value exactly as the controller held it, also one\n"
               "no list entry stands for; torvane-cli restore puts it back. Such held values\n"
               "go only into the controller they were read from: write and restore replace\n"
               "them for any other (each listed) and never send them.\n"
               "\n"
               "When standard error is a terminal, one line on it says what is under way,\n"
               "redrawn in place: the stage and, once blocks go out, the bytes on the line\n"
               "both ways, done of all: \"writing Pedal Assist  89/165 bytes\" (a write counts\n"
               "its backup read and its read-back). The line is cleared before anything else\n"
               "is printed and at the end. None with -q or --json, nor when standard error is\n"
               "a file or a pipe.\n"
               "\n") +
           options +
           QStringLiteral(
               "\n"
               "Exit status:\n"
               "  0    success; for diff: no difference; for ports --check: nothing to fix\n"
               "  1    diff found differences, write's read-back did not match, or\n"
               "       ports --check found something to fix\n"
               "  2    bad usage, or an unusable profile (missing, not a file, unreadable,\n"
               "       no profile sections, a key missing or unusable without\n"
               "       --allow-defaults)\n"
               "  3    the port cannot be opened (missing, busy, not a serial device, no\n"
               "       permission)\n"
               "  4    no controller answered within --timeout\n"
               "  5    the controller rejected a value, or answered a write with\n"
               "       something that is not its acknowledgement\n"
               "  6    the line went silent (no reply within 3 s) or was lost in the middle\n"
               "  7    standard output or standard error could not be written (closed, disk\n"
               "       full, a reader gone, over the file size limit), write's backup or\n"
               "       read's -o profile could not be saved (nothing was written); a command\n"
               "       that failed for its own reason keeps that code\n") +
           interrupt;
}

} // namespace torvane::cli
