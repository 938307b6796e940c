#include "profile/ProfileFile.h"
#include "profile/ProfileKeys.h"
#include "profile/RegularFile.h"
#include "profile/WriteError.h"
#include "settings/FieldStore.h"
#include "settings/FieldTable.h"
#include "settings/UserError.h"
#include "support/FileFaults.h"

#include <QScopeGuard>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The renames and syncs of this process, seen on their way to the system: this
// program's rename() and fsync() take the place of the C library's, log the call when
// a test asks, and hand it on. dieAtRename kills the process as a rename begins, the
// moment a save has its temporary file complete and the profile not yet replaced.
namespace syscalls {
QStringList *log = nullptr;
bool dieAtRename = false;
bool failFolderSync = false; // a folder's sync fails with EIO

QString pathOf(int fd)
{
    return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
}
} // namespace syscalls

extern "C" int rename(const char *from, const char *to) noexcept
{
    using Rename = int (*)(const char *, const char *);
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    if (syscalls::dieAtRename)
        ::kill(::getpid(), SIGKILL);
    if (syscalls::log)
        syscalls::log->append(QStringLiteral("rename to ") + QFile::decodeName(to));
    return real(from, to);
}

extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat st;
    if (syscalls::log && ::fstat(fd, &st) == 0) {
        syscalls::log->append(
            (S_ISDIR(st.st_mode) ? QStringLiteral("sync folder ") : QStringLiteral("sync file ")) +
            syscalls::pathOf(fd));
    }
    if (syscalls::failFolderSync && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

using namespace torvane;
using namespace torvane::test;

using FieldValues = QList<QPair<FieldId, int>>;
Q_DECLARE_METATYPE(FieldValues)

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray utf16le(const QString &text)
{
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : text)
        out.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return out;
}

// The window as it stands when the default profile is loaded.
FieldStore shownWindow()
{
    FieldStore fields;
    fields.fillRunTimeLists();
    return fields;
}

// What every field shows when the profile holds nothing for it: the low-battery text
// 10, every number 10 (the current decay only goes up to 8), the wheel diameter item
// "26" and the first item of every other pick list.
int defaultShown(FieldId id)
{
    if (id == FieldId::spePASCurrDecay)
        return 8;
    if (fieldDef(id).kind == FieldKind::PickList && id != FieldId::cbbBasWheelDiam)
        return 0;
    return 10;
}

// A value of the given field that differs from its default and from its start value.
int unusualValue(FieldId id)
{
    const FieldDef &def = fieldDef(id);
    if (def.kind == FieldKind::PickList)
        return 1;
    return def.maxValue - 1;
}

QString lowBatteryText(const FieldStore &fields)
{
    return fields.text(FieldId::cbbBasLowBat);
}

} // namespace

class tst_ProfileFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void keyTableCoversEveryParameterOnce();
    void load_data();
    void load();
    void loadLeavesTheControllerLimitToTheFrontEnd();
    void defaultProfileIsCanonical();
    void roundTripOfAllValues();
    void everyKeyPinnedToItsField();
    void saveWrites_data();
    void saveWrites();
    void saveKeepsOtherLines();
    void conversionErrorWritesNothing_data();
    void conversionErrorWritesNothing();
    void refusedWrite_data();
    void refusedWrite();
    void saveWritesOnce();
    void writeFailureKeepsOldFile_data();
    void writeFailureKeepsOldFile();
    void saveRefusesWhatIsNoProfile_data();
    void saveRefusesWhatIsNoProfile();
    void lineEndsOfOtherEditors_data();
    void lineEndsOfOtherEditors();
    void loneCrBeforeHeader();
    void saveSyncsTheFolder_data();
    void saveSyncsTheFolder();
    void unconfirmedSaveIsSaved();
    void killedSaveLeavesNothing();
    void staleSaveCopiesRemoved();
    void saveKeepsOwnerAndMode();
    void saveRefusesGrowingPastLoadLimit();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

void tst_ProfileFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_ProfileFile::keyTableCoversEveryParameterOnce()
{
    QSet<FieldId> seen;
    for (const ProfileKey &row : profileKeys()) {
        QVERIFY2(!seen.contains(row.field), qPrintable(fieldName(row.field)));
        seen.insert(row.field);
        const FieldKind kind = fieldDef(row.field).kind;
        switch (row.kind) {
        case StoredKind::Volts:
            QCOMPARE(kind, FieldKind::EditableList);
            break;
        case StoredKind::Number:
            QCOMPARE(kind, FieldKind::Number);
            break;
        case StoredKind::ItemIndex:
            QCOMPARE(kind, FieldKind::PickList);
            break;
        }
    }
    QCOMPARE(seen.size(), kParameterFieldCount);
}

