// Reading and writing the three blocks between the window and an emulated controller
// over a real pseudo-terminal: single blocks, the two chains, and a chain the
// controller stops with a rejection.

#include "link/LinkControl.h"
#include "settings/BlockCodec.h"
#include "settings/BlockTable.h"
#include "settings/FieldTable.h"
#include "support/LinkBench.h"
#include "support/MessageBoxWatcher.h"
#include "support/TestValues.h"
#include "support/TitleLog.h"
#include "ui/Application.h"
#include "ui/LowBatCombo.h"
#include "ui/MainForm.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <thread>

using namespace torvane;
using enum NextOp;
using torvane::test::LinkBench;
using torvane::test::writeFrame;
using Clock = std::chrono::steady_clock;

namespace {

using torvane::test::bytes;

using torvane::test::controllerValues;
using torvane::test::windowValues;

int replyLength(char letter, bool write)
{
    return write ? 2 : 2 + deviceValueCount(letter);
}

long long msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// The field control the window gives the focus to (an inner edit may be the widget
// itself). The window's own record, since the offscreen platform leaves no window
// active once a modal box has closed.
QWidget *focusedField(const QWidget &window)
{
    for (QWidget *w = window.focusWidget(); w; w = w->parentWidget()) {
        if (fieldFromName(w->objectName()))
            return w;
    }
    return nullptr;
}

} // namespace

class tst_E2eReadWrite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void singleBlock_data();
    void singleBlock();
    void chain_data();
    void chain();
    void readShowsWhatTheControllerHolds();
    void writeOfAControllerThatKeepsNothing();
    void writeFlashStopsAtPedalAssist_data();
    void writeFlashStopsAtPedalAssist();

private:
    void setWindowValues(char letter);
    QPushButton *button(const QString &name) const;
    // Checks that each request's whole reply came before a restart of the port, and that
    // the next request followed the reopen.
    // The first `writes` frames are write requests, the rest read requests.
    void checkRestarts(const std::vector<ControllerEmulator::ReceivedFrame> &frames,
                       const QByteArray &letters, int writes);

    std::unique_ptr<LinkBench> m_bench;
};

void tst_E2eReadWrite::initTestCase()
{
    setUpApplication(*qApp);
    QApplication::setQuitOnLastWindowClosed(false);
}

void tst_E2eReadWrite::init()
{
    m_bench = std::make_unique<LinkBench>();
    QVERIFY(m_bench->start());
    for (char letter : {'R', 'S', 'T'})
        m_bench->emulator().setBlock(letter, controllerValues(letter));
    QVERIFY(m_bench->connectController());
}

void tst_E2eReadWrite::cleanup()
{
    m_bench.reset();
}

void tst_E2eReadWrite::setWindowValues(char letter)
{
    const QByteArray values = windowValues(letter);
    decodeBlock(letter, reinterpret_cast<const quint8 *>(values.constData()), m_bench->form());
    QCOMPARE(encodeBlock(letter, m_bench->form()), values);
}

QPushButton *tst_E2eReadWrite::button(const QString &name) const
{
    return m_bench->form().findChild<QPushButton *>(name);
}

void tst_E2eReadWrite::checkRestarts(const std::vector<ControllerEmulator::ReceivedFrame> &frames,
                                     const QByteArray &letters, int writes)
{
    const auto events = m_bench->emulator().portEvents();
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto to = i + 1 < frames.size() ? frames[i + 1].at : Clock::time_point::max();
        QCOMPARE(m_bench->portEventsBetween(frames[i].at, to), QStringLiteral("closed opened"));
        const auto closed = std::find_if(events.begin(), events.end(),
                                         [&](const auto &e) { return e.at >= frames[i].at; });
        QVERIFY(closed != events.end());
        // The reply is whole (at 8.33 ms a byte) before the port closes.
        QVERIFY(msBetween(frames[i].at, closed->at) >=
                replyLength(letters[i], int(i) < writes) * 25 / 3);
    }
}

