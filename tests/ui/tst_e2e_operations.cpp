// One operation at a time, each ending in one report: a controller that falls silent, a
// second click in the middle of Write Flash, Exit and a termination request while it
// runs. The window against an emulated controller over a real pseudo-terminal; the
// moments are swept, not picked.

#include "link/LinkControl.h"
#include "support/ChainReports.h"
#include "support/LinkBench.h"
#include "support/MessageBoxWatcher.h"
#include "support/WindowButtons.h"
#include "ui/Application.h"
#include "ui/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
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
    QCOMPARE(readRequests(b.emulator()), 0);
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
    QCOMPARE(f.isVisible(), !leave);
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

QTEST_MAIN(tst_E2eOperations)
#include "tst_e2e_operations.moc"
