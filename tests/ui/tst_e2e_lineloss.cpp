// The lead pulled at every moment of every operation of the window, each way an unplugged
// USB serial adapter shows it: every run ends in the one lost-line report and in the state
// Disconnect leaves. The moments are the emulator's own events (a request arriving, a
// reply sent, the port's close and reopen after each reply, the waits after them), so the
// sweep needs no guessed sleeps. One test entry per way of loss, so the three run side by
// side: TORVANE_SPLIT(sweepClosed sweepHungUp sweepRemoved)

#include "profile/ProfileFile.h"
#include "settings/BlockCodec.h"
#include "support/LinkBench.h"
#include "support/MessageBoxWatcher.h"
#include "ui/Application.h"
#include "ui/MainForm.h"
#include "ui/RestoreBackup.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace torvane;
using torvane::test::LinkBench;
using Loss = ControllerEmulator::Loss;
using Moment = ControllerEmulator::Moment;

namespace {

struct SweptOperation
{
    const char *name;
    const char *button; // nullptr: connected and idle; kRestore: File > Restore Backup...
    int requests;       // block or connect requests it sends
};

const char kRestore[] = "mnRestoreBackup";

const SweptOperation kOperations[] = {
    {"Connect", "btnPortConnect", 1},
    {"Basic READ", "btnBasRead", 1},
    {"Throttle Handle WRITE", "btnThrWrite", 1},
    {"Read Flash", "btnReadFlash", 3},
    {"Write Flash", "btnWriteFlash", 3},
    // The three reads of what the controller holds, the question, the three writes of the
    // backup's values and their read-back.
    {"Restore Backup", kRestore, 9},
    {"idle", nullptr, 0},
};

// What no run may end in: the bare texts of a failed hand-over or reopen.
const QStringList kBareTexts{"Error opening serial port.", "Cannot send to controller!",
                             "Communication error!", "Cannot connect to controller!"};

const char *const kPageNames[] = {"Basic", "Pedal Assist", "Throttle Handle"};
const char kLetters[] = {'R', 'S', 'T'};

// The blocks a line of the report names, e.g. "Written: Basic, Pedal Assist." -> "RS".
QString blocksOnLine(const QString &details, const QString &heading)
{
    const QRegularExpression line(QStringLiteral("^%1: (.*)\\.$").arg(heading),
                                  QRegularExpression::MultilineOption);
    const QString listed = line.match(details).captured(1);
    QString letters;
    for (int i = 0; i < 3; ++i) {
        if (listed.split(QStringLiteral(", ")).contains(QLatin1String(kPageNames[i])))
            letters += QLatin1Char(kLetters[i]);
    }
    return letters;
}

// Valid values, each block unlike the window's start values.
void giveControllerOtherValues(ControllerEmulator &emulator)
{
    QByteArray basic(24, char(30));
    basic[0] = char(20);
    emulator.setBlock('R', basic);
    emulator.setBlock('S', QByteArray("\x03\x05\x20\x09\x06\x30\x20\x40\x03\x40\x40", 11));
    emulator.setBlock('T', QByteArray("\x05\x06\x01\x02\x20\x30", 6));
}

} // namespace

Q_DECLARE_METATYPE(ControllerEmulator::Pull)

class tst_E2eLineLoss : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sweepClosed_data() { sweepData(Loss::Closed); }
    void sweepClosed() { sweep(); }
    void sweepHungUp_data() { sweepData(Loss::HungUp); }
    void sweepHungUp() { sweep(); }
    void sweepRemoved_data() { sweepData(Loss::Removed); }
    void sweepRemoved() { sweep(); }

private:
    static void sweepData(Loss loss);
    void sweep();

    QTemporaryDir m_folder;
    std::unique_ptr<LinkBench> m_bench;
};

void tst_E2eLineLoss::initTestCase()
{
    setUpApplication(*qApp);
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(m_folder.isValid());
}

void tst_E2eLineLoss::init()
{
    m_bench = std::make_unique<LinkBench>();
    // The port's name is a link of the emulator's: once the lead is pulled it is gone for
    // good, whichever number the kernel hands out next.
    QVERIFY(m_bench->start(m_folder.filePath(QStringLiteral("ttyLEAD"))));
}

void tst_E2eLineLoss::cleanup()
{
    m_bench.reset();
}

