// Profile files the Windows way: only a regular file is read (a device name, a pipe or a
// folder is named, never opened as a profile), a save replaces the file in one move and
// leaves the old bytes on any failure, and a file another program holds is an error with
// the system's reason; a path beyond 260 characters saves and loads. Also the per-user
// folder under %APPDATA% and the lock files with the temporary ones.
#include "profile/ProfileFile.h"
#include "profile/ProfileWindow.h"
#include "profile/RegularFile.h"
#include "profile/WindowsFileReplace.h"
#include "profile/WriteError.h"
#include "settings/FieldStore.h"
#include "settings/FileLocations.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <windows.h>

using namespace torvane;

namespace {

// A file that can't be opened gives the marker "<unreadable>" instead of empty bytes, so a
// comparison shows whether the file was empty or refused.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Replaces whatever the file held and counts a short write as failure. The file is closed on
// return, so a HeldFile opened next doesn't meet this function's own handle.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file held open by "another program", with the given sharing.
class HeldFile
{
public:
    // The share value says what others may do while the handle is open: 0 refuses every further
    // open, and read plus write without delete lets others open the file but not remove or replace
    // it. The file must already exist. A failed open doesn't throw, so held() has to be asked.
    HeldFile(const QString &path, DWORD share)
        : m_handle(::CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(),
                                 GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr))
    {}
    ~HeldFile()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_handle);
    }
    bool held() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

// The 40 is the value that saveReplacesInOneMove looks for as LBP=40 in the saved file.
FieldStore someFields()
{
    FieldStore fields;
    fields.fillRunTimeLists();
    fields.setText(FieldId::cbbBasLowBat, QStringLiteral("40"));
    return fields;
}

// Overrides do the least that lets a ProfileWindow be created without a real window, so that
// userProfilesFolder() can be called on it.
class AnyWindow : public ProfileWindow
{
public:
    void setSaveEnabled(bool) override {}
    void setCaption(const QString &) override {}
    QString programFolder() const override { return QString(); }
    void runLoadDialog(const QString &) override {}
    void runSaveDialog(const QString &) override {}
};

} // namespace

// The test functions share one temporary folder, and Qt Test calls init() before each function and
// each data row, so each starts with no files at its top level.
class tst_windows_files : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void aNamedPipeIsNamed();
    void aHeldFileIsRefusedWithItsReason();
    void saveReplacesInOneMove();
    void failedReplaceKeepsTheOldBytes_data();
    void failedReplaceKeepsTheOldBytes();
    void aReplaceUnderDeleteSharingIsWholeEitherWay();
    void userProfilesAreUnderAppData();
    void aPathBeyond260CharactersSavesAndLoads();
    void filesInOnePlace();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Hidden files count too, so a temporary file left behind by a save can't escape the check by
    // its attribute. Folders are not listed, so the deep tree of the long path test doesn't
    // disturb the others.
    QStringList leftovers() const
    {
        return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
};

void tst_windows_files::init()
{
    QVERIFY(m_dir.isValid());
    // The read-only row leaves its file with an attribute that makes Windows refuse deletion, so
    // attributes are reset before each removal.
    for (const QString &name : leftovers()) {
        ::SetFileAttributesW(QDir::toNativeSeparators(path(name)).toStdWString().c_str(),
                             FILE_ATTRIBUTE_NORMAL);
        QFile::remove(path(name));
    }
}

void tst_windows_files::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // written first when not empty
    QTest::addColumn<int>("status");

    using S = FileRead::Status;
    QTest::newRow("regular file") << "p.el" << QByteArray("[Basic]\r\nLC=12\r\n") << int(S::Ok);
    QTest::newRow("missing") << "none.el" << QByteArray() << int(S::Missing);
    QTest::newRow("missing folder on the way") << "no/such/p.el" << QByteArray() << int(S::Missing);
    // Joined to the temporary folder, the dot names that folder itself.
    QTest::newRow("folder") << "." << QByteArray() << int(S::Folder);
    // Reserved names lead to devices wherever they stand; a serial port must not be
    // opened, since that alone changes its lines.
    QTest::newRow("NUL") << "NUL" << QByteArray() << int(S::Device);
    // This name is joined to the temporary folder like an ordinary file name, so the row checks
    // that a reserved name is recognised even at the end of a full path.
    QTest::newRow("COM1") << "COM1" << QByteArray() << int(S::Device);
    QTest::newRow("device namespace") << "\\\\.\\COM7" << QByteArray() << int(S::Device);
    // One byte past kMaxProfileBytes, the smallest size over the limit.
    QTest::newRow("too large") << "big.el" << QByteArray(kMaxProfileBytes + 1, 'x')
                               << int(S::TooLarge);
}

