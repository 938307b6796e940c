// One operation at a time, each ending in one report: a controller that falls silent, a
// second click in the middle of Write Flash, Exit and a termination request while it
// runs. The window against an emulated controller over a real pseudo-terminal; the
// moments are swept, not picked.

#include "link/LinkControl.h"
#include "support/ChainReports.h"
#include "support/LinkBench.h"
#include "support/MessageBoxWatcher.h"
#include "support/ProfileText.h"
#include "support/TestValues.h"
#include "support/WindowButtons.h"
#include "ui/Application.h"
#include "ui/MainForm.h"
#include "ui/NumberEdit.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace torvane;
using torvane::test::blockButtons;
using torvane::test::silentChainDetails;
using enum NextOp;
using torvane::test::LinkBench;
using Fault = ControllerEmulator::Fault;

namespace {

// The write frames (0x16, letter, ...) the emulator received, as their letters.
QByteArray writtenLetters(const ControllerEmulator &emulator)
{
    QByteArray letters;
    for (const auto &frame : emulator.receivedFrames()) {
        if (frame.bytes.size() > 2 && frame.bytes.at(0) == 0x16)
            letters.append(frame.bytes.at(1));
    }
    return letters;
}

int readRequests(const ControllerEmulator &emulator)
{
    int count = 0;
    for (const auto &frame : emulator.receivedFrames())
        count += frame.bytes.size() == 2 && frame.bytes.at(0) == 0x11 ? 1 : 0;
    return count;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The blocks a report's line names ("Written: Basic, Pedal Assist." gives 2; "none" 0).
int listed(const QString &details, const QString &heading)
{
    for (const QString &line : details.split(QLatin1Char('\n'))) {
        if (!line.startsWith(heading + QStringLiteral(": ")))
            continue;
        const QString blocks = line.mid(heading.size() + 2).chopped(1);
        return blocks == QLatin1String("none") ? 0 : int(blocks.split(QStringLiteral(", ")).size());
    }
    return 0;
}

// Runs action once at a moment of an operation about to start: offsetMs after the
// window has handled its replies-th reply (0: after the click that starts it). The
// offsets cover the 50 ms wait before the next request, the request on the line and
// the wait for its answer.
void atMoment(LinkBench &b, int replies, int offsetMs, std::function<void()> action)
{
    TMainForm &f = b.form();
    auto fire = [action = std::move(action), offsetMs, &f]() mutable {
        QTimer::singleShot(offsetMs, &f, std::move(action));
    };
    if (replies == 0) {
        fire();
        return;
    }
    auto *connection = new QMetaObject::Connection;
    *connection = QObject::connect(&f.CommPort, &TComm::ReceiveData, &f,
                                   [&b, replies, connection, fire]() mutable {
                                       if (b.chunkCount() < replies)
                                           return;
                                       QObject::disconnect(*connection);
                                       delete connection;
                                       fire();
                                   });
}

// The moments of Write Flash swept: 0, 30 and 120 ms after the click and after each of
// the first two replies.
void addMoments(const char *what)
{
    QTest::addColumn<int>("replies");
    QTest::addColumn<int>("offsetMs");
    for (int replies = 0; replies <= 2; ++replies) {
        for (int offset : {0, 30, 120})
            QTest::addRow("%s, %d ms after %d replies", what, offset, replies) << replies << offset;
    }
}

} // namespace

class tst_E2eOperations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void waitsDoNotBlock();
    void silentController_data();
    void silentController();
    void secondClickDuringWriteFlash_data();
    void secondClickDuringWriteFlash();
    void exitDuringWriteFlash_data();
    void exitDuringWriteFlash();
    void terminationDuringWriteFlash_data();
    void terminationDuringWriteFlash();
    void writeFlashEndsUnderTheLeaveQuestion();
    void exitAfterWriteAsksOnlyForWhatWasNotWritten_data();
    void exitAfterWriteAsksOnlyForWhatWasNotWritten();
    void questionPreselections_data();
    void questionPreselections();
    void fileCommandsDuringReadFlash_data();
    void fileCommandsDuringReadFlash();

private:
    std::unique_ptr<LinkBench> m_bench;
};

void tst_E2eOperations::initTestCase()
{
    setUpApplication(*qApp);
    QApplication::setQuitOnLastWindowClosed(false);
}

void tst_E2eOperations::init()
{
    m_bench = std::make_unique<LinkBench>();
    QVERIFY(m_bench->start());
}

void tst_E2eOperations::cleanup()
{
    m_bench.reset();
}