void tst_E2eLineLoss::sweepData(Loss loss)
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("pullFirst"); // the lead goes before the button is pressed
    QTest::addColumn<ControllerEmulator::Pull>("pull");

    for (const SweptOperation &op : kOperations) {
        const QString button = QString::fromLatin1(op.button ? op.button : "");
        if (!op.button) {
            QTest::addRow("%s", op.name) << button << true << ControllerEmulator::Pull{loss};
            continue;
        }
        const bool connecting = op.requests == 1 && button == QLatin1String("btnPortConnect");
        // Connect opens the port itself: its first open counts, and the open that
        // follows the k-th reply is the (k+1)-th. The block buttons find it open.
        const int opensBefore = connecting ? 1 : 0;
        const auto row = [&](const char *moment, Moment event, int count, int delayMs) {
            QTest::addRow("%s, %s", op.name, moment)
                << button << false << ControllerEmulator::Pull{loss, event, count, delayMs};
        };
        if (connecting) {
            // Not at the open itself: a lead that goes while the port opens is a failed
            // Connect, reported as such, not a lost line.
            row("within the wait before the request", Moment::OnOpen, 1, 40);
        } else if (button != QLatin1String(kRestore)) {
            // (The restore's menu item is off once the line is gone: that is "idle".)
            QTest::addRow("%s, before the press", op.name)
                << button << true << ControllerEmulator::Pull{loss};
        }
        for (int k = 1; k <= op.requests; ++k) {
            const QByteArray at = QByteArray::number(k);
            row(QByteArray("request " + at + " unanswered").constData(), Moment::OnRequest, k, 0);
            // A write's acknowledgement is a few bytes: it has no middle to speak of.
            if (k == 1 && !button.contains(QLatin1String("Write")))
                row("in the middle of reply 1", Moment::OnRequest, 1, 100);
            row(QByteArray("after reply " + at).constData(), Moment::AfterReply, k, 0);
            row(QByteArray("at the restart's close after reply " + at).constData(), Moment::OnClose,
                k, 0);
            if (k < op.requests)
                row(QByteArray("within the wait before request " + QByteArray::number(k + 1))
                        .constData(),
                    Moment::OnOpen, k + opensBefore, 25);
        }
        row("after the end", Moment::OnOpen, op.requests + opensBefore, 300);
    }
}