void tst_windows_files::onlyRegularFilesAreRead()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, status);

    // Names that begin with two backslashes are already complete. Joining them to the folder would
    // turn a device path into an ordinary one.
    const QString target = name.startsWith(QLatin1String("\\\\")) ? name : path(name);
    // Rows without content write nothing: the missing files stay missing, and the test itself
    // never writes to a device.
    if (!content.isEmpty())
        QVERIFY(writeAll(target, content));
    const FileRead read = readRegularFile(target);
    QCOMPARE(int(read.status), status);
    // A refused read must hand back no bytes, so part of an oversized file can't be taken for a
    // profile.
    if (read.ok())
        QCOMPARE(read.bytes, content);
    else
        QVERIFY(read.bytes.isEmpty());
}

void tst_windows_files::aNamedPipeIsNamed()
{
    // The process id keeps two runs at the same time from claiming the same pipe name.
    const QString name =
        QStringLiteral("\\\\.\\pipe\\torvane-test-%1").arg(::GetCurrentProcessId());
    const HANDLE pipe = ::CreateNamedPipeW(name.toStdWString().c_str(), PIPE_ACCESS_DUPLEX,
                                           PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr);
    QVERIFY(pipe != INVALID_HANDLE_VALUE);
    // The result is kept and the pipe closed before the comparison, because a failing QCOMPARE
    // leaves the function at once.
    const FileRead read = readRegularFile(name);
    ::CloseHandle(pipe);
    QCOMPARE(int(read.status), int(FileRead::Status::Pipe));
}

// Another program holds the profile without sharing it: loading says why, and saving is
// refused with the system's reason beneath the message, the file untouched.
void tst_windows_files::aHeldFileIsRefusedWithItsReason()
{
    const QByteArray old("[Basic]\r\nLC=12\r\n; the user's own line\r\n");
    QVERIFY(writeAll(path("held.el"), old));
    {
        // Sharing 0 shuts out readers as well as writers. The inner block ends the hold before the
        // file's bytes are compared below.
        const HeldFile other(path("held.el"), 0);
        QVERIFY(other.held());

        const FileRead read = readRegularFile(path("held.el"));
        QCOMPARE(int(read.status), int(FileRead::Status::Unreadable));
        QVERIFY(!read.reason.isEmpty());
        QVERIFY2(profileLoadFailureText(path("held.el"), read).contains(read.reason),
                 qPrintable(profileLoadFailureText(path("held.el"), read)));

        try {
            SaveProfile(path("held.el"), someFields());
            QFAIL("saving a held file succeeded");
        } catch (const EWriteError &e) {
            QCOMPARE(e.message(), QStringLiteral("Unable to write to %1")
                                      .arg(QDir::toNativeSeparators(path("held.el"))));
            // Loading and saving run into the same sharing refusal, so both must carry the same
            // system text.
            QCOMPARE(e.details(), read.reason);
        } catch (const UserError &e) {
            QFAIL(qPrintable(QStringLiteral("not a write error: ") + e.message()));
        }
    }
    QCOMPARE(readAll(path("held.el")), old);
    QCOMPARE(leftovers(), QStringList{QStringLiteral("held.el")});
}

// The new bytes arrive whole, the user's other lines kept, and nothing is left beside.
void tst_windows_files::saveReplacesInOneMove()
{
    QVERIFY(writeAll(path("p.el"), "; kept\r\n[Basic]\r\nLC=12\r\n"));
    FieldStore fields = someFields();
    SaveProfile(path("p.el"), fields);
    const QByteArray saved = readAll(path("p.el"));
    QVERIFY(saved.startsWith("; kept\r\n[Basic]\r\n"));

    // The line breaks on both sides make this match a whole line: LBP=400 would not pass for
    // LBP=40.
    QVERIFY(saved.contains("\r\nLBP=40\r\n"));
    FieldStore loaded = someFields();
    QVERIFY(LoadProfile(path("p.el"), loaded).ok());
    QCOMPARE(leftovers(), QStringList{QStringLiteral("p.el")});

    // Unlike SaveProfile, which merged into the existing text, this call takes the bytes as the
    // entire new content, so the "; kept" line is gone afterwards.
    replaceFileWindows(path("p.el"), "[Basic]\r\nLC=7\r\n");
    QCOMPARE(readAll(path("p.el")), QByteArray("[Basic]\r\nLC=7\r\n"));
    QCOMPARE(leftovers(), QStringList{QStringLiteral("p.el")});
}

void tst_windows_files::failedReplaceKeepsTheOldBytes_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("held without delete sharing") << "held";
    QTest::newRow("read-only file") << "read-only";
    QTest::newRow("missing folder") << "no folder";
}