void tst_ProfileFile::load_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: no file at all
    QTest::addColumn<QString>("lowBattery");
    QTest::addColumn<FieldValues>("shown"); // the fields that do not show their default

    using F = FieldId;
    QTest::newRow("missing file") << QByteArray() << "10" << FieldValues{};
    QTest::newRow("no profile at all")
        << QByteArray("Dear customer,\r\nyour bike = ready.\r\n[sic\r\n") << "10" << FieldValues{};
    QTest::newRow("partial file")
        << QByteArray("[Basic]\r\nLC=18\r\nALBP9=77\r\n[Pedal Assist]\r\nWM=5\r\n") << "10"
        << FieldValues{
               {F::speBasCurrLim, 18}, {F::speBasAssist9SpdLim, 77}, {F::cbbPASWorkMode, 5}};
    QTest::newRow("hexadecimal") << QByteArray("[Basic]\r\nALC0=0x1A\r\nALC1=$1a\r\nLBP=x2A\r\n")
                                 << "42"
                                 << FieldValues{{F::speBasAssist0CurrLim, 26},
                                                {F::speBasAssist1CurrLim, 26}};
    QTest::newRow("malformed values take defaults")
        << QByteArray("[Basic]\r\nLC=12abc\r\nALC0=\r\nALC1=abc\r\nLBP=4 2\r\nWD=1.5\r\n") << "10"
        << FieldValues{};
    QTest::newRow("quotes and blanks")
        << QByteArray("[Basic]\r\n LC = '20'\r\nALC0 = \"30\" \r\nLBP='40'\r\n") << "40"
        << FieldValues{{F::speBasCurrLim, 20}, {F::speBasAssist0CurrLim, 30}};
    QTest::newRow("names in other case")
        << QByteArray("[BASIC]\r\nlc=20\r\n[pedal assist]\r\nKc=33\r\n") << "10"
        << FieldValues{{F::speBasCurrLim, 20}, {F::spePASKeepCurr, 33}};
    QTest::newRow("shared key names kept apart")
        << QByteArray("[Pedal Assist]\r\nDA=3\r\nSL=11\r\nSC=5\r\n"
                      "[Throttle Handle]\r\nDA=7\r\nSL=26\r\nSC=90\r\n")
        << "10"
        << FieldValues{{F::cbbPASDesigAssist, 3}, {F::cbbPASSpdLim, 11},  {F::spePASStartCurr, 5},
                       {F::cbbThrAssistLvl, 7},   {F::edThrSpeedLim, 26}, {F::speThrStartCurr, 90}};
    QTest::newRow("key in the wrong section ignored")
        << QByteArray("[Throttle Handle]\r\nLC=20\r\n") << "10" << FieldValues{};
    QTest::newRow("numbers clamped")
        << QByteArray("[Basic]\r\nLC=300\r\nALC0=-5\r\n[Pedal Assist]\r\nCD=20\r\n") << "10"
        << FieldValues{{F::speBasCurrLim, 255}, {F::speBasAssist0CurrLim, 0}};
    // No item stands for these: the key's default, never a list without selection.
    QTest::newRow("index outside the list takes the default")
        << QByteArray("[Basic]\r\nWD=16\r\nSMM=-1\r\n[Throttle Handle]\r\nMODE=2\r\n") << "10"
        << FieldValues{};
    QTest::newRow("wheel diameter without selection takes the default")
        << QByteArray("[Basic]\r\nWD=-1\r\n") << "10" << FieldValues{};
    QTest::newRow("low battery below every list takes the default")
        << QByteArray("[Basic]\r\nLBP=5\r\n") << "10" << FieldValues{};
    QTest::newRow("low battery negative hex takes the default")
        << QByteArray("[Basic]\r\nLBP=0xFFFFFFFF\r\n") << "10" << FieldValues{};
    QTest::newRow("low battery at the ends of the lists")
        << QByteArray("[Basic]\r\nLBP=55\r\n") << "55" << FieldValues{};
    QTest::newRow("UTF-16 file") << utf16le("[Basic]\r\nLC=7\r\n") << "10"
                                 << FieldValues{{F::speBasCurrLim, 7}};
}

void tst_ProfileFile::load()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, lowBattery);
    QFETCH(FieldValues, shown);

    const QString profile = path("p.el");
    if (!file.isEmpty())
        writeFile(profile, file);

    FieldStore fields = shownWindow();
    fields.setText(FieldId::cbbBasLowBat, "99"); // must be replaced
    LoadProfile(profile, fields);

    QCOMPARE(lowBatteryText(fields), lowBattery);
    for (const ProfileKey &row : profileKeys()) {
        if (row.kind == StoredKind::Volts)
            continue;
        int expected = defaultShown(row.field);
        for (const auto &[field, value] : shown) {
            if (field == row.field)
                expected = value;
        }
        QVERIFY2(fields.value(row.field) == expected,
                 qPrintable(QStringLiteral("%1 is %2, expected %3")
                                .arg(fieldName(row.field))
                                .arg(fields.value(row.field))
                                .arg(expected)));
    }
}

