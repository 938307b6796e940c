// torvane-cli as a workshop runs it: the real program in its own process against an
// emulated controller over a pseudo-terminal, every command and every exit code.
#include "emulator/ControllerEmulator.h"
#include "link/PortLock.h"
#include "profile/ProfileFile.h"
#include "settings/BlockCodec.h"
#include "settings/FieldStore.h"
#include "support/ProfileText.h"
#include "support/TestValues.h"
#include "system/PortAnnouncement.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

Q_DECLARE_METATYPE(ControllerEmulator::Fault)

namespace {

// What happens on the controller's side while the tool runs.
enum class Scenario
{
    Plain,
    Announced,            // the emulator's port is announced, as its command does
    Busy,                 // another program holds the port
    Silent,               // no controller answers at all
    SilentAfterConnect,   // the identity comes, nothing after it
    Rejects,              // Pedal Assist start current above 12 is refused
    ChangesValue,         // stores 99 as Assist 3's current limit whatever is written
    PulledDuringWrite,    // the line goes after the Pedal Assist block has been sent
    CtrlCWhileReading,    // SIGINT once the Basic block has been asked for
    TermWhileWriting,     // SIGTERM once the Pedal Assist block has been sent
    TwoControllers,       // --repeat: one controller, then another of a different model
    QuickSwap,            // as TwoControllers, the lead empty for a moment only (0.3 s)
    SameModelSwap,        // --repeat: another controller of the same model, after 2.5 s
    OffList,              // holds a 30 V cut-off (48 V list: 38-43) and 50 km/h
    ProfileEmptiedMidRun, // --repeat: as TwoControllers, the profile emptied and locked
                          // once the first is done
    OddIdentity,          // the identity holds a terminal command, a newline and a C1 control
    PipeAsLock,           // a named pipe stands where the port's serial lock file belongs
    ReusedPidLock,        // the serial lock file names a process started after it was made
    ReadReplyAsAck,       // answers each write with the block's read reply, stores nothing
    KeepsNothing,         // acknowledges each write and stores nothing
};

const QByteArray kProfile = torvane::test::completeProfile(
    {"Basic/LBP=42", "Basic/LC=20", "Basic/ALC3=40", "Basic/WD=12", "Pedal Assist/SC=15",
     "Pedal Assist/SL=11", "Throttle Handle/MODE=1"});

// Keys missing, not numbers, not list items, out of range; the values of the last four
// would send bytes no item stands for.
const QByteArray kUnusable = torvane::test::completeProfile(
    {"Basic/LC", "Basic/ALC3=2O", "Basic/SMM=77", "Pedal Assist/PT=99", "Pedal Assist/SSM=99",
     "Pedal Assist/CD=20", "Throttle Handle/MODE=-1"});

} // namespace
Q_DECLARE_METATYPE(Scenario)

class tst_CliE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commands_data();
    void commands();
    void outputFailures_data();
    void outputFailures();
    void backups_data();
    void backups();
    void restore_data();
    void restore();
    void heldValuesStayWithTheirController();
    void shiftLog();
    void endingsOfAWrite_data();
    void endingsOfAWrite();
    void fileFailures_data();
    void fileFailures();
    void diffOnATerminal();
    void progressLine_data();
    void progressLine();
    void noNoiseWithoutRuntimeFolder();

private:
    static void checkRestoreRecord(const QString &log, const QString &port, const QString &restored,
                                   const QString &result);
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
    QTemporaryDir m_runtime;
};

void tst_CliE2e::initTestCase()
{
    QVERIFY(m_dir.isValid() && m_runtime.isValid());
    // Only our own emulator may be in the port list.
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
}