void tst_E2eOperations::waitsDoNotBlock()
{
    // The waits before each request return at once and go on from the event loop, so
    // the window is never frozen between the connect retries.
    TMainForm &f = m_bench->form();
    bool done = false;
    f.wait(80, [&] { done = true; });
    QVERIFY(!done);
    QTRY_VERIFY_WITH_TIMEOUT(done, 2000);
}

void tst_E2eOperations::silentController_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("answered"); // replies before the controller falls silent
    QTest::addColumn<QString>("details");

    QTest::newRow("Basic READ") << "btnBasRead" << 0
                                << "Reading Basic was under way; the block was not read.";
    QTest::newRow("Pedal Assist WRITE")
        << "btnPASWrite" << 0
        << "Writing Pedal Assist was under way; whether the controller stored it is unknown.";
    for (int i = 0; i < 3; ++i) {
        QTest::addRow("Read Flash, silent after %d", i)
            << "btnReadFlash" << i << silentChainDetails(false, i);
        QTest::addRow("Write Flash, silent after %d", i)
            << "btnWriteFlash" << i << silentChainDetails(true, i);
    }
}

void tst_E2eOperations::silentController()
{
    QFETCH(QString, button);
    QFETCH(int, answered);
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();
    QVERIFY(b.connectController());

    // After the window's own handler: the next request is not yet out.
    const QMetaObject::Connection silencer =
        QObject::connect(&f.CommPort, &TComm::ReceiveData, &f, [&] {
            if (b.chunkCount() >= answered)
                b.emulator().setFault(Fault::Silent);
        });
    if (answered == 0)
        b.emulator().setFault(Fault::Silent);
    LinkBench::click(f.findChild<QPushButton *>(button));
    QVERIFY(f.busy());
    QVERIFY2(b.boxes().waitForCount(1, 8000), qPrintable(b.lineRecord()));
    const auto box = b.boxes().last();
    QCOMPARE(box.text, QStringLiteral("The controller did not answer!"));
    QCOMPARE(box.caption, QStringLiteral("ERROR"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QTEST(box.informative, "details");
    // Connected and idle, the port still open.
    QVERIFY(!f.busy());
    QCOMPARE(f.next_op, opIdle);
    QVERIFY(b.hasConnectedSet());
    QVERIFY(f.CommPort.isOpen());
    QCOMPARE(b.boxes().count(), 1);

    // And usable: the next button is obeyed, its request goes out.
    QObject::disconnect(silencer);
    const size_t before = b.emulator().receivedFrames().size();
    LinkBench::click(f.btnBasRead);
    QVERIFY(f.busy());
    QTRY_COMPARE_WITH_TIMEOUT(b.emulator().receivedFrames().size(), before + 1, 3000);
    QCOMPARE(b.emulator().receivedFrames().back().bytes, QByteArray("\x11R"));
}

void tst_E2eOperations::secondClickDuringWriteFlash_data()
{
    QTest::addColumn<int>("replies");
    QTest::addColumn<int>("offsetMs");
    QTest::addColumn<QString>("second");
    for (int replies = 0; replies <= 2; ++replies) {
        for (int offset : {0, 30, 120}) {
            QTest::addRow("Read Flash, %d ms after %d replies", offset, replies)
                << replies << offset << QStringLiteral("btnReadFlash");
        }
    }
    for (const char *second : {"btnBasRead", "btnThrWrite", "btnWriteFlash"})
        QTest::addRow("%s, 30 ms after 1 reply", second) << 1 << 30 << QString::fromLatin1(second);
}

void tst_E2eOperations::secondClickDuringWriteFlash()
{
    QFETCH(int, replies);
    QFETCH(int, offsetMs);
    QFETCH(QString, second);
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();
    QVERIFY(b.connectController());

    bool busyAtClick = false;
    QString stateAtClick;
    atMoment(b, replies, offsetMs, [&] {
        busyAtClick = f.busy();
        // What a person sees at that moment.
        for (QPushButton *button : blockButtons(f)) {
            if (button->isEnabled())
                stateAtClick += button->objectName() + QStringLiteral(" enabled; ");
        }
        if (f.mnLoad->isEnabled() || f.mnSaveAs->isEnabled() || f.mnRestoreBackup->isEnabled())
            stateAtClick += QStringLiteral("Load, Save As or Restore Backup enabled; ");
        if (!f.btnPortDisconnect->isEnabled())
            stateAtClick += QStringLiteral("Disconnect disabled; ");
        if (f.cursor().shape() != Qt::WaitCursor)
            stateAtClick += QStringLiteral("no wait cursor; ");
        QTest::mouseClick(f.findChild<QPushButton *>(second), Qt::LeftButton);
    });
    LinkBench::click(f.btnWriteFlash);
    QVERIFY2(b.boxes().waitForCount(1, 10000), qPrintable(b.lineRecord()));
    QTest::qWait(500); // a second operation's request or box would show here

    QVERIFY2(busyAtClick, "the chain was over before the second click");
    QVERIFY2(stateAtClick.isEmpty(), qPrintable(stateAtClick));
    QCOMPARE(b.boxes().count(), 1);
    QCOMPARE(b.boxes().last().text, QStringLiteral("Flash write successful"));
    QCOMPARE(writtenLetters(b.emulator()), QByteArray("RST"));
    // Only Write Flash's own read-back asked for the blocks; no second operation did.
    QCOMPARE(readRequests(b.emulator()), 3);
    QVERIFY(!f.busy());
    QVERIFY(b.hasConnectedSet());
    QVERIFY(f.mnLoad->isEnabled() && f.mnSaveAs->isEnabled() && f.mnRestoreBackup->isEnabled());
    QCOMPARE(f.cursor().shape(), Qt::ArrowCursor);
}

void tst_E2eOperations::exitDuringWriteFlash_data()
{
    QTest::addColumn<int>("replies");
    QTest::addColumn<int>("offsetMs");
    QTest::addColumn<bool>("leave");
    for (int replies = 0; replies <= 2; ++replies) {
        for (int offset : {0, 30, 120}) {
            QTest::addRow("stay, %d ms after %d replies", offset, replies)
                << replies << offset << false;
            QTest::addRow("leave, %d ms after %d replies", offset, replies)
                << replies << offset << true;
        }
    }
}

void tst_E2eOperations::exitDuringWriteFlash()
{
    QFETCH(int, replies);
    QFETCH(int, offsetMs);
    QFETCH(bool, leave);
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();
    QVERIFY(b.connectController());

    b.boxes().queueAnswer(leave ? QMessageBox::Yes : QMessageBox::No);
    // The question's box runs the event loop: on a machine that holds the program back
    // for a moment, the last reply can come and end the chain before the question is
    // answered. Success is then the word, and leaving comes after it.
    bool endedBeforeAnswer = false;
    b.boxes().setOnShown([&](const MessageBoxWatcher::Box &) {
        if (b.boxes().count() == 2)
            endedBeforeAnswer = b.boxes().boxes().front().answer == QMessageBox::NoButton;
    });
    atMoment(b, replies, offsetMs, [&] { f.mnExit->trigger(); });
    LinkBench::click(f.btnWriteFlash);
    QVERIFY2(b.boxes().waitForCount(2, 10000), qPrintable(b.lineRecord()));
    QTest::qWait(1000); // a request sent after leaving would show here
    b.boxes().setOnShown({});

    const auto shown = b.boxes().boxes();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].text, QStringLiteral("Write Flash is under way. Leave anyway?"));
    // Enter and Escape both stay; a chain that ended under the question left as asked.
    QCOMPARE(shown[0].escape, QMessageBox::No);
    if (!endedBeforeAnswer)
        QCOMPARE(shown[0].preselected, QMessageBox::No);
    QCOMPARE(f.isVisible(), !leave && !endedBeforeAnswer);
    if (!leave || endedBeforeAnswer) {
        QCOMPARE(shown[1].text, QStringLiteral("Flash write successful"));
        QCOMPARE(writtenLetters(b.emulator()), QByteArray("RST"));
        return;
    }
    QCOMPARE(shown[1].text, QStringLiteral("Operation interrupted!"));
    QCOMPARE(shown[1].caption, QStringLiteral("ERROR"));
    const QString details = shown[1].informative;
    QVERIFY2(details.startsWith(QStringLiteral("Write Flash was under way.\nWritten: ")),
             qPrintable(details));
    // Every block sent is either written or said to be unanswered; no more were sent.
    const QByteArray sent = writtenLetters(b.emulator());
    QCOMPARE(listed(details, QStringLiteral("Written")) +
                 listed(details, QStringLiteral("Sent, no answer")),
             int(sent.size()));
    QCOMPARE(listed(details, QStringLiteral("Not sent")), 3 - int(sent.size()));
}