// Once a controller has answered, a load gives the current limit as written (within the
// field's own range), never cut to the controller's maximum in silence; that maximum is in
// force again afterwards, and the front end brings the value within it in the open.
void tst_ProfileFile::loadLeavesTheControllerLimitToTheFrontEnd()
{
    writeFile(path("p.el"), "[Basic]\r\nLC=30\r\n");
    FieldStore fields = shownWindow();
    fields.setText(FieldId::lbMaxCurr, QStringLiteral("25A"));
    fields.setMaxValue(FieldId::speBasCurrLim, 25);
    LoadProfile(path("p.el"), fields);
    QCOMPARE(fields.value(FieldId::speBasCurrLim), 30);
    QCOMPARE(fields.maxValue(FieldId::speBasCurrLim), 25);

    writeFile(path("p.el"), "[Basic]\r\nLC=300\r\n");
    LoadProfile(path("p.el"), fields);
    QCOMPARE(fields.value(FieldId::speBasCurrLim), 255);
}

// The shipped profile holds every key in table order with values inside their ranges:
// saving what it loads gives back the same bytes.
void tst_ProfileFile::defaultProfileIsCanonical()
{
    const QString shipped = QFINDTESTDATA("../../profile/Profiles/DefaultProfile.el");
    QVERIFY(!shipped.isEmpty());
    FieldStore fields = shownWindow();
    LoadProfile(shipped, fields);
    SaveProfile(path("copy.el"), fields);
    QCOMPARE(readFile(path("copy.el")), readFile(shipped));
}

void tst_ProfileFile::roundTripOfAllValues()
{
    FieldStore saved = shownWindow();
    for (const ProfileKey &row : profileKeys()) {
        if (row.kind == StoredKind::Volts)
            saved.setText(row.field, "37");
        else
            saved.setValue(row.field, unusualValue(row.field));
    }
    SaveProfile(path("all.el"), saved);

    FieldStore loaded = shownWindow();
    LoadProfile(path("all.el"), loaded);
    QVERIFY(loaded == saved);
}

// Each key of the file belongs to one field: 42 different values, set field by field,
// are saved as the fixture written by hand from the key table, and read back from it.
// A round trip alone would not see two keys swapped.
void tst_ProfileFile::everyKeyPinnedToItsField()
{
    using F = FieldId;
    const FieldValues values{
        {F::speBasCurrLim, 201},       {F::speBasAssist0CurrLim, 30},
        {F::speBasAssist1CurrLim, 31}, {F::speBasAssist2CurrLim, 32},
        {F::speBasAssist3CurrLim, 33}, {F::speBasAssist4CurrLim, 34},
        {F::speBasAssist5CurrLim, 35}, {F::speBasAssist6CurrLim, 36},
        {F::speBasAssist7CurrLim, 37}, {F::speBasAssist8CurrLim, 38},
        {F::speBasAssist9CurrLim, 39}, {F::speBasAssist0SpdLim, 70},
        {F::speBasAssist1SpdLim, 71},  {F::speBasAssist2SpdLim, 72},
        {F::speBasAssist3SpdLim, 73},  {F::speBasAssist4SpdLim, 74},
        {F::speBasAssist5SpdLim, 75},  {F::speBasAssist6SpdLim, 76},
        {F::speBasAssist7SpdLim, 77},  {F::speBasAssist8SpdLim, 78},
        {F::speBasAssist9SpdLim, 79},  {F::cbbBasWheelDiam, 8},
        {F::cbbBasSpdMtrType, 2},      {F::speBasSpdMtrSig, 9},
        {F::cbbPASPedalSensType, 3},   {F::cbbPASDesigAssist, 7},
        {F::cbbPASSpdLim, 13},         {F::cbbPASSlowStartMode, 4},
        {F::cbbPASWorkMode, 17},       {F::spePASStartCurr, 11},
        {F::spePASStartDeg, 18},       {F::spePASStopDelay, 19},
        {F::spePASCurrDecay, 5},       {F::spePASStopDecay, 20},
        {F::spePASKeepCurr, 21},       {F::speThrStartVolt, 14},
        {F::speThrEndVolt, 16},        {F::cbbThrMode, 1},
        {F::cbbThrAssistLvl, 6},       {F::edThrSpeedLim, 12},
        {F::speThrStartCurr, 22},
    };
    QCOMPARE(values.size() + 1, kProfileKeyCount); // and the low-battery text
    FieldStore fields = shownWindow();
    fields.setText(F::cbbBasLowBat, "47");
    for (const auto &[field, value] : values) {
        fields.setValue(field, value);
        QCOMPARE(fields.value(field), value); // inside the field's range, so kept as set
    }

    const QString fixture = QFINDTESTDATA("../../tests/profile/fixtures/all-keys.el");
    QVERIFY(!fixture.isEmpty());
    SaveProfile(path("new.el"), fields);
    QCOMPARE(readFile(path("new.el")), readFile(fixture));

    FieldStore loaded = shownWindow();
    LoadProfile(fixture, loaded);
    QVERIFY(loaded == fields);
}

