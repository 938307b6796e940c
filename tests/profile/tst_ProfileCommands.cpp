/*
 * Runs the profile commands on real files in a temporary folder and checks what they leave behind:
 * the files, the fields, the name of the active file and a log of what the user would have seen.
 * The commands work on the fixture's own active file name and field store, so a test sets these up
 * beforehand and reads them back afterwards. Recorder and FakeWindow append to one list, so
 * comparing it checks the order of messages, captions and dialogs as well as their text. No dialog
 * opens: a test passes the chosen name straight to LoadFileDialogCanClose or
 * SaveFileDialogCanClose. Failures of the disk come from pipes, links, a read-only file system and
 * a replaced fsync.
 */
#include "profile/ProfileCommands.h"
#include "profile/ProfileFile.h"
#include "profile/WriteError.h"
#include "settings/FieldStore.h"
#include "settings/UserError.h"
#include "support/FileFaults.h"
#include "support/ProfileText.h"
#include "support/Recorder.h"

#include <QScopeGuard>
#include <QtTest>
#include <cerrno>
#include <dlfcn.h>
#include <sys/stat.h>

// A folder's sync fails while this is set, as on a file system that loses the rename.
namespace syscalls {
bool failFolderSync = false;
} // namespace syscalls

// Defined in the test program, this function is found by the dynamic linker before the C library's
// fsync, so code that syncs through the linker ends up here without knowing of the test.
extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    // RTLD_NEXT looks past this definition to the next one; an ordinary lookup could find this
    // function again and recurse without end. The static keeps the result, so the lookup is done
    // once.
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat st;
    // Only folders fail. The sync of a regular file still reaches the real function, so a save
    // gets as far as syncing the folder before it meets the error.
    if (syscalls::failFolderSync && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        // A failing fsync returns -1 and leaves the reason in errno, so both are set here.
        errno = EIO;
        return -1;
    }
    return real(fd);
}

using namespace torvane;
using test::AsOtherUser;
using test::completeProfile;
using test::PipeWatch;
using test::Recorder;
using test::SmallFileSystem;

namespace {

// A file that cannot be opened gives the same empty result as an empty one, so tests that expect a
// file to be absent ask QFileInfo::exists instead.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces any file already there, and writes without text conversion, so the \r\n in the tests
// reach the disk byte for byte. A failed check marks the test as failed but returns only from this
// helper; the calling test runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The window's File menu side, logging into the same list as the message recorder.
class FakeWindow : public ProfileWindow
{
public:
    // Keeps a reference, so the list must outlive the window. In the fixture m_log is declared
    // before m_window and is therefore destroyed after it.
    explicit FakeWindow(QStringList &log) : m_log(log) {}

    QString folder;     // what programFolder() gives
    QString userFolder; // what userProfilesFolder() gives

    // Only the call is noted, no state is kept: a test sees each switch of Save in the log, even
    // one that repeats the current state.
    void setSaveEnabled(bool enabled) override
    {
        m_log << (enabled ? QStringLiteral("save on") : QStringLiteral("save off"));
    }
    void setCaption(const QString &caption) override { m_log << "caption " + caption; }
    QString programFolder() const override { return folder; }
    QString userProfilesFolder() const override { return userFolder; }
    // Returns at once, as if the dialog had been opened and nothing chosen yet. The log entry
    // carries the start folder, which is what the tests compare.
    void runLoadDialog(const QString &initialDir) override { m_log << "load dialog " + initialDir; }
    void runSaveDialog(const QString &initialDir) override { m_log << "save dialog " + initialDir; }

private:
    QStringList &m_log;
};

// The full log entry of the question, with the same "ask Question: " in front that
// writeOfProfileForAnotherController puts before its own text.
const QString kReplace =
    QStringLiteral("ask Question: File already exists. Do you want to replace it?");

// messageEntry builds the entry from text, title and icon, so a test comparing it also notices a
// changed title or icon.
QString notFound(const QString &path)
{
    return Recorder::messageEntry(QStringLiteral("File \"%1\" not found!").arg(path),
                                  "File load error", MessageIcon::Error);
}

QString loadError(const QString &text)
{
    return Recorder::messageEntry(text, "File load error", MessageIcon::Error);
}

// Puts at path what kind names: "folder", "pipe", "loop" (two links to each other),
// "large" (a profile over 1 MiB), "locked" (a profile nobody may read), or a link to
// the device named by an absolute path.
void makeNoProfile(const QString &path, const QString &kind)
{
    // The content has profile sections, so the large and the locked file can be refused only for
    // their size or their rights, not for what they hold.
    const QByteArray profile("[Basic]\r\nLBP=38\r\nLC=20\r\n");
    if (kind == "folder") {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == "pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    } else if (kind == "loop") {
        // The first link is made while its target does not exist yet, which a symbolic link
        // allows. The second closes the circle, so following either one never reaches a file.
        QVERIFY(QFile::link(path + ".other", path));
        QVERIFY(QFile::link(path, path + ".other"));
    } else if (kind == "large") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(profile), profile.size());
        // One byte past the limit, 1048577 in all. Growing the file keeps the profile text at its
        // start and fills the rest with zeros.
        QVERIFY(file.resize(1024 * 1024 + 1));
    } else if (kind == "locked") {
        writeFile(path, profile);
        // Leaves the owner the right to write and nobody the right to read. The administrator
        // could read it all the same, so the load test switches to another user.
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    } else {
        // Whatever is not one of the names above is taken as the link's target, such as
        // "/dev/zero".
        QVERIFY(QFile::link(kind, path));
    }
}

} // namespace

