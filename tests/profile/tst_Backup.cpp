/*
 * Checks that a backup of a controller's values gets a usable file name, holds exactly the bytes
 * the controller held, and does not overwrite another backup. Most tests build a FieldStore with
 * controllerFields, save it with saveBackup at one fixed moment, load the file into a second store
 * and compare the two as encoded blocks R, S and T. The race test starts this same program twice
 * more as child processes. They are steered by two environment variables and a start time on their
 * input, and main looks for the folder variable before it runs any test.
 */
#include "profile/Backup.h"
#include "profile/ProfileFile.h"
#include "profile/WriteError.h"
#include "settings/BlockCodec.h"
#include "settings/BlockTable.h"
#include "settings/FieldStore.h"
#include "settings/FieldTable.h"
#include "support/ProfileText.h"

#include <QtTest>
#include <chrono>
#include <iostream>
#include <string>
#include <unistd.h>

using namespace torvane;

namespace {

// Fixed so that names can be written out in full, as 2026-12-16-090507, and so that two backups in
// one test fall into the same second and compete for one name.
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
    // The cut-off items and the 25 A maximum are set up before the profile goes in, so its values
    // land in fields already fitted to this controller.
    rebuildLowBatItems(QStringLiteral("48V"), fields);
    applyMaxCurrent(25, fields);
    applyProfile(profile, fields);
    return fields;
}

// The position of a field's device value in its block's frame order.
int positionOf(char letter, FieldId id)
{
    // Counts the bytes in front of the field. The speed meter's signals share one byte with its
    // type, so that field does not move the count on. A block without the field gives -1, which
    // keepsHeldValuesExactly uses to find the right block.
    int position = 0;
    for (FieldId field : fieldsOfBlock(letter)) {
        if (field == id)
            return position;
        if (fieldDef(field).coding != Coding::SpeedMeterSignals)
            ++position;
    }
    return -1;
}

// The test runs itself as the writers of the claim race: with this variable set to a
// folder it keeps one backup there once told to on its input, and prints its path.
constexpr char kClaimFolder[] = "TST_BACKUP_CLAIM_FOLDER";
// Holds the Basic/LC value of one writer. The two writers get different ones, so a file shows
// whose values it holds.
constexpr char kClaimLimit[] = "TST_BACKUP_CLAIM_LIMIT";

// Used by the child to fill its backup and by the parent to work out what that backup must hold,
// so both sides start from the same values.
FieldStore claimFields(int currentLimit)
{
    return controllerFields(
        test::completeProfile({QStringLiteral("Basic/LC=%1").arg(currentLimit)}));
}

// The child's side of the race: build the fields, print "ready", read the start time, wait for it,
// save, print the path. The slow part comes before "ready", so that little more than saveBackup
// itself runs after the start time.
int claimWhenTold()
{
    const FieldStore fields = claimFields(qEnvironmentVariableIntValue(kClaimLimit));
    // std::endl flushes. Output to a pipe is buffered, and the parent sends the start time only
    // after it has seen this line, so without the flush both would wait for each other.
    std::cout << "ready" << std::endl;
    // Told a moment, both writers wait for it on the clock rather than on their input,
    // which would wake one after the other.
    std::string go;
    std::getline(std::cin, go);
    // The line holds microseconds since the epoch of system_clock, a clock that parent and
    // children share.
    const auto start =
        std::chrono::system_clock::time_point(std::chrono::microseconds(std::stoll(go)));
    // Spins instead of sleeping, since a sleeping process wakes somewhat late and by a different
    // amount each time, which would pull the two writers apart.
    while (std::chrono::system_clock::now() < start) {
    }
    try {
        std::cout << saveBackup(qEnvironmentVariable(kClaimFolder), fields, kMoment).toStdString()
                  << std::endl;
    } catch (const UserError &e) {
        // The failure goes to the same output as the path would, and the exit code tells the two
        // apart, so the parent can show this text when its check fails.
        std::cout << "failed: " << e.message().toStdString() << std::endl;
        return 1;
    }
    return 0;
}

} // namespace

// The object holds no state between slots. Each slot that writes makes its own QTemporaryDir,
// which is removed when the slot returns, so slots can be run singly. Qt Test calls a slot once
// for each row of the slot with the same name and the ending _data.
class tst_Backup : public QObject
{
    Q_OBJECT

private slots:
    void fileName_data();
    void fileName();
    void labelPart_data();
    void labelPart();
    void identityLineStaysOneLine();
    void keepsTheValuesAndNeverReplacesABackup();
    void keepsHeldValuesExactly_data();
    void keepsHeldValuesExactly();
    void twoWritersAtOnceGetAFileEach();
    void refusedFolders_data();
    void refusedFolders();
    void bothToolsShareTheFolder_data();
    void bothToolsShareTheFolder();
};

