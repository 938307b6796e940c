// The copy of a controller's values the window keeps before its first write, against an
// emulated controller over a pseudo-terminal: made with the controller's values, named
// beneath the write's message, kept without reading again when the pages hold an unedited
// read from this controller, and a backup that cannot be made stops the write with
// nothing written.

#include "profile/ProfileFile.h"
#include "settings/BlockCodec.h"
#include "settings/FieldStore.h"
#include "support/LinkBench.h"
#include "support/MessageBoxWatcher.h"
#include "support/ProfileText.h"
#include "support/TestValues.h"
#include "support/TitleLog.h"
#include "ui/Application.h"
#include "ui/MainForm.h"
#include "ui/RestoreBackup.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace torvane;
using torvane::test::bytes;
using torvane::test::LinkBench;
using torvane::test::writeFrame;

namespace {

// What the controller holds (controllerValues) and what the technician chose on the
// pages (windowValues) differ in every value.
using torvane::test::controllerValues;
using torvane::test::windowValues;

const char kLetters[] = {'R', 'S', 'T'};
const QByteArray kReads[] = {QByteArray("\x11R"), QByteArray("\x11S"), QByteArray("\x11T")};

// A block as a profile file gives it, read into fields set up for the emulator's controller.
QByteArray blockOfProfile(const QString &path, char letter)
{
    FieldStore fields;
    fields.fillRunTimeLists();
    rebuildLowBatItems(QStringLiteral("48V"), fields);
    applyMaxCurrent(25, fields);
    LoadProfile(path, fields);
    return encodeBlock(letter, fields);
}

} // namespace

class tst_E2eBackup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstWriteBacksUp_data();
    void firstWriteBacksUp();
    void whatTheBackupReads_data();
    void whatTheBackupReads();
    void failedBackupWritesNothing_data();
    void failedBackupWritesNothing();
    void leadPulledDuringTheBackup_data();
    void leadPulledDuringTheBackup();
    void aboutNamesTheFolder();
    void restoreBackup_data();
    void restoreBackup();
    void heldValuesStayWithTheirController_data();
    void heldValuesStayWithTheirController();
    void valuesNotKeptNameTheBackup();
    void labelNamesTheNextBackup();

private:
    QStringList backups() const
    {
        return QDir(m_backups).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QPushButton *button(const QString &name) const
    {
        return m_bench->form().findChild<QPushButton *>(name);
    }
    // Clicks and waits for the box that ends the operation.
    bool press(const QString &name, int timeoutMs = 20000);

    QTemporaryDir m_dir;
    QString m_backups;
    std::unique_ptr<LinkBench> m_bench;
};

void tst_E2eBackup::initTestCase()
{
    setUpApplication(*qApp);
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(m_dir.isValid());
}

void tst_E2eBackup::init()
{
    static int run = 0;
    m_backups = m_dir.filePath(QStringLiteral("Backups%1").arg(++run));
    m_bench = std::make_unique<LinkBench>();
    m_bench->form().setBackupsFolder(m_backups);
    QVERIFY(m_bench->start(m_dir.filePath(QStringLiteral("ttyLEAD%1").arg(run))));
    for (char letter : kLetters)
        m_bench->emulator().setBlock(letter, controllerValues(letter));
    QVERIFY(m_bench->connectController());
    for (char letter : kLetters) {
        const QByteArray values = windowValues(letter);
        decodeBlock(letter, reinterpret_cast<const quint8 *>(values.constData()), m_bench->form());
    }
}

void tst_E2eBackup::cleanup()
{
    m_bench.reset();
}

bool tst_E2eBackup::press(const QString &name, int timeoutMs)
{
    const int before = m_bench->boxes().count();
    LinkBench::click(button(name));
    return m_bench->boxes().waitForCount(before + 1, timeoutMs);
}