void tst_CliE2e::commands_data()
{
    QTest::addColumn<QStringList>("arguments"); // {port}, {profile}, {dir} are filled in
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("stderrHas"); // "!text": standard error lacks it
    QTest::addColumn<QStringList>("stdoutHas"); // patterns: columns are padded with blanks

    const auto args = [](const char *text) { return QString::fromLatin1(text).split(' '); };
    using S = Scenario;

    // 0: success
    QTest::newRow("help documents every exit code")
        << args("--help") << S::Plain << 0 << QStringList{}
        << QStringList{"Usage: torvane-cli COMMAND",
                       "\\n  0    success",
                       "\\n  1    diff found differences",
                       "\\n  2    bad usage",
                       "\\n  3    the port",
                       "\\n  4    no controller",
                       "\\n  5    the controller rejected",
                       "\\n  6    the line went silent",
                       "\\n  7    standard output or standard error could not be written",
                       "\\n  130  interrupted by Ctrl\\+C"};
    QTest::newRow("ports lists the announced emulator")
        << args("ports") << S::Announced << 0 << QStringList{}
        << QStringList{"(?m)^{port}\\tOffered by a program of this session"}; // cut -f1
    QTest::newRow("ports as JSON") << args("ports --json") << S::Announced << 0 << QStringList{}
                                   << QStringList{"\"ports\": \\[", "\"{port}\""};
    QTest::newRow("info") << args("info -p {port}") << S::Plain << 0 << QStringList{}
                          << QStringList{"Manufacturer: +TRVN\n", "Model: +M250\n",
                                         "Firmware Ver\\.: +V3\\.4\\.5\\.6\n",
                                         "Nominal Voltage: +48V\n", "Max\\.Current: +25A\n"};
    QTest::newRow("a lock whose number another program has since got is stale")
        << args("info -p {port}") << S::ReusedPidLock << 0 << QStringList{}
        << QStringList{"Model: +M250\n"};
    QTest::newRow("info as JSON") << args("info -p {port} --json") << S::Plain << 0 << QStringList{}
                                  << QStringList{"\"model\": \"M250\"",
                                                 "\"hardwareVersion\": \"V1.2\""};
    QTest::newRow("read as a table")
        << args("read -p {port}") << S::Plain << 0 << QStringList{"Flash read successful"}
        << QStringList{"Basic +Wheel Diameler +Inch +26\n",
                       "Pedal Assist +Designated Assist Level +By Display's Command\n",
                       "Throttle Handle +Start Current +% +30\n"};
    QTest::newRow("read as JSON") << args("read -p {port} --json -q") << S::Plain << 0
                                  << QStringList{}
                                  << QStringList{"\"key\": \"SSM\"", "\"value\": \"3\""};
    QTest::newRow("read into a profile")
        << args("read -p {port} -o {dir}/read.el") << S::Plain << 0
        << QStringList{"Flash read successful", "Saved to {dir}/read.el"} << QStringList{};
    QTest::newRow("read shows what the controller holds")
        << args("read -p {port}") << S::OffList << 0
        << QStringList{"Flash read successful",
                       "Low Battery Protection [V] (Basic): 30, not in the list",
                       "Speed Limit (Pedal Assist): 50km/h, not in the list"}
        << QStringList{"Basic +Low Battery Protection +V +30\n",
                       "Pedal Assist +Speed Limit +50km/h \\(not in the list\\)\n"};
    QTest::newRow("read as JSON shows what the controller holds")
        << args("read -p {port} --json") << S::OffList << 0 << QStringList{}
        << QStringList{
               "\"key\": \"LBP\",\\s+\"page\": \"Basic\",\\s+\"unit\": \"V\",\\s+\"value\": 30\\s",
               "\"value\": \"50km/h \\(not in the list\\)\""};
    QTest::newRow("read into a profile saves what the controller holds")
        << args("read -p {port} -o {dir}/held.el") << S::OffList << 0
        << QStringList{"Speed Limit (Pedal Assist): 50km/h, not in the list"} << QStringList{};
    QTest::newRow("read into a profile named without .el")
        << args("read -p {port} -o {dir}/named") << S::Plain << 0
        << QStringList{"Saved to {dir}/named.el\n"} << QStringList{};
    QTest::newRow("read as JSON: numbers, units and profile keys")
        << args("read -p {port} --json -q") << S::Plain << 0 << QStringList{}
        << QStringList{"\"caption\": \"Current Limit\",\\s+\"key\": \"LC\",\\s+\"page\": "
                       "\"Basic\",\\s+\"unit\": \"A\",\\s+\"value\": \\d+\\s",
                       "\"key\": \"LBP\"",
                       "\"nominalVoltage\": \\{\\s+\"unit\": \"V\",\\s+\"value\": 48\\s"};
    QTest::newRow("write quietly: nothing but errors")
        << args("write -p {port} {profile} -q") << S::Plain << 0 << QStringList{} << QStringList{};
    QTest::newRow("write as JSON")
        << args("write -p {port} {profile} --json") << S::Plain << 0 << QStringList{}
        << QStringList{"\"result\": \"ok\"", "\"verified\": true", "\"mismatches\": \\[\\s*\\]",
                       "\"changes\": \\[\\s+\\{\\s+\"caption\": \"Low Battery Protection\","
                       "\\s+\"from\": 40,\\s+\"key\": "
                       "\"LBP\",\\s+\"page\": \"Basic\",\\s+\"to\": 42,"};
    QTest::newRow("write, verified")
        << args("write -p {port} {profile}") << S::Plain << 0
        << QStringList{"Flash write successful\nThe values were read back and match.\n"
                       "Changed: Low Battery Protection [V] 40 -> 42; "}
        << QStringList{};
    QTest::newRow("write without verification")
        << args("write -p {port} {profile} --no-verify") << S::Plain << 0
        << QStringList{"Flash write successful"} << QStringList{};
    QTest::newRow("diff after the same values were written")
        << args("diff -p {port} {dir}/same.el") << S::Plain << 0 << QStringList{}
        << QStringList{"\\A\\z"}; // piped: nothing, the exit code says it
    QTest::newRow("repeat over two controllers")
        << args("write -p {port} {profile} --repeat") << S::TwoControllers << 0
        << QStringList{"Done: unplug this controller.",
                       "Waiting for the next controller on {port} (Ctrl+C ends).",
                       "Total: 2 controller(s), 2 succeeded, 0 failed."}
        << QStringList{"  M250  V3.4.5.6  OK  ", "  NEXT  V9.8.7.6  OK  "};
    QTest::newRow("repeat notices a controller swapped in a moment")
        << args("write -p {port} {profile} --repeat") << S::QuickSwap << 0
        << QStringList{"Another controller answered on {port}.",
                       "Total: 2 controller(s), 2 succeeded, 0 failed."}
        << QStringList{"  M250  V3.4.5.6  OK  ", "  NEXT  V9.8.7.6  OK  "};
    // One of the same model and firmware is told only by the lead going silent: the
    // shortest gap the manual names.
    QTest::newRow("repeat takes the same model after the lead was empty for 2.5 s")
        << args("write -p {port} {profile} --repeat") << S::SameModelSwap << 0
        << QStringList{"Total: 2 controller(s), 2 succeeded, 0 failed."}
        << QStringList{"  M250  V3.4.5.6  OK  [^\n]*\n[^\n]*  M250  V3.4.5.6  OK  "};
    QTest::newRow("repeat keeps the profile read at its start")
        << args("write -p {port} {profile} --repeat") << S::ProfileEmptiedMidRun << 0
        << QStringList{"Total: 2 controller(s), 2 succeeded, 0 failed."}
        << QStringList{"  NEXT  V9.8.7.6  OK  "};
    QTest::newRow("write with defaults allowed lists each")
        << args("write -p {port} {dir}/unusable.el --allow-defaults") << S::Plain << 0
        << QStringList{"{dir}/unusable.el: [Basic] LC: missing; takes the default 10",
                       "{dir}/unusable.el:6: [Basic] ALC3=2O: not a number; takes the default 10",
                       "{dir}/unusable.el:24: [Basic] SMM=77: not a list item (0 to 2); takes "
                       "the default 0",
                       "{dir}/unusable.el:35: [Pedal Assist] CD=20: out of range (1 to 8); takes 8",
                       "{dir}/unusable.el:41: [Throttle Handle] MODE=-1: not a list item (0 to "
                       "1); takes the default 0",
                       "The values were read back and match."}
        << QStringList{};

    // Bytes a controller sends are shown, never acted on: escaped in text, one log line
    // each, and JSON escapes that parse back to the same bytes.
    QTest::newRow("info with control bytes in the identity")
        << args("info -p {port}") << S::OddIdentity << 0 << QStringList{}
        << QStringList{"Manufacturer: +\\\\x1b\\[2J\n", "Model: +M\\\\n50\n",
                       "Firmware Ver\\.: +V3\\.\\\\x9b\\.5\\.6\n"};
    QTest::newRow("info as JSON with control bytes in the identity")
        << args("info -p {port} --json") << S::OddIdentity << 0 << QStringList{}
        << QStringList{"\"manufacturer\": \"\\\\u001b\\[2J\"", "\"model\": \"M\\\\n50\"",
                       "\"firmwareVersion\": \"V3\\.\\\\u009b\\.5\\.6\""};
    QTest::newRow("repeat as JSON lines, quietly")
        << args("write -p {port} {profile} --repeat --json -q") << S::OddIdentity << 0
        << QStringList{}
        << QStringList{
               "^\\{\"backup\":\"[^\n]*\"controller\":\\{[^\n]*\"model\":\"M\\\\n50\"[^\n]*"
               "\"result\":\"ok\"[^\n]*\"written\":\\[\"Basic\",\"Pedal Assist\",\"Throttle "
               "Handle\"\\]\\}\n$"};
    QTest::newRow("repeat log line with control bytes in the identity")
        << args("write -p {port} {profile} --repeat") << S::OddIdentity << 0 << QStringList{}
        << QStringList{"^[^\n]*  M\\\\n50  V3\\.\\\\x9b\\.5\\.6  OK  [^\n]*\n$"};

    // 1: differences
    QTest::newRow("diff shows what the profile would change")
        << args("diff -p {port} {profile}") << S::Plain << 1 << QStringList{}
        << QStringList{"Basic +Low Battery Protection +V +40 +42\n",
                       "Basic +Wheel Diameler +Inch +26 +700C\n",
                       "Throttle Handle +Mode +Speed +Current\n"};
    QTest::newRow("write of a profile for another controller with --force")
        << args("write -p {port} {dir}/made24.el --force") << S::Plain << 0
        << QStringList{"Written anyway (--force).", "The values were read back and match."} << QStringList{};
    QTest::newRow("write --clamp fits a profile for another controller")
        << args("write -p {port} {dir}/big24.el --clamp") << S::Plain << 0
        << QStringList{"it was made for a 24V controller",
                       "Written within this controller's limits (--clamp).",
                       "Clamped: Current Limit [A] (Basic): from 30 to 25", "The values were read back and match."}
        << QStringList{};
    QTest::newRow("diff compares what the controller holds")
        << args("diff -p {port} {profile}") << S::OffList << 1 << QStringList{}
        << QStringList{"Basic +Low Battery Protection +V +30 +42\n",
                       "Pedal Assist +Speed Limit +50km/h \\(not in the list\\) +25km/h\n"};
    // Acknowledged, but nothing kept: only the read-back tells.
    QTest::newRow("write: the controller keeps nothing")
        << args("write -p {port} {profile}") << S::KeepsNothing << 1
        << QStringList{"Read-back differs: Low Battery Protection [V] (Basic): sent 42, read "
                       "back 40",
                       "Verification failed: "}
        << QStringList{};
    QTest::newRow("write: the controller keeps another value")
        << args("write -p {port} {profile}") << S::ChangesValue << 1
        << QStringList{"Read-back differs: Assist 3 Current Limit [%] (Basic): sent 40, read "
                       "back 99",
                       "Verification failed: 1 value(s)"}
        << QStringList{};

    // 2: bad usage, unusable profile
    QTest::newRow("no command") << QStringList{} << S::Plain << 2
                                << QStringList{"No command given."} << QStringList{};
    QTest::newRow("unknown option") << args("info -p {port} --fast") << S::Plain << 2
                                    << QStringList{"Unknown option 'fast'."} << QStringList{};
    QTest::newRow("option of another command")
        << args("read -p {port} --repeat") << S::Plain << 2
        << QStringList{"--repeat is not an option of 'read'."} << QStringList{};
    QTest::newRow("connection check of another command")
        << args("info -p {port} --check") << S::Plain << 2
        << QStringList{"--check is not an option of 'info'."} << QStringList{};
    QTest::newRow("connection check as JSON")
        << args("ports --check --json") << S::Plain << 2 << QStringList{"--check gives no JSON."}
        << QStringList{};
    QTest::newRow("timeout that is no number")
        << args("info -p {port} --timeout soon") << S::Plain << 2
        << QStringList{"--timeout wants a number"} << QStringList{};
    // It would round to 0 ms, which means no limit at all.
    QTest::newRow("timeout below a millisecond")
        << args("info -p {port} --timeout 0.0004") << S::Silent << 2
        << QStringList{"--timeout wants a number"} << QStringList{};
    QTest::newRow("missing profile")
        << args("write -p {port} {dir}/none.el") << S::Plain << 2
        << QStringList{"File \"{dir}/none.el\" not found!"} << QStringList{};
    QTest::newRow("profile that is a folder")
        << args("diff -p {port} {dir}") << S::Plain << 2
        << QStringList{"File \"{dir}\" is a folder, not a profile!"} << QStringList{};
    QTest::newRow("write refuses unusable keys before sending")
        << args("write -p {port} {dir}/unusable.el") << S::Plain << 2
        << QStringList{"{dir}/unusable.el: [Basic] LC: missing",
                       "{dir}/unusable.el:6: [Basic] ALC3=2O: not a number",
                       "{dir}/unusable.el:27: [Pedal Assist] PT=99: not a list item",
                       "The profile was not used: 7 key(s) missing or unusable; nothing was "
                       "sent. --allow-defaults uses the values listed."}
        << QStringList{};
    QTest::newRow("diff refuses unusable keys too")
        << args("diff -p {port} {dir}/unusable.el") << S::Plain << 2
        << QStringList{"{dir}/unusable.el:30: [Pedal Assist] SSM=99: not a list item"}
        << QStringList{};
    QTest::newRow("write refuses a profile made for another controller")
        << args("write -p {port} {dir}/made24.el") << S::Plain << 2
        << QStringList{"The profile does not fit this controller: it was made for a 24V "
                       "controller, this one is 48V; it was made for a controller of 30A, this "
                       "one's maximum current is 25A (made for M150 V1.0.0.0, saved "
                       "2026-11-30). Nothing was sent; --force writes it anyway."}
        << QStringList{};
    // Refused for its limits: no word that it was written.
    QTest::newRow("write --force of a profile beyond the limits says one thing")
        << args("write -p {port} {dir}/big24.el --force") << S::Plain << 2
        << QStringList{"The profile does not fit this controller's limits:",
                       "Nothing was sent; --clamp brings these values within its limits.",
                       "!Written anyway"}
        << QStringList{};
    QTest::newRow("repeat: a controller the profile does not fit fails, the run goes on")
        << args("write -p {port} {dir}/made24.el --repeat") << S::TwoControllers << 2
        << QStringList{"Not done: the profile does not fit this controller (see above). Unplug "
                       "it and set it aside.",
                       "Total: 2 controller(s), 0 succeeded, 2 failed."}
        << QStringList{"  M250  V3.4.5.6  BAD-PROFILE  ", "  NEXT  V9.8.7.6  BAD-PROFILE  "};
    QTest::newRow("write refuses a file that is no profile")
        << args("write -p {port} {dir}/empty.el --allow-defaults") << S::Plain << 2
        << QStringList{"File \"{dir}/empty.el\" holds none of the sections of a profile"}
        << QStringList{};
    QTest::newRow("write refuses the system's status as a profile")
        << args("write -p {port} /proc/self/status --allow-defaults") << S::Plain << 2
        << QStringList{"holds none of the sections of a profile"} << QStringList{};
    QTest::newRow("--allow-defaults is no option of read")
        << args("read -p {port} --allow-defaults") << S::Plain << 2
        << QStringList{"--allow-defaults is not an option of 'read'."} << QStringList{};
    QTest::newRow("profile too large to be one")
        << args("write -p {port} {dir}/large.el") << S::Plain << 2
        << QStringList{"File \"{dir}/large.el\" is too large for a profile (over 1 MiB)!"}
        << QStringList{};

    // 3: the port cannot be opened
    QTest::newRow("no such port") << args("info -p {dir}/ttyNONE") << S::Plain << 3
                                  << QStringList{"{dir}/ttyNONE: Error opening serial port.",
                                                 "  No such device: the lead is unplugged"}
                                  << QStringList{};
    QTest::newRow("an error as JSON")
        << args("info -p {dir}/ttyNONE --json") << S::Plain << 3
        << QStringList{"{dir}/ttyNONE: Error opening serial port."}
        << QStringList{"\"error\": \\{\\s+\"code\": 3,\\s+\"message\": \"{dir}/ttyNONE: Error"};
    QTest::newRow("not a serial device")
        << args("read -p /dev/null") << S::Plain << 3
        << QStringList{"/dev/null: Error opening serial port: not a serial device.\n",
                       "  This is not a serial device."}
        << QStringList{};
    // A lock file that is no lock file is named with its remedy, and never waited on.
    QTest::newRow("a named pipe as the port's lock file")
        << args("info -p {port} --timeout 3") << S::PipeAsLock << 3
        << QStringList{"{port}: Error opening serial port.",
                       "The port's lock file {lock} is in the way. It is a named pipe, not a "
                       "lock file",
                       "    rm {lock}"}
        << QStringList{};
    QTest::newRow("busy port") << args("write -p {port} {profile}") << S::Busy << 3
                               << QStringList{"{port}: Error opening serial port.",
                                              "  The port is in use by another program"}
                               << QStringList{};

    // 4: nobody answers
    QTest::newRow("no controller")
        << args("info -p {port} --timeout 1.5") << S::Silent << 4
        << QStringList{"No controller answered on {port} within 1.5 s."} << QStringList{};

    // 5: rejection, with the parameter's caption and page
    QTest::newRow("rejected value")
        << args("write -p {port} {profile}") << S::Rejects << 5
        << QStringList{"Start Current out of range, please reset! (Start Current [%], page "
                       "Pedal Assist)",
                       "Written: Basic.", "Refused: Pedal Assist.", "Not sent: Throttle Handle."}
        << QStringList{};

    QTest::newRow("a refusal as JSON: the blocks, the field and the backup apart")
        << args("write -p {port} {profile} --json --backup-dir {dir}/json-backups") << S::Rejects
        << 5 << QStringList{}
        << QStringList{"\"written\": \\[\\s*\"Basic\"\\s*\\]",
                       "\"refused\": \\[\\s*\"Pedal Assist\"\\s*\\]",
                       "\"sentNoAnswer\": \\[\\s*\\]",
                       "\"notSent\": \\[\\s*\"Throttle Handle\"\\s*\\]",
                       "\"refusedField\": \\{[^}]*\"key\": \"SC\"",
                       "\"backup\": \"{dir}/json-backups/M250-"};
    QTest::newRow("a profile refused for its controller as JSON: nothing sent")
        << args("write -p {port} {dir}/made24.el --json") << S::Plain << 2 << QStringList{}
        << QStringList{"\"written\": \\[\\s*\\]",
                       "\"notSent\": \\[\\s*\"Basic\",\\s*\"Pedal Assist\",\\s*\"Throttle "
                       "Handle\"\\s*\\]",
                       "\"refusedField\": null", "\"backup\": null"};
    // Only the acknowledgement itself accepts a block: a read reply's second byte is the
    // accepting code, and the controller stored nothing.
    QTest::newRow("a write answered with a read reply")
        << args("write -p {port} {profile} --no-verify") << S::ReadReplyAsAck << 5
        << QStringList{"The controller did not acknowledge the Basic block!", "Written: none.",
                       "Sent, no answer: Basic.", "Not sent: Pedal Assist, Throttle Handle.",
                       "Cause: the answer was 26 byte(s): 52 18 28 14 0A"}
        << QStringList{};

    QTest::newRow("repeat: a refusal says what to do, not done")
        << args("write -p {port} {profile} --repeat") << S::Rejects << 5
        << QStringList{"Not done: this controller refused a value of the profile."}
        << QStringList{"  M250  V3.4.5.6  REJECTED  "};

    // 6: the line goes silent or away
    QTest::newRow("silent after the handshake")
        << args("read -p {port}") << S::SilentAfterConnect << 6
        << QStringList{"No reply from the controller while reading Basic", "Read: none.",
                       "Asked for, no answer: Basic.", "Not asked for: Pedal Assist, Throttle"}
        << QStringList{};
    // The backup read before the write has rows of its own (backups()).
    QTest::newRow("line pulled during write")
        << args("write -p {port} {profile} --no-backup") << S::PulledDuringWrite << 6
        << QStringList{"while writing Pedal Assist", "Written: Basic.",
                       "Sent, no answer: Pedal Assist.", "Not sent: Throttle Handle."}
        << QStringList{};

    // 130: Ctrl+C
    QTest::newRow("Ctrl+C while reading")
        << args("read -p {port}") << S::CtrlCWhileReading << 130
        << QStringList{"Interrupted.", "Not asked for: "} << QStringList{};
    QTest::newRow("SIGTERM while writing")
        << args("write -p {port} {profile} --no-backup") << S::TermWhileWriting << 130
        << QStringList{"Interrupted.", "Written: Basic", "Not sent: Throttle Handle."}
        << QStringList{};
}