void tst_E2eReadWrite::singleBlock_data()
{
    QTest::addColumn<QString>("buttonName");
    QTest::addColumn<char>("letter");
    QTest::addColumn<bool>("write");
    QTest::addColumn<QString>("message");
    QTest::addColumn<NextOp>("opWhileShown");
    QTest::addColumn<QString>("portWhileShown");

    // The box is modal but runs the event loop: what next_op and the port show while it
    // is up is part of each reply's order of steps.
    const QString restarted = QStringLiteral("closed opened");
    QTest::newRow("Basic read") << QStringLiteral("btnBasRead") << 'R' << false
                                << QStringLiteral("Basic flash read successful") << opIdle
                                << restarted;
    QTest::newRow("Pedal Assist read")
        << QStringLiteral("btnPASRead") << 'S' << false
        << QStringLiteral("Pedal Assist flash read successful") << opIdle << restarted;
    QTest::newRow("Throttle Handle read")
        << QStringLiteral("btnThrRead") << 'T' << false
        << QStringLiteral("Throttle Handle flash read successful") << opReadOne << restarted;
    // A write's message comes once its block was read back and matched: all is over.
    QTest::newRow("Basic write") << QStringLiteral("btnBasWrite") << 'R' << true
                                 << QStringLiteral("Basic flash write successful") << opIdle
                                 << restarted;
    QTest::newRow("Pedal Assist write")
        << QStringLiteral("btnPASWrite") << 'S' << true
        << QStringLiteral("Pedal Assist flash write successful") << opIdle << restarted;
    QTest::newRow("Throttle Handle write")
        << QStringLiteral("btnThrWrite") << 'T' << true
        << QStringLiteral("Throttle Handle flash write successful") << opIdle << restarted;
}

void tst_E2eReadWrite::singleBlock()
{
    QFETCH(QString, buttonName);
    QFETCH(char, letter);
    QFETCH(bool, write);
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();
    if (write)
        setWindowValues(letter);
    QStringList others;
    for (char other : {'R', 'S', 'T'}) {
        if (other != letter)
            others << b.blockSnapshot(other);
    }

    auto opShown = NextOp(-1); // no box yet
    QString portShown;
    b.boxes().setOnShown([&](const MessageBoxWatcher::Box &) {
        opShown = f.next_op;
        // The box holds the window's thread here: what the emulator records after this
        // pause happened before the box.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        portShown = b.portEventsBetween(b.emulator().receivedFrames().back().at);
    });
    LinkBench::click(button(buttonName));
    QVERIFY(b.boxes().waitForCount(1, 5000));

    QCOMPARE(b.boxes().last().caption, QStringLiteral("Information"));
    QTEST(b.boxes().last().text, "message");
    QCOMPARE(b.boxes().last().icon, QMessageBox::Information);
    QTEST(opShown, "opWhileShown");
    QTEST(portShown, "portWhileShown");

    const auto frames = b.emulator().receivedFrames();
    // A write, then its read-back.
    QCOMPARE(frames.size(), size_t(write ? 2 : 1));
    QCOMPARE(frames.back().bytes, QByteArray("\x11").append(letter));
    if (write) {
        QCOMPARE(frames[0].bytes, writeFrame(letter, windowValues(letter)));
        QCOMPARE(b.emulator().block(letter), windowValues(letter));
        QCOMPARE(b.boxes().last().informative,
                 QStringLiteral("The values were read back and match."));
    } else {
        QCOMPARE(encodeBlock(letter, f), controllerValues(letter));
    }
    QTRY_COMPARE_WITH_TIMEOUT(b.portEventsBetween(frames.back().at),
                              QStringLiteral("closed opened"), 2000);
    QCOMPARE(f.next_op, opIdle);
    QVERIFY(f.CommPort.isOpen());
    QVERIFY(b.hasConnectedSet());
    QStringList othersAfter;
    for (char other : {'R', 'S', 'T'}) {
        if (other != letter)
            othersAfter << b.blockSnapshot(other);
    }
    QCOMPARE(othersAfter, others);
    QCOMPARE(b.boxes().count(), 1);
}