void tst_E2eOperations::terminationDuringWriteFlash_data()
{
    addMoments("SIGTERM");
}

void tst_E2eOperations::terminationDuringWriteFlash()
{
    QFETCH(int, replies);
    QFETCH(int, offsetMs);
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();
    QVERIFY(b.connectController());

    QStringList notes;
    f.terminationEnd = [&](const QString &note) { notes << note; };
    atMoment(b, replies, offsetMs, [&] { f.terminationRequested(); });
    LinkBench::click(f.btnWriteFlash);
    QTRY_VERIFY_WITH_TIMEOUT(!notes.isEmpty(), 10000);
    QTest::qWait(1000); // a request sent after the note would show here

    QCOMPARE(notes.size(), 1);
    const QString note = notes.front();
    QVERIFY2(note.startsWith(QStringLiteral("Terminated: Write Flash was under way.\nWritten: ")),
             qPrintable(note));
    // The block in flight was let end: every block sent is written, none left open.
    const QByteArray sent = writtenLetters(b.emulator());
    QCOMPARE(listed(note, QStringLiteral("Written")), int(sent.size()));
    QVERIFY2(!note.contains(QStringLiteral("Sent, no answer")), qPrintable(note));
    QCOMPARE(listed(note, QStringLiteral("Not sent")), 3 - int(sent.size()));
    QVERIFY(QByteArray("RST").startsWith(sent));
    QCOMPARE(b.boxes().count(), 0);
}