void tst_ProfileFile::saveWrites_data()
{
    QTest::addColumn<QString>("lowBattery");
    QTest::addColumn<FieldValues>("set");
    QTest::addColumn<QByteArray>("expectedLine");

    QTest::newRow("low battery below the list") << "5" << FieldValues{} << QByteArray("LBP=5\r\n");
    QTest::newRow("low battery with leading blanks")
        << "  44" << FieldValues{} << QByteArray("LBP=44\r\n");
    QTest::newRow("low battery hexadecimal") << "$30" << FieldValues{} << QByteArray("LBP=48\r\n");
    QTest::newRow("no wheel diameter")
        << "40" << FieldValues{{FieldId::cbbBasWheelDiam, -1}} << QByteArray("WD=-1\r\n");
    QTest::newRow("item index") << "40" << FieldValues{{FieldId::cbbPASSpdLim, 26}}
                                << QByteArray("SL=26\r\n");
}

void tst_ProfileFile::saveWrites()
{
    QFETCH(QString, lowBattery);
    QFETCH(FieldValues, set);
    QFETCH(QByteArray, expectedLine);

    FieldStore fields = shownWindow();
    fields.setText(FieldId::cbbBasLowBat, lowBattery);
    for (const auto &[field, value] : set)
        fields.setValue(field, value);
    SaveProfile(path("p.el"), fields);
    QVERIFY2(readFile(path("p.el")).contains("\r\n" + expectedLine), readFile(path("p.el")));
}

// A file that was no profile keeps its text and gets the three sections after it.
void tst_ProfileFile::saveKeepsOtherLines()
{
    const QByteArray letter("Dear customer,\r\n; your bike is ready\r\n[Invoice]\r\nTotal=12\r\n");
    writeFile(path("p.el"), letter);
    FieldStore fields = shownWindow();
    LoadProfile(path("p.el"), fields);
    SaveProfile(path("p.el"), fields);

    const QByteArray saved = readFile(path("p.el"));
    QVERIFY(saved.startsWith(letter));
    const QList<QByteArray> added = saved.mid(letter.size()).split('\n');
    QCOMPARE(added.size(), 42 + 3 + 1); // keys, headers, the empty rest after the last CR LF
    QCOMPARE(added.at(0), QByteArray("[Basic]\r"));
    QCOMPARE(added.at(26), QByteArray("[Pedal Assist]\r"));
    QCOMPARE(added.at(38), QByteArray("[Throttle Handle]\r"));
}

void tst_ProfileFile::conversionErrorWritesNothing_data()
{
    QTest::addColumn<QString>("lowBattery");
    QTest::addColumn<bool>("existing");

    QTest::newRow("empty, new file") << "" << false;
    QTest::newRow("empty, existing file") << "" << true;
    QTest::newRow("trailing blank") << "42 " << true;
    QTest::newRow("letters") << "forty" << false;
}

void tst_ProfileFile::conversionErrorWritesNothing()
{
    QFETCH(QString, lowBattery);
    QFETCH(bool, existing);

    const QByteArray before("[Basic]\r\nLC=5\r\n");
    if (existing)
        writeFile(path("p.el"), before);
    FieldStore fields = shownWindow();
    fields.setText(FieldId::cbbBasLowBat, lowBattery);

    try {
        SaveProfile(path("p.el"), fields);
        QFAIL("saved without a conversion error");
    } catch (const EConvertError &error) {
        QCOMPARE(error.message(),
                 QStringLiteral("'%1' is not a valid integer value").arg(lowBattery));
    }
    QCOMPARE(QFileInfo::exists(path("p.el")), existing);
    if (existing)
        QCOMPARE(readFile(path("p.el")), before);
}

