// What the window does with replies it must not take, with replies that do not arrive
// whole, and with a line that goes away, against an emulated controller over a real
// pseudo-terminal.

#include "link/LinkControl.h"
#include "settings/BlockCodec.h"
#include "support/LinkBench.h"
#include "support/MessageBoxWatcher.h"
#include "ui/Application.h"
#include "ui/MainForm.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace torvane;
using enum NextOp;
using torvane::test::LinkBench;
using Fault = ControllerEmulator::Fault;
Q_DECLARE_METATYPE(ControllerEmulator::Fault)

namespace {

// Values no reply may bring into the window unnoticed: each differs from the window's
// start values.
void giveControllerOtherValues(ControllerEmulator &emulator)
{
    ControllerEmulator::Identity identity;
    identity.manufacturer = "OTHR";
    identity.model = "X999";
    identity.nominalVoltageCode = 0;
    identity.maxCurrent = 9;
    emulator.setIdentity(identity);
    QByteArray basic(24, char(30));
    basic[0] = char(20); // a low-battery value the "24V" run would have
    emulator.setBlock('R', basic);
    emulator.setBlock('S', QByteArray("\x03\x05\x20\x09\x06\x30\x20\x40\x03\x40\x40", 11));
    emulator.setBlock('T', QByteArray("\x05\x06\x01\x02\x20\x30", 6));
}

} // namespace

class tst_E2eFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void replyNotTaken_data();
    void replyNotTaken();
    void lineLost_data();
    void lineLost();
    void lineLostUnderMessage();

private:
    // "Disconnect", a fresh controller, "Connect" and "Read Flash": all as new.
    void recoverWithNewController();

    // The controllers' ports are offered under names here: a pulled lead's name stays
    // gone, where a bare terminal's number may go to another test's terminal at once.
    QTemporaryDir m_folder;
    std::unique_ptr<LinkBench> m_bench;
};

void tst_E2eFaults::initTestCase()
{
    setUpApplication(*qApp);
    QApplication::setQuitOnLastWindowClosed(false);
}

void tst_E2eFaults::init()
{
    m_bench = std::make_unique<LinkBench>();
    QVERIFY(m_bench->start(m_folder.filePath(QStringLiteral("ttyLEAD"))));
}

void tst_E2eFaults::cleanup()
{
    m_bench.reset();
}

void tst_E2eFaults::replyNotTaken_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("opWhileReplying"); // -1: the one the action set
    QTest::addColumn<int>("chunks");
    QTest::addColumn<NextOp>("opAfter");

    const QString connect = QStringLiteral("Connect");
    // The connect timer's handler, fired by hand while connected: a late identity.
    const QString askIdentity = QStringLiteral("ask identity");
    const auto button = [](const char *name) { return QString::fromLatin1(name); };

    // Whole replies under a next_op that does not take them.
    QTest::newRow("Basic reply while idle")
        << button("btnBasRead") << Fault::Normal << int(opIdle) << 1 << opIdle;
    QTest::newRow("Pedal Assist reply while connecting")
        << button("btnPASRead") << Fault::Normal << int(opConnect) << 1 << opConnect;
    QTest::newRow("Throttle Handle reply while idle")
        << button("btnThrRead") << Fault::Normal << int(opIdle) << 1 << opIdle;
    QTest::newRow("identity while idle") << askIdentity << Fault::Normal << -1 << 1 << opIdle;
    QTest::newRow("identity while reading")
        << askIdentity << Fault::Normal << int(opReadAll) << 1 << opReadAll;
    // No reply letter at all.
    QTest::newRow("garbage for a read")
        << button("btnBasRead") << Fault::Garbage << -1 << 1 << opReadOne;
    QTest::newRow("garbage for a write")
        << button("btnThrWrite") << Fault::Garbage << -1 << 1 << opWriteOne;
    QTest::newRow("garbage for the identity") << connect << Fault::Garbage << -1 << 2 << opIdle;
    // Replies that are not whole: a part of one, or one in two chunks.
    QTest::newRow("short Basic reply")
        << button("btnBasRead") << Fault::ShortReply << -1 << 1 << opReadOne;
    QTest::newRow("short Throttle Handle reply")
        << button("btnThrRead") << Fault::ShortReply << -1 << 1 << opReadOne;
    QTest::newRow("short identity") << connect << Fault::ShortReply << -1 << 2 << opIdle;
    QTest::newRow("split Basic reply")
        << button("btnBasRead") << Fault::SplitReply << -1 << 2 << opReadOne;
    QTest::newRow("split Pedal Assist reply")
        << button("btnPASRead") << Fault::SplitReply << -1 << 2 << opReadOne;
    // A write's acknowledgement cut in two is no acknowledgement: its first chunk ends the
    // write (the link control's test of wrong acknowledgements has it).
    QTest::newRow("split identity") << connect << Fault::SplitReply << -1 << 2 << opIdle;
}