// Fixture for the commands. Between tests nothing is carried over: init replaces every object and
// clears the log, so a test may leave folders, fields and the active file in any state.
class tst_ProfileCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void saveWithoutActiveFile();
    void saveToActiveFile();
    void saveAfterFileVanished();
    void dialogsStartInProfilesFolder();
    void userWithoutWriteAccess_data();
    void userWithoutWriteAccess();
    void writableProgramFolderWins();
    void saveAsOntoExistingFile_data();
    void saveAsOntoExistingFile();
    void saveAsName_data();
    void saveAsName();
    void saveAsFailureChangesNothing_data();
    void saveAsFailureChangesNothing();
    void saveAsUnconfirmedGoesOnWithTheFile();
    void saveToActiveFileThatIsNoProfile();
    void load_data();
    void load();
    void loadRefusesWhatIsNoProfile_data();
    void loadRefusesWhatIsNoProfile();
    void defaultProfile_data();
    void defaultProfile();
    void loadRefusesTextWithoutProfileSections_data();
    void loadRefusesTextWithoutProfileSections();
    void loadNamesEveryKeyNotTakenAsWritten();
    void defaultProfileNamesKeysNotTakenAsWritten();
    void savedProfileRecordsItsController();
    void writeOfProfileForAnotherController_data();
    void writeOfProfileForAnotherController();

private:
    // Gives the full name inside the current test's folder, in the form that also appears in the
    // expected messages.
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Assigning a new folder in init deletes the one before it with all it holds.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Written by both m_feedback and m_window, which is what makes the order between a message and
    // a caption visible.
    QStringList m_log;
    // Shared with m_commands: tests set it directly to stand for a profile in use, and read it to
    // see whether a command changed it.
    QString m_activeFile;
    FieldStore m_fields;
    std::unique_ptr<Recorder> m_feedback;
    std::unique_ptr<FakeWindow> m_window;
    // Declared last and so destroyed first, while the recorder and window it was given still
    // exist.
    std::unique_ptr<ProfileCommands> m_commands;
};

// Qt Test calls this before each test function and again before each data row. The commands are
// built last because they are given the log's two writers, which must be the new ones by then.
void tst_ProfileCommands::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_log.clear();
    m_activeFile.clear();
    m_fields = FieldStore();
    m_fields.fillRunTimeLists();
    // 42 is neither the default 10 nor one of the values 38, 40, 44 and 46 that tests load or save
    // over, so LBP=42 in a saved file came from the fields.
    m_fields.setText(FieldId::cbbBasLowBat, "42");
    m_feedback = std::make_unique<Recorder>(m_log);
    m_window = std::make_unique<FakeWindow>(m_log);
    // Handed over with a slash at its end; the expected dialog paths then have exactly one slash
    // before Profiles.
    m_window->folder = m_dir->path() + '/';
    // Only named here, not created, so a test can tell whether a command made it.
    m_window->userFolder = m_dir->path() + "/home/.local/share/app/Profiles";
    m_commands = std::make_unique<ProfileCommands>(m_activeFile, m_fields, *m_feedback, *m_window);
}

// With no active file, Save has nowhere to write: it switches itself off, opens no dialog and
// leaves the folder empty.
void tst_ProfileCommands::saveWithoutActiveFile()
{
    m_commands->mnSaveClick();
    QCOMPARE(m_log, QStringList{"save off"});
    QVERIFY(QDir(m_dir->path()).isEmpty());
}

// A save changes neither the active file nor the caption and says nothing.
void tst_ProfileCommands::saveToActiveFile()
{
    writeFile(path("shop.el"), "[Basic]\r\nLBP=40\r\n");
    m_activeFile = path("shop.el");
    m_commands->mnSaveClick();
    QCOMPARE(m_log, QStringList());
    QCOMPARE(m_activeFile, path("shop.el"));
    // The file held 40 and the fields 42, so the key was changed in place, directly under its
    // section.
    QVERIFY(readFile(path("shop.el")).startsWith("[Basic]\r\nLBP=42\r\n"));
}

// Save does not create the missing file anew. It reports the name and keeps it as the active file.
void tst_ProfileCommands::saveAfterFileVanished()
{
    m_activeFile = path("gone.el");
    m_commands->mnSaveClick();
    QCOMPARE(m_log, QStringList{notFound(path("gone.el"))});
    QVERIFY(!QFileInfo::exists(path("gone.el")));
    QCOMPARE(m_activeFile, path("gone.el"));
}