void tst_E2eReadWrite::chain_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("repeatGapMs"); // 0: each reply once
    // The busy titles in turn, before the window's own: the step and the share of the
    // bytes on the line done, at each request handed over and each reply taken.
    QTest::addColumn<QStringList>("busyTitles");

    const QString read = QStringLiteral("Flash read successful");
    const QString written = QStringLiteral("Flash write successful");
    // 53 bytes: requests of 2, replies of 26, 13 and 8.
    const QStringList reading = {"Read Flash 0%",  "Read Flash 3%",  "Read Flash 52%",
                                 "Read Flash 56%", "Read Flash 81%", "Read Flash 84%",
                                 "Read Flash 100%"};
    // 112 bytes: the frames of 28, 15 and 10, their 2-byte acknowledgements, then the
    // three blocks read back.
    const QStringList writing = {"Write Flash 0%",    "Write Flash 25%",   "Write Flash 26%",
                                 "Write Flash 40%",   "Write Flash 41%",   "Write Flash 50%",
                                 "Write Flash 52%",   "The read-back 52%", "The read-back 54%",
                                 "The read-back 77%", "The read-back 79%", "The read-back 91%",
                                 "The read-back 92%", "The read-back 100%"};
    QTest::newRow("Read Flash") << false << read << 0 << reading;
    QTest::newRow("Write Flash") << true << written << 0 << writing;
    // A controller that sends every reply twice: each copy answers nothing and must
    // neither ask for a block again nor write one twice, nor count on the line.
    QTest::newRow("Read Flash, replies repeated after 150 ms") << false << read << 150 << reading;
    QTest::newRow("Read Flash, replies repeated after 400 ms") << false << read << 400 << reading;
    QTest::newRow("Write Flash, replies repeated after 150 ms")
        << true << written << 150 << writing;
    QTest::newRow("Write Flash, replies repeated after 400 ms")
        << true << written << 400 << writing;
}

void tst_E2eReadWrite::chain()
{
    QFETCH(bool, write);
    QFETCH(int, repeatGapMs);
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();
    if (write) {
        for (char letter : {'R', 'S', 'T'})
            setWindowValues(letter);
    }
    if (repeatGapMs > 0) {
        b.emulator().setFault(ControllerEmulator::Fault::RepeatedReply);
        b.emulator().setRepeatGap(std::chrono::milliseconds(repeatGapMs));
    }

    auto opShown = NextOp(-1); // no box yet
    const QString idleTitle = f.windowTitle();
    QString titleShown;
    b.boxes().setOnShown([&](const MessageBoxWatcher::Box &) {
        opShown = f.next_op;
        titleShown = f.windowTitle();
    });
    const torvane::test::TitleLog titles(f);
    LinkBench::click(write ? f.btnWriteFlash : f.btnReadFlash);
    QVERIFY(b.boxes().waitForCount(1, 15000));
    QStringList expectedTitles;
    QFETCH(QStringList, busyTitles);
    for (const QString &busy : busyTitles)
        expectedTitles << busy + QStringLiteral(" - ") + idleTitle;
    // Read Flash's box comes before its end, with every byte in; Write Flash's after it.
    QCOMPARE(titleShown, write ? idleTitle : expectedTitles.last());
    QCOMPARE(titles.titles(), expectedTitles << idleTitle);
    QCOMPARE(b.boxes().last().caption, QStringLiteral("Information"));
    QTEST(b.boxes().last().text, "message");
    QCOMPARE(b.boxes().last().icon, QMessageBox::Information);
    // Write Flash's message comes once the three blocks were read back: all is over.
    QCOMPARE(opShown, write ? opIdle : opReadAll);

    const auto frames = b.emulator().receivedFrames();
    const int writes = write ? 3 : 0;
    QCOMPARE(frames.size(), size_t(writes + 3));
    const QByteArray letters = write ? QByteArray("RSTRST") : QByteArray("RST");
    for (int i = 0; i < int(frames.size()); ++i) {
        const char letter = letters[i];
        if (i < writes) {
            QCOMPARE(frames[i].bytes, writeFrame(letter, windowValues(letter)));
            QCOMPARE(b.emulator().block(letter), windowValues(letter));
        } else {
            QCOMPARE(frames[i].bytes, QByteArray("\x11").append(letter));
            if (!write)
                QCOMPARE(encodeBlock(letter, f), controllerValues(letter));
        }
    }
    // The emulator sees the last reopen a moment later than the window does.
    QTRY_COMPARE_WITH_TIMEOUT(b.portEventsBetween(frames.back().at),
                              QStringLiteral("closed opened"), 2000);
    checkRestarts(frames, letters, writes);
    QCOMPARE(f.next_op, opIdle);

    // Exactly one message: none for the blocks on the way.
    if (repeatGapMs > 0) {
        // The copies came, the last one after the message, and changed nothing. A copy
        // that meets the port's restart after its reply (the machine slow to hand the
        // reply over) is cleared by the reopen, as any bytes from while the port was
        // closed are: that one is never a chunk.
        const int replies = int(frames.size());
        b.waitForChunks(2 * replies, 3000);
        QTest::qWait(300);
        QVERIFY2(b.chunkCount() > replies && b.chunkCount() <= 2 * replies,
                 qPrintable(b.lineRecord()));
    } else {
        QTest::qWait(300);
    }
    QCOMPARE(b.boxes().count(), 1);
    QCOMPARE(b.frames().size(), qsizetype(frames.size()));
    QCOMPARE(f.next_op, opIdle);
}