void tst_E2eFaults::replyNotTaken()
{
    QFETCH(QString, action);
    QFETCH(Fault, fault);
    QFETCH(int, opWhileReplying);
    QFETCH(int, chunks);
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();
    const bool connecting = action == QLatin1String("Connect");
    if (!connecting)
        QVERIFY(b.connectController());
    giveControllerOtherValues(b.emulator());
    b.emulator().setFault(fault);
    const QStringList before = b.fieldSnapshot();
    const bool connectedBefore = b.hasConnectedSet();

    if (connecting) {
        LinkBench::click(f.btnPortConnect);
    } else if (action == QLatin1String("ask identity")) {
        f.TimerConnectTimer();
        f.TimerConnect->stop(); // one request is enough
    } else {
        LinkBench::click(f.findChild<QPushButton *>(action));
    }
    // The request is on its way and its answer is not yet back.
    if (opWhileReplying >= 0)
        f.next_op = NextOp(opWhileReplying);

    QVERIFY(b.waitForChunks(chunks, 5000));
    const auto firstRequest = b.emulator().receivedFrames().front();
    if (connecting)
        LinkBench::click(f.btnPortDisconnect); // ends the retry; no more answers to wait for
    else
        QTest::qWait(300); // a chunk more would show here

    QCOMPARE(b.chunkCount(), chunks);
    QCOMPARE(b.fieldSnapshot(), before);
    QCOMPARE(b.boxes().count(), 0);
    QTEST(f.next_op, "opAfter");
    // Not taken, so no restart either. The emulator notes the port's close on its own
    // thread, a moment after Disconnect has closed it.
    QTRY_COMPARE_WITH_TIMEOUT(b.portEventsBetween(firstRequest.at),
                              connecting ? QStringLiteral("closed") : QString(), 2000);
    // The block buttons follow the link: off while the request still waits for its
    // answer (the reply time-out has not come yet), as they were once it has ended.
    if (!connecting)
        QCOMPARE(b.hasConnectedSet(), connectedBefore && !f.busy());
}

void tst_E2eFaults::recoverWithNewController()
{
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();
    LinkBench::click(f.btnPortDisconnect);
    QVERIFY(b.hasDisconnectedSet());
    QVERIFY(b.replaceEmulator(m_folder.filePath(QStringLiteral("ttyLEAD-replaced"))));
    QVERIFY(b.connectController());
    QCOMPARE(f.next_op, opIdle);

    const int boxesBefore = b.boxes().count();
    LinkBench::click(f.btnReadFlash);
    QVERIFY2(b.boxes().waitForCount(boxesBefore + 1, 8000), qPrintable(b.lineRecord()));
    QCOMPARE(b.boxes().last().text, QStringLiteral("Flash read successful"));
    QCOMPARE(b.frames(), (QList<QByteArray>{"\x11R", "\x11S", "\x11T"}));
    for (char letter : {'R', 'S', 'T'})
        QCOMPARE(encodeBlock(letter, f), b.emulator().block(letter));
    QCOMPARE(f.next_op, opIdle);
}

void tst_E2eFaults::lineLost_data()
{
    QTest::addColumn<QString>("action"); // empty: connected and idle
    // 0: the controller stays silent and the cable goes once the request is out;
    // 1: the cable goes right after the first reply has been handled.
    QTest::addColumn<int>("pullAfterChunks");
    QTest::addColumn<QString>("details");
    QTest::addColumn<NextOp>("opAfter"); // the operation has ended

    QTest::newRow("connected and idle")
        << QString() << 0 << "No operation was under way." << opIdle;
    QTest::newRow("Connect") << "btnPortConnect" << 0
                             << "Connect was under way; the controller had not answered." << opIdle;
    QTest::newRow("Basic READ") << "btnBasRead" << 0
                                << "Reading Basic was under way; the block was not read." << opIdle;
    QTest::newRow("Pedal Assist WRITE")
        << "btnPASWrite" << 0
        << "Writing Pedal Assist was under way; whether the controller stored it is unknown."
        << opIdle;
    QTest::newRow("Read Flash after Basic")
        << "btnReadFlash"
        << 1
        // The next request waits its 50 ms on a timer: the loss comes first.
        << "Read Flash was under way.\nRead: Basic.\nNot asked for: Pedal Assist, Throttle "
           "Handle."
        << opIdle;
    QTest::newRow("Write Flash after Basic")
        << "btnWriteFlash" << 1
        << "Write Flash was under way.\nWritten: Basic.\nNot sent: Pedal Assist, Throttle "
           "Handle."
        << opIdle;
}