void tst_ProfileCommands::dialogsStartInProfilesFolder()
{
    QVERIFY(QDir(m_dir->path()).mkdir("Profiles"));
    m_commands->mnSaveAsClick();
    m_commands->mnLoadClick();
    QCOMPARE(m_log, (QStringList{"save dialog " + m_dir->path() + "/Profiles",
                                 "load dialog " + m_dir->path() + "/Profiles"}));
    QCOMPARE(m_activeFile, QString());
    // The program's own Profiles folder can be written, so the user's folder must not be created
    // as a side effect of asking for a start folder.
    QVERIFY(!QFileInfo::exists(m_window->userFolder));

    // With a profile in use they open in its folder, while that folder is there.
    QVERIFY(QDir(m_dir->path()).mkpath("shop/bikes"));
    writeFile(path("shop/bikes/city.el"), "[Basic]\r\nLBP=44\r\n");
    // Loading is the way a profile comes into use here. The load also logs its caption, hence the
    // clearing before the dialogs are opened again.
    m_commands->LoadFileDialogCanClose(path("shop/bikes/city.el"));
    QCOMPARE(m_activeFile, path("shop/bikes/city.el"));
    m_log.clear();
    m_commands->mnSaveAsClick();
    m_commands->mnLoadClick();
    QCOMPARE(m_log, (QStringList{"save dialog " + path("shop/bikes"),
                                 "load dialog " + path("shop/bikes")}));
    // The active file still names the removed folder. The dialog must notice that the folder is
    // gone and fall back to Profiles.
    QVERIFY(QDir(path("shop/bikes")).removeRecursively());
    m_log.clear();
    m_commands->mnLoadClick();
    QCOMPARE(m_log, QStringList{"load dialog " + m_dir->path() + "/Profiles"});
}

void tst_ProfileCommands::userWithoutWriteAccess_data()
{
    QTest::addColumn<bool>("ownDefault"); // the user's folder holds a default profile
    QTest::newRow("user without a default profile") << false;
    QTest::newRow("user with a default profile") << true;
}

// Where the program's profiles folder is read-only for the user, the dialogs open in the
// user's own folder, made on first use, and the user's default profile is the one read.
void tst_ProfileCommands::userWithoutWriteAccess()
{
    QFETCH(bool, ownDefault);

    // A file system that is mounted read-only refuses writes even from the administrator, whom
    // permission bits would not stop. The test therefore gives the same result whoever runs it.
    SmallFileSystem program;
    if (!program.isMounted())
        QSKIP("this machine does not let the test mount a file system");
    // The folder and its default profile have to be in place before makeReadOnly, after which
    // nothing more can be written there.
    QVERIFY(QDir(program.path()).mkdir("Profiles"));
    writeFile(program.filePath("Profiles/DefaultProfile.el"), completeProfile({"Basic/LBP=44"}));
    QVERIFY(program.makeReadOnly());
    m_window->folder = program.path() + '/';
    if (ownDefault) {
        QVERIFY(QDir().mkpath(m_window->userFolder));
        writeFile(m_window->userFolder + "/DefaultProfile.el", completeProfile({"Basic/LBP=46"}));
    }

    m_commands->LoadDefaultProfile();
    // The two files differ in LBP, so the value tells which was read: 46 from the user's folder if
    // it has a default profile, otherwise 44 from the read-only one.
    QCOMPARE(m_fields.text(FieldId::cbbBasLowBat), QString(ownDefault ? "46" : "44"));
    m_commands->mnSaveAsClick();
    m_commands->mnLoadClick();
    QCOMPARE(m_log, (QStringList{"save dialog " + m_window->userFolder,
                                 "load dialog " + m_window->userFolder}));
    // In the row without an own default nothing had created this folder, so it was made while the
    // dialogs were being opened.
    QVERIFY(QFileInfo(m_window->userFolder).isDir());

    // What is saved there is the user's, and loads back.
    m_commands->SaveFileDialogCanClose(m_window->userFolder + "/mine.el");
    QCOMPARE(m_activeFile, m_window->userFolder + "/mine.el");
    // init had set 42; finding 44 or 46 in the new file shows that the values loaded from the
    // default profile are the ones saved.
    QVERIFY(readFile(m_activeFile).contains("LBP=" + QByteArray(ownDefault ? "46" : "44")));
}

// A writable program folder keeps its place even when the user has a folder of its own.
void tst_ProfileCommands::writableProgramFolderWins()
{
    QVERIFY(QDir(m_dir->path()).mkdir("Profiles"));
    writeFile(path("Profiles/DefaultProfile.el"), completeProfile({"Basic/LBP=44"}));
    QVERIFY(QDir().mkpath(m_window->userFolder));
    writeFile(m_window->userFolder + "/DefaultProfile.el", completeProfile({"Basic/LBP=46"}));

    m_commands->LoadDefaultProfile();
    QCOMPARE(m_fields.text(FieldId::cbbBasLowBat), QString("44"));
    m_commands->mnLoadClick();
    QCOMPARE(m_log, QStringList{"load dialog " + path("Profiles")});
}