void tst_ProfileFile::refusedWrite_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("setup");  // what stands at name before the save
    QTest::addColumn<QString>("reason"); // the system's, beneath the message

    QTest::newRow("missing folder") << "nowhere/p.el"
                                    << ""
                                    << "No such file or directory";
    QTest::newRow("read-only file") << "p.el"
                                    << "read-only file"
                                    << "";
    QTest::newRow("a folder") << "p.el"
                              << "folder"
                              << "The file there is a folder, not a profile.";
    QTest::newRow("folder without write permission") << "locked/p.el"
                                                     << "locked folder"
                                                     << "Permission denied";
    QTest::newRow("name too long") << QString(300, u'n') + ".el"
                                   << ""
                                   << "File name too long";
    QTest::newRow("over the file size limit") << "p.el"
                                              << "size limit"
                                              << "File too large";
}

void tst_ProfileFile::refusedWrite()
{
    QFETCH(QString, name);
    QFETCH(QString, setup);
    QFETCH(QString, reason);

    const QString target = path(name);
    const QByteArray before("; keep me\r\n[Basic]\r\nLC=5\r\n");
    if (setup == "read-only file") {
        writeFile(target, before);
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup));
    } else if (setup == "folder") {
        QVERIFY(QDir(m_dir->path()).mkdir(name));
    } else if (setup == "locked folder") {
        if (geteuid() == 0)
            QSKIP("the administrator may write into any folder");
        QVERIFY(QDir(m_dir->path()).mkdir("locked"));
        QVERIFY(QFile::setPermissions(path("locked"), QFile::ReadOwner | QFile::ExeOwner));
    }

    FieldStore fields = shownWindow();
    fields.setText(FieldId::cbbBasLowBat, "42");
    std::optional<FileSizeLimit> limit;
    if (setup == "size limit")
        limit.emplace(64);
    try {
        SaveProfile(target, fields);
        QFAIL("the write was not refused");
    } catch (const EWriteError &error) {
        QCOMPARE(error.message(), "Unable to write to " + target);
        QCOMPARE(error.details(), reason);
    }
    limit.reset();

    if (setup == "read-only file")
        QCOMPARE(readFile(target), before);
    else if (setup == "folder")
        QVERIFY(QFileInfo(target).isDir());
    else
        QVERIFY(!QFileInfo::exists(target));
    // No temporary file is left behind either.
    QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden).size(),
             setup == "read-only file" ? 1 : 0);
    QFile::setPermissions(QFileInfo(target).path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The existing file is read once and the whole new text written once, never key by key.
void tst_ProfileFile::saveWritesOnce()
{
    writeFile(path("p.el"), "; notes\r\n[Basic]\r\nLC=5\r\n");
    FieldStore fields = shownWindow();
    fields.setText(FieldId::cbbBasLowBat, "42");

    QList<QByteArray> writes;
    SaveProfile(path("p.el"), fields, [&](const QString &target, const QByteArray &bytes) {
        QCOMPARE(target, path("p.el"));
        writes << bytes;
    });
    QCOMPARE(writes.size(), 1);
    QVERIFY(writes.at(0).startsWith("; notes\r\n[Basic]\r\nLC=1\r\nLBP=42\r\nALC0=1\r\n"));
    QCOMPARE(writes.at(0).count('\n'), 1 + 42 + 3);
}

// A profile as a user keeps it: a comment, the three sections and one of the user's own.
static QByteArray keptProfile(int extraBytes)
{
    QByteArray text("; shop profile, keep\r\n[Basic]\r\nLBP=40\r\nLC=18\r\n[Customer]\r\n");
    for (int i = 0; text.size() < 400 + extraBytes; ++i)
        text += "Note" + QByteArray::number(i) + "=serviced and tested\r\n";
    return text;
}

void tst_ProfileFile::writeFailureKeepsOldFile_data()
{
    QTest::addColumn<bool>("fullFileSystem"); // else a limit on the size of written files
    QTest::addColumn<int>("oldExtra");        // bytes of notes beyond 400, -1 for no old file

    // The small profile fits in one write buffer: its failure only shows at the end.
    for (const bool full : {false, true}) {
        const char *fault = full ? "full file system" : "file size limit";
        QTest::addRow("%s, small profile", fault) << full << 0;
        QTest::addRow("%s, 22 KB profile", fault) << full << 22000;
        QTest::addRow("%s, new file", fault) << full << -1;
    }
}

// Whatever write fails, the save says so and the old file stays exactly as it was.
void tst_ProfileFile::writeFailureKeepsOldFile()
{
    QFETCH(bool, fullFileSystem);
    QFETCH(int, oldExtra);
    const bool old = oldExtra >= 0;

    std::unique_ptr<SmallFileSystem> small;
    QString folder = m_dir->path();
    if (fullFileSystem) {
        small = std::make_unique<SmallFileSystem>();
        if (!small->isMounted())
            QSKIP("this machine does not let the test mount a file system");
        folder = small->path();
    }
    const QString target = folder + "/shop.el";
    const QByteArray before = keptProfile(oldExtra);
    if (old)
        writeFile(target, before);
    if (small)
        QVERIFY(small->fill("filler"));

    FieldStore fields = shownWindow();
    fields.setText(FieldId::cbbBasLowBat, "42");
    QString error;
    {
        // Even the small profile grows past this limit once its keys are added.
        const FileSizeLimit limit(fullFileSystem ? RLIM_INFINITY : 300);
        QVERIFY(limit.isActive());
        try {
            SaveProfile(target, fields);
        } catch (const EWriteError &e) {
            error = e.message();
        }
    }
    QCOMPARE(error, "Unable to write to " + target);
    if (old)
        QCOMPARE(readFile(target), before);
    else
        QVERIFY(!QFileInfo::exists(target));
    // No temporary file is left behind.
    QStringList expected{"shop.el", "filler"};
    if (!old)
        expected.removeOne("shop.el");
    if (!small)
        expected.removeOne("filler");
    QStringList found = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    found.sort();
    expected.sort();
    QCOMPARE(found, expected);
}

void tst_ProfileFile::saveRefusesWhatIsNoProfile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << "pipe";
    QTest::newRow("link to a device that never ends") << "/dev/zero";
    QTest::newRow("link to a device that is empty") << "/dev/null";
    QTest::newRow("symbolic link loop") << "loop";
    QTest::newRow("file over 1 MiB") << "large";
}