void tst_CliE2e::commands()
{
    QFETCH(QStringList, arguments);
    QFETCH(Scenario, scenario);
    QFETCH(int, exitCode);
    QFETCH(QStringList, stderrHas);
    QFETCH(QStringList, stdoutHas);

    ControllerEmulator emulator;
    // A pulled lead's name stays gone under a link, where a bare terminal's number may
    // go to another test's terminal at once.
    QVERIFY(emulator.start(scenario == Scenario::PulledDuringWrite ? path(QStringLiteral("ttyLEAD"))
                                                                   : QString()));
    const QString port = emulator.portName();
    std::unique_ptr<torvane::PortAnnouncement> announcement;
    if (scenario == Scenario::Announced)
        announcement = std::make_unique<torvane::PortAnnouncement>(port);
    QSerialPort holder(port);
    if (scenario == Scenario::Busy)
        QVERIFY(holder.open(QIODevice::ReadWrite));
    // What any local user may leave in the shared lock folder, taken away at the end.
    const QString serialLock = torvane::PortLock::serialLockFilePath(port);
    QProcess sleeper;
    const auto removeLock = qScopeGuard([&] {
        if (scenario == Scenario::PipeAsLock || scenario == Scenario::ReusedPidLock)
            QFile::remove(serialLock);
        sleeper.kill();
        sleeper.waitForFinished();
    });
    switch (scenario) {
    case Scenario::PipeAsLock:
        QVERIFY(!serialLock.isEmpty());
        QCOMPARE(::mkfifo(QFile::encodeName(serialLock).constData(), 0666), 0);
        break;
    case Scenario::ReusedPidLock: {
        // Made an hour ago by a process long gone, whose number `sleep` has now.
        sleeper.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(sleeper.waitForStarted());
        QFile lock(serialLock);
        QVERIFY(lock.open(QIODevice::WriteOnly) &&
                lock.write(QByteArray::number(sleeper.processId()).rightJustified(10) + '\n') > 0 &&
                lock.flush() &&
                lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
        break;
    }
    default:
        break;
    }
    switch (scenario) {
    case Scenario::Silent:
        emulator.setFault(ControllerEmulator::Fault::Silent);
        break;
    case Scenario::Rejects: {
        QByteArray max(11, char(0xFF));
        max[3] = 12;
        emulator.setLimits('S', QByteArray(11, '\0'), max);
        break;
    }
    case Scenario::ChangesValue:
        emulator.alterOnWrite('R', 5, 99);
        break;
    case Scenario::ReadReplyAsAck:
        emulator.setWriteHabit(ControllerEmulator::WriteHabit::ReadReplyAsAck);
        break;
    case Scenario::KeepsNothing:
        emulator.setWriteHabit(ControllerEmulator::WriteHabit::KeepsNothing);
        break;
    case Scenario::OffList: {
        QByteArray basic = emulator.block('R');
        basic[0] = char(30);
        emulator.setBlock('R', basic);
        QByteArray pedal = emulator.block('S');
        pedal[2] = char(50);
        emulator.setBlock('S', pedal);
        break;
    }
    case Scenario::OddIdentity: {
        ControllerEmulator::Identity odd;
        odd.manufacturer = "\x1b[2J";
        odd.model = "M\n50";
        odd.firmware = "3\x9b"
                       "56";
        emulator.setIdentity(odd);
        break;
    }
    default:
        break;
    }

    const QByteArray heldBefore = emulator.block('R') + emulator.block('S') + emulator.block('T');
    // The profile of the write cases, and one that holds what the controller holds.
    QFile profile(path(QStringLiteral("profile.el")));
    QVERIFY(profile.open(QIODevice::WriteOnly) && profile.write(kProfile) > 0);
    profile.close();
    // A profile is a few hundred bytes; this one begins like one but runs on for 2 MiB.
    QFile large(path(QStringLiteral("large.el")));
    QVERIFY(large.open(QIODevice::WriteOnly) && large.write(kProfile) > 0 &&
            large.write(QByteArray(2 * 1024 * 1024, ';')) > 0);
    large.close();
    QVERIFY(torvane::test::writeFile(path(QStringLiteral("unusable.el")), kUnusable));
    QVERIFY(torvane::test::writeFile(path(QStringLiteral("empty.el")), QByteArray()));
    QVERIFY(torvane::test::writeFile(
        path(QStringLiteral("made24.el")),
        kProfile + "[Controller]\r\nModel=M150\r\nFirmware=V1.0.0.0\r\nNominalVoltage=24V\r\n"
                   "MaxCurrent=30\r\nDate=2026-11-30\r\n"));
    // The same controller record, and a current limit beyond this controller's 25 A.
    QVERIFY(torvane::test::writeFile(
        path(QStringLiteral("big24.el")),
        torvane::test::completeProfile({"Basic/LBP=42", "Basic/LC=30", "Basic/ALC3=40"}) +
            "[Controller]\r\nModel=M150\r\nFirmware=V1.0.0.0\r\nNominalVoltage=24V\r\n"
            "MaxCurrent=30\r\nDate=2026-11-30\r\n"));
    const auto fill = [&](QString text) {
        return text.replace(QLatin1String("{port}"), port)
            .replace(QLatin1String("{profile}"), profile.fileName())
            .replace(QLatin1String("{dir}"), m_dir.path())
            .replace(QLatin1String("{lock}"), serialLock);
    };
    for (QString &a : arguments)
        a = fill(a);
    if (QTest::currentDataTag() == QLatin1String("diff after the same values were written")) {
        QProcess saver;
        saver.start(QStringLiteral(TORVANE_CLI),
                    {QStringLiteral("read"), QStringLiteral("-p"), port, QStringLiteral("-o"),
                     path(QStringLiteral("same.el"))});
        QVERIFY(saver.waitForFinished(20000) && saver.exitCode() == 0);
        emulator.clearRecords();
    }

    QProcess tool;
    tool.start(QStringLiteral(TORVANE_CLI), arguments);
    QVERIFY(tool.waitForStarted());
    QByteArray out;
    const auto waitForOutLines = [&](int lines) {
        QElapsedTimer waited;
        waited.start();
        while (out.count('\n') < lines && tool.state() == QProcess::Running &&
               waited.elapsed() < 60000)
            if (tool.waitForReadyRead(1000))
                out += tool.readAllStandardOutput();
        return out.count('\n') >= lines;
    };
    switch (scenario) {
    case Scenario::SilentAfterConnect:
        QVERIFY(emulator.waitForFrames(1, 10000));
        emulator.setFault(ControllerEmulator::Fault::Silent);
        break;
    case Scenario::PulledDuringWrite:
        // The handshake, Basic, then Pedal Assist: the line goes before its answer.
        QVERIFY(emulator.waitForFrames(3, 20000));
        emulator.pullCable();
        break;
    case Scenario::CtrlCWhileReading:
        QVERIFY(emulator.waitForFrames(2, 20000));
        ::kill(pid_t(tool.processId()), SIGINT);
        break;
    case Scenario::Rejects:
    case Scenario::OddIdentity:
        if (arguments.contains(QLatin1String("--repeat"))) {
            QVERIFY(waitForOutLines(1));
            ::kill(pid_t(tool.processId()), SIGINT);
        }
        break;
    case Scenario::TermWhileWriting:
        QVERIFY(emulator.waitForFrames(3, 20000));
        ::kill(pid_t(tool.processId()), SIGTERM);
        break;
    case Scenario::TwoControllers:
    case Scenario::QuickSwap:
    case Scenario::SameModelSwap:
    case Scenario::ProfileEmptiedMidRun: {
        QVERIFY(waitForOutLines(1));
        if (scenario == Scenario::ProfileEmptiedMidRun) {
            QVERIFY(profile.open(QIODevice::WriteOnly | QIODevice::Truncate));
            profile.close();
            QVERIFY(profile.setPermissions(QFileDevice::Permissions()));
        }
        ControllerEmulator::Identity next;
        if (scenario != Scenario::SameModelSwap) {
            next.model = "NEXT";
            next.firmware = "9876";
        }
        emulator.swapController(next, scenario == Scenario::QuickSwap ? 300 : 2500);
        QVERIFY(waitForOutLines(2));
        // Ctrl+C while waiting for the third: the run ends with its total.
        QTest::qWait(500);
        ::kill(pid_t(tool.processId()), SIGINT);
        break;
    }
    default:
        break;
    }
    QVERIFY(tool.waitForFinished(60000));
    holder.close();
    out += tool.readAllStandardOutput();
    const QString stdOut = QString::fromUtf8(out);
    const QString stdErr = QString::fromUtf8(tool.readAllStandardError());
    const QString both = QStringLiteral("stdout:\n%1\nstderr:\n%2").arg(stdOut, stdErr);

    profile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QVERIFY2(tool.exitCode() == exitCode,
             qPrintable(QStringLiteral("exit %1\n").arg(tool.exitCode()) + both));
    // The stale lock was taken away, and the tool's own let go at the end.
    if (scenario == Scenario::ReusedPidLock)
        QVERIFY(!QFileInfo::exists(serialLock));
    for (const QString &text : stderrHas) {
        if (text.startsWith(u'!'))
            QVERIFY2(!stdErr.contains(fill(text.mid(1))), qPrintable(fill(text) + "\n" + both));
        else
            QVERIFY2(stdErr.contains(fill(text)), qPrintable(fill(text) + "\n" + both));
    }
    for (const QString &text : stdoutHas) {
        const QRegularExpression pattern(fill(text));
        QVERIFY2(stdOut.contains(pattern), qPrintable(fill(text) + "\n" + both));
    }
    // The saved profile holds the controller's values: 30 V, and 50 km/h as the byte the
    // controller gave in a section other readers skip, its key the list's first item.
    if (QTest::currentDataTag() ==
        QLatin1String("read into a profile saves what the controller holds")) {
        QFile saved(path(QStringLiteral("held.el")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray text = saved.readAll();
        QVERIFY2(text.contains("LBP=30\r\n"), text.constData());
        QVERIFY2(text.contains("[Pedal Assist]\r\nPT=") && !text.contains("SL=36\r\n"),
                 text.constData());
        QVERIFY2(text.contains("[Held Basic]\r\nLBP=30\r\n[Held Pedal Assist]\r\nSL=50\r\n"),
                 text.constData());
        // And which controller it came from.
        QVERIFY2(text.contains("[Controller]\r\nModel=M250\r\nFirmware=V3.4.5.6\r\n"
                               "NominalVoltage=48V\r\nMaxCurrent=25\r\n"),
                 text.constData());
    }
    // A profile refused is refused before the port is touched.
    // A profile for another controller is refused once the controller has answered.
    if (exitCode == 2 && !arguments.contains(path(QStringLiteral("made24.el"))) &&
        !arguments.contains(path(QStringLiteral("big24.el"))))
        QVERIFY2(emulator.portEvents().empty(), qPrintable(both));
    if (exitCode == 2)
        QCOMPARE(emulator.block('R') + emulator.block('S') + emulator.block('T'), heldBefore);
    // The second controller of the run got the values of the profile read at its start,
    // not defaults: the low-battery cut-off, the current limit and the mode as written.
    if (scenario == Scenario::ProfileEmptiedMidRun) {
        QCOMPARE(quint8(emulator.block('R').at(0)), quint8(42));
        QCOMPARE(quint8(emulator.block('R').at(1)), quint8(20));
        QCOMPARE(quint8(emulator.block('T').at(2)), quint8(1));
    }
    // Every byte sent is one a field's value gives: defaults where a key was unusable.
    if (QTest::currentDataTag() == QLatin1String("write with defaults allowed lists each")) {
        QCOMPARE(quint8(emulator.block('R').at(23)), quint8(0 * 64 + 1)); // SMM 0, SMS 1
        QCOMPARE(quint8(emulator.block('S').at(0)), quint8(0));           // PT
        QCOMPARE(quint8(emulator.block('S').at(4)), quint8(1));           // SSM 0: mode 1
        QCOMPARE(quint8(emulator.block('S').at(8)), quint8(8));           // CD
        QCOMPARE(quint8(emulator.block('T').at(2)), quint8(0));           // MODE
    }
    // -q: nothing on standard error but errors. Only a success says "Done".
    if (arguments.contains(QLatin1String("-q")) && exitCode == 0)
        QVERIFY2(stdErr.isEmpty(), qPrintable(both));
    if (exitCode != 0)
        QVERIFY2(!stdErr.contains(QLatin1String("Done: unplug")), qPrintable(both));
    // Standard error is no terminal here: no progress line. Nothing else the tool prints
    // holds a control character a terminal would act on.
    // Standard output's fields may stand apart by tabs (ports, for cut -f1).
    for (const auto &[text, tabs] : {std::pair{stdOut, true}, std::pair{stdErr, false}}) {
        for (const QChar c : text)
            QVERIFY2(
                c == QLatin1Char('\n') || (c == QLatin1Char('\t') && tabs) ||
                    (c >= QChar(0x20) && c != QChar(0x7f) && (c < QChar(0x80) || c > QChar(0x9f))),
                qPrintable(both));
    }
    // Whatever ended the command, every open of the port was followed by its close (a
    // pulled line has no port left to close).
    if (scenario == Scenario::PulledDuringWrite)
        return;
    const auto stillOpen = [&emulator] {
        int open = 0;
        for (const auto &event : emulator.portEvents())
            open += event.event == ControllerEmulator::PortEvent::Opened ? 1 : -1;
        return open;
    };
    // The emulator notes a close a moment after it happened.
    QTRY_COMPARE_WITH_TIMEOUT(stillOpen(), 0, 2000);
}

// Where the tool's standard output or error goes when it cannot take what is written.
enum class Sink
{
    OutputFull,   // > /dev/full, as on a full disk
    OutputClosed, // >&-
    ErrorFull,    // 2> /dev/full
    ErrorClosed,  // 2>&-
};
Q_DECLARE_METATYPE(Sink)

void tst_CliE2e::outputFailures_data()
{
    QTest::addColumn<QStringList>("arguments"); // {port} and {dir} are filled in
    QTest::addColumn<Sink>("sink");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stderrHas"); // when standard error is still there

    const auto args = [](const char *text) { return QString::fromLatin1(text).split(' '); };
    QTest::newRow("read --json to a full disk")
        << args("read -p {port} --json") << Sink::OutputFull << 7
        << "torvane-cli: standard output could not be written: No space left on device.";
    QTest::newRow("info with standard output closed")
        << args("info -p {port}") << Sink::OutputClosed << 7
        << "torvane-cli: standard output is closed.";
    QTest::newRow("help to a full disk")
        << args("--help") << Sink::OutputFull << 7 << "standard output could not be written";
    QTest::newRow("read's report to a full disk")
        << args("read -p {port} -o {dir}/report.el") << Sink::ErrorFull << 7 << QString();
    QTest::newRow("a failure of its own keeps its code")
        << args("info") << Sink::ErrorFull << 2 << QString();
    QTest::newRow("nothing to say on a closed standard error")
        << args("info -p {port}") << Sink::ErrorClosed << 0 << QString();
}

void tst_CliE2e::outputFailures()
{
    QFETCH(QStringList, arguments);
    QFETCH(Sink, sink);
    QFETCH(int, exitCode);
    QFETCH(QString, stderrHas);

    ControllerEmulator emulator;
    QVERIFY(emulator.start());
    for (QString &a : arguments)
        a.replace(QLatin1String("{port}"), emulator.portName())
            .replace(QLatin1String("{dir}"), m_dir.path());

    QProcess tool;
    switch (sink) {
    case Sink::OutputFull:
        tool.setStandardOutputFile(QStringLiteral("/dev/full"));
        break;
    case Sink::ErrorFull:
        tool.setStandardErrorFile(QStringLiteral("/dev/full"));
        break;
    case Sink::OutputClosed:
        tool.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
        break;
    case Sink::ErrorClosed:
        tool.setChildProcessModifier([] { ::close(STDERR_FILENO); });
        break;
    }
    tool.start(QStringLiteral(TORVANE_CLI), arguments);
    QVERIFY(tool.waitForFinished(30000));
    const QString stdErr = QString::fromUtf8(tool.readAllStandardError());
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QVERIFY2(tool.exitCode() == exitCode,
             qPrintable(QStringLiteral("exit %1\n%2").arg(tool.exitCode()).arg(stdErr)));
    QVERIFY2(stdErr.contains(stderrHas), qPrintable(stdErr));
    if (sink == Sink::OutputClosed) {
        // What was meant for the closed stream went nowhere else: not to the port that
        // took its number.
        for (const auto &frame : emulator.receivedFrames())
            QVERIFY2(!frame.bytes.contains("Manufacturer"), frame.bytes.constData());
    }
}

namespace {

// What the controller's start values are, as the blocks of a profile (a backup) give them.
QByteArray blockOfProfile(const QString &path, char letter)
{
    torvane::FieldStore fields;
    fields.fillRunTimeLists();
    torvane::rebuildLowBatItems(QStringLiteral("48V"), fields);
    torvane::applyMaxCurrent(25, fields);
    torvane::LoadProfile(path, fields);
    return torvane::encodeBlock(letter, fields);
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

enum class BackupCase
{
    Plain,
    SilentAfterConnect, // the identity comes, nothing after it
    TwoControllers,     // --repeat: one controller, then another of a different model
};

} // namespace
Q_DECLARE_METATYPE(BackupCase)

// write keeps the controller's values before it overwrites them, and a backup that cannot
// be made stops it before anything is written.
void tst_CliE2e::backups_data()
{
    QTest::addColumn<QStringList>("arguments"); // {port}, {profile}, {dir} are filled in
    QTest::addColumn<BackupCase>("scenario");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("stderrHas"); // {backups}: the folder made in
    QTest::addColumn<QString>("folder");        // where the backups go: {data} for the default
    QTest::addColumn<QStringList>("made");      // file name patterns, one per backup
    QTest::addColumn<bool>("written");

    const auto args = [](const char *text) { return QString::fromLatin1(text).split(' '); };
    const QString name = QStringLiteral("M250-V3\\.4\\.5\\.6-\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.el");
    const QString data = QStringLiteral("{data}/KVX VOVUD ZMO CONTROLLER SOFTWARE/Backups");
    using C = BackupCase;
    QTest::newRow("into the window's data folder, named on the console")
        << args("write -p {port} {profile}") << C::Plain << 0
        << QStringList{"Backup of the controller's values: {backups}/M250-V3.4.5.6-",
                       "Flash write successful", "The values were read back and match."}
        << data << QStringList{name} << true;
    QTest::newRow("quiet: made, not told") << args("write -p {port} {profile} -q") << C::Plain << 0
                                           << QStringList{} << data << QStringList{name} << true;
    QTest::newRow("--backup-dir chooses the folder and makes it")
        << args("write -p {port} {profile} --backup-dir {dir}/chosen/backups") << C::Plain << 0
        << QStringList{"Backup of the controller's values: {backups}/M250-"}
        << QStringLiteral("{dir}/chosen/backups") << QStringList{name} << true;
    QTest::newRow("--label names the bike in the file's name, made safe")
        << args("write -p {port} {profile} --label Bike/42") << C::Plain << 0
        << QStringList{"Backup of the controller's values: {backups}/M250-"} << data
        << QStringList{QStringLiteral(
               "M250-V3\\.4\\.5\\.6-\\d{4}-\\d\\d-\\d\\d-\\d{6}-Bike_42\\.el")}
        << true;
    QTest::newRow("--no-backup writes at once")
        << args("write -p {port} {profile} --no-backup") << C::Plain << 0
        << QStringList{"Flash write successful"} << data << QStringList{} << true;
    QTest::newRow("--repeat: each controller its own")
        << args("write -p {port} {profile} --repeat --backup-dir {dir}/repeat") << C::TwoControllers
        << 0 << QStringList{"Total: 2 controller(s), 2 succeeded, 0 failed."}
        << QStringLiteral("{dir}/repeat")
        << QStringList{name, QStringLiteral("NEXT-V9\\.8\\.7\\.6-.*\\.el")} << true;
    QTest::newRow("a folder that cannot be made stops the write")
        << args("write -p {port} {profile} --backup-dir {profile}/backups") << C::Plain << 7
        << QStringList{"The backup could not be saved; nothing was written! Unable to write to "
                       "{profile}/backups: The folder cannot be made there.",
                       "Read: Basic, Pedal Assist, Throttle Handle.", "Written: none."}
        << QStringLiteral("{profile}/backups") << QStringList{} << false;
    QTest::newRow("a backup read without an answer stops the write")
        << args("write -p {port} {profile}") << C::SilentAfterConnect << 6
        << QStringList{"No reply from the controller while backing up Basic", "Read: none.",
                       "Written: none."}
        << data << QStringList{} << false;
    QTest::newRow("--no-backup and --backup-dir exclude each other")
        << args("write -p {port} {profile} --no-backup --backup-dir {dir}") << C::Plain << 2
        << QStringList{"--no-backup and --backup-dir exclude each other."} << data << QStringList{}
        << false;
    QTest::newRow("--label without a backup")
        << args("write -p {port} {profile} --no-backup --label x") << C::Plain << 2
        << QStringList{"--label names a backup, which --no-backup does not make."} << data
        << QStringList{} << false;
    QTest::newRow("--backup-dir is no option of read")
        << args("read -p {port} --backup-dir {dir}") << C::Plain << 2
        << QStringList{"--backup-dir is not an option of 'read'."} << data << QStringList{}
        << false;
}

void tst_CliE2e::backups()
{
    QFETCH(QStringList, arguments);
    QFETCH(BackupCase, scenario);
    QFETCH(int, exitCode);
    QFETCH(QStringList, stderrHas);
    QFETCH(QString, folder);
    QFETCH(QStringList, made);
    QFETCH(bool, written);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ControllerEmulator emulator;
    QVERIFY(emulator.start());
    // The controller holds values unlike the profile's.
    const QByteArray original[] = {emulator.block('R'), emulator.block('S'), emulator.block('T')};
    const QString profile = dir.filePath(QStringLiteral("profile.el"));
    QVERIFY(torvane::test::writeFile(profile, kProfile));
    const auto fill = [&](QString text) {
        return text.replace(QLatin1String("{port}"), emulator.portName())
            .replace(QLatin1String("{profile}"), profile)
            .replace(QLatin1String("{data}"), dir.filePath(QStringLiteral("data")))
            .replace(QLatin1String("{dir}"), dir.path());
    };
    for (QString &a : arguments)
        a = fill(a);
    folder = fill(folder);

    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(TORVANE_CLI), arguments);
    QVERIFY(tool.waitForStarted());
    if (scenario == BackupCase::SilentAfterConnect) {
        QVERIFY(emulator.waitForFrames(1, 10000));
        emulator.setFault(ControllerEmulator::Fault::Silent);
    } else if (scenario == BackupCase::TwoControllers) {
        QByteArray out;
        while (out.count('\n') < 1 && tool.waitForReadyRead(30000))
            out += tool.readAllStandardOutput();
        ControllerEmulator::Identity next;
        next.model = "NEXT";
        next.firmware = "9876";
        emulator.swapController(next, 2500);
        while (out.count('\n') < 2 && tool.waitForReadyRead(30000))
            out += tool.readAllStandardOutput();
        QTest::qWait(500);
        ::kill(pid_t(tool.processId()), SIGINT);
    }
    QVERIFY(tool.waitForFinished(60000));
    const QString stdErr = QString::fromUtf8(tool.readAllStandardError());
    const QString both = QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3")
                             .arg(tool.exitCode())
                             .arg(QString::fromUtf8(tool.readAllStandardOutput()), stdErr);
    QVERIFY2(tool.exitCode() == exitCode, qPrintable(both));
    for (const QString &text : stderrHas) {
        const QString expected = fill(text).replace(QLatin1String("{backups}"), folder);
        QVERIFY2(stdErr.contains(expected), qPrintable(expected + "\n" + both));
    }
    if (arguments.contains(QLatin1String("-q")))
        QVERIFY2(stdErr.isEmpty(), qPrintable(both));

    // Exactly the backups expected, and nowhere else.
    const QStringList files = filesIn(folder);
    QVERIFY2(files.size() == made.size(), qPrintable(files.join(u' ') + "\n" + both));
    for (int i = 0; i < made.size(); ++i) {
        QVERIFY2(
            QRegularExpression(QStringLiteral("\\A%1\\z").arg(made[i])).match(files[i]).hasMatch(),
            qPrintable(files[i]));
    }
    const QString defaultFolder =
        dir.filePath(QStringLiteral("data/KVX VOVUD ZMO CONTROLLER SOFTWARE/Backups"));
    if (folder != defaultFolder)
        QVERIFY2(filesIn(defaultFolder).isEmpty(), qPrintable(filesIn(defaultFolder).join(u' ')));

    // A backup holds the controller's values as they were, its identity at the top.
    if (!made.isEmpty()) {
        const QString first = QDir(folder).filePath(files.first());
        QFile file(first);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray top = file.readLine();
        QVERIFY2(top.startsWith("; Backup of the controller's values, read ") &&
                     top.contains("Manufacturer TRVN, Model M250, Hardware V1.2, Firmware "
                                  "V3.4.5.6, Nominal Voltage 48V, Max Current 25A"),
                 top.constData());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(blockOfProfile(first, "RST"[i]), original[i]);
    }

    // What was written is the profile's; nothing at all when the backup failed.
    const auto frames = emulator.receivedFrames();
    int writes = 0;
    for (const auto &frame : frames)
        writes += frame.bytes.startsWith('\x16') ? 1 : 0;
    if (!written) {
        QVERIFY2(writes == 0, qPrintable(both));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(emulator.block("RST"[i]), original[i]);
        return;
    }
    QVERIFY(writes >= 3);
    QCOMPARE(quint8(emulator.block('R').at(1)), quint8(20)); // the profile's LC
    // With a backup, its three reads come first after the handshake (the requests for Q).
    QStringList order;
    for (const auto &frame : frames) {
        if (frame.bytes.size() >= 2 && frame.bytes.at(1) != 'Q')
            order << QString::fromLatin1(frame.bytes.left(2).toHex());
    }
    const QStringList backupReads{"1152", "1153", "1154"};
    QCOMPARE(order.mid(0, 3) == backupReads, !made.isEmpty());
}

// write --log: one line per controller written, whatever the result, appended.
void tst_CliE2e::shiftLog()
{
    ControllerEmulator emulator;
    QVERIFY(emulator.start());
    const QString profile = path(QStringLiteral("log-profile.el"));
    QFile file(profile);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(kProfile) > 0);
    file.close();
    const QString log = path(QStringLiteral("shift.jsonl"));
    QFile::remove(log);
    const QString backups = path(QStringLiteral("shift-backups"));
    const auto write = [&] {
        QProcess tool;
        tool.start(QStringLiteral(TORVANE_CLI),
                   {QStringLiteral("write"), QStringLiteral("-p"), emulator.portName(), profile,
                    QStringLiteral("--log"), log, QStringLiteral("--backup-dir"), backups});
        return tool.waitForFinished(60000) ? tool.exitCode() : -1;
    };
    QCOMPARE(write(), 0);
    // The second controller refuses Pedal Assist's start current.
    QByteArray max(11, char(0xFF));
    max[3] = 12;
    emulator.setLimits('S', QByteArray(11, '\0'), max);
    QCOMPARE(write(), 5);

    QFile written(log);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = written.readAll().split('\n');
    QCOMPARE(lines.size(), 3); // two lines and the empty rest after the last
    QVERIFY(lines.last().isEmpty());
    const QString sha = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray(kProfile), QCryptographicHash::Sha256).toHex());
    const struct
    {
        const char *result;
        QStringList blocks;
        QStringList written, refused, notSent;
        const char *refusedKey; // of "refusedField", null when none
    } expected[] = {{"ok",
                     {"Basic", "Pedal Assist", "Throttle Handle"},
                     {"Basic", "Pedal Assist", "Throttle Handle"},
                     {},
                     {},
                     nullptr},
                    {"rejected",
                     {"Basic", "Pedal Assist"},
                     {"Basic"},
                     {"Pedal Assist"},
                     {"Throttle Handle"},
                     "SC"}};
    for (int i = 0; i < 2; ++i) {
        QJsonParseError error;
        const QJsonObject entry = QJsonDocument::fromJson(lines[i], &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, lines[i].constData());
        QVERIFY2(QDateTime::fromString(entry["time"].toString(), Qt::ISODateWithMs).isValid(),
                 lines[i].constData());
        QCOMPARE(entry["port"].toString(), emulator.portName());
        QCOMPARE(entry["controller"]["model"].toString(), QStringLiteral("M250"));
        QCOMPARE(entry["profile"].toString(), profile);
        QCOMPARE(entry["profileSha256"].toString(), sha);
        // Each controller's own backup, made before it was written.
        const QString backup = entry["backup"].toString();
        QVERIFY2(QFileInfo(backup).isFile() && QFileInfo(backup).absolutePath() == backups,
                 lines[i].constData());
        QVERIFY(i == 0 ||
                backup != QJsonDocument::fromJson(lines[0]).object()["backup"].toString());
        QCOMPARE(entry["result"].toString(), QLatin1String(expected[i].result));
        QCOMPARE(entry["blocks"].toVariant().toStringList(), expected[i].blocks);
        QCOMPARE(entry["written"].toVariant().toStringList(), expected[i].written);
        QCOMPARE(entry["refused"].toVariant().toStringList(), expected[i].refused);
        QCOMPARE(entry["notSent"].toVariant().toStringList(), expected[i].notSent);
        QCOMPARE(entry["refusedField"].isNull(), expected[i].refusedKey == nullptr);
        if (expected[i].refusedKey != nullptr)
            QCOMPARE(entry["refusedField"]["key"].toString(),
                     QLatin1String(expected[i].refusedKey));
        // What the write changed against the backup; nothing known of a refused one.
        const QJsonArray changes = entry["changes"].toArray();
        QCOMPARE(changes.isEmpty(), i == 1);
        if (i == 0) {
            QCOMPARE(changes[0]["key"].toString(), QStringLiteral("LBP"));
            QCOMPARE(changes[0]["from"].toInt(), 40);
            QCOMPARE(changes[0]["to"].toInt(), 42);
        }
        QVERIFY2(entry["seconds"].toDouble() > 0, lines[i].constData());
    }
}