void tst_Backup::fileName_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "M250"
                           << "V3.4.5.6" << QString() << "M250-V3.4.5.6-2026-12-16-090507.el";
    // In the model and firmware each refused character becomes one underscore: the five characters
    // after the 3 give five underscores. Runs are not drawn together here, as they are in a label.
    QTest::newRow("separators and reserved characters")
        << "a/b\\c"
        << "V1:2*3?\"<>|" << QString() << "a_b_c-V1_2_3_____-2026-12-16-090507.el";
    // Both ranges of control characters are covered: escape and line feed below 0x20, and U+009B
    // above 0x7F.
    QTest::newRow("controls") << "\x1b[2J"
                              << "V\n1\u009b" << QString() << "_[2J-V_1_-2026-12-16-090507.el";
    // An empty model and a firmware of dots alone both fall back to "unknown", so the name keeps
    // its parts and does not begin with a dash.
    QTest::newRow("nothing left") << ""
                                  << ".." << QString() << "unknown-unknown-2026-12-16-090507.el";
    // A leading dot would hide the file, so it turns into an underscore. A dot or blank at the end
    // is dropped.
    QTest::newRow("hidden, trailing dot and blank")
        << ".M2"
        << "V1. " << QString() << "_M2-V1-2026-12-16-090507.el";
    QTest::newRow("labelled") << "M250"
                              << "V3.4.5.6"
                              << "Bike 42"
                              << "M250-V3.4.5.6-2026-12-16-090507-Bike_42.el";
    // A label that comes to nothing leaves out its dash as well, so the name equals the one
    // without a label.
    QTest::newRow("a label of nothing usable") << "M250"
                                               << "V3.4.5.6"
                                               << " / "
                                               << "M250-V3.4.5.6-2026-12-16-090507.el";
}

void tst_Backup::fileName()
{
    QFETCH(QString, model);
    QFETCH(QString, firmware);
    QFETCH(QString, label);
    // QTEST compares the result with the named column of the current row.
    QTEST(backupFileName(model, firmware, kMoment, label), "name");
}

// Unlike the model and firmware, a label has each run of refused characters drawn together into
// one underscore, and underscores, dots and dashes are taken off its ends. Inside the label, dots
// and dashes stay.
void tst_Backup::labelPart_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("part");
    QTest::newRow("plain") << "bike-42_a.b"
                           << "bike-42_a.b";
    QTest::newRow("blanks") << "Bike 42  Smith"
                            << "Bike_42_Smith";
    // Dots and slashes in front all fall away, so the label cannot lead out of the backup folder.
    QTest::newRow("a path up the tree") << "../../etc/passwd"
                                        << "etc_passwd";
    // The colon and the backslash after C are one run and give one underscore.
    QTest::newRow("a Windows path") << "C:\\jobs\\bike"
                                    << "C_jobs_bike";
    QTest::newRow("reserved characters") << "a*b?c\"d<e>f|g"
                                         << "a_b_c_d_e_f_g";
    QTest::newRow("controls") << "bike\n\t7\x7f"
                              << "bike_7";
    // The umlaut becomes an underscore between M and ller. The blank and the three letters at the
    // end form one run, which is then trimmed off.
    QTest::newRow("letters beyond ASCII") << "Fahrrad M\u00fcller \u81ea\u884c\u8f66"
                                          << "Fahrrad_M_ller";
    QTest::newRow("hidden, trailing dot") << ".bike."
                                          << "bike";
    QTest::newRow("dashes at the ends") << "--bike--"
                                        << "bike";
    QTest::newRow("nothing usable") << "*** ///"
                                    << "";
    QTest::newRow("empty") << ""
                           << "";
    // Forty characters are cut to kBackupLabelLength, so that constant must stay at 40 or below
    // for this row to hold.
    QTest::newRow("too long") << QString(40, u'x') << QString(kBackupLabelLength, u'x');
    // The blank falls on the last place allowed and becomes an underscore there. Trimming has to
    // follow the cut, or the label would end in that underscore.
    QTest::newRow("cut where a blank was")
        << QString(kBackupLabelLength - 1, u'x') + " bike" << QString(kBackupLabelLength - 1, u'x');
}

void tst_Backup::labelPart()
{
    QFETCH(QString, label);
    QTEST(backupLabelPart(label), "part");
}