// A save reads the old file first: only a regular file of profile size is read, and
// nothing else is replaced. No wait on a pipe, no read of an endless device.
void tst_ProfileFile::saveRefusesWhatIsNoProfile()
{
    QFETCH(QString, kind);
    const QString target = path("p.el");
    if (kind == "pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0644), 0);
    } else if (kind.startsWith('/')) {
        QVERIFY(QFile::link(kind, target));
    } else if (kind == "loop") {
        QVERIFY(QFile::link(path("q.el"), target));
        QVERIFY(QFile::link(target, path("q.el")));
    } else {
        QFile large(target);
        QVERIFY(large.open(QIODevice::WriteOnly));
        QVERIFY(large.write("[Basic]\r\nLC=5\r\n") > 0);
        QVERIFY(large.resize(2 * 1024 * 1024));
    }
    const QFileInfo before(target);
    const QByteArray largeBefore = kind == "large" ? readFile(target) : QByteArray();

    FieldStore fields = shownWindow();
    fields.setText(FieldId::cbbBasLowBat, "42");
    // A writer opens a pipe at once only while a reader holds it open.
    std::optional<PipeWatch> watch;
    if (kind == "pipe")
        watch.emplace(target);
    QVERIFY_THROWS_EXCEPTION(EWriteError, SaveProfile(target, fields));
    if (watch)
        QVERIFY2(!watch->readerSeen(), "the save opened the pipe and waited for a writer");

    const QFileInfo after(target);
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.isFile(), before.isFile());
    QCOMPARE(after.symLinkTarget(), before.symLinkTarget());
    if (kind == "pipe") {
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(target).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    }
    if (kind == "large")
        QVERIFY(readFile(target) == largeBefore);
}

// The shipped profile (every key, CR LF) with its line ends replaced in turn by ends.
static QByteArray withLineEnds(const QList<QByteArray> &ends)
{
    QList<QByteArray> lines =
        readFile(QFINDTESTDATA("../../profile/Profiles/DefaultProfile.el")).split('\n');
    lines.removeLast(); // the empty rest after the last line end
    QByteArray text;
    for (qsizetype i = 0; i < lines.size(); ++i)
        text += lines[i].chopped(1) + ends[i % ends.size()];
    return text;
}

void tst_ProfileFile::lineEndsOfOtherEditors_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("CR") << withLineEnds({"\r"});
    QTest::newRow("LF") << withLineEnds({"\n"});
    QTest::newRow("CR, LF and CR LF in turn") << withLineEnds({"\r", "\n", "\r\n"});
    QTest::newRow("Ctrl-Z at the end") << withLineEnds({"\r\n"}) + "\x1A";
    QTest::newRow("Ctrl-Z in blank lines") << withLineEnds({"\r\n\x1A\r\n"});
}

// A profile from another editor reads as the same values as the shipped one, and a save
// replaces only the value that changed: every other byte, each line's end included,
// stays.
void tst_ProfileFile::lineEndsOfOtherEditors()
{
    QFETCH(QByteArray, file);
    writeFile(path("p.el"), file);
    FieldStore shipped = shownWindow();
    LoadProfile(QFINDTESTDATA("../../profile/Profiles/DefaultProfile.el"), shipped);
    FieldStore fields = shownWindow();
    LoadProfile(path("p.el"), fields);
    QVERIFY(fields == shipped);

    QVERIFY(file.contains("\nLC=18") || file.contains("\rLC=18"));
    fields.setValue(FieldId::speBasCurrLim, 25);
    SaveProfile(path("p.el"), fields);
    QByteArray expected = file;
    expected.replace("LC=18", "LC=25");
    QCOMPARE(readFile(path("p.el")), expected);
}

