#include "profile/Backup.h"
#include "profile/ProfileFile.h"
#include "profile/WriteError.h"
#include "settings/BlockCodec.h"
#include "settings/BlockTable.h"
#include "settings/FieldStore.h"
#include "settings/FieldTable.h"
#include "support/ProfileText.h"

#include <QtTest>
#include <unistd.h>

using namespace torvane;

namespace {

const QDateTime kMoment(QDate(2026, 12, 16), QTime(9, 5, 7));

// A connected 48 V, 25 A controller's fields holding a complete profile's values.
FieldStore controllerFields(const QByteArray &profile = test::completeProfile())
{
    FieldStore fields;
    fields.fillRunTimeLists();
    fields.setText(FieldId::lbManuf, QStringLiteral("TRVN"));
    fields.setText(FieldId::lbModel, QStringLiteral("M250"));
    fields.setText(FieldId::lbHWVer, QStringLiteral("V1.2"));
    fields.setText(FieldId::lbFWVer, QStringLiteral("V3.4.5.6"));
    fields.setText(FieldId::lbNomVolt, QStringLiteral("48V"));
    fields.setText(FieldId::lbMaxCurr, QStringLiteral("25A"));
    rebuildLowBatItems(QStringLiteral("48V"), fields);
    applyMaxCurrent(25, fields);
    applyProfile(profile, fields);
    return fields;
}

// The position of a field's device value in its block's frame order.
int positionOf(char letter, FieldId id)
{
    int position = 0;
    for (FieldId field : fieldsOfBlock(letter)) {
        if (field == id)
            return position;
        if (fieldDef(field).coding != Coding::SpeedMeterSignals)
            ++position;
    }
    return -1;
}

} // namespace

class tst_Backup : public QObject
{
    Q_OBJECT

private slots:
    void fileName_data();
    void fileName();
    void identityLineStaysOneLine();
    void keepsTheValuesAndNeverReplacesABackup();
    void keepsHeldValuesExactly_data();
    void keepsHeldValuesExactly();
    void refusedFolders_data();
    void refusedFolders();
    void bothToolsShareTheFolder_data();
    void bothToolsShareTheFolder();
};

void tst_Backup::fileName_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "M250"
                           << "V3.4.5.6"
                           << "M250-V3.4.5.6-2026-12-16-090507.el";
    QTest::newRow("separators and reserved characters") << "a/b\\c"
                                                        << "V1:2*3?\"<>|"
                                                        << "a_b_c-V1_2_3_____-2026-12-16-090507.el";
    QTest::newRow("controls") << "\x1b[2J"
                              << "V\n1\u009b"
                              << "_[2J-V_1_-2026-12-16-090507.el";
    QTest::newRow("nothing left") << ""
                                  << ".."
                                  << "unknown-unknown-2026-12-16-090507.el";
    QTest::newRow("hidden, trailing dot and blank") << ".M2"
                                                    << "V1. "
                                                    << "_M2-V1-2026-12-16-090507.el";
}

void tst_Backup::fileName()
{
    QFETCH(QString, model);
    QFETCH(QString, firmware);
    QTEST(backupFileName(model, firmware, kMoment), "name");
}

void tst_Backup::identityLineStaysOneLine()
{
    FieldStore fields = controllerFields();
    fields.setText(FieldId::lbModel, QStringLiteral("M\n5\u00e9"));
    QCOMPARE(backupIdentityLine(fields, kMoment),
             QByteArray("; Backup of the controller's values, read 2026-12-16 09:05:07: "
                        "Manufacturer TRVN, Model M\\x0a5\\xe9, Hardware V1.2, Firmware V3.4.5.6, "
                        "Nominal Voltage 48V, Max Current 25A\r\n"));
}

void tst_Backup::keepsTheValuesAndNeverReplacesABackup()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("not/yet/there"));
    const FieldStore first = controllerFields(test::completeProfile({"Basic/LC=21"}));
    const QString path = saveBackup(folder, first, kMoment);
    QCOMPARE(path, folder + QStringLiteral("/M250-V3.4.5.6-2026-12-16-090507.el"));

    // A profile like any other, the identity in its first line.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith(backupIdentityLine(first, kMoment)));
    FieldStore loaded = controllerFields();
    ProfileReading reading;
    QVERIFY(LoadProfile(path, loaded, &reading).ok());
    QVERIFY(reading.findings.empty());
    for (char letter : {'R', 'S', 'T'})
        QCOMPARE(encodeBlock(letter, loaded), encodeBlock(letter, first));

    // Another controller of the same model in the same second gets a name of its own.
    const FieldStore second = controllerFields(test::completeProfile({"Basic/LC=12"}));
    const QString again = saveBackup(folder, second, kMoment);
    QCOMPARE(again, folder + QStringLiteral("/M250-V3.4.5.6-2026-12-16-090507-2.el"));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), bytes);
}