namespace {

// How a write is cut short from outside.
enum class Ending
{
    Terminated,   // SIGTERM once the Pedal Assist block has been sent
    HungUp,       // SIGHUP at the same moment: the terminal it ran in was closed
    ReaderGone,   // its output piped to a reader that has gone (`| head -1`)
    OverSizeLimit // its output to a file at the size limit (`ulimit -f`)
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace
Q_DECLARE_METATYPE(Ending)

// Whatever ends a write ends it in a word: the lists said where they can be, the log's
// record written, the port's locks let go; never a death by signal in the middle.
void tst_CliE2e::endingsOfAWrite_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("result"); // the log record's
    QTest::addColumn<QStringList>("stderrHas");

    const QStringList lists{"Interrupted.", "Written: Basic", "Not sent: Throttle Handle."};
    QTest::newRow("SIGTERM") << Ending::Terminated << 130 << "interrupted" << lists;
    QTest::newRow("SIGHUP") << Ending::HungUp << 130 << "interrupted" << lists;
    QTest::newRow("reader gone") << Ending::ReaderGone << 7 << "ok" << QStringList{};
    QTest::newRow("over the file size limit")
        << Ending::OverSizeLimit << 7 << "ok"
        << QStringList{"torvane-cli: standard output could not be written: File too large."};
}

void tst_CliE2e::endingsOfAWrite()
{
    QFETCH(Ending, ending);
    QFETCH(int, exitCode);
    QFETCH(QString, result);
    QFETCH(QStringList, stderrHas);

    ControllerEmulator emulator;
    QVERIFY(emulator.start());
    const QString port = emulator.portName();
    const QString profile = path(QStringLiteral("endings.el"));
    QVERIFY(torvane::test::writeFile(profile, kProfile));
    const QString log = path(QStringLiteral("endings.jsonl"));
    QFile::remove(log);

    QProcess tool;
    int reader[2] = {-1, -1};
    if (ending == Ending::ReaderGone) {
        QCOMPARE(::pipe2(reader, O_CLOEXEC), 0);
        tool.setChildProcessModifier([writer = reader[1]] {
            ::dup2(writer, STDOUT_FILENO);
            ::dup2(writer, STDERR_FILENO);
        });
    } else if (ending == Ending::OverSizeLimit) {
        // Standard output appends to a file already at the limit; the log and the locks
        // are new files, well within it.
        const QString out = path(QStringLiteral("endings.out"));
        QVERIFY(torvane::test::writeFile(out, QByteArray(4096, 'x')));
        tool.setStandardOutputFile(out, QIODevice::Append);
        tool.setChildProcessModifier([] {
            const rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    tool.start(QStringLiteral(TORVANE_CLI),
               {QStringLiteral("write"), QStringLiteral("-p"), port, profile,
                QStringLiteral("--no-backup"), QStringLiteral("--json"), QStringLiteral("--log"),
                log});
    QVERIFY(tool.waitForStarted());
    if (ending == Ending::ReaderGone) {
        ::close(reader[1]);
        ::close(reader[0]);
    }
    if (ending == Ending::Terminated || ending == Ending::HungUp) {
        // The handshake, Basic, then Pedal Assist.
        QVERIFY(emulator.waitForFrames(3, 20000));
        ::kill(pid_t(tool.processId()), ending == Ending::HungUp ? SIGHUP : SIGTERM);
    }
    QVERIFY(tool.waitForFinished(60000));
    const QString stdErr = QString::fromUtf8(tool.readAllStandardError());
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QVERIFY2(tool.exitCode() == exitCode,
             qPrintable(QStringLiteral("exit %1\n%2").arg(tool.exitCode()).arg(stdErr)));
    for (const QString &text : stderrHas)
        QVERIFY2(stdErr.contains(text), qPrintable(text + "\n" + stdErr));

    const QList<QByteArray> lines = readAll(log).split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(QJsonDocument::fromJson(lines[0]).object()["result"].toString(), result);
    QVERIFY(!QFileInfo::exists(torvane::PortLock::lockFilePath(port)));
    QVERIFY(!QFileInfo::exists(torvane::PortLock::serialLockFilePath(port)));
}

// A file the tool cannot write is said with the system's reason and exit 7, and a
// record the disk cannot take whole leaves the shift log as it was.
void tst_CliE2e::fileFailures_data()
{
    QTest::addColumn<QString>("arguments");    // {port}, {dir}, {long} (a name of 300 letters)
    QTest::addColumn<QByteArray>("logBefore"); // the shift log's text before
    QTest::addColumn<int>("sizeLimit");        // on every file the tool writes; 0 for none
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stderrHas");
    QTest::addColumn<bool>("recordAdded"); // else the log is as it was

    const QByteArray earlier = "{\"earlier\": \"" + QByteArray(2990, 'x') + "\"}\n";
    QTest::newRow("read -o into a missing folder")
        << "read -p {port} -o {dir}/nowhere/p.el" << QByteArray() << 0 << 7
        << "The profile was not saved: Unable to write to {dir}/nowhere/p.el (No such file or "
           "directory)"
        << false;
    QTest::newRow("read -o with too long a name")
        << "read -p {port} -o {dir}/{long}.el" << QByteArray() << 0 << 7 << "(File name too long)"
        << false;
    QTest::newRow("read -o over the file size limit")
        << "read -p {port} -o {dir}/limited.el" << QByteArray() << 300 << 7
        << "Unable to write to {dir}/limited.el (File too large)" << false;
    QTest::newRow("a log record over the file size limit")
        << "write -p {port} {dir}/failures.el --no-backup --log {dir}/failures.jsonl" << earlier
        << int(earlier.size()) + 200 << 7
        << "The shift log {dir}/failures.jsonl cannot be written: File too large" << false;
    QTest::newRow("a log that ends in the middle of a line")
        << "write -p {port} {dir}/failures.el --no-backup --log {dir}/failures.jsonl"
        << QByteArray("{\"cut\": ") << 0 << 0 << "" << true;
    QTest::newRow("a log with too long a name")
        << "write -p {port} {dir}/failures.el --no-backup --log {dir}/{long}.jsonl" << QByteArray()
        << 0 << 7 << "cannot be written: File name too long" << false;
}

void tst_CliE2e::fileFailures()
{
    QFETCH(QString, arguments);
    QFETCH(QByteArray, logBefore);
    QFETCH(int, sizeLimit);
    QFETCH(int, exitCode);
    QFETCH(QString, stderrHas);
    QFETCH(bool, recordAdded);

    ControllerEmulator emulator;
    QVERIFY(emulator.start());
    QVERIFY(torvane::test::writeFile(path(QStringLiteral("failures.el")), kProfile));
    const QString log = path(QStringLiteral("failures.jsonl"));
    QFile::remove(log);
    if (!logBefore.isNull())
        QVERIFY(torvane::test::writeFile(log, logBefore));
    const auto fill = [&](QString text) {
        return text.replace(QLatin1String("{port}"), emulator.portName())
            .replace(QLatin1String("{dir}"), m_dir.path())
            .replace(QLatin1String("{long}"), QString(300, u'n'));
    };

    QProcess tool;
    if (sizeLimit > 0) {
        tool.setChildProcessModifier([sizeLimit] {
            const rlimit limit{rlim_t(sizeLimit), rlim_t(sizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    tool.start(QStringLiteral(TORVANE_CLI), fill(arguments).split(u' '));
    QVERIFY(tool.waitForFinished(60000));
    const QString stdErr = QString::fromUtf8(tool.readAllStandardError());
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QVERIFY2(tool.exitCode() == exitCode,
             qPrintable(QStringLiteral("exit %1\n%2").arg(tool.exitCode()).arg(stdErr)));
    QVERIFY2(stdErr.contains(fill(stderrHas)), qPrintable(stdErr));

    const QByteArray after = readAll(log);
    if (!recordAdded) {
        QCOMPARE(after, logBefore);
        return;
    }
    // The earlier text ended on a line of its own; the record is one whole JSON line.
    QVERIFY2(after.startsWith(logBefore + '\n'), after.constData());
    const QList<QByteArray> lines = after.mid(logBefore.size() + 1).split('\n');
    QCOMPARE(lines.size(), 2);
    QJsonParseError error;
    QCOMPARE(QJsonDocument::fromJson(lines[0], &error).object()["result"].toString(),
             QStringLiteral("ok"));
}

// diff without differences tells a person at a terminal so; piped it stays silent (see
// the commands table).
void tst_CliE2e::diffOnATerminal()
{
    ControllerEmulator emulator;
    QVERIFY(emulator.start());
    const QString same = path(QStringLiteral("terminal-same.el"));
    QProcess saver;
    saver.start(QStringLiteral(TORVANE_CLI), {QStringLiteral("read"), QStringLiteral("-p"),
                                              emulator.portName(), QStringLiteral("-o"), same});
    QVERIFY(saver.waitForFinished(30000) && saver.exitCode() == 0);

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    QVERIFY(terminal >= 0);
    QProcess tool;
    tool.setChildProcessModifier([terminal] { ::dup2(terminal, STDOUT_FILENO); });
    tool.start(QStringLiteral(TORVANE_CLI),
               {QStringLiteral("diff"), QStringLiteral("-p"), emulator.portName(), same});
    QVERIFY(tool.waitForFinished(30000));
    ::close(terminal);
    QByteArray shown;
    char buffer[512];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, n);
    ::close(master);
    QCOMPARE(tool.exitCode(), 0);
    QVERIFY2(shown.contains("No differences: the controller holds every value of the profile."),
             shown.constData());
}

// The progress line is for a person at a terminal: drawn on standard error in place,
// counting the write's bytes on the line, and gone before any word of the tool's. Quiet,
// JSON and a pipe get none of it.
void tst_CliE2e::progressLine_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<bool>("drawn");

    QTest::newRow("on a terminal") << QStringList{} << true << true;
    QTest::newRow("quiet on a terminal") << QStringList{"-q"} << true << false;
    QTest::newRow("JSON on a terminal") << QStringList{"--json"} << true << false;
    QTest::newRow("piped") << QStringList{} << false << false;
}

void tst_CliE2e::progressLine()
{
    QFETCH(QStringList, options);
    QFETCH(bool, terminal);
    QFETCH(bool, drawn);
    ControllerEmulator emulator;
    QVERIFY(emulator.start());
    const QString profile = path(QStringLiteral("progress.el"));
    QVERIFY(torvane::test::writeFile(profile, kProfile));
    // A backup folder of its own: the write reads its backup first, then reads back.
    const QStringList arguments = QStringList{QStringLiteral("write"),
                                              QStringLiteral("-p"),
                                              emulator.portName(),
                                              profile,
                                              QStringLiteral("--backup-dir"),
                                              path(QStringLiteral("progress-backups"))} +
                                  options;

    QProcess tool;
    QByteArray err;
    if (terminal) {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const int stdErr = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        QVERIFY(stdErr >= 0);
        // Raw: the bytes read are the bytes the tool wrote, no newline turned into two.
        termios mode{};
        QVERIFY(::tcgetattr(stdErr, &mode) == 0);
        ::cfmakeraw(&mode);
        QVERIFY(::tcsetattr(stdErr, TCSANOW, &mode) == 0);
        tool.setChildProcessModifier([stdErr] { ::dup2(stdErr, STDERR_FILENO); });
        tool.start(QStringLiteral(TORVANE_CLI), arguments);
        const auto drain = [&] {
            char buffer[512];
            for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
                err.append(buffer, n);
        };
        // Read while it runs: a full terminal would hold the tool up.
        QElapsedTimer waited;
        waited.start();
        while (!tool.waitForFinished(50) && waited.elapsed() < 60000)
            drain();
        ::close(stdErr);
        drain();
        ::close(master);
    } else {
        tool.start(QStringLiteral(TORVANE_CLI), arguments);
        QVERIFY(tool.waitForFinished(60000));
        err = tool.readAllStandardError();
    }
    const QString both = QStringLiteral("exit %1\nstderr:\n%2")
                             .arg(tool.exitCode())
                             .arg(QString::fromUtf8(err.toPercentEncoding(" \n")));
    QVERIFY2(tool.state() == QProcess::NotRunning && tool.exitCode() == 0, qPrintable(both));
    if (!drawn) {
        QVERIFY2(!err.contains('\r') && !err.contains('\x1b') && !err.contains(" bytes"),
                 qPrintable(both));
        return;
    }

    // Each drawing starts with carriage return and erase-line; what follows it up to the
    // next one is a progress line, or the clear before the tool's words.
    const QString text = QString::fromUtf8(err);
    static const QRegularExpression drawing(QStringLiteral("\r\x1b\\[K([^\r\n]*)"));
    static const QRegularExpression counted(QStringLiteral("^(.+)  (\\d+)/(\\d+) bytes$"));
    QStringList stages;
    int last = 0;
    QString words = text;
    for (const QRegularExpressionMatch &m : drawing.globalMatch(text)) {
        const QString line = m.captured(1);
        const bool progress = line.endsWith(QLatin1String("...")) || counted.match(line).hasMatch();
        if (!progress)
            continue; // the clear before a word, which follows it
        // Never followed by anything but the next drawing or the clear.
        QVERIFY2(text.mid(m.capturedEnd(1), 1) == QLatin1String("\r"), qPrintable(both));
        words.remove(QStringLiteral("\r\x1b[K") + line);
        const QRegularExpressionMatch c = counted.match(line);
        if (!c.hasMatch())
            continue;
        // The backup read, the write and the read-back: 53 + 59 + 53 bytes, fixed from
        // the start; the count never goes back.
        QCOMPARE(c.captured(3).toInt(), 165);
        QVERIFY2(c.captured(2).toInt() >= last, qPrintable(both));
        last = c.captured(2).toInt();
        if (stages.isEmpty() || stages.last() != c.captured(1))
            stages << c.captured(1);
    }
    QVERIFY2(last == 165, qPrintable(both));
    QCOMPARE(
        stages,
        QStringList({"backing up Basic", "backing up Pedal Assist", "backing up Throttle Handle",
                     "writing Basic", "writing Pedal Assist", "writing Throttle Handle",
                     "verifying Basic", "verifying Pedal Assist", "verifying Throttle Handle"}));
    // With the drawings gone, the clears are all that is left of them, each before a
    // word: the words stand on lines of their own.
    words.remove(QStringLiteral("\r\x1b[K"));
    QVERIFY2(!words.contains(QLatin1Char('\r')) && !words.contains(QLatin1Char('\x1b')),
             qPrintable(both));
    // The backup is named between its read and the write, the success at the end.
    QVERIFY2(words.startsWith(QLatin1String("Backup of the controller's values: ")) &&
                 words.contains(QLatin1String(".el\nFlash write successful\n")),
             qPrintable(both));
    QVERIFY2(text.endsWith(QLatin1Char('\n')), qPrintable(both));
}

// A root shell or cron has no runtime folder: the tool picks its own without a word.
void tst_CliE2e::noNoiseWithoutRuntimeFolder()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("TMPDIR"), m_dir.path());
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(TORVANE_CLI), {QStringLiteral("ports")});
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(tool.readAllStandardError()), QString());
}

namespace {

enum class RestoreCase
{
    Plain,
    ChangesValue,    // stores 99 as Assist 3's current limit whatever is written
    OtherController, // the backup was read from a controller of another maximum current
};

struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
    QString both() const
    {
        return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(exitCode).arg(out, err);
    }
};

// The tool with its data folder (the backups folder's parent) in dataHome.
ToolRun runTool(const QStringList &arguments, const QString &dataHome)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(TORVANE_CLI), arguments);
    ToolRun run;
    if (!tool.waitForFinished(60000))
        return run;
    run.exitCode = tool.exitCode();
    run.out = QString::fromUtf8(tool.readAllStandardOutput());
    run.err = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

QList<QByteArray> blocksOf(const ControllerEmulator &emulator)
{
    return {emulator.block('R'), emulator.block('S'), emulator.block('T')};
}

} // namespace
Q_DECLARE_METATYPE(RestoreCase)

// restore puts back exactly what the controller held before a write, values outside the
// lists included: the emulator holds a 30 V cut-off, wheel code 31 and 50 km/h.
void tst_CliE2e::restore_data()
{
    QTest::addColumn<QStringList>("arguments"); // {port}, {dir}, {backup} are filled in
    QTest::addColumn<RestoreCase>("scenario");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("stderrHas");
    QTest::addColumn<QString>("stdoutHas");
    QTest::addColumn<bool>("putBack");   // the controller holds its original bytes again
    QTest::addColumn<QString>("logged"); // with --log {dir}/shift.jsonl: the record's result

    const auto args = [](const char *text) { return QString::fromLatin1(text).split(' '); };
    using C = RestoreCase;
    QTest::newRow("the newest backup of this model, held values and all")
        << args("restore -p {port} --backup-dir {dir}/b") << C::Plain << 0
        << QStringList{"Restoring {dir}/b/M250-V3.4.5.6-",
                       "Backup of the controller's values: {dir}/b/M250-",
                       "Restored: every value read back is the one written."}
        << QString() << true << QString();
    QTest::newRow("a backup named, as JSON")
        << args("restore -p {port} {backup} --no-backup --json") << C::Plain << 0
        << QStringList{}
        // The outcome's fields as write gives them: no backup, all three blocks written.
        << QStringLiteral("\"backup\": null[\\s\\S]*\"result\": \"ok\"[\\s\\S]*\"written\": "
                          "\\[\\s*\"Basic\",\\s*\"Pedal Assist\",\\s*\"Throttle Handle\"")
        << true << QString();
    // The shift log's record names the backup restored, its own backup and the changes.
    QTest::newRow("logged") << args(
                                   "restore -p {port} --backup-dir {dir}/b --log {dir}/shift.jsonl")
                            << C::Plain << 0 << QStringList{} << QString() << true
                            << QStringLiteral("ok");
    QTest::newRow("a read-back that differs")
        << args("restore -p {port} {backup}") << C::ChangesValue << 1
        << QStringList{"Read-back differs: Assist 3 Current Limit [%] (Basic): ",
                       "Restore failed: 1 value(s) read back differ from the backup."}
        << QString() << false << QString();
    QTest::newRow("a read-back that differs, logged")
        << args("restore -p {port} {backup} --no-backup --log {dir}/shift.jsonl") << C::ChangesValue
        << 1 << QStringList{} << QString() << false << QStringLiteral("mismatch");
    QTest::newRow("held values of another controller are not written")
        << args("restore -p {port} {backup}") << C::OtherController << 0
        << QStringList{"The backup was read from another controller",
                       "Speed Limit (Pedal Assist): 50km/h (not in the list) -> ",
                       "Wheel Diameler [Inch] (Basic): 15.5 (not in the list) -> 26",
                       "Low Battery Protection [V] (Basic): 30 -> 38"}
        << QString() << false << QString();
    QTest::newRow("no backup of this model in the folder")
        << args("restore -p {port} --backup-dir {dir}/empty") << C::Plain << 2
        << QStringList{"No backup of a M250 V3.4.5.6 in {dir}/empty; nothing was sent."}
        << QString() << false << QString();
    QTest::newRow("at most one backup")
        << args("restore -p {port} {backup} {backup}") << C::Plain << 2
        << QStringList{"'restore' takes at most one backup file."} << QString() << false
        << QString();
}

void tst_CliE2e::restore()
{
    QFETCH(QStringList, arguments);
    QFETCH(RestoreCase, scenario);
    QFETCH(int, exitCode);
    QFETCH(QStringList, stderrHas);
    QFETCH(QString, stdoutHas);
    QFETCH(bool, putBack);
    QFETCH(QString, logged);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ControllerEmulator emulator;
    QVERIFY(emulator.start());
    QByteArray basic = emulator.block('R');
    basic[0] = char(30);  // 30 V: the 48 V list is 38-43
    basic[22] = char(31); // wheel code 31: 15.5 inches
    emulator.setBlock('R', basic);
    QByteArray pedal = emulator.block('S');
    pedal[2] = char(50); // 50 km/h
    emulator.setBlock('S', pedal);
    const QList<QByteArray> original = blocksOf(emulator);

    // A write first: its backup is what the restore puts back.
    const QString profile = dir.filePath(QStringLiteral("profile.el"));
    QVERIFY(torvane::test::writeFile(profile, kProfile));
    const QString backups = dir.filePath(QStringLiteral("b"));
    const ToolRun write =
        runTool({QStringLiteral("write"), QStringLiteral("-p"), emulator.portName(), profile,
                 QStringLiteral("--backup-dir"), backups},
                dir.path());
    QVERIFY2(write.exitCode == 0, qPrintable(write.both()));
    QVERIFY(blocksOf(emulator) != original);
    const QStringList made = filesIn(backups);
    QCOMPARE(made.size(), 1);

    if (scenario == RestoreCase::ChangesValue)
        emulator.alterOnWrite('R', 5, 99);
    if (scenario == RestoreCase::OtherController) {
        ControllerEmulator::Identity other;
        other.maxCurrent = 30;
        emulator.setIdentity(other);
    }
    const auto fill = [&](QString text) {
        return text.replace(QLatin1String("{port}"), emulator.portName())
            .replace(QLatin1String("{backup}"), QDir(backups).filePath(made.first()))
            .replace(QLatin1String("{dir}"), dir.path());
    };
    for (QString &a : arguments)
        a = fill(a);
    const ToolRun run = runTool(arguments, dir.path());
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.both()));
    for (const QString &text : stderrHas)
        QVERIFY2(run.err.contains(fill(text)), qPrintable(fill(text) + "\n" + run.both()));
    if (!stdoutHas.isEmpty())
        QVERIFY2(run.out.contains(QRegularExpression(stdoutHas)), qPrintable(run.both()));
    if (putBack) {
        QCOMPARE(blocksOf(emulator), original);
    } else if (scenario == RestoreCase::OtherController) {
        // Everything else is the backup's; the held values went nowhere.
        QCOMPARE(emulator.block('T'), original[2]);
        QVERIFY(emulator.block('S')[2] != char(50));
        QVERIFY(emulator.block('R')[22] != char(31));
        QCOMPARE(emulator.block('R')[0], char(38));
    }
    if (!logged.isEmpty())
        checkRestoreRecord(dir.filePath(QStringLiteral("shift.jsonl")), emulator.portName(),
                           QDir(backups).filePath(made.first()), logged);
}