void tst_E2eBackup::firstWriteBacksUp_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("message");
    QTest::newRow("Write Flash") << QStringLiteral("btnWriteFlash") << QByteArray("RST")
                                 << QStringLiteral("Flash write successful");
    QTest::newRow("Pedal Assist WRITE") << QStringLiteral("btnPASWrite") << QByteArray("S")
                                        << QStringLiteral("Pedal Assist flash write successful");
    QTest::newRow("Basic WRITE") << QStringLiteral("btnBasWrite") << QByteArray("R")
                                 << QStringLiteral("Basic flash write successful");
}

void tst_E2eBackup::firstWriteBacksUp()
{
    QFETCH(QString, buttonName);
    QFETCH(QByteArray, written);
    QFETCH(QString, message);
    LinkBench &b = *m_bench;
    const QStringList pages = b.fieldSnapshot();

    QVERIFY(press(buttonName));
    const MessageBoxWatcher::Box box = b.boxes().last();
    QCOMPARE(box.text, message);
    QCOMPARE(box.icon, QMessageBox::Information);

    // One backup, named for the controller and the moment, named beneath the message.
    const QStringList files = backups();
    QCOMPARE(files.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("\\AM250-V3\\.4\\.5\\.6-\\d{4}-\\d\\d-\\d\\d-\\d{6}"
                                               "\\.el\\z"))
                 .match(files.first())
                 .hasMatch(),
             qPrintable(files.first()));
    const QString path = QDir(m_backups).filePath(files.first());
    QVERIFY2(box.informative.contains(QDir::toNativeSeparators(path)) &&
                 box.informative.contains(QLatin1String("File > Restore Backup...")),
             qPrintable(box.informative));
    // Read back and compared, and what changed against the backup named.
    QVERIFY2(box.informative.startsWith(QLatin1String("The values were read back and match.\n"
                                                      "Changed: ")),
             qPrintable(box.informative));

    // It holds what the controller held, its identity at the top.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray top = file.readLine();
    QVERIFY2(top.startsWith("; Backup of the controller's values, read ") &&
                 top.contains("Model M250, Hardware V1.2, Firmware V3.4.5.6"),
             top.constData());
    for (char letter : kLetters)
        QCOMPARE(blockOfProfile(path, letter), controllerValues(letter));

    // The three reads, then the write of the technician's values, not of those read
    // back, then the read-back of what was written.
    QList<QByteArray> expected(std::begin(kReads), std::end(kReads));
    for (char letter : written)
        expected << writeFrame(letter, windowValues(letter));
    for (char letter : written)
        expected << QByteArray("\x11") + letter;
    QCOMPARE(b.frames(), expected);
    for (char letter : kLetters) {
        QCOMPARE(b.emulator().block(letter),
                 written.contains(letter) ? windowValues(letter) : controllerValues(letter));
    }
    // The pages never showed the values read for the backup.
    QCOMPARE(b.fieldSnapshot(), pages);
    QCOMPARE(b.boxes().count(), 1);
    QVERIFY(b.hasConnectedSet());
}