void tst_E2eFaults::lineLost()
{
    QFETCH(QString, action);
    QFETCH(int, pullAfterChunks);
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();
    const bool connecting = action == QLatin1String("btnPortConnect");
    if (!connecting)
        QVERIFY(b.connectController());
    const QStringList before = b.fieldSnapshot();
    const QStringList throttleBefore = b.blockSnapshot('T');
    const QByteArray basicBefore = b.emulator().block('R');
    const QByteArray throttleStored = b.emulator().block('T');

    bool pulled = false;
    if (pullAfterChunks > 0) {
        // Connected after the window's own handler: the line goes once the reply has
        // been handled, with the next block's request just handed over.
        QObject::connect(&f.CommPort, &TComm::ReceiveData, &f, [&] {
            if (!pulled && b.chunkCount() >= pullAfterChunks) {
                pulled = true;
                b.emulator().pullCable();
            }
        });
    } else {
        b.emulator().setFault(Fault::Silent);
    }
    if (!action.isEmpty())
        LinkBench::click(f.findChild<QPushButton *>(action));
    if (pullAfterChunks > 0) {
        QTRY_VERIFY_WITH_TIMEOUT(pulled, 5000);
    } else {
        if (!action.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(!b.emulator().receivedFrames().empty(), 5000);
        b.emulator().pullCable();
    }

    QVERIFY(b.boxes().waitForCount(1, 5000));
    QTest::qWait(700); // a second report, or a connect retry, would show here
    QCOMPARE(b.boxes().count(), 1);
    const auto box = b.boxes().last();
    QCOMPARE(box.text, QStringLiteral("Connection to controller lost!"));
    QCOMPARE(box.caption, QStringLiteral("ERROR"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QTEST(box.informative, "details");
    // What Disconnect leaves.
    QVERIFY(b.hasDisconnectedSet());
    QVERIFY(!f.CommPort.isOpen());
    QVERIFY(!f.TimerConnect->isActive());
    QTEST(f.next_op, "opAfter");
    if (pullAfterChunks > 0) {
        // The first block went through, the last was never asked for.
        QCOMPARE(encodeBlock('R', f), b.emulator().block('R'));
        QCOMPARE(b.blockSnapshot('T'), throttleBefore);
        QCOMPARE(b.emulator().block('T'), throttleStored);
    } else {
        QCOMPARE(b.fieldSnapshot(), before);
        QCOMPARE(b.emulator().block('R'), basicBefore);
    }
    recoverWithNewController();
}

void tst_E2eFaults::lineLostUnderMessage()
{
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();
    QVERIFY(b.connectController());

    // The Throttle Handle read's message comes before its Idle step (a write's comes
    // only once it was read back and is over). The line goes while it is up, and the
    // box stays up until the loss has been reported above it.
    b.boxes().setAnswering(false);
    QTimer closer;
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, &f, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Ok)->click();
    });
    b.boxes().setOnShown([&](const MessageBoxWatcher::Box &box) {
        if (box.text == QLatin1String("Throttle Handle flash read successful"))
            b.emulator().pullCable();
        else
            closer.start();
    });
    LinkBench::click(f.btnThrRead);
    QVERIFY(b.boxes().waitForCount(2, 5000));
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 2000);
    b.boxes().setOnShown({});
    closer.stop();

    const auto shown = b.boxes().boxes();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].text, QStringLiteral("Throttle Handle flash read successful"));
    QCOMPARE(shown[1].text, QStringLiteral("Connection to controller lost!"));
    // The box came before the read's Idle step: it was still under way.
    QCOMPARE(shown[1].informative,
             QStringLiteral("Reading Throttle Handle was under way; the block was read."));
    // The handler's restart did not reopen the port behind the disconnected buttons,
    // so no open error followed either.
    QVERIFY(!f.CommPort.isOpen());
    QVERIFY(b.hasDisconnectedSet());
    b.boxes().setAnswering(true);
    recoverWithNewController();
}

QTEST_MAIN(tst_E2eFaults)
#include "tst_e2e_faults.moc"