void tst_Backup::identityLineStaysOneLine()
{
    FieldStore fields = controllerFields();
    fields.setText(FieldId::lbModel, QStringLiteral("M\n5\u00e9"));
    // The line is a comment in the profile. A raw line feed in the model would end it and leave
    // the rest to be read as profile text, so it is written as \x0a. U+00E9 likewise appears as
    // \xe9, its character code and not its two UTF-8 bytes.
    QCOMPARE(backupIdentityLine(fields, kMoment),
             QByteArray("; Backup of the controller's values, read 2026-12-16 09:05:07: "
                        "Manufacturer TRVN, Model M\\x0a5\\xe9, Hardware V1.2, Firmware V3.4.5.6, "
                        "Nominal Voltage 48V, Max Current 25A\r\n"));
    // The label as given, not as in the file name, and on the same line.
    QVERIFY(backupIdentityLine(fields, kMoment, QStringLiteral(" Bike 42\n/M\u00fcller "))
                .endsWith(", Max Current 25A, Label Bike 42\\x0a/M\\xfcller\r\n"));
}

void tst_Backup::keepsTheValuesAndNeverReplacesABackup()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // None of the three levels exists yet, so saveBackup has to make them all.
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
    // The load must not only succeed but have nothing to report, so the identity line in front
    // does not disturb the reading.
    QVERIFY(reading.findings.empty());
    for (char letter : {'R', 'S', 'T'})
        QCOMPARE(encodeBlock(letter, loaded), encodeBlock(letter, first));

    // Another controller of the same model in the same second gets a name of its own.
    const FieldStore second = controllerFields(test::completeProfile({"Basic/LC=12"}));
    // Model, firmware and second are the same as before, so the plain name is taken and the number
    // 2 goes in before the ending.
    const QString again = saveBackup(folder, second, kMoment);
    QCOMPARE(again, folder + QStringLiteral("/M250-V3.4.5.6-2026-12-16-090507-2.el"));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The first backup is read again from disk and must be the same byte for byte.
    QCOMPARE(kept.readAll(), bytes);

    // A label names the bike in the file's name and in its first line.
    const QString labelled = saveBackup(folder, second, kMoment, QStringLiteral("Bike 42"));
    // The label makes the name a new one, so it needs no number although two backups of that
    // second are already there.
    QCOMPARE(labelled, folder + QStringLiteral("/M250-V3.4.5.6-2026-12-16-090507-Bike_42.el"));
    QFile withLabel(labelled);
    QVERIFY(withLabel.open(QIODevice::ReadOnly));
    // The file is opened without the Text flag, so readLine keeps the CR LF that
    // backupIdentityLine ends with.
    QCOMPARE(withLabel.readLine(), backupIdentityLine(second, kMoment, QStringLiteral("Bike 42")));
}

// Two processes keep a backup of the same model in the same second, into one folder, at
// the same moment, many times over: each gets a file of its own holding its own values.
void tst_Backup::twoWritersAtOnceGetAFileEach()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A clash depends on timing and may not show in a single try, hence the many rounds.
    constexpr int kRounds = 60;
    const int limits[] = {21, 12};
    for (int round = 0; round < kRounds; ++round) {
        // A new folder for each round, so that both writers compete for the plain name again.
        const QString folder = dir.filePath(QString::number(round));
        QVERIFY(QDir().mkpath(folder));
        // QVERIFY leaves the function when it fails. The pointers then destroy the QProcess
        // objects, which ends a writer still waiting for its start time.
        std::unique_ptr<QProcess> writers[2];
        for (int i = 0; i < 2; ++i) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QLatin1String(kClaimFolder), folder);
            env.insert(QLatin1String(kClaimLimit), QString::number(limits[i]));
            writers[i] = std::make_unique<QProcess>();
            writers[i]->setProcessEnvironment(env);
            // Runs this test program again. The folder variable in its environment sends main into
            // claimWhenTold.
            writers[i]->start(QCoreApplication::applicationFilePath(), {});
        }
        for (auto &writer : writers) {
            QVERIFY(writer->waitForStarted());
            // Output may arrive in pieces, so the loop goes on until a whole line is there. Each
            // wait is limited to ten seconds.
            while (!writer->canReadLine())
                QVERIFY(writer->waitForReadyRead(10000));
            QCOMPARE(writer->readLine().trimmed(), QByteArray("ready"));
        }
        // Far enough ahead for both writers to have read the number before the time comes, so that
        // neither starts late.
        const auto start = std::chrono::system_clock::now() + std::chrono::milliseconds(100);
        const QByteArray go =
            QByteArray::number(qint64(
                std::chrono::duration_cast<std::chrono::microseconds>(start.time_since_epoch())
                    .count())) +
            '\n';
        for (auto &writer : writers) {
            writer->write(go);
            QVERIFY(writer->waitForBytesWritten(10000)); // handed over now, not at the end
        }
        QString paths[2];
        for (int i = 0; i < 2; ++i) {
            QVERIFY(writers[i]->waitForFinished(10000));
            // The "ready" line has been read already, so what is left is the path or the failure
            // text. It is fetched before the exit code is checked because the check prints it.
            paths[i] = QString::fromLocal8Bit(writers[i]->readAllStandardOutput().trimmed());
            QVERIFY2(writers[i]->exitCode() == 0, qPrintable(paths[i]));
        }
        QVERIFY2(paths[0] != paths[1],
                 qPrintable(QStringLiteral("round %1: both wrote %2").arg(round).arg(paths[0])));
        // Nothing else is left in the folder: no temporary file, no third name.
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        QStringList expected{QFileInfo(paths[0]).fileName(), QFileInfo(paths[1]).fileName()};
        names.sort();
        expected.sort();
        QCOMPARE(names, expected);
        // In the sorted list "-2.el" comes before ".el", as a dash sorts before a dot. Which
        // writer gets which name is left open.
        QCOMPARE(expected.first(), QStringLiteral("M250-V3.4.5.6-2026-12-16-090507-2.el"));
        for (int i = 0; i < 2; ++i) {
            FieldStore loaded = controllerFields();
            QVERIFY(LoadProfile(paths[i], loaded).ok());
            // Writer i must find its own limit in the file whose path it printed, 21 for the first
            // and 12 for the second.
            QCOMPARE(encodeBlock('R', loaded), encodeBlock('R', claimFields(limits[i])));
        }
    }
}