// A controller that acknowledges and keeps nothing: the read-back's error box names
// each value and the backup that puts the old ones back; never a success.
void tst_E2eBackup::valuesNotKeptNameTheBackup()
{
    LinkBench &b = *m_bench;
    b.emulator().setWriteHabit(ControllerEmulator::WriteHabit::KeepsNothing);
    QVERIFY(press(QStringLiteral("btnThrWrite")));
    const MessageBoxWatcher::Box box = b.boxes().last();
    QCOMPARE(box.text, QStringLiteral("The values read back differ from those written!"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    const QStringList files = backups();
    QCOMPARE(files.size(), 1);
    QVERIFY2(box.informative.contains(QStringLiteral("(Throttle Handle): sent ")) &&
                 box.informative.contains(
                     QDir::toNativeSeparators(QDir(m_backups).filePath(files.first()))),
             qPrintable(box.informative));
    QCOMPARE(b.emulator().block('T'), controllerValues('T'));
    QCOMPARE(b.boxes().count(), 1);
}

void tst_E2eBackup::whatTheBackupReads_data()
{
    QTest::addColumn<QStringList>("before"); // buttons pressed before Write Flash
    QTest::addColumn<bool>("edit");          // Current Limit changed after them
    QTest::addColumn<bool>("load");          // a profile loaded after them
    QTest::addColumn<int>("backupsBefore");  // made by what came before
    QTest::addColumn<bool>("backupMade");    // Write Flash keeps a backup
    QTest::addColumn<bool>("readsFirst");    // ... reading the three blocks for it
    QTest::newRow("after Read Flash")
        << QStringList{"btnReadFlash"} << false << false << 0 << true << false;
    QTest::newRow("after the three READs")
        << QStringList{"btnBasRead", "btnThrRead", "btnPASRead"} << false << false << 0 << true
        << false;
    QTest::newRow("after Read Flash and an edit")
        << QStringList{"btnReadFlash"} << true << false << 0 << true << true;
    QTest::newRow("after the three READs and an edit")
        << QStringList{"btnBasRead", "btnThrRead", "btnPASRead"} << true << false << 0 << true
        << true;
    QTest::newRow("after one READ only")
        << QStringList{"btnBasRead"} << false << false << 0 << true << true;
    QTest::newRow("after Read Flash and a Load")
        << QStringList{"btnReadFlash"} << false << true << 0 << true << true;
    QTest::newRow("after a first write")
        << QStringList{"btnThrWrite"} << false << false << 1 << false << false;
}

// Read Flash, Current Limit 22 -> 20, Write Flash: the controller's 22 is kept all the
// same. The line carries the backup's reads only when the pages are not what was read.
void tst_E2eBackup::whatTheBackupReads()
{
    QFETCH(QStringList, before);
    QFETCH(bool, edit);
    QFETCH(bool, load);
    QFETCH(int, backupsBefore);
    QFETCH(bool, backupMade);
    QFETCH(bool, readsFirst);
    LinkBench &b = *m_bench;
    for (const QString &name : before)
        QVERIFY(press(name));
    if (edit) {
        QCOMPARE(b.form().value(FieldId::speBasCurrLim), 22);
        b.form().setValue(FieldId::speBasCurrLim, 20);
    }
    if (load) {
        const QString profile = m_dir.filePath(QStringLiteral("load.el"));
        QVERIFY(torvane::test::writeFile(profile, torvane::test::completeProfile()));
        b.form().LoadFileDialogCanClose(profile);
    }
    QCOMPARE(backups().size(), backupsBefore);
    const QStringList pages = b.fieldSnapshot();
    const QStringList earlier = backups();
    b.clearRecords();

    const QString idleTitle = b.form().windowTitle();
    const torvane::test::TitleLog titles(b.form());
    QVERIFY(press(QStringLiteral("btnWriteFlash")));
    QCOMPARE(b.boxes().last().text, QStringLiteral("Flash write successful"));
    QCOMPARE(backups().size(), backupsBefore + (backupMade ? 1 : 0));
    // The title's share counts the backup read only where it goes on the line: it starts
    // at nothing, never goes back and is whole once the last block is read back.
    const QStringList seen = titles.titles();
    QVERIFY2(seen.size() > 2 && seen.last() == idleTitle, qPrintable(seen.join(u'\n')));
    const QString suffix = QStringLiteral("% - ") + idleTitle;
    QCOMPARE(seen.first(), (backupMade ? QStringLiteral("The backup read before writing 0")
                                       : QStringLiteral("Write Flash 0")) +
                               suffix);
    QCOMPARE(seen.at(seen.size() - 2), QStringLiteral("The read-back 100") + suffix);
    int share = 0;
    for (const QString &title : seen.mid(0, seen.size() - 1)) {
        static const QRegularExpression counted(QStringLiteral(" (\\d+)% - "));
        const int now = counted.match(title).captured(1).toInt();
        QVERIFY2(now >= share, qPrintable(seen.join(u'\n')));
        share = now;
    }
    // Always read back; what changed is told where this write took a backup.
    const QString informative = b.boxes().last().informative;
    QVERIFY2(informative.startsWith(QLatin1String("The values were read back and match.")),
             qPrintable(informative));
    QCOMPARE(informative.contains(QLatin1String("Changed: ")) ||
                 informative.contains(QLatin1String("No value changed.")),
             backupMade);
    QList<QByteArray> expected;
    if (readsFirst)
        expected = QList<QByteArray>(std::begin(kReads), std::end(kReads));
    for (char letter : kLetters)
        expected << writeFrame(letter, encodeBlock(letter, b.form()));
    expected << QList<QByteArray>(std::begin(kReads), std::end(kReads));
    QCOMPARE(b.frames(), expected);
    QCOMPARE(b.fieldSnapshot(), pages);
    if (!backupMade)
        return;
    // The new backup holds what the controller held before this write.
    QStringList made = backups();
    for (const QString &name : earlier)
        made.removeOne(name);
    QCOMPARE(made.size(), 1);
    const QString path = QDir(m_backups).filePath(made.first());
    QVERIFY(b.boxes().last().informative.contains(QDir::toNativeSeparators(path)));
    for (char letter : kLetters)
        QCOMPARE(blockOfProfile(path, letter), controllerValues(letter));
}

void tst_E2eBackup::failedBackupWritesNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("informative");
    QTest::addColumn<bool>("connected"); // after the box
    QTest::addColumn<bool>("readFirst"); // Read Flash before: the values as read are kept
    QTest::newRow("the folder cannot be made")
        << QStringLiteral("folder")
        << QStringLiteral("The backup could not be saved; nothing "
                          "was written!")
        << QStringList{"The backup read before writing was under way.",
                       "Read: Basic, Pedal Assist, Throttle Handle.", "Written: none.",
                       "Cause: Unable to write to", "The folder cannot be made there."}
        << true << false;
    QTest::newRow("the folder cannot be made, the values kept as read")
        << QStringLiteral("folder")
        << QStringLiteral("The backup could not be saved; nothing "
                          "was written!")
        << QStringList{"Read: Basic, Pedal Assist, Throttle Handle.", "Written: none.",
                       "Cause: Unable to write to", "The folder cannot be made there."}
        << true << true;
    QTest::newRow("the folder may not be written")
        << QStringLiteral("read-only")
        << QStringLiteral("The backup could not be saved; "
                          "nothing was written!")
        << QStringList{"Written: none.", "Cause: Unable to write to", "Permission denied"} << true
        << false;
    QTest::newRow("the lead is pulled during the backup read")
        << QStringLiteral("pull") << QStringLiteral("Connection to controller lost!")
        << QStringList{"The backup read before writing was under way.", "Read: Basic.",
                       "Asked for, no answer: Pedal Assist.", "Written: none."}
        << false << false;
    QTest::newRow("the controller goes silent")
        << QStringLiteral("silent") << QStringLiteral("The controller did not answer!")
        << QStringList{"The backup read before writing was under way.", "Read: none.",
                       "Written: none."}
        << true << false;
}

void tst_E2eBackup::failedBackupWritesNothing()
{
    QFETCH(QString, fault);
    QFETCH(QString, text);
    QFETCH(QStringList, informative);
    QFETCH(bool, connected);
    QFETCH(bool, readFirst);
    LinkBench &b = *m_bench;
    if (readFirst) {
        QVERIFY(press(QStringLiteral("btnReadFlash")));
        b.clearRecords();
    }
    const int boxes = b.boxes().count();
    if (fault == QLatin1String("folder")) {
        const QString file = m_dir.filePath(QStringLiteral("a-file"));
        QVERIFY(torvane::test::writeFile(file, "x"));
        m_backups = file + QStringLiteral("/Backups");
        b.form().setBackupsFolder(m_backups);
    } else if (fault == QLatin1String("read-only")) {
        if (::geteuid() == 0)
            QSKIP("the administrator may write into any folder");
        QVERIFY(QDir().mkpath(m_backups));
        QVERIFY(QFile::setPermissions(m_backups, QFile::ReadOwner | QFile::ExeOwner));
    } else if (fault == QLatin1String("pull")) {
        b.emulator().pullLeadAt(
            {ControllerEmulator::Loss::Closed, ControllerEmulator::Moment::OnRequest, 2, 0});
    } else {
        b.emulator().setFault(ControllerEmulator::Fault::Silent);
    }
    const QStringList pages = b.fieldSnapshot();

    QVERIFY(press(QStringLiteral("btnWriteFlash")));
    QFile::setPermissions(m_backups, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const MessageBoxWatcher::Box box = b.boxes().last();
    QCOMPARE(box.caption, QStringLiteral("ERROR"));
    QCOMPARE(box.text, text);
    for (const QString &line : informative)
        QVERIFY2(box.informative.contains(line), qPrintable(box.informative));
    QCOMPARE(b.boxes().count(), boxes + 1);
    if (readFirst)
        QCOMPARE(b.frames(), QList<QByteArray>()); // kept as read: nothing on the line

    // Nothing reached the controller but the reads, and no backup was left behind.
    for (const QByteArray &frame : b.frames())
        QVERIFY2(frame.startsWith('\x11'), qPrintable(b.lineRecord()));
    for (char letter : kLetters)
        QCOMPARE(b.emulator().block(letter), controllerValues(letter));
    QCOMPARE(backups(), QStringList());
    QCOMPARE(b.fieldSnapshot(), pages);
    QVERIFY(connected ? b.hasConnectedSet() : b.hasDisconnectedSet());
    QVERIFY(!b.form().busy());
}

Q_DECLARE_METATYPE(ControllerEmulator::Pull)

// The lead pulled at every moment of the backup read: each ends in the one lost-line
// report, the controller keeps its values and no write request reaches it.
void tst_E2eBackup::leadPulledDuringTheBackup_data()
{
    using Moment = ControllerEmulator::Moment;
    QTest::addColumn<ControllerEmulator::Pull>("pull");
    const struct
    {
        const char *name;
        Moment moment;
    } moments[] = {{"request", Moment::OnRequest},
                   {"reply", Moment::AfterReply},
                   {"close", Moment::OnClose},
                   {"reopen", Moment::OnOpen}};
    for (const auto &moment : moments) {
        for (int count = 1; count <= 3; ++count) {
            QTest::addRow("%s %d", moment.name, count) << ControllerEmulator::Pull{
                ControllerEmulator::Loss::Closed, moment.moment, count, 0};
        }
    }
}

void tst_E2eBackup::leadPulledDuringTheBackup()
{
    QFETCH(ControllerEmulator::Pull, pull);
    LinkBench &b = *m_bench;
    b.emulator().pullLeadAt(pull);
    const QStringList pages = b.fieldSnapshot();

    QVERIFY(press(QStringLiteral("btnWriteFlash")));
    QVERIFY(b.emulator().waitForPull(2000));
    const MessageBoxWatcher::Box box = b.boxes().last();
    QCOMPARE(box.text, QStringLiteral("Connection to controller lost!"));
    QVERIFY2(box.informative.contains(QLatin1String("Written: none.")),
             qPrintable(box.informative));
    QCOMPARE(b.boxes().count(), 1);
    for (const QByteArray &frame : b.frames())
        QVERIFY2(frame.startsWith('\x11'), qPrintable(b.lineRecord()));
    for (char letter : kLetters)
        QCOMPARE(b.emulator().block(letter), controllerValues(letter));
    QCOMPARE(b.fieldSnapshot(), pages);
    QVERIFY(b.hasDisconnectedSet());
    QVERIFY(!b.form().busy());
}

void tst_E2eBackup::aboutNamesTheFolder()
{
    m_bench->form().mnAbout->trigger();
    QVERIFY(m_bench->boxes().waitForCount(1));
    const QString informative = m_bench->boxes().last().informative;
    QVERIFY2(informative.contains(QDir::toNativeSeparators(m_backups)) &&
                 informative.contains(QLatin1String("File > Restore Backup...")),
             qPrintable(informative));
}

// File > Restore Backup... puts back exactly what the controller held before the write,
// values outside the lists included, once the technician has seen what it changes.
void tst_E2eBackup::restoreBackup_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::newRow("Yes writes the backup's bytes") << QMessageBox::Yes;
    QTest::newRow("No writes nothing") << QMessageBox::No;
}

void tst_E2eBackup::restoreBackup()
{
    QFETCH(QMessageBox::StandardButton, answer);
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();
    // The controller holds a 30 V cut-off, wheel code 31 and 50 km/h.
    QByteArray basic = controllerValues('R');
    basic[0] = char(30);
    basic[22] = char(31);
    b.emulator().setBlock('R', basic);
    QByteArray pedal = controllerValues('S');
    pedal[2] = char(50);
    b.emulator().setBlock('S', pedal);
    const QByteArray original[] = {basic, pedal, controllerValues('T')};

    QVERIFY(press(QStringLiteral("btnWriteFlash")));
    QCOMPARE(backups().size(), 1);
    // A newer backup of another model is listed after this controller's.
    QVERIFY(torvane::test::writeFile(
        QDir(m_backups).filePath(QStringLiteral("X9-V1-2099-01-01-000000.el")),
        "; Backup of the controller's values, read 2099-01-01 00:00:00: Model X9\r\n" +
            torvane::test::completeProfile() + "[Controller]\r\nModel=X9\r\nFirmware=V1\r\n"));
    const QStringList pages = b.fieldSnapshot();
    b.clearRecords();

    QStringList listed;
    f.restoreBackup().chooserStandIn = [&listed](const QStringList &entries) {
        listed = entries;
        return 0;
    };
    QVERIFY(f.mnRestoreBackup->isEnabled());
    b.boxes().queueAnswer(answer);
    const int before = b.boxes().count();
    const QString idleTitle = f.windowTitle();
    const torvane::test::TitleLog titles(f);
    f.mnRestoreBackup->trigger();
    QVERIFY(b.boxes().waitForCount(before + (answer == QMessageBox::Yes ? 2 : 1), 30000));
    QTest::qWait(300); // nothing more may come

    QCOMPARE(listed.size(), 2);
    QVERIFY2(listed[0].startsWith(QLatin1String("M250-V3.4.5.6-")) &&
                 !listed[0].contains(QLatin1String("another model")),
             qPrintable(listed.join(u'\n')));
    QVERIFY2(listed[1].startsWith(QLatin1String("X9-V1-2099-01-01-000000.el  (read 2099-01-01 "
                                                "00:00:00), another model or firmware")),
             qPrintable(listed[1]));
    // The question names what the restore changes, now → then.
    const MessageBoxWatcher::Box question = b.boxes().boxes().at(before);
    for (const QString &line :
         {QStringLiteral("What the restore changes (now \u2192 then):"),
          QStringLiteral("Speed Limit (Pedal Assist): 15km/h \u2192 50km/h (not in the list)"),
          QStringLiteral("Low Battery Protection [V] (Basic): 39 \u2192 30")})
        QVERIFY2(question.text.contains(line), qPrintable(question.text));

    // First the controller is read; on Yes its three blocks get the backup's bytes, and
    // are read back.
    QList<QByteArray> expected(std::begin(kReads), std::end(kReads));
    if (answer == QMessageBox::Yes) {
        for (int i = 0; i < 3; ++i)
            expected << writeFrame(kLetters[i], original[i]);
        expected << kReads[0] << kReads[1] << kReads[2];
        QCOMPARE(b.boxes().last().text, QStringLiteral("Restore successful"));
    }
    QCOMPARE(b.frames(), expected);
    // The title's share counts the read, the write and the read-back from the start: No
    // leaves it at the read's 53 of 165 bytes.
    const QStringList seen = titles.titles();
    QVERIFY2(seen.size() > 2 && seen.last() == idleTitle, qPrintable(seen.join(u'\n')));
    QCOMPARE(seen.at(seen.size() - 2),
             (answer == QMessageBox::Yes
                  ? QStringLiteral("The read-back 100% - ")
                  : QStringLiteral("The backup read before writing 32% - ")) +
                 idleTitle);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(b.emulator().block(kLetters[i]).toHex(' '),
                 (answer == QMessageBox::Yes ? original[i] : windowValues(kLetters[i])).toHex(' '));
    }
    // The pages stay as the technician left them; no second backup (not the first write).
    QCOMPARE(b.fieldSnapshot(), pages);
    QCOMPARE(backups().size(), 2);
    QVERIFY(!f.busy());
    QVERIFY(f.mnRestoreBackup->isEnabled());
}