void tst_ProfileCommands::saveAsOntoExistingFile_data()
{
    QTest::addColumn<bool>("answerYes");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

void tst_ProfileCommands::saveAsOntoExistingFile()
{
    QFETCH(bool, answerYes);

    // A comment line, a key and a section that are no part of a profile: a save must keep all
    // three.
    const QByteArray before("; workshop settings\r\n"
                            "[Basic]\r\n"
                            "LBP=40\r\n"
                            "Customer=Smith\r\n"
                            "\r\n"
                            "[Service]\r\n"
                            "Next=2025-04\r\n");
    writeFile(path("shop.el"), before);
    // This file is never created. Save As has no need of the previous profile, and the name only
    // shows whether the active file changed.
    m_activeFile = path("old.el");
    m_feedback->answerYes = answerYes;

    m_commands->SaveFileDialogCanClose(path("shop.el"));

    const QByteArray after = readFile(path("shop.el"));
    // After No the question is the only entry, and the file is compared byte for byte.
    if (!answerYes) {
        QCOMPARE(m_log, QStringList{kReplace});
        QCOMPARE(after, before);
        QCOMPARE(m_activeFile, path("old.el"));
        return;
    }
    QCOMPARE(m_log,
             (QStringList{kReplace, "save on", "caption Torvane Configuration Tool - shop.el"}));
    QCOMPARE(m_activeFile, path("shop.el"));
    // LBP changes where it stands, Customer stays, and the keys missing from [Basic] follow at the
    // section's end, beginning with LC, ahead of the blank line.
    QVERIFY(
        after.startsWith("; workshop settings\r\n[Basic]\r\nLBP=42\r\nCustomer=Smith\r\nLC=1\r\n"));
    // Sections the file did not have go to its end, so [Pedal Assist] comes after the foreign
    // [Service] and not next to [Basic].
    QVERIFY(after.contains("\r\n\r\n[Service]\r\nNext=2025-04\r\n[Pedal Assist]\r\n"));
}

void tst_ProfileCommands::saveAsName_data()
{
    QTest::addColumn<QString>("name");     // as the dialog returns it
    QTest::addColumn<QString>("existing"); // a file that is there before, or empty
    QTest::addColumn<QString>("written");  // the file that is saved
    QTest::addColumn<bool>("asked");

    QTest::newRow("small .el used as is") << "shop.el"
                                          << ""
                                          << "shop.el" << false;
    QTest::newRow("no extension") << "shop"
                                  << ""
                                  << "shop.el" << false;
    QTest::newRow("other extension") << "shop.txt"
                                     << ""
                                     << "shop.txt.el" << false;
    // Only .el in small letters counts as the extension. Any other ending stays part of the name,
    // and shop.EL becomes shop.EL.el.
    QTest::newRow("capital .EL gets .el") << "shop.EL"
                                          << ""
                                          << "shop.EL.el" << false;
    QTest::newRow("mixed case .El gets .el") << "shop.El"
                                             << ""
                                             << "shop.El.el" << false;
    // The dot belongs to the folder; a search for it in the whole path would take "bikes/shop" for
    // an extension and add nothing.
    QTest::newRow("dot in folder only") << "my.bikes/shop"
                                        << ""
                                        << "my.bikes/shop.el" << false;
    QTest::newRow("existing .el asked") << "shop.el"
                                        << "shop.el"
                                        << "shop.el" << true;
    // The question is about the file that will be written, not the name that was typed: shop.EL
    // exists, but shop.EL.el does not, so nothing is replaced. The next row is the reverse case.
    QTest::newRow("existing .EL not written, not asked") << "shop.EL"
                                                         << "shop.EL"
                                                         << "shop.EL.el" << false;
    QTest::newRow("file .EL.el to be replaced is asked about") << "shop.EL"
                                                               << "shop.EL.el"
                                                               << "shop.EL.el" << true;
    QTest::newRow("existing name without extension") << "shop"
                                                     << "shop"
                                                     << "shop.el" << false;
}

void tst_ProfileCommands::saveAsName()
{
    QFETCH(QString, name);
    QFETCH(QString, existing);
    QFETCH(QString, written);
    QFETCH(bool, asked);

    // Made for every row, though only one saves into it, because a save does not create missing
    // folders.
    QVERIFY(QDir(m_dir->path()).mkdir("my.bikes"));
    const QByteArray old("old text\r\n");
    if (!existing.isEmpty())
        writeFile(path(existing), old);
    m_feedback->answerYes = true;

    m_commands->SaveFileDialogCanClose(path(name));

    QStringList expectedLog{"save on", "caption Torvane Configuration Tool - " +
                                           QFileInfo(written).fileName()};
    // The question has to come before the write, and so before Save and the caption are updated.
    if (asked)
        expectedLog.prepend(kReplace);
    QCOMPARE(m_log, expectedLog);
    QCOMPARE(m_activeFile, path(written));
    // The old text had no such section, so finding it shows that a whole profile was written.
    QVERIFY(readFile(path(written)).contains("[Throttle Handle]\r\n"));
    // Where the typed name exists but another file is written, as with shop and shop.el, the
    // existing one must keep its old text.
    if (!existing.isEmpty() && existing != written)
        QCOMPARE(readFile(path(existing)), old);
}

void tst_ProfileCommands::saveAsFailureChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("lowBattery");
    QTest::addColumn<QString>("error"); // the message of the error report; %1 the folder

    // The three rows fail over different things: a field's text, a folder that is missing, and a
    // target that is there but is no ordinary file.
    QTest::newRow("low battery not a number") << "new"
                                              << ""
                                              << "'' is not a valid integer value";
    QTest::newRow("missing folder") << "nowhere/new"
                                    << "42"
                                    << "Unable to write to %1/nowhere/new.el";
    QTest::newRow("named pipe") << "pipe.el"
                                << "42"
                                << "Unable to write to %1/pipe.el";
}