// A controller that acknowledges every block and keeps none of them: only the read-back
// tells, and Write Flash ends in its error box, never in success.
void tst_E2eReadWrite::writeOfAControllerThatKeepsNothing()
{
    LinkBench &b = *m_bench;
    for (char letter : {'R', 'S', 'T'})
        setWindowValues(letter);
    b.emulator().setWriteHabit(ControllerEmulator::WriteHabit::KeepsNothing);
    LinkBench::click(b.form().btnWriteFlash);
    QVERIFY(b.boxes().waitForCount(1, 15000));
    QTest::qWait(300);
    QCOMPARE(b.boxes().count(), 1);
    const MessageBoxWatcher::Box box = b.boxes().last();
    QCOMPARE(box.caption, QStringLiteral("ERROR"));
    QCOMPARE(box.text, QStringLiteral("The values read back differ from those written!"));
    QVERIFY2(box.informative.startsWith(
                 QLatin1String("Write Flash was under way.\nWritten: Basic, Pedal Assist, "
                               "Throttle Handle.\nNot sent: none.\n")),
             qPrintable(box.informative));
    // Each field that differs, with what was sent and what came back.
    QVERIFY2(box.informative.contains(QRegularExpression(
                 QStringLiteral("\\nCurrent Limit \\[A\\] \\(Basic\\): sent \\d+, read back "
                                "\\d+\\n"))),
             qPrintable(box.informative));
    for (char letter : {'R', 'S', 'T'})
        QCOMPARE(b.emulator().block(letter), controllerValues(letter));
    QCOMPARE(b.form().next_op, opIdle);
    QVERIFY(b.hasConnectedSet());
}

// Values no entry stands for: shown as the controller holds them, named beneath the
// read's message, and written back unchanged.
void tst_E2eReadWrite::readShowsWhatTheControllerHolds()
{
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();
    QByteArray basic = controllerValues('R');
    basic[0] = char(30);  // the 48 V list runs from 38 to 43
    basic[2] = char(200); // an assist current limit beyond 100
    QByteArray pedal = controllerValues('S');
    pedal[2] = char(50); // 50 km/h
    QByteArray throttle = controllerValues('T');
    throttle[2] = char(2); // a third throttle mode
    b.emulator().setBlock('R', basic);
    b.emulator().setBlock('S', pedal);
    b.emulator().setBlock('T', throttle);

    LinkBench::click(f.btnReadFlash);
    QVERIFY(b.boxes().waitForCount(1, 15000));
    QCOMPARE(b.boxes().last().text, QStringLiteral("Flash read successful"));
    QCOMPARE(b.boxes().last().informative,
             QStringLiteral("The controller holds values that no entry of the window stands for; "
                            "they are shown and kept as the controller holds them:\n"
                            "Low Battery Protection [V] (Basic): 30, not in the list\n"
                            "Assist 0 Current Limit [%] (Basic): 200, outside its range\n"
                            "Speed Limit (Pedal Assist): 50km/h, not in the list\n"
                            "Mode (Throttle Handle): 2, not in the list"));
    QCOMPARE(f.cbbBasLowBat->currentText(), QStringLiteral("30"));
    QCOMPARE(f.findChild<QComboBox *>("cbbPASSpdLim")->currentText(),
             QStringLiteral("50km/h (not in the list)"));
    QCOMPARE(f.findChild<QComboBox *>("cbbThrMode")->currentText(),
             QStringLiteral("2 (not in the list)"));
    QCOMPARE(f.findChild<QAbstractSpinBox *>("speBasAssist0CurrLim")->text(),
             QStringLiteral("200"));

    // Write Flash gives the controller back exactly what it held.
    b.emulator().clearRecords();
    QTest::qWait(200);
    LinkBench::click(f.btnWriteFlash);
    QVERIFY(b.boxes().waitForCount(2, 15000));
    QCOMPARE(b.boxes().last().text, QStringLiteral("Flash write successful"));
    const auto frames = b.emulator().receivedFrames();
    QCOMPARE(frames.size(), size_t(6)); // the three blocks, then their read-back
    QCOMPARE(frames[0].bytes, writeFrame('R', basic));
    QCOMPARE(frames[1].bytes, writeFrame('S', pedal));
    QCOMPARE(frames[2].bytes, writeFrame('T', throttle));

    // A pick from the list replaces the held value, and its extra entry goes.
    auto *speed = f.findChild<QComboBox *>("cbbPASSpdLim");
    const int count = speed->count();
    speed->setCurrentIndex(3);
    QCOMPARE(speed->count(), count - 1);
    QCOMPARE(encodeBlock('S', f).at(2), char(3 + 14));
}