// Write Flash ends while "Leave anyway?" is up: the question goes, the success shows in
// its place, not over it, and the window then leaves as the technician asked.
void tst_E2eOperations::writeFlashEndsUnderTheLeaveQuestion()
{
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();
    QVERIFY(b.connectController());
    b.boxes().setAnswering(false);
    bool questionGoneFirst = false;
    b.boxes().setOnShown([&](const MessageBoxWatcher::Box &box) {
        if (box.text.contains(QStringLiteral("Leave anyway")))
            return;
        questionGoneFirst = true;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *other = qobject_cast<QMessageBox *>(top);
            if (other && other->isVisible() && other->text().contains("Leave anyway"))
                questionGoneFirst = false;
        }
        QTimer::singleShot(0, [] {
            if (auto *shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                shown->done(QMessageBox::Ok);
        });
    });
    atMoment(b, 0, 0, [&] { f.mnExit->trigger(); });
    LinkBench::click(f.btnWriteFlash);
    QVERIFY2(b.boxes().waitForCount(2, 15000), qPrintable(b.lineRecord()));
    QTRY_VERIFY_WITH_TIMEOUT(!f.isVisible(), 5000);
    b.boxes().setOnShown({});

    const auto shown = b.boxes().boxes();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].text, QStringLiteral("Write Flash is under way. Leave anyway?"));
    QCOMPARE(shown[1].text, QStringLiteral("Flash write successful"));
    QVERIFY(questionGoneFirst);
    QCOMPARE(writtenLetters(b.emulator()), QByteArray("RST"));
}

void tst_E2eOperations::exitAfterWriteAsksOnlyForWhatWasNotWritten_data()
{
    QTest::addColumn<bool>("otherPage"); // the change is on a page the WRITE did not send
    QTest::newRow("change written") << false;
    QTest::newRow("change on another page") << true;
}

// A page written to the controller holds no change to lose; another page still does.
void tst_E2eOperations::exitAfterWriteAsksOnlyForWhatWasNotWritten()
{
    QFETCH(bool, otherPage);
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();
    QVERIFY(b.connectController());
    b.boxes().clear();
    (otherPage ? f.spePASKeepCurr : f.speBasCurrLim)->setValue(12);
    LinkBench::click(f.btnBasWrite);
    QVERIFY2(b.boxes().waitForCount(1, 10000), qPrintable(b.lineRecord()));
    QCOMPARE(b.boxes().last().text, QStringLiteral("Basic flash write successful"));
    QTRY_VERIFY_WITH_TIMEOUT(!f.busy(), 5000);

    b.boxes().queueAnswer(QMessageBox::Cancel);
    f.mnExit->trigger();
    QCOMPARE(b.boxes().count(), otherPage ? 2 : 1);
    QCOMPARE(f.isVisible(), otherPage);
}

void tst_E2eOperations::questionPreselections_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("preselected"); // what Enter answers
    // Added by this program, and its Yes writes: No.
    QTest::newRow("write of a profile for another controller")
        << "Write it anyway?" << int(QMessageBox::No);
    // The window's own question before a file is replaced keeps Yes.
    QTest::newRow("replace of a file") << "Do you want to replace it?" << int(QMessageBox::Yes);
}