// A failed Save As leaves the file in use, Save and the caption as they were, so a
// following Save still goes to the profile the user had.
void tst_ProfileCommands::saveAsFailureChangesNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, lowBattery);
    QFETCH(QString, error);

    makeNoProfile(path("pipe.el"), "pipe");
    m_activeFile = path("old.el");
    m_fields.setText(FieldId::cbbBasLowBat, lowBattery);
    // Watches from before the save begins. Opening a pipe can block until its other end is opened,
    // so a save that tried to read it could hang instead of failing.
    PipeWatch watch(path("pipe.el"));
    try {
        m_commands->SaveFileDialogCanClose(path(name));
        QFAIL("the save did not fail");
    } catch (const UserError &e) {
        // Only messages that name a path contain %1. Calling arg on a text without a placeholder
        // would make Qt print a warning.
        QCOMPARE(e.message(), error.contains("%1") ? error.arg(m_dir->path()) : error);
    }
    QVERIFY2(!watch.readerSeen(), "the save waited on the pipe");
    QCOMPARE(m_activeFile, path("old.el"));
    QCOMPARE(m_log, QStringList());
    QVERIFY(!QFileInfo::exists(path("new.el")));
    // The pipe must be neither removed nor replaced by an ordinary file, which a save that renames
    // a new file into place could do.
    QVERIFY(QFileInfo(path("pipe.el")).exists() && !QFileInfo(path("pipe.el")).isFile());
}

// A Save As whose folder sync failed did replace the file: the window goes on with it, and
// the report says it was saved but not confirmed on disk.
void tst_ProfileCommands::saveAsUnconfirmedGoesOnWithTheFile()
{
    m_activeFile = path("old.el");
    m_fields.setText(FieldId::cbbBasLowBat, "42");
    syscalls::failFolderSync = true;
    // Resets the switch however the test ends. A failed check returns early, and the tests that
    // follow would otherwise meet failing folder syncs.
    const auto restore = qScopeGuard([] { syscalls::failFolderSync = false; });
    try {
        m_commands->SaveFileDialogCanClose(path("new"));
        QFAIL("the failed sync was not told");
    } catch (const EUnconfirmedWrite &e) {
        // Only the start of the message is compared, up to the full name with the added .el.
        QVERIFY2(e.message().startsWith("The profile was saved to " + path("new.el")),
                 qPrintable(e.message()));
    }
    // Unlike in saveAsFailureChangesNothing, the exception arrives after the new file is in place,
    // so the active file, Save and the caption must already have moved on to it.
    QCOMPARE(m_activeFile, path("new.el"));
    const QStringList log{"save on", "caption Torvane Configuration Tool - new.el"};
    QCOMPARE(m_log, log);
    QVERIFY(readFile(path("new.el")).contains("LBP=42"));
}

// The file in use was replaced by something that is no profile: the write is refused.
void tst_ProfileCommands::saveToActiveFileThatIsNoProfile()
{
    makeNoProfile(path("shop.el"), "pipe");
    m_activeFile = path("shop.el");
    PipeWatch watch(path("shop.el"));
    // The active name exists, so this is not the "not found" case of saveAfterFileVanished: the
    // refusal comes as an exception and nothing is logged.
    QVERIFY_THROWS_EXCEPTION(EWriteError, m_commands->mnSaveClick());
    QVERIFY(!watch.readerSeen());
    QCOMPARE(m_log, QStringList());
    QVERIFY(!QFileInfo(path("shop.el")).isFile());
}

void tst_ProfileCommands::load_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");

    QTest::newRow("existing profile") << "bike.el" << true;
    // Loading does not look at the extension, whereas Save As adds .el to such a name.
    QTest::newRow("a profile of any name") << "notes.txt" << true;
    QTest::newRow("missing file") << "gone.el" << false;
    // An empty name is passed over in silence; only a name that leads to no file is reported.
    QTest::newRow("empty name") << "" << false;
}

void tst_ProfileCommands::load()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);

    // The empty name must stay empty: path() would turn it into the test's folder, which is a
    // different case.
    const QString full = name.isEmpty() ? QString() : path(name);
    if (exists)
        writeFile(full, completeProfile({"Basic/LBP=38", "Basic/LC=20"}));
    m_activeFile = path("old.el");
    // A full copy, so that a refused load is checked against all the fields and not just a few.
    const FieldStore before = m_fields;

    m_commands->LoadFileDialogCanClose(full);

    if (!exists) {
        QCOMPARE(m_log, name.isEmpty() ? QStringList() : QStringList{notFound(full)});
        QCOMPARE(m_activeFile, path("old.el"));
        QVERIFY(m_fields == before);
        return;
    }
    QCOMPARE(m_log, (QStringList{"save on", "caption Torvane Configuration Tool - " + name}));
    QCOMPARE(m_activeFile, full);
    // The fields held 42 before the load, so 38 can only have come from the file.
    QCOMPARE(m_fields.text(FieldId::cbbBasLowBat), QString("38"));
    QCOMPARE(m_fields.value(FieldId::speBasCurrLim), 20);
    QCOMPARE(m_fields.value(FieldId::cbbBasWheelDiam), 10);
}