// A lone CR ends the line before a header: the header stays, and so do its keys.
void tst_ProfileFile::loneCrBeforeHeader()
{
    writeFile(path("p.el"), "[Basic]\r\nLC=15\r[Pedal Assist]\r\nPT=1\r\n");
    FieldStore fields = shownWindow();
    LoadProfile(path("p.el"), fields);
    QCOMPARE(fields.value(FieldId::speBasCurrLim), 15);
    QCOMPARE(fields.value(FieldId::cbbPASPedalSensType), 1);

    SaveProfile(path("p.el"), fields);
    const QByteArray saved = readFile(path("p.el"));
    QVERIFY2(saved.startsWith("[Basic]\r\nLC=15\rLBP=10\r\nALC0=10\r\n"), saved);
    QVERIFY2(saved.contains("\r\nSMS=10\r\n[Pedal Assist]\r\nPT=1\r\nDA=0\r\n"), saved);
    QCOMPARE(saved.count("[Pedal Assist]"), 1);
    FieldStore reread = shownWindow();
    LoadProfile(path("p.el"), reread);
    QVERIFY(reread == fields);
}

void tst_ProfileFile::saveSyncsTheFolder_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("new profile") << false;
    QTest::newRow("replaced profile") << true;
}

// Once the profile has been renamed into place, its folder is synced: until then a power
// loss can bring back the old profile, or none.
void tst_ProfileFile::saveSyncsTheFolder()
{
    QFETCH(bool, existing);
    const QString target = path("p.el");
    if (existing)
        writeFile(target, "[Basic]\r\nLC=5\r\n");
    FieldStore fields = shownWindow();
    fields.setText(FieldId::cbbBasLowBat, "42");
    QStringList log;
    syscalls::log = &log;
    SaveProfile(target, fields);
    syscalls::log = nullptr;

    const qsizetype renamed = log.indexOf("rename to " + target);
    QVERIFY2(renamed >= 0, qPrintable(log.join('\n')));
    QVERIFY2(log.indexOf("sync folder " + QFileInfo(m_dir->path()).canonicalFilePath(), renamed) >
                 renamed,
             qPrintable(log.join('\n')));
    QVERIFY(readFile(target).contains("LBP=42"));
}

// A save whose rename went through but whose folder's sync failed has replaced the
// profile: it says so, as saved but not confirmed on disk, never as not saved.
void tst_ProfileFile::unconfirmedSaveIsSaved()
{
    const QString target = path("p.el");
    writeFile(target, "[Basic]\r\nLC=5\r\n");
    FieldStore fields = shownWindow();
    fields.setText(FieldId::cbbBasLowBat, "42");
    syscalls::failFolderSync = true;
    const auto restore = qScopeGuard([] { syscalls::failFolderSync = false; });
    try {
        SaveProfile(target, fields);
        QFAIL("the failed sync was not told");
    } catch (const EUnconfirmedWrite &error) {
        QCOMPARE(error.message(), "The profile was saved to " + target +
                                      ", but the system could not confirm that it is on disk");
        QCOMPARE(error.details(), qt_error_string(EIO));
    }
    QVERIFY(readFile(target).contains("LBP=42"));
}

// A save killed at any moment leaves the old profile whole, and whatever it left beside
// it is gone after the next save; no later save or load trips over it.
void tst_ProfileFile::killedSaveLeavesNothing()
{
    const QString target = path("p.el");
    const QByteArray before = keptProfile(0);
    FieldStore fields = shownWindow();
    fields.setText(FieldId::cbbBasLowBat, "42");
    writeFile(target, before);
    SaveProfile(target, fields);
    const QByteArray after = readFile(target);
    QVERIFY(after != before);
    writeFile(target, before);

    // Killed as the rename begins (the one moment something is sure to be left), then at
    // moments spread over a loop of saves.
    for (int point = -1; point < 24; ++point) {
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            syscalls::dieAtRename = point < 0;
            for (;;) {
                try {
                    SaveProfile(target, fields);
                } catch (...) {
                    ::_exit(3);
                }
                if (point < 0)
                    ::_exit(4);
            }
        }
        if (point >= 0)
            QTest::qSleep(1 + point / 4);
        if (point >= 0)
            ::kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
                 qPrintable(QString::number(status)));

        // Either profile, whole.
        const QByteArray found = readFile(target);
        QVERIFY(found == before || found == after);
        FieldStore loaded = shownWindow();
        QVERIFY(LoadProfile(target, loaded).ok());

        SaveProfile(target, fields);
        QCOMPARE(
            QDir(m_dir->path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{"p.el"});
    }
}