// The one record of restore --log: which backup was written into which controller, how it
// ended, the blocks, the restore's own backup (when one was made) and what changed.
void tst_CliE2e::checkRestoreRecord(const QString &log, const QString &port,
                                    const QString &restored, const QString &result)
{
    const QList<QByteArray> lines = readAll(log).split('\n');
    QCOMPARE(lines.size(), 2); // one line and the empty rest after it
    QJsonParseError error;
    const QJsonObject entry = QJsonDocument::fromJson(lines[0], &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, lines[0].constData());
    QVERIFY2(QDateTime::fromString(entry["time"].toString(), Qt::ISODateWithMs).isValid(),
             lines[0].constData());
    QCOMPARE(entry["port"].toString(), port);
    QCOMPARE(entry["controller"]["model"].toString(), QStringLiteral("M250"));
    QCOMPARE(entry["profile"].toString(), restored);
    QCOMPARE(entry["profileSha256"].toString(),
             QString::fromLatin1(
                 QCryptographicHash::hash(readAll(restored), QCryptographicHash::Sha256).toHex()));
    QCOMPARE(entry["result"].toString(), result);
    const QStringList all{"Basic", "Pedal Assist", "Throttle Handle"};
    QCOMPARE(entry["blocks"].toVariant().toStringList(), all);
    QCOMPARE(entry["written"].toVariant().toStringList(), all);
    QCOMPARE(entry["notSent"].toVariant().toStringList(), QStringList());
    QVERIFY(entry["refusedField"].isNull());
    // Without --no-backup the controller's values before the restore are kept, in a file of
    // their own.
    const QString backup = entry["backup"].toString();
    if (entry["backup"].isNull()) {
        QCOMPARE(result, QStringLiteral("mismatch")); // the row run with --no-backup
    } else {
        QVERIFY2(QFileInfo(backup).isFile() && backup != restored, lines[0].constData());
        QCOMPARE(QFileInfo(backup).absolutePath(), QFileInfo(restored).absolutePath());
    }
    // The cut-off goes back from the profile's 42 to the controller's own 30.
    const QJsonArray changes = entry["changes"].toArray();
    QVERIFY2(!changes.isEmpty(), lines[0].constData());
    QCOMPARE(changes[0]["key"].toString(), QStringLiteral("LBP"));
    QCOMPARE(changes[0]["from"].toInt(), 42);
    QCOMPARE(changes[0]["to"].toInt(), 30);
    QVERIFY2(entry["seconds"].toDouble() > 0, lines[0].constData());
}