void tst_ProfileCommands::loadRefusesWhatIsNoProfile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why"); // the message after the file's name

    QTest::newRow("folder") << "folder"
                            << "is a folder, not a profile!";
    QTest::newRow("named pipe") << "pipe"
                                << "is a named pipe, not a profile!";
    QTest::newRow("link to a device") << "/dev/zero"
                                      << "is a device, not a profile!";
    QTest::newRow("symbolic link loop") << "loop"
                                        << "is a loop of symbolic links, not a profile!";
    QTest::newRow("over 1 MiB") << "large"
                                << "is too large for a profile (over 1 MiB)!";
    QTest::newRow("no read permission") << "locked"
                                        << "cannot be read (Permission denied)!";
}

// What is there but cannot be read as a profile is named, and nothing changes: no
// field, no active file, no caption, no Save.
void tst_ProfileCommands::loadRefusesWhatIsNoProfile()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);

    const QString name = path("shop.el");
    makeNoProfile(name, kind);
    m_activeFile = path("old.el");
    const FieldStore before = m_fields;
    // Anyone may look into the test's folder, so only the file's own rights count.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::permissions(m_dir->path()) |
                                                     QFile::ExeOther | QFile::ReadOther));
    {
        // The administrator may read anything; the file is read as another user would.
        const AsOtherUser other;
        // If the change of user did not take effect, an administrator could read the locked file
        // and its row would test something else, so the test stops here.
        QVERIFY(other.isActive());
        PipeWatch watch(name);
        m_commands->LoadFileDialogCanClose(name);
        // The watch matters only where a pipe stands at the name. The scope then ends, and with it
        // the other user's identity, before the results are compared.
        QVERIFY2(!watch.readerSeen() || kind != "pipe", "the load waited on the pipe");
    }
    QCOMPARE(m_log, QStringList{loadError(QStringLiteral("File \"%1\" %2").arg(name, why))});
    QCOMPARE(m_activeFile, path("old.el"));
    QVERIFY(m_fields == before);
}

void tst_ProfileCommands::defaultProfile_data()
{
    QTest::addColumn<QString>("kind"); // what stands at Profiles/DefaultProfile.el
    QTest::addColumn<QString>("lowBattery");
    QTest::addColumn<QString>("why"); // the message after the file's name, if any

    QTest::newRow("present") << "profile"
                             << "44"
                             << "";
    // A missing default profile is an ordinary state and gives no message, unlike a missing file
    // chosen by the user.
    QTest::newRow("missing") << ""
                             << "10"
                             << "";
    QTest::newRow("a folder") << "folder"
                              << "10"
                              << "is a folder, not a profile!";
    // The file does contain LBP=44, but outside any section, so the value must not be taken and
    // the field gets 10.
    QTest::newRow("no profile sections") << "text"
                                         << "10"
                                         << "holds none of the sections of a profile (Basic, "
                                            "Pedal Assist, Throttle Handle)!";
}

// The default profile only supplies values: no active file, no caption, and no message
// unless it is there but cannot be read, when every field takes its default.
void tst_ProfileCommands::defaultProfile()
{
    QFETCH(QString, kind);
    QFETCH(QString, lowBattery);
    QFETCH(QString, why);

    QVERIFY(QDir(m_dir->path()).mkdir("Profiles"));
    if (kind == "profile")
        writeFile(path("Profiles/DefaultProfile.el"),
                  completeProfile({"Basic/LBP=44", "Basic/LC=10"}));
    else if (kind == "text")
        writeFile(path("Profiles/DefaultProfile.el"), "LBP=44\r\nLC=20\r\n");
    else if (!kind.isEmpty())
        makeNoProfile(path("Profiles/DefaultProfile.el"), kind);
    m_commands->LoadDefaultProfile();
    // Without a usable file the field goes to its default 10 and does not keep the 42 from init. A
    // refused load by the user, in contrast, leaves the fields alone.
    QCOMPARE(m_fields.text(FieldId::cbbBasLowBat), lowBattery);
    QCOMPARE(m_fields.value(FieldId::speBasCurrLim), 10);
    const QString shown =
        QStringLiteral("File \"%1\" %2").arg(path("Profiles/DefaultProfile.el"), why);
    // The text in shown is put together for every row but used only where the row gives a reason.
    QCOMPARE(m_log, why.isEmpty() ? QStringList() : QStringList{loadError(shown)});
    QCOMPARE(m_activeFile, QString());
}

