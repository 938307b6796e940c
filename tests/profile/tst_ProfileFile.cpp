#include "profile/ProfileFile.h"
#include "profile/ProfileKeys.h"
#include "profile/WriteError.h"
#include "settings/FieldTable.h"
#include "settings/UserError.h"
#include "support/FieldModel.h"

#include <QtTest>
#include <unistd.h>

using namespace torvane;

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
FieldModel shownWindow()
{
    FieldModel fields;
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

QString lowBatteryText(const FieldModel &fields)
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
    void loadClampsToRangeInForce();
    void defaultProfileIsCanonical();
    void roundTripOfAllValues();
    void saveWrites_data();
    void saveWrites();
    void saveKeepsOtherLines();
    void conversionErrorWritesNothing_data();
    void conversionErrorWritesNothing();
    void refusedWrite_data();
    void refusedWrite();
    void saveWritesOnce();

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
    QTest::newRow("index outside the list")
        << QByteArray("[Basic]\r\nWD=16\r\nSMM=-1\r\n") << "10"
        << FieldValues{{F::cbbBasWheelDiam, -1}, {F::cbbBasSpdMtrType, -1}};
    QTest::newRow("wheel diameter no selection")
        << QByteArray("[Basic]\r\nWD=-1\r\n") << "10" << FieldValues{{F::cbbBasWheelDiam, -1}};
    QTest::newRow("low battery below the list")
        << QByteArray("[Basic]\r\nLBP=5\r\n") << "5" << FieldValues{};
    QTest::newRow("low battery negative hex")
        << QByteArray("[Basic]\r\nLBP=0xFFFFFFFF\r\n") << "-1" << FieldValues{};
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

    FieldModel fields = shownWindow();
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

// Once a controller has answered, its maximum current caps the current limit.
void tst_ProfileFile::loadClampsToRangeInForce()
{
    writeFile(path("p.el"), "[Basic]\r\nLC=300\r\n");
    FieldModel fields = shownWindow();
    fields.setMaxValue(FieldId::speBasCurrLim, 25);
    LoadProfile(path("p.el"), fields);
    QCOMPARE(fields.value(FieldId::speBasCurrLim), 25);
}

// The shipped profile holds every key in table order with values inside their ranges:
// saving what it loads gives back the same bytes.
void tst_ProfileFile::defaultProfileIsCanonical()
{
    const QString shipped = QFINDTESTDATA("../../profile/Profiles/DefaultProfile.el");
    QVERIFY(!shipped.isEmpty());
    FieldModel fields = shownWindow();
    LoadProfile(shipped, fields);
    SaveProfile(path("copy.el"), fields);
    QCOMPARE(readFile(path("copy.el")), readFile(shipped));
}

void tst_ProfileFile::roundTripOfAllValues()
{
    FieldModel saved = shownWindow();
    for (const ProfileKey &row : profileKeys()) {
        if (row.kind == StoredKind::Volts)
            saved.setText(row.field, "37");
        else
            saved.setValue(row.field, unusualValue(row.field));
    }
    SaveProfile(path("all.el"), saved);

    FieldModel loaded = shownWindow();
    LoadProfile(path("all.el"), loaded);
    QVERIFY(loaded == saved);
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

    FieldModel fields = shownWindow();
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
    FieldModel fields = shownWindow();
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
    FieldModel fields = shownWindow();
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
    QTest::addColumn<QString>("setup"); // what stands at name before the save

    QTest::newRow("missing folder") << "nowhere/p.el"
                                    << "";
    QTest::newRow("read-only file") << "p.el"
                                    << "read-only file";
    QTest::newRow("a folder") << "p.el"
                              << "folder";
    QTest::newRow("folder without write permission") << "locked/p.el"
                                                     << "locked folder";
}

void tst_ProfileFile::refusedWrite()
{
    QFETCH(QString, name);
    QFETCH(QString, setup);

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

    FieldModel fields = shownWindow();
    fields.setText(FieldId::cbbBasLowBat, "42");
    try {
        SaveProfile(target, fields);
        QFAIL("the write was not refused");
    } catch (const EWriteError &error) {
        QCOMPARE(error.message(), "Unable to write to " + target);
    }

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
    FieldModel fields = shownWindow();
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

QTEST_GUILESS_MAIN(tst_ProfileFile)
#include "tst_ProfileFile.moc"