// A profile saved from a read keeps the values held outside the lists for that
// controller alone: written to another, each is replaced and said, and never sent.
void tst_CliE2e::heldValuesStayWithTheirController()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ControllerEmulator emulator;
    QVERIFY(emulator.start());
    QByteArray pedal = emulator.block('S');
    pedal[2] = char(50);
    emulator.setBlock('S', pedal);
    const QString saved = dir.filePath(QStringLiteral("held.el"));
    const ToolRun read = runTool({QStringLiteral("read"), QStringLiteral("-p"), emulator.portName(),
                                  QStringLiteral("-o"), saved},
                                 dir.path());
    QVERIFY2(read.exitCode == 0, qPrintable(read.both()));

    // The same controller takes them back exactly.
    pedal[2] = char(20);
    emulator.setBlock('S', pedal);
    const QStringList write{QStringLiteral("write"), QStringLiteral("-p"), emulator.portName(),
                            saved, QStringLiteral("--no-backup")};
    ToolRun same = runTool(write, dir.path());
    QVERIFY2(same.exitCode == 0, qPrintable(same.both()));
    QVERIFY2(!same.err.contains(QLatin1String("not written")), qPrintable(same.both()));
    QCOMPARE(emulator.block('S')[2], char(50));

    // Another controller does not.
    ControllerEmulator::Identity other;
    other.hardware = "13";
    emulator.setIdentity(other);
    const ToolRun another = runTool(write, dir.path());
    QVERIFY2(another.exitCode == 0, qPrintable(another.both()));
    QVERIFY2(another.err.contains(
                 QLatin1String("The profile keeps values as another controller held them; they "
                               "are not written to this one:\nSpeed Limit (Pedal Assist): 50km/h "
                               "(not in the list) -> ")),
             qPrintable(another.both()));
    QVERIFY(emulator.block('S')[2] != char(50));
}

QTEST_GUILESS_MAIN(tst_CliE2e)
#include "tst_cli_e2e.moc"