void tst_E2eLineLoss::sweep()
{
    QFETCH(QString, button);
    QFETCH(bool, pullFirst);
    QFETCH(ControllerEmulator::Pull, pull);
    if (pull.loss == Loss::HungUp && !ControllerEmulator::hangUpPermitted())
        QSKIP("hanging up a terminal needs CAP_SYS_ADMIN");
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();
    ControllerEmulator &emulator = b.emulator();
    const bool connecting = button == QLatin1String("btnPortConnect");
    if (!connecting)
        QVERIFY(b.connectController());
    // The controller holds other values than the window, so that each block shows
    // whether it was written (or read) before the line went.
    giveControllerOtherValues(emulator);
    QByteArray held[3];
    QByteArray shown[3];
    QStringList fieldsShown[3];
    for (int i = 0; i < 3; ++i) {
        held[i] = emulator.block(kLetters[i]);
        shown[i] = encodeBlock(kLetters[i], f);
        fieldsShown[i] = b.blockSnapshot(kLetters[i]);
        QVERIFY(held[i] != shown[i]);
    }
    const bool restoring = button == QLatin1String(kRestore);
    QTemporaryDir backups;
    if (restoring) {
        // The one backup holds the pages' values, which the controller does not.
        f.setBackupsFolder(backups.path());
        SaveProfile(backups.filePath(QStringLiteral("M250-V3.4.5.6-pages.el")), f);
        f.restoreBackup().chooserStandIn = [](const QStringList &) { return 0; };
        b.boxes().queueAnswer(QMessageBox::Yes);
    }
    const int boxesBefore = b.boxes().count();

    // Replies leave at once, so that a busy machine cannot split one into two chunks;
    // only a pull in the middle of a reply needs it paced.
    emulator.setPaced(pull.moment == Moment::OnRequest && pull.delayMs > 0);
    if (pullFirst)
        QVERIFY(emulator.pullLead(pull.loss));
    else
        emulator.pullLeadAt(pull);
    if (restoring)
        f.mnRestoreBackup->trigger();
    else if (!button.isEmpty())
        LinkBench::click(f.findChild<QPushButton *>(button));
    // The window's event loop runs meanwhile: it takes the replies that lead there.
    QVERIFY2(QTest::qWaitFor([&] { return emulator.leadPulled(); }, 8000),
             qPrintable(b.lineRecord()));

    const QString lost = QStringLiteral("Connection to controller lost!");
    const auto reported = [&] {
        const auto boxes = b.boxes().boxes();
        return std::any_of(boxes.begin() + boxesBefore, boxes.end(),
                           [&](const MessageBoxWatcher::Box &box) { return box.text == lost; });
    };
    QVERIFY2(QTest::qWaitFor(reported, 6000),
             qPrintable(QStringLiteral("no lost-line report; boxes: %1; %2")
                            .arg(b.boxes().last().text, b.lineRecord())));
    QTest::qWait(300); // a second report, a retry or a late restart would show here

    const auto boxes = b.boxes().boxes().mid(boxesBefore);
    int reports = 0;
    for (const auto &box : boxes) {
        QVERIFY2(!kBareTexts.contains(box.text), qPrintable(box.text));
        reports += box.text == lost;
    }
    QCOMPARE(reports, 1);
    const MessageBoxWatcher::Box report = boxes.last();
    QCOMPARE(report.text, lost);
    QCOMPARE(report.caption, QStringLiteral("ERROR"));
    QVERIFY(!report.informative.isEmpty());
    // What Disconnect leaves.
    QVERIFY(b.hasDisconnectedSet());
    QVERIFY(!f.CommPort.isOpen());
    QVERIFY(!f.TimerConnect->isActive());

    // Within a chain, the lists say what the controller now holds and what the window
    // shows: a block written is stored, one not sent is not; a block read is shown,
    // one not asked for is not.
    const QString details = report.informative;
    // Before its last reply an operation cannot have ended: the report names it.
    int requests = 1;
    if (restoring)
        requests = 9;
    else if (button == QLatin1String("btnReadFlash") || button == QLatin1String("btnWriteFlash"))
        requests = 3;
    const bool beforeLastReply = pull.moment == Moment::OnRequest ||
                                 (pull.moment != Moment::OnOpen && pull.count < requests) ||
                                 (pull.moment == Moment::OnOpen && pull.delayMs < 300);
    if (!button.isEmpty() && !pullFirst && beforeLastReply)
        QVERIFY2(!details.startsWith(QLatin1String("No operation")), qPrintable(details));
    const bool writing = details.startsWith(QLatin1String("Write Flash")) ||
                         details.startsWith(QLatin1String("Restore"));
    const bool reading = details.startsWith(QLatin1String("Read Flash"));
    for (int i = 0; i < 3; ++i) {
        const char letter = kLetters[i];
        const bool stored = emulator.block(letter) == shown[i];
        const bool changed = b.blockSnapshot(letter) != fieldsShown[i];
        if (writing) {
            if (blocksOnLine(details, QStringLiteral("Written")).contains(QLatin1Char(letter)))
                QVERIFY2(stored, qPrintable(details));
            if (blocksOnLine(details, QStringLiteral("Not sent")).contains(QLatin1Char(letter)))
                QVERIFY2(!stored, qPrintable(details));
        }
        if (reading) {
            if (blocksOnLine(details, QStringLiteral("Read")).contains(QLatin1Char(letter)))
                QVERIFY2(changed, qPrintable(details));
            if (blocksOnLine(details, QStringLiteral("Not asked for"))
                    .contains(QLatin1Char(letter)))
                QVERIFY2(!changed, qPrintable(details));
        }
        if (!button.contains(QLatin1String("Write")) && !restoring)
            QVERIFY2(!stored, qPrintable(details));
        // Before its writes a restore has put nothing into the controller, and says so;
        // during its read-back it has written every block.
        if (restoring && details.contains(QLatin1String("The backup read before writing")))
            QVERIFY2(!stored && details.contains(QLatin1String("\nWritten: none.")),
                     qPrintable(details));
        if (restoring && details.startsWith(QLatin1String("The read-back")))
            QVERIFY2(stored, qPrintable(details));
    }
}

QTEST_MAIN(tst_E2eLineLoss)
#include "tst_e2e_lineloss.moc"