void tst_windows_files::failedReplaceKeepsTheOldBytes()
{
    QFETCH(QString, fault);
    const QByteArray old("[Basic]\r\nLC=12\r\n");
    QString target = path("p.el");
    // Held through a pointer so that only one row creates it and it can be released before the
    // file is checked.
    std::unique_ptr<HeldFile> other;
    if (fault == QLatin1String("no folder")) {
        target = path("gone/p.el");
    } else {
        QVERIFY(writeAll(target, old));
        // Replacing a file needs delete access to it, and that is the one kind of sharing withheld
        // here.
        if (fault == QLatin1String("held"))
            other = std::make_unique<HeldFile>(target, FILE_SHARE_READ | FILE_SHARE_WRITE);
        else
            QVERIFY(::SetFileAttributesW(QDir::toNativeSeparators(target).toStdWString().c_str(),
                                         FILE_ATTRIBUTE_READONLY));
    }

    try {
        writeProfileFile(target, "[Basic]\r\nLC=99\r\n");
        QFAIL("the replace succeeded");
    } catch (const EWriteError &e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(target)));
        // The read-only row is held to the message alone; the other two must also give a reason.
        if (fault != QLatin1String("read-only"))
            QVERIFY2(!e.details().isEmpty(), "no reason given");
    }
    // Ends the hold before the bytes are read back; in the rows without a holder this does
    // nothing.
    other.reset();
    if (fault == QLatin1String("no folder")) {
        QVERIFY(leftovers().isEmpty());
    } else {
        QCOMPARE(readAll(target), old);
        QCOMPARE(leftovers(), QStringList{QStringLiteral("p.el")});
    }
}

// Another program holds the profile open but shares deleting: Windows lets the replace
// through, Wine 8.0 refuses it. Either way the file holds one whole version, a refusal
// says why, and nothing is left beside it.
void tst_windows_files::aReplaceUnderDeleteSharingIsWholeEitherWay()
{
    const QByteArray old("[Basic]\r\nLC=12\r\n");
    const QByteArray fresh("[Basic]\r\nLC=99\r\n");
    const QString target = path("p.el");
    QVERIFY(writeAll(target, old));
    auto other =
        std::make_unique<HeldFile>(target, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    QVERIFY(other->held());
    // Records which outcome happened, so the final comparison expects exactly the new bytes after
    // a success and exactly the old ones after a refusal.
    bool replaced = false;
    try {
        writeProfileFile(target, fresh);
        replaced = true;
    } catch (const EWriteError &e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(target)));
        QVERIFY2(!e.details().isEmpty(), "no reason given");
    }
    other.reset();
    QCOMPARE(readAll(target), replaced ? fresh : old);
    QCOMPARE(leftovers(), QStringList{QStringLiteral("p.el")});
}

void tst_windows_files::userProfilesAreUnderAppData()
{
    const QString appData = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
    QVERIFY(!appData.isEmpty());
    const QString folder = AnyWindow().userProfilesFolder();
    // The added slash demands a folder inside %APPDATA%; a sibling whose name merely begins the
    // same way would fail.
    QVERIFY2(folder.startsWith(appData + QLatin1Char('/')), qPrintable(folder));
    QVERIFY(folder.endsWith(QLatin1String("/Profiles")));
}

// The save's temporary name adds 37 characters: a path near the limit, and one well past
// it, both save (replace and create) and load.
void tst_windows_files::aPathBeyond260CharactersSavesAndLoads()
{
    // The two folder names have 206 and 66 characters, each within the 255 that Windows file
    // systems allow for one name, so only the whole path is too long. With separators and the file
    // name they come to 285, and the temporary folder's own path must bring the total above 300.
    const QString folder = path(QStringLiteral("Kunde %1").arg(QString(200, u'x'))) +
                           QStringLiteral("/Rad 1 ") + QString(60, u'y');
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/Kunde Ä.el");
    QVERIFY2(QDir::toNativeSeparators(target).size() > 300, qPrintable(target));
    const QByteArray bytes("[Basic]\r\nLC=12\r\n");
    // No file exists yet, so this takes the create path; the later replaceFileWindows call covers
    // replacing an existing file at the same length.
    QVERIFY(createNewFileWindows(target, bytes));
    QCOMPARE(readRegularFile(target).bytes, bytes);
    const QByteArray fresh("[Basic]\r\nLC=14\r\n");
    replaceFileWindows(target, fresh);
    const FileRead read = readRegularFile(target);
    QVERIFY(read.ok());
    QCOMPARE(read.bytes, fresh);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"Kunde Ä.el"});
}

void tst_windows_files::filesInOnePlace()
{
    const QString appData = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
    const FileLocations where = currentFileLocations();
    // Profiles, backups and the settings file must all lie under this one folder, while the locks
    // are expected in the system's temporary folder.
    const QString data = appData + QStringLiteral("/KVX VOVUD ZMO CONTROLLER SOFTWARE");
    QCOMPARE(where.profiles, data + QStringLiteral("/Profiles"));
    QCOMPARE(where.backups, data + QStringLiteral("/Backups"));
    QCOMPARE(where.settingsFile, data + QStringLiteral("/torvane-config.ini"));
    QCOMPARE(where.locks, QDir::tempPath());
}

// Runs with a QCoreApplication and no GUI, so tests added here can't create widgets.
QTEST_GUILESS_MAIN(tst_windows_files)
#include "tst_windows_files.moc"