void tst_ProfileCommands::loadRefusesTextWithoutProfileSections_data()
{
    QTest::addColumn<QByteArray>("content"); // empty with a name: a link to that file
    QTest::newRow("empty file") << QByteArray();
    // The length is given because the bytes include zeros, at which a plain C string would end.
    // The literal is split after \x7F because the E that follows is a hex digit and would be read
    // as part of the escape.
    QTest::newRow("binary") << QByteArray("\x7F"
                                          "ELF\x02\x01\x01\0\0\0\xFF\xFE[",
                                          14);
    QTest::newRow("keys without a section") << QByteArray("LBP=42\r\nLC=20\r\n");
    QString utf16;
    // Widens each character to 16 bits. The 17 characters become 34 bytes with a zero in every
    // pair, so the section name is there for a person but not as the plain bytes of [Basic].
    for (char c : QByteArray("[Basic]\r\nLBP=42\r\n"))
        utf16 += QChar(c);
    QTest::newRow("UTF-16 without byte-order mark")
        << QByteArray(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2);
    // A file the system makes up as it is read: it reports size 0 and still yields text, so a
    // check of the size alone would not tell what it holds.
    QTest::newRow("/proc/self/status") << QByteArray("/proc/self/status");
}

// A file with none of the profile's sections is no profile: named, and nothing changes.
void tst_ProfileCommands::loadRefusesTextWithoutProfileSections()
{
    QFETCH(QByteArray, content);
    const QString name = path("shop.el");
    // Content that begins with /proc/ is not written but used as the target of a link, so the load
    // meets the system's file under a profile's name.
    if (content.startsWith("/proc/"))
        QVERIFY(QFile::link(QString::fromLatin1(content), name));
    else
        writeFile(name, content);
    m_activeFile = path("old.el");
    const FieldStore before = m_fields;

    m_commands->LoadFileDialogCanClose(name);

    QCOMPARE(m_log, QStringList{loadError(
                        QStringLiteral("File \"%1\" holds none of the sections of a profile "
                                       "(Basic, Pedal Assist, Throttle Handle)!")
                            .arg(name))});
    QCOMPARE(m_activeFile, path("old.el"));
    QVERIFY(m_fields == before);
}

// A profile with keys missing or unusable loads, and one box names each key, its line,
// why, and the value its field took instead.
void tst_ProfileCommands::loadNamesEveryKeyNotTakenAsWritten()
{
    const QString name = path("shop.el");
    // An entry with = replaces that key's value; one without it, like Basic/LC, leaves the key
    // out. The five entries cover missing, not a number, not in a list on either side, and out of
    // range.
    writeFile(name, completeProfile({"Basic/LC", "Basic/ALC3=abc", "Basic/SMM=77",
                                     "Pedal Assist/CD=20", "Throttle Handle/MODE=-1"}));
    m_commands->LoadFileDialogCanClose(name);

    // The box lists the keys in the order of the file, and a missing key has no line number to
    // give. A number outside a range moves to the nearest limit, so 20 in 1 to 8 becomes 8, while
    // a bad list item or text takes the default.
    const QString box = Recorder::messageEntry(
        QStringLiteral("Not every value of \"%1\" was loaded as written.").arg(name),
        "File load error", MessageIcon::Warning,
        "[Basic] LC: missing; takes the default 10\n"
        "Line 6: [Basic] ALC3=abc: not a number; takes the default 10\n"
        "Line 24: [Basic] SMM=77: not a list item (0 to 2); takes the default 0\n"
        "Line 35: [Pedal Assist] CD=20: out of range (1 to 8); takes 8\n"
        "Line 41: [Throttle Handle] MODE=-1: not a list item (0 to 1); takes the default 0");
    // The box comes last: by then the profile is in use and Save is on, so the message is a
    // warning about a load that did happen.
    QCOMPARE(m_log, (QStringList{"save on", "caption Torvane Configuration Tool - shop.el", box}));
    QCOMPARE(m_activeFile, name);
    QCOMPARE(m_fields.value(FieldId::speBasCurrLim), 10);
    QCOMPARE(m_fields.value(FieldId::speBasAssist3CurrLim), 10);
    QCOMPARE(m_fields.value(FieldId::cbbBasSpdMtrType), 0);
    QCOMPARE(m_fields.value(FieldId::spePASCurrDecay), 8);
    QCOMPARE(m_fields.value(FieldId::cbbThrMode), 0);
    // This field is none of the five named above; a bad value for assist 3 must not disturb its
    // neighbour.
    QCOMPARE(m_fields.value(FieldId::speBasAssist4CurrLim), 44);
}

// The default profile at start is no exception: its defaults are said as well.
void tst_ProfileCommands::defaultProfileNamesKeysNotTakenAsWritten()
{
    QVERIFY(QDir(m_dir->path()).mkdir("Profiles"));
    const QString name = path("Profiles/DefaultProfile.el");
    // A number followed by a letter is refused as a whole, not read as 4.
    writeFile(name, completeProfile({"Basic/LBP=4x"}));
    m_commands->LoadDefaultProfile();
    // The box is the only entry, as the default profile does not become the active file and so
    // brings no caption and no Save.
    QCOMPARE(m_log,
             QStringList{Recorder::messageEntry(
                 QStringLiteral("Not every value of \"%1\" was loaded as written.").arg(name),
                 "File load error", MessageIcon::Warning,
                 "Line 2: [Basic] LBP=4x: not a number; takes the default 10")});
    QCOMPARE(m_fields.text(FieldId::cbbBasLowBat), QString("10"));
    QCOMPARE(m_activeFile, QString());
}