void tst_Backup::keepsHeldValuesExactly_data()
{
    // Pairs of a field and the device value the controller holds for it.
    QTest::addColumn<QList<int>>("held");
    const auto row = [](const char *name, std::initializer_list<std::pair<FieldId, int>> pairs) {
        QList<int> flat;
        for (const auto &[id, value] : pairs)
            flat << int(id) << value;
        QTest::newRow(name) << flat;
    };
    row("30 V cut-off on a 48 V controller", {{FieldId::cbbBasLowBat, 30}});
    row("wheel code 31", {{FieldId::cbbBasWheelDiam, 31}});
    row("speed code 50", {{FieldId::cbbPASSpdLim, 50}});
    row("current limit above the maximum", {{FieldId::speBasCurrLim, 40}});
    row("speed meter type code 3", {{FieldId::cbbBasSpdMtrType, 0xC0 + 5}});
    row("throttle speed code 77", {{FieldId::edThrSpeedLim, 77}});
    row("work mode 9, assist level 200",
        {{FieldId::cbbPASWorkMode, 9}, {FieldId::cbbThrAssistLvl, 200}});
    row("all at once", {{FieldId::cbbBasLowBat, 30},
                        {FieldId::cbbBasWheelDiam, 31},
                        {FieldId::cbbPASSpdLim, 50},
                        {FieldId::speBasCurrLim, 40},
                        {FieldId::spePASStartCurr, 255},
                        {FieldId::edThrSpeedLim, 0}});
}

void tst_Backup::keepsHeldValuesExactly()
{
    QFETCH(QList<int>, held);
    // What the controller holds: a complete profile's bytes with the held values put in.
    const FieldStore stock = controllerFields();
    std::map<char, QByteArray> device;
    for (char letter : {'R', 'S', 'T'})
        device[letter] = encodeBlock(letter, stock);
    for (qsizetype i = 0; i < held.size(); i += 2) {
        const auto id = FieldId(held[i]);
        for (char letter : {'R', 'S', 'T'}) {
            if (const int position = positionOf(letter, id); position >= 0)
                device[letter][position] = char(held[i + 1]);
        }
    }
    // Read from it, as Read Flash reads.
    FieldStore read = controllerFields();
    for (char letter : {'R', 'S', 'T'})
        decodeBlock(letter, reinterpret_cast<const quint8 *>(device[letter].constData()), read);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = saveBackup(dir.path(), read, kMoment);
    // Loaded into fields that know nothing of that controller, as the command-line tool's.
    FieldStore loaded;
    loaded.fillRunTimeLists();
    ProfileReading reading;
    QVERIFY(LoadProfile(path, loaded, &reading).ok());
    QCOMPARE(describeFindings(reading), QStringList());
    for (char letter : {'R', 'S', 'T'})
        QCOMPARE(encodeBlock(letter, loaded).toHex(' '), device[letter].toHex(' '));
    // Saving it again keeps them, and a value no longer held leaves no trace.
    SaveProfile(path, loaded);
    FieldStore again;
    again.fillRunTimeLists();
    LoadProfile(path, again);
    QVERIFY(again == loaded);
    applyProfile(test::completeProfile(), again);
    SaveProfile(path, again);
    FieldStore plain;
    plain.fillRunTimeLists();
    LoadProfile(path, plain);
    QCOMPARE(encodeBlock('R', plain), encodeBlock('R', stock));
    QCOMPARE(encodeBlock('S', plain), encodeBlock('S', stock));
    QCOMPARE(encodeBlock('T', plain), encodeBlock('T', stock));
}

void tst_Backup::refusedFolders_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("a file where the folder would be") << "file";
    QTest::newRow("a folder that may not be written") << "read-only";
}

void tst_Backup::refusedFolders()
{
    QFETCH(QString, fault);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString folder = dir.filePath(QStringLiteral("Backups"));
    if (fault == QLatin1String("file")) {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        folder += QStringLiteral("/inside");
    } else {
        if (::geteuid() == 0)
            QSKIP("the administrator may write into any folder");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    QVERIFY_THROWS_EXCEPTION(EWriteError, saveBackup(folder, controllerFields(), kMoment));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void tst_Backup::bothToolsShareTheFolder_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("the window") << "KVX VOVUD ZMO CONTROLLER SOFTWARE";
    QTest::newRow("the command-line tool") << "torvane-cli";
}

void tst_Backup::bothToolsShareTheFolder()
{
    QFETCH(QString, program);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
    const QString before = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(program);
    const QString folder = backupsFolder();
    QCoreApplication::setApplicationName(before);
    QCOMPARE(folder, dir.path() + QStringLiteral("/KVX VOVUD ZMO CONTROLLER SOFTWARE/Backups"));
}

QTEST_GUILESS_MAIN(tst_Backup)
#include "tst_Backup.moc"