// A value read from one controller and held outside the lists (50 km/h) is written back to
// that controller only: Connect to another one replaces it, says so in one box, and Write
// Flash never sends it there.
void tst_E2eBackup::heldValuesStayWithTheirController_data()
{
    QTest::addColumn<bool>("another");
    QTest::newRow("the same controller again") << false;
    QTest::newRow("another controller") << true;
}

void tst_E2eBackup::heldValuesStayWithTheirController()
{
    QFETCH(bool, another);
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();
    QByteArray pedal = controllerValues('S');
    pedal[2] = char(50);
    b.emulator().setBlock('S', pedal);
    QVERIFY(press(QStringLiteral("btnReadFlash")));
    QCOMPARE(f.text(FieldId::cbbPASSpdLim), QStringLiteral("50km/h (not in the list)"));

    LinkBench::click(f.btnPortDisconnect);
    QVERIFY(b.hasDisconnectedSet());
    if (another) {
        ControllerEmulator::Identity other;
        other.hardware = "13";
        b.emulator().setIdentity(other);
    }
    const int before = b.boxes().count();
    QVERIFY(b.connectController());
    QTest::qWait(500); // the box comes once the connection's steps are over
    if (another) {
        QCOMPARE(b.boxes().count(), before + 1);
        const MessageBoxWatcher::Box box = b.boxes().last();
        QCOMPARE(box.text, QStringLiteral("The pages held values as another controller held "
                                          "them; they are not written to this one and now "
                                          "show:"));
        QVERIFY2(box.informative.startsWith(QStringLiteral(
                     "Speed Limit (Pedal Assist): 50km/h (not in the list) \u2192 ")),
                 qPrintable(box.informative));
        QVERIFY(!f.heldDeviceValue(FieldId::cbbPASSpdLim));
    } else {
        QCOMPARE(b.boxes().count(), before);
    }

    pedal[2] = char(20);
    b.emulator().setBlock('S', pedal);
    QVERIFY(press(QStringLiteral("btnWriteFlash")));
    QCOMPARE(b.boxes().last().text, QStringLiteral("Flash write successful"));
    QCOMPARE(b.emulator().block('S')[2] == char(50), !another);
}