void tst_E2eOperations::questionPreselections()
{
    QFETCH(QString, question);
    QFETCH(int, preselected);
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();
    QTemporaryDir dir;
    const QString profile = dir.filePath("shop.el");
    QVERIFY(torvane::test::writeFile(
        profile, torvane::test::completeProfile() +
                     "[Controller]\r\nModel=M250\r\nFirmware=V3.4.5.6\r\n"
                     "NominalVoltage=24V\r\nMaxCurrent=25\r\nDate=2026-12-01\r\n"));
    f.LoadFileDialogCanClose(profile);
    QCOMPARE(f.ActiveFile, profile);
    QVERIFY(b.connectController());
    b.boxes().clear();
    // Escape: the box's escape button answers.
    b.boxes().queueAnswer(QMessageBox::NoButton);
    if (question.contains("replace")) {
        f.fileDialogStandIn = [&](QFileDialog &) { return profile; };
        f.mnSaveAs->trigger();
    } else {
        LinkBench::click(f.btnWriteFlash);
    }
    QVERIFY(b.boxes().waitForCount(1, 5000));
    QTest::qWait(300); // a write that Escape let through would be on the line by now
    const MessageBoxWatcher::Box box = b.boxes().boxes().front();
    QVERIFY2(box.text.endsWith(question), qPrintable(box.text));
    QCOMPARE(int(box.preselected), preselected);
    QCOMPARE(box.escape, QMessageBox::No);
    QCOMPARE(box.answer, QMessageBox::No);
    QCOMPARE(b.boxes().count(), 1);
    QCOMPARE(writtenLetters(b.emulator()), QByteArray());
}

void tst_E2eOperations::fileCommandsDuringReadFlash_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<int>("replies");
    QTest::newRow("Ctrl+S at the click") << QKeySequence(Qt::CTRL | Qt::Key_S) << 0;
    QTest::newRow("Ctrl+S after Basic came") << QKeySequence(Qt::CTRL | Qt::Key_S) << 1;
    QTest::newRow("Ctrl+L after Basic came") << QKeySequence(Qt::CTRL | Qt::Key_L) << 1;
}

// While Read Flash runs, Save, Save As and Load are off with their shortcuts: a file
// saved then would hold pages half read, a mix no controller and no profile ever held.
void tst_E2eOperations::fileCommandsDuringReadFlash()
{
    QFETCH(QKeySequence, keys);
    QFETCH(int, replies);
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();
    QTemporaryDir dir;
    const QString profile = dir.filePath("shop.el");
    const QByteArray written =
        torvane::test::completeProfile({"Basic/LC=7", "Throttle Handle/SV=9"});
    QVERIFY(torvane::test::writeFile(profile, written));
    f.LoadFileDialogCanClose(profile);
    QCOMPARE(f.ActiveFile, profile);
    QVERIFY(b.connectController());
    QStringList dialogs;
    f.fileDialogStandIn = [&](QFileDialog &dialog) {
        dialogs << dialog.objectName();
        return QString();
    };
    // The shortcuts work in the active window only (a box takes that from it).
    auto activate = [&f] {
        f.activateWindow();
        QApplication::setActiveWindow(&f);
        return QTest::qWaitForWindowActive(&f);
    };
    QVERIFY(activate());

    QString offered;
    atMoment(b, replies, 30, [&] {
        for (QAction *command : {f.mnSave, f.mnSaveAs, f.mnLoad})
            offered += command->isEnabled() ? command->objectName() + QLatin1Char(' ') : QString();
        QTest::keySequence(f.speBasCurrLim, keys);
    });
    LinkBench::click(f.btnReadFlash);
    QVERIFY2(b.boxes().waitForCount(1, 15000), qPrintable(b.lineRecord()));
    QCOMPARE(b.boxes().last().text, QStringLiteral("Flash read successful"));
    QCOMPARE(contents(profile), written);
    QVERIFY2(offered.isEmpty(), qPrintable(offered));
    QCOMPARE(dialogs, QStringList());

    // Once the read is over, the same keys work again.
    QVERIFY(f.mnSave->isEnabled() && f.mnSaveAs->isEnabled() && f.mnLoad->isEnabled());
    QVERIFY(activate());
    QTest::keySequence(f.speBasCurrLim, keys);
    if (keys == QKeySequence(Qt::CTRL | Qt::Key_L))
        QCOMPARE(dialogs, QStringList{"LoadFileDialog"});
    else
        QVERIFY(contents(profile) != written);
}

QTEST_MAIN(tst_E2eOperations)
#include "tst_e2e_operations.moc"