// A profile another user owns stays theirs when the administrator saves it, and every
// save keeps the mode. A second hard link keeps the old text (the manual says so).
void tst_ProfileFile::saveKeepsOwnerAndMode()
{
    const QString target = path("p.el");
    writeFile(target, "[Basic]\r\nLC=5\r\n");
    const QByteArray native = QFile::encodeName(target);
    QCOMPARE(::chmod(native.constData(), 0640), 0);
    struct stat st;
    QCOMPARE(::stat(native.constData(), &st), 0);
    uid_t owner = st.st_uid;
    gid_t group = st.st_gid;
    if (::geteuid() == 0) {
        owner = 65534; // nobody
        group = 65534;
        QCOMPARE(::chown(native.constData(), owner, group), 0);
    }
    QCOMPARE(::link(native.constData(), QFile::encodeName(path("linked.el")).constData()), 0);

    FieldStore fields = shownWindow();
    fields.setText(FieldId::cbbBasLowBat, "42");
    SaveProfile(target, fields);

    QCOMPARE(::stat(native.constData(), &st), 0);
    QCOMPARE(st.st_uid, owner);
    QCOMPARE(st.st_gid, group);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    QVERIFY(readFile(target).contains("LBP=42"));
    QCOMPARE(readFile(path("linked.el")), QByteArray("[Basic]\r\nLC=5\r\n"));
}

// Load refuses a file over 1 MiB; a save that would grow a profile past it is refused
// with that reason, and the profile stays as it was.
void tst_ProfileFile::saveRefusesGrowingPastLoadLimit()
{
    const QString target = path("p.el");
    const QByteArray before = keptProfile(int(kMaxProfileBytes) - 400 - 200);
    QVERIFY(before.size() <= kMaxProfileBytes);
    writeFile(target, before);
    FieldStore fields = shownWindow();
    QVERIFY(LoadProfile(target, fields).ok());
    fields.setText(FieldId::cbbBasLowBat, "42");

    try {
        SaveProfile(target, fields);
        QFAIL("a profile over 1 MiB was saved");
    } catch (const EWriteError &e) {
        QCOMPARE(e.message(), "Unable to write to " + target);
        QVERIFY2(e.details().contains("over the 1 MiB"), qPrintable(e.details()));
    }
    QCOMPARE(readFile(target), before);
}

QTEST_GUILESS_MAIN(tst_ProfileFile)
// What a killed save on Windows left beside the profile goes with the next save of that
// profile once it is a minute old; a copy a save may still be writing, another
// profile's, and anything merely named alike stay.
void tst_ProfileFile::staleSaveCopiesRemoved()
{
    const QString hex = QStringLiteral("0123456789abcdef0123456789abcdef");
    const struct
    {
        QString name;
        int ageSeconds;
        bool removed;
    } files[] = {
        {"p.el." + hex + ".tmp", 120, true},
        {"p.el.0123456789ABCDEF0123456789ABCDEF.tmp", 3600, true},
        {"p.el." + hex + ".tmp.el", 120, false},                  // not the form
        {"p.el.fedcba9876543210fedcba987654321.tmp", 120, false}, // 31 digits
        {"p.el.backup", 120, false},
        {"q.el." + hex + ".tmp", 120, false}, // another profile's
        {"xp.el." + hex + ".tmp", 120, false},
        {"p.el.1" + hex.mid(1) + ".tmp", 10, false}, // a save may still write it
    };
    writeFile(path("p.el"), keptProfile(0));
    for (const auto &file : files) {
        writeFile(path(file.name), "x");
        QFile f(path(file.name));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-file.ageSeconds),
                              QFileDevice::FileModificationTime));
    }
    // A folder and a link named as a copy are no copies.
    QVERIFY(QDir(m_dir->path()).mkdir("p.el.aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.tmp"));
    QVERIFY(QFile::link(path("p.el.backup"), path("p.el.bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.tmp")));

    removeStaleSaveCopies(path("p.el"));
    for (const auto &file : files)
        QVERIFY2(QFileInfo::exists(path(file.name)) != file.removed, qPrintable(file.name));
    QVERIFY(QFileInfo(path("p.el.aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.tmp")).isDir());
    QVERIFY(QFileInfo(path("p.el.bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.tmp")).isSymLink());
    QCOMPARE(readFile(path("p.el")), keptProfile(0));
}

#include "tst_ProfileFile.moc"