void tst_E2eReadWrite::writeFlashStopsAtPedalAssist_data()
{
    QTest::addColumn<int>("maxStartDegree");
    QTest::addColumn<int>("forcedStatus");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("field");

    QTest::newRow("start degree above the controller's limit")
        << 99 << -1 << QStringLiteral("Start Degree out of range, please reset!")
        << QStringLiteral("spePASStartDeg");
    QTest::newRow("speed limit rejected")
        << 255 << 2 << QStringLiteral("Speed Limit error, please reset!")
        << QStringLiteral("cbbPASSpdLim");
    QTest::newRow("pedal sensor rejected")
        << 255 << 0 << QStringLiteral("Pedal Sensor Type error, please reset!")
        << QStringLiteral("cbbPASPedalSensType");
    QTest::newRow("code naming nothing")
        << 255 << 12 << QStringLiteral("The controller did not accept the Pedal Assist block!")
        << QString();
}

void tst_E2eReadWrite::writeFlashStopsAtPedalAssist()
{
    QFETCH(int, maxStartDegree);
    QFETCH(int, forcedStatus);
    QFETCH(QString, message);
    QFETCH(QString, field);
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();
    for (char letter : {'R', 'S', 'T'})
        setWindowValues(letter);
    QByteArray maxima(11, char(0xFF));
    maxima[5] = char(maxStartDegree); // spePASStartDeg; the window's value is 100
    b.emulator().setLimits('S', QByteArray(11, '\0'), maxima);
    b.emulator().forceStatus('S', forcedStatus);
    f.btnWriteFlash->setFocus();
    f.pctrlProfile->setCurrentIndex(2);

    LinkBench::click(f.btnWriteFlash);
    QTRY_VERIFY_WITH_TIMEOUT(b.frames().size() >= 2, 5000);
    // Long enough for 'T' to follow an acceptance.
    QTest::qWait(1000);

    const auto frames = b.emulator().receivedFrames();
    QCOMPARE(frames.size(), size_t(2));
    QCOMPARE(frames[0].bytes, writeFrame('R', windowValues('R')));
    QCOMPARE(frames[1].bytes, writeFrame('S', windowValues('S')));
    QCOMPARE(b.emulator().block('R'), windowValues('R'));
    QCOMPARE(b.emulator().block('S'), controllerValues('S'));
    QCOMPARE(b.emulator().block('T'), controllerValues('T'));
    // Restarted after the accepted block only.
    QCOMPARE(b.portEventsBetween(frames[0].at, frames[1].at), QStringLiteral("closed opened"));
    QCOMPARE(b.portEventsBetween(frames[1].at), QString());

    // The chain has ended: idle and connected, the buttons usable again.
    QCOMPARE(f.next_op, opIdle);
    QVERIFY(b.hasConnectedSet());
    if (field.isEmpty()) {
        // A code that names no field still ends in a word, with the lists.
        QCOMPARE(b.boxes().count(), 1);
        QCOMPARE(b.boxes().last().text, message);
        QCOMPARE(b.boxes().last().caption, QStringLiteral("ERROR"));
        QCOMPARE(b.boxes().last().informative,
                 QStringLiteral("Write Flash was under way.\nWritten: Basic.\nRefused: Pedal "
                                "Assist.\nNot sent: Throttle Handle."));
        QCOMPARE(f.pctrlProfile->currentIndex(), 2);
        return;
    }
    QCOMPARE(b.boxes().count(), 1);
    QCOMPARE(b.boxes().last().text, message);
    QCOMPARE(b.boxes().last().caption, QStringLiteral("Error"));
    QCOMPARE(b.boxes().last().icon, QMessageBox::Warning);
    // Beneath the fixed text: where the chain stopped.
    QCOMPARE(b.boxes().last().informative,
             QStringLiteral("Written: Basic.\nRefused: Pedal Assist.\nNot sent: Throttle Handle."));
    QCOMPARE(f.pctrlProfile->currentIndex(), 1);
    QWidget *focused = focusedField(f);
    QVERIFY(focused);
    QCOMPARE(focused->objectName(), field);
}

QTEST_MAIN(tst_E2eReadWrite)
#include "tst_e2e_readwrite.moc"