namespace {

// Fills the fields that describe the connected controller. Voltage and current carry their units,
// and both empty stand for no controller, even though the model and versions are still set.
void showController(FieldStore &fields, const QString &volts, const QString &amperes)
{
    fields.setText(FieldId::lbManuf, "TRVN");
    fields.setText(FieldId::lbHWVer, "V1.2");
    fields.setText(FieldId::lbModel, "M250");
    fields.setText(FieldId::lbFWVer, "V3.4.5.6");
    fields.setText(FieldId::lbNomVolt, volts);
    fields.setText(FieldId::lbMaxCurr, amperes);
}

} // namespace

// Once a controller has answered, a saved profile says which one, in a section of its own.
void tst_ProfileCommands::savedProfileRecordsItsController()
{
    showController(m_fields, "48V", "25A");
    m_commands->SaveFileDialogCanClose(path("shop.el"));
    const QByteArray saved = readFile(path("shop.el"));
    // The section stands at the very end of the file. The voltage is recorded with its unit, but
    // the current without, so 25A on the screen becomes MaxCurrent=25.
    QVERIFY2(saved.endsWith("[Controller]\r\nModel=M250\r\nFirmware=V3.4.5.6\r\n"
                            "NominalVoltage=48V\r\nMaxCurrent=25\r\nDate=" +
                            QDate::currentDate().toString(Qt::ISODate).toLatin1() +
                            "\r\nManufacturer=TRVN\r\nHardware=V1.2\r\n"),
             saved.constData());
    // Before any controller has answered, nothing is recorded.
    m_fields = FieldStore();
    // m_fields is the same object the commands already work on, so they see the emptied store
    // without being built anew.
    m_fields.fillRunTimeLists();
    m_fields.setText(FieldId::cbbBasLowBat, "42");
    m_commands->SaveFileDialogCanClose(path("fresh.el"));
    QVERIFY(!readFile(path("fresh.el")).contains("[Controller]"));
}

void tst_ProfileCommands::writeOfProfileForAnotherController_data()
{
    QTest::addColumn<QByteArray>("record"); // appended to a complete profile
    QTest::addColumn<QString>("volts");     // the connected controller's
    QTest::addColumn<QString>("amperes");
    QTest::addColumn<QString>("question"); // empty: written without asking

    // A record with fewer entries than a save writes: manufacturer and hardware are left out, and
    // the comparison must do without them.
    const QByteArray for48 = "[Controller]\r\nModel=M250\r\nFirmware=V3.4.5.6\r\n"
                             "NominalVoltage=48V\r\nMaxCurrent=25\r\nDate=2026-12-01\r\n";
    QTest::newRow("the same controller") << for48 << "48V"
                                         << "25A" << QString();
    // A controller that can give more than the profile was made for is accepted: 30A is enough for
    // 25A. Only a smaller current asks.
    QTest::newRow("one of a larger current") << for48 << "48V"
                                             << "30A" << QString();
    QTest::newRow("no record") << QByteArray() << "24V"
                               << "15A" << QString();
    // With no voltage or current to compare, there is nothing that does not fit, so the answer is
    // yes without a question.
    QTest::newRow("not connected") << for48 << ""
                                   << "" << QString();
    // The current is the same as in the record, so the voltage alone brings up the question; the
    // next row changes only the current.
    QTest::newRow("another voltage")
        << for48 << "24V"
        << "25A"
        << "The profile does not fit this controller: it was made for a 48V controller, this "
           "one is 24V (made for M250 V3.4.5.6, saved 2026-12-01). Write it anyway?";
    QTest::newRow("a smaller current")
        << for48 << "48V"
        << "15A"
        << "The profile does not fit this controller: it was made for a controller of 25A, this "
           "one's maximum current is 15A (made for M250 V3.4.5.6, saved 2026-12-01). Write it "
           "anyway?";
}

// A write of a profile made for another controller asks first, and goes on only on Yes.
void tst_ProfileCommands::writeOfProfileForAnotherController()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, volts);
    QFETCH(QString, amperes);
    QFETCH(QString, question);

    writeFile(path("shop.el"), completeProfile() + record);
    m_commands->LoadFileDialogCanClose(path("shop.el"));
    // The load has logged Save and its caption. These are cleared so that only the questions are
    // left to compare.
    m_log.clear();
    // Set after the load, so the controller's values are not those of the file, and confirmWrite
    // has to compare the record kept from the load with what is connected now.
    showController(m_fields, volts, amperes);
    for (const bool yes : {false, true}) {
        m_feedback->answerYes = yes;
        // Where there is nothing to ask, the result is true even while the recorder would answer
        // No.
        QCOMPARE(m_commands->confirmWrite(), question.isEmpty() || yes);
    }
    const QString asked = "ask Question: " + question;
    // Two calls give two questions: an answer is not remembered, and each write asks anew.
    QCOMPARE(m_log, question.isEmpty() ? QStringList() : QStringList({asked, asked}));
}

// Creates an application object without a graphical interface, which is enough because FakeWindow
// stands in for the window.
QTEST_GUILESS_MAIN(tst_ProfileCommands)
#include "tst_ProfileCommands.moc"