void tst_Backup::keepsHeldValuesExactly_data()
{
    // Pairs of a field and the device value the controller holds for it.
    QTest::addColumn<QList<int>>("held");
    const auto row = [](const char *name, std::initializer_list<std::pair<FieldId, int>> pairs) {
        // The pairs are laid out flat as id, value, id, value, and keepsHeldValuesExactly steps
        // through them by two.
        QList<int> flat;
        for (const auto &[id, value] : pairs)
            flat << int(id) << value;
        QTest::newRow(name) << flat;
    };
    row("30 V cut-off on a 48 V controller", {{FieldId::cbbBasLowBat, 30}});
    row("wheel code 31", {{FieldId::cbbBasWheelDiam, 31}});
    row("speed code 50", {{FieldId::cbbPASSpdLim, 50}});
    // The fields are set up for a maximum of 25 A, so 40 must be kept and not brought down to it.
    row("current limit above the maximum", {{FieldId::speBasCurrLim, 40}});
    // This is the whole shared byte: 0xC0 puts 3 into the top two bits for the type, and 5 fills
    // the low six bits.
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
    // Starts as a valid set of blocks and is then changed byte by byte, so it can hold values the
    // fields would not offer. It is the reference for the comparison after loading.
    std::map<char, QByteArray> device;
    for (char letter : {'R', 'S', 'T'})
        device[letter] = encodeBlock(letter, stock);
    for (qsizetype i = 0; i < held.size(); i += 2) {
        const auto id = FieldId(held[i]);
        for (char letter : {'R', 'S', 'T'}) {
            // The cast to char keeps the bit pattern, so 200 and 255 are read back unchanged as
            // quint8 by decodeBlock.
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
    // The file still has the held values from the save before. Saving ordinary values over it must
    // remove them, or loading it into fresh fields would bring them back and the blocks would
    // differ from the stock ones.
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
        // The path now leads through a plain file, so the folder cannot be made, whoever runs the
        // test.
        folder += QStringLiteral("/inside");
    } else {
        // Permission bits do not stop the administrator, so the write would succeed and the
        // expected exception would not come.
        if (::geteuid() == 0)
            QSKIP("the administrator may write into any folder");
        QVERIFY(QDir().mkpath(folder));
        // The folder can be listed and entered but takes no new files.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    QVERIFY_THROWS_EXCEPTION(EWriteError, saveBackup(folder, controllerFields(), kMoment));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A refused backup must leave nothing behind, hidden temporary files included.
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
    // On Unix, Qt takes the user's data folder from this variable, so the result can be foretold
    // and does not depend on the user's own folder.
    qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
    const QString before = QCoreApplication::applicationName();
    // Qt's application data path normally contains the application name. Both rows expect the
    // window's name in the folder, so the command-line tool must not end up with one of its own.
    QCoreApplication::setApplicationName(program);
    const QString folder = backupsFolder();
    // The name is global to the process, so it is put back before the comparison, which may leave
    // the function.
    QCoreApplication::setApplicationName(before);
    QCOMPARE(folder, dir.path() + QStringLiteral("/KVX VOVUD ZMO CONTROLLER SOFTWARE/Backups"));
}

// Written out instead of using a QTEST macro because the program has two roles. The application
// object comes first, as both roles run under it and the race test asks it for the program's path.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Must come before the tests run. A child that missed this would run the whole test program
    // and start writers of its own.
    if (qEnvironmentVariableIsSet(kClaimFolder))
        return claimWhenTold();
    tst_Backup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_Backup.moc"