// File > Backup Label...: the label goes into the next backup's name, made safe, and into
// its first line as typed; then it is gone, as the next connection is another bike.
void tst_E2eBackup::labelNamesTheNextBackup()
{
    LinkBench &b = *m_bench;
    QString shown = QStringLiteral("(no dialog)");
    const auto setLabel = [&](const QString &text) {
        QTimer::singleShot(0, &b.form(), [&b, &shown, text] {
            auto *dialog = b.form().findChild<QInputDialog *>(QStringLiteral("BackupLabelDialog"));
            QVERIFY(dialog != nullptr);
            shown = dialog->textValue();
            dialog->setTextValue(text);
            dialog->accept();
        });
        b.form().mnBackupLabel->trigger();
    };
    setLabel(QStringLiteral(" Bike 42 / Smith "));
    QCOMPARE(shown, QString());

    QVERIFY(press(QStringLiteral("btnWriteFlash")));
    QCOMPARE(b.boxes().last().text, QStringLiteral("Flash write successful"));
    const QStringList files = backups();
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.first().startsWith(QLatin1String("M250-V3.4.5.6-")) &&
                 files.first().endsWith(QLatin1String("-Bike_42_Smith.el")),
             qPrintable(files.first()));
    QFile file(QDir(m_backups).filePath(files.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray top = file.readLine();
    QVERIFY2(top.endsWith("Max Current 25A, Label Bike 42 / Smith\r\n"), top.constData());

    setLabel(QString());
    QCOMPARE(shown, QString());
}

QTEST_MAIN(tst_E2eBackup)
#include "tst_e2e_backup.moc"
