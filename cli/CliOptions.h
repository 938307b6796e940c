#pragma once

#include <QString>
#include <QStringList>

namespace torvane::cli {

// What the command line asks for.
struct CliOptions
{
    enum class Command
    {
        Help,
        Version,
        Ports,
        Info,
        Read,
        Write,
        Diff,
        Restore
    };
    Command command = Command::Help;
    QString port;    // -p
    QString profile; // write, diff: the profile file; restore: the backup, empty for the newest
    QString output;  // read -o: the profile to save to
    QString log;     // write --log: the shift log to append to
    int timeoutMs = 10'000;
    bool verify = true; // write: read back and compare
    bool backup = true; // write, restore: back the controller's values up before writing
    QString backupDir;  // write, restore --backup-dir: where to, instead of the backups folder
    QString label; // write, restore --label: a bike or job, in the backup's name and first line
    bool repeat = false; // write: one controller after another
    bool json = false;
    bool allowDefaults = false; // write, diff: take defaults for unusable profile keys
    bool force = false;         // write: a profile made for another controller
    bool clamp = false;         // write: values brought within the controller's limits
    bool quiet = false;
    bool check = false; // ports: the connection check
};

// Parses the arguments (the program name first). Throws CliError with exitBadUsage and
// a message that says what is wrong.
CliOptions parseArguments(const QStringList &arguments);

// The systems whose words the help text can speak: their ports, folders and signals.
enum class HelpSystem
{
    Linux,
    Windows
};

#ifdef Q_OS_WIN
inline constexpr HelpSystem kThisSystem = HelpSystem::Windows;
#else
inline constexpr HelpSystem kThisSystem = HelpSystem::Linux;
#endif

// The full --help text: usage, commands, options and the exit codes, in the words of the
// given system.
QString helpText(HelpSystem system = kThisSystem);

} // namespace torvane::cli
