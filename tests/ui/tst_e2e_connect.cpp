// Connecting the window to an emulated controller over a real pseudo-terminal: the
// retried request, the identity it brings, "Disconnect" before any answer, the ports
// that cannot be opened, and one whose open never comes back (this program stands in
// for the system's open: support/preload/StuckOpen.cpp).

#include "link/LinkControl.h"
#include "link/TComm.h"
#include "support/LinkBench.h"
#include "support/MessageBoxWatcher.h"
#include "support/ProfileText.h"
#include "support/TestValues.h"
#include "ui/Application.h"
#include "ui/MainForm.h"
#include "ui/NumberEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace torvane;
using enum NextOp;
using torvane::test::LinkBench;
using torvane::test::numberTexts;
using Clock = std::chrono::steady_clock;
using Fault = ControllerEmulator::Fault;

namespace {

const QByteArray connectRequest = QByteArray::fromHex("115104b005");

long long msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

} // namespace

class tst_E2eConnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void retriesUntilTheIdentityArrives();
    void identityShown_data();
    void identityShown();
    void disconnectBeforeAnyAnswer();
    void waitingSaidAfterThreeSeconds_data();
    void waitingSaidAfterThreeSeconds();
    void openFailure_data();
    void openFailure();
    void heldCutOffOfAProfile_data();
    void heldCutOffOfAProfile();
    void stuckOpenLeavesTheWindowUsable();

private:
    QString m_stuckPort; // a name for the emulator's port whose open never comes back
    QString m_openGate;  // opened for writing, it lets the stuck open go on
    std::unique_ptr<LinkBench> m_bench;
};

void tst_E2eConnect::initTestCase()
{
    setUpApplication(*qApp);
    QApplication::setQuitOnLastWindowClosed(false);
    // Before the window's threads start, as they read them at each open.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR", QDir::tempPath());
    m_stuckPort = runtime + QStringLiteral("/stuck-port");
    m_openGate = runtime + QStringLiteral("/open-gate");
    QFile::remove(m_openGate);
    QCOMPARE(::mkfifo(QFile::encodeName(m_openGate).constData(), 0600), 0);
    qputenv("TORVANE_TEST_STUCK_PORT", QFile::encodeName(m_stuckPort));
    qputenv("TORVANE_TEST_OPEN_GATE", QFile::encodeName(m_openGate));
}

void tst_E2eConnect::init()
{
    m_bench = std::make_unique<LinkBench>();
    QVERIFY(m_bench->start());
}

void tst_E2eConnect::cleanup()
{
    m_bench.reset();
    // Lets an open still waiting at the gate go on (and end), so that it holds nothing.
    const int gate = ::open(QFile::encodeName(m_openGate).constData(), O_WRONLY | O_NONBLOCK);
    if (gate >= 0)
        ::close(gate);
    QFile::remove(m_stuckPort);
}

void tst_E2eConnect::retriesUntilTheIdentityArrives()
{
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();
    b.emulator().setFault(Fault::Silent);

    const auto pressed = Clock::now();
    LinkBench::click(f.btnPortConnect);
    QCOMPARE(f.next_op, opConnect);
    QVERIFY(!f.btnPortConnect->isEnabled());
    QVERIFY(f.btnPortDisconnect->isEnabled());
    QVERIFY(!f.btnReadFlash->isEnabled());

    // Unanswered, the request repeats: 80 ms wait, 500 ms timer, 80 ms wait.
    QTRY_VERIFY_WITH_TIMEOUT(b.frames().size() >= 4, 5000);
    const auto silent = b.emulator().receivedFrames();
    const auto events = b.emulator().portEvents();
    QVERIFY(!events.empty());
    QCOMPARE(events.front().event, ControllerEmulator::PortEvent::Opened);
    QVERIFY2(msBetween(pressed, silent.front().at) >= 80,
             "the first request must wait 80 ms after the open");
    for (size_t i = 0; i < silent.size(); ++i) {
        QCOMPARE(silent[i].bytes, connectRequest);
        if (i > 0) {
            const long long gap = msBetween(silent[i - 1].at, silent[i].at);
            QVERIFY2(gap >= 550 && gap <= 900, qPrintable(QStringLiteral("gap %1 ms").arg(gap)));
        }
    }
    QCOMPARE(b.portEventsBetween(events.front().at), QStringLiteral("opened"));
    QCOMPARE(f.lbManuf->text(), QString());
    QCOMPARE(b.boxes().count(), 0);

    // The next request is answered.
    b.emulator().setFault(Fault::Normal);
    QTRY_VERIFY_WITH_TIMEOUT(b.hasConnectedSet(), 5000);
    const auto answered = b.emulator().receivedFrames().back();
    QTRY_COMPARE_WITH_TIMEOUT(b.portEventsBetween(answered.at), QStringLiteral("closed opened"),
                              3000);
    // The restart waits for the whole reply: 18 bytes at 1200 baud.
    const auto closedAt = b.emulator().portEvents().at(1).at;
    QVERIFY(msBetween(answered.at, closedAt) >= 18 * 25 / 3);

    QCOMPARE(f.next_op, opIdle);
    QVERIFY(!f.TimerConnect->isActive());
    QCOMPARE(f.lbManuf->text(), QStringLiteral("TRVN"));
    QCOMPARE(f.lbModel->text(), QStringLiteral("M250"));
    QCOMPARE(f.lbHWVer->text(), QStringLiteral("V1.2"));
    QCOMPARE(f.lbFWVer->text(), QStringLiteral("V3.4.5.6"));
    QCOMPARE(f.lbNomVolt->text(), QStringLiteral("48V"));
    QCOMPARE(f.lbMaxCurr->text(), QStringLiteral("25A"));
    QCOMPARE(f.items(FieldId::cbbBasLowBat), numberTexts(38, 43));
    QCOMPARE(f.speBasCurrLim->maxValue(), 25);

    // Connected, the requests stop; a successful connect shows nothing.
    const qsizetype sent = b.frames().size();
    QTest::qWait(1000);
    QCOMPARE(b.frames().size(), sent);
    QCOMPARE(b.boxes().count(), 0);
}

void tst_E2eConnect::identityShown_data()
{
    QTest::addColumn<QByteArray>("manufacturer");
    QTest::addColumn<QByteArray>("firmware");
    QTest::addColumn<int>("voltageCode");
    QTest::addColumn<int>("maxCurrent");
    QTest::addColumn<QString>("shownManufacturer");
    QTest::addColumn<QString>("shownFirmware");
    QTest::addColumn<QString>("shownVoltage");
    QTest::addColumn<QStringList>("lowBatteryItems");
    QTest::addColumn<QString>("shownCurrent");
    // The window's 42 V cut-off after the identity: brought within the controller's list,
    // with one box saying so, or kept.
    QTest::addColumn<QString>("shownCutOff");

    // 0x11 and 0x13 are the flow-control characters: the line must carry them as data.
    QTest::newRow("24V, flow-control bytes")
        << QByteArray("A\x11\x13Z")
        << QByteArray("9\x13"
                      "01")
        << 0 << 0x13 << QStringLiteral("A\u0011\u0013Z") << QStringLiteral("V9.\u0013.0.1")
        << QStringLiteral("24V") << numberTexts(18, 22) << QStringLiteral("19A")
        << QStringLiteral("22");
    QTest::newRow("60V, zero byte ends the name")
        << QByteArray("AB\0C", 4) << QByteArray("1000") << 3 << 0x11 << QStringLiteral("AB")
        << QStringLiteral("V1.0.0.0") << QStringLiteral("60V") << numberTexts(48, 55)
        << QStringLiteral("17A") << QStringLiteral("48");
    QTest::newRow("unknown code, no current")
        << QByteArray("\xC4\xD6\xDC\xFF") << QByteArray("2345") << 9 << 0
        << QStringLiteral("\u00C4\u00D6\u00DC\u00FF") << QStringLiteral("V2.3.4.5")
        << QStringLiteral("24-60V") << numberTexts(18, 55) << QStringLiteral("0A")
        << QStringLiteral("42");
}

void tst_E2eConnect::identityShown()
{
    QFETCH(QByteArray, manufacturer);
    QFETCH(QByteArray, firmware);
    QFETCH(int, voltageCode);
    QFETCH(int, maxCurrent);
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();

    ControllerEmulator::Identity identity;
    identity.manufacturer = manufacturer;
    identity.firmware = firmware;
    identity.nominalVoltageCode = quint8(voltageCode);
    identity.maxCurrent = quint8(maxCurrent);
    b.emulator().setIdentity(identity);
    QVERIFY(b.connectController());

    QTEST(f.lbManuf->text(), "shownManufacturer");
    QCOMPARE(f.lbModel->text(), QStringLiteral("M250"));
    QTEST(f.lbFWVer->text(), "shownFirmware");
    QTEST(f.lbNomVolt->text(), "shownVoltage");
    QTEST(f.items(FieldId::cbbBasLowBat), "lowBatteryItems");
    QTEST(f.lbMaxCurr->text(), "shownCurrent");
    QCOMPARE(f.speBasCurrLim->maxValue(), maxCurrent);
    QFETCH(QString, shownCutOff);
    QCOMPARE(f.text(FieldId::cbbBasLowBat), shownCutOff);
    if (shownCutOff == QStringLiteral("42")) {
        QTest::qWait(100);
        QCOMPARE(b.boxes().count(), 0);
    } else {
        QVERIFY(b.boxes().waitForCount(1));
        QCOMPARE(b.boxes().last().text,
                 QStringLiteral("Values brought within the limits of this controller."));
        QVERIFY2(
            b.boxes().last().informative.startsWith(
                QStringLiteral("Low Battery Protection [V] (Basic): from 42 to ") + shownCutOff),
            qPrintable(b.boxes().last().informative));
        QCOMPARE(b.boxes().count(), 1);
    }
}

void tst_E2eConnect::disconnectBeforeAnyAnswer()
{
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();
    b.emulator().setFault(Fault::Silent);
    LinkBench::click(f.btnPortConnect);
    QTRY_VERIFY_WITH_TIMEOUT(b.frames().size() >= 2, 3000);

    LinkBench::click(f.btnPortDisconnect);
    QVERIFY(b.hasDisconnectedSet());
    // The handshake, given up, is over.
    QCOMPARE(f.next_op, opIdle);
    QVERIFY(!f.TimerConnect->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(b.portEventsBetween({}), QStringLiteral("opened closed"), 2000);

    // No more requests, and nothing to say about it.
    const qsizetype sent = b.frames().size();
    QTest::qWait(1500);
    QCOMPARE(b.frames().size(), sent);
    QCOMPARE(b.portEventsBetween({}), QStringLiteral("opened closed"));
    QCOMPARE(b.boxes().count(), 0);
    QCOMPARE(f.lbManuf->text(), QString());
}

void tst_E2eConnect::waitingSaidAfterThreeSeconds_data()
{
    QTest::addColumn<bool>("answered"); // else Disconnect
    QTest::newRow("then the controller answers") << true;
    QTest::newRow("then Disconnect") << false;
}

// An unanswered Connect goes on retrying; after 3 s the Controller Info area says what
// the window waits for, in the place of the empty identity, and the note goes with the
// answer or Disconnect. Nothing in the window moves meanwhile.
void tst_E2eConnect::waitingSaidAfterThreeSeconds()
{
    QFETCH(bool, answered);
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();
    b.emulator().setFault(Fault::Silent);
    auto layout = [&f] {
        QStringList places;
        for (QWidget *control : f.gbControllerInfo->findChildren<QWidget *>()) {
            if (control->objectName() != QStringLiteral("lbWaiting"))
                places << control->objectName() + QStringLiteral(" %1,%2 %3x%4")
                                                      .arg(control->x())
                                                      .arg(control->y())
                                                      .arg(control->width())
                                                      .arg(control->height());
        }
        return places << QStringLiteral("group %1x%2")
                             .arg(f.gbControllerInfo->width())
                             .arg(f.gbControllerInfo->height());
    };
    const QStringList before = layout();

    LinkBench::click(f.btnPortConnect);
    QTest::qWait(2000);
    QVERIFY(!f.waitingNoteShown());
    QTRY_VERIFY_WITH_TIMEOUT(f.waitingNoteShown(), 2500);
    auto *note = f.findChild<QLabel *>(QStringLiteral("lbWaiting"));
    QVERIFY(note);
    QVERIFY(note->text().startsWith(
        QStringLiteral("Waiting for the controller on\n%1: ").arg(f.pickedPortName())));
    QVERIFY(note->text().contains(QStringLiteral("switched on")));
    QVERIFY(f.gbControllerInfo->rect().contains(note->geometry()));
    QCOMPARE(layout(), before);
    QCOMPARE(f.next_op, opConnect); // still retrying

    if (answered) {
        b.emulator().setFault(Fault::Normal);
        QTRY_VERIFY_WITH_TIMEOUT(b.hasConnectedSet(), 5000);
        QCOMPARE(f.lbModel->text(), QStringLiteral("M250"));
    } else {
        LinkBench::click(f.btnPortDisconnect);
    }
    QVERIFY(!f.waitingNoteShown());
    QCOMPARE(layout(), before);
    QCOMPARE(b.boxes().count(), 0);
}

void tst_E2eConnect::openFailure_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("heldElsewhere");
    QTest::addColumn<QString>("message");

    const QString cannotOpen = QStringLiteral("Error opening serial port.");
    QTest::newRow("no such device")
        << QStringLiteral("/dev/torvane-no-such-port") << false << cannotOpen;
    QTest::newRow("empty port list") << QString() << false << cannotOpen;
    QTest::newRow("port in use") << QString() << true << cannotOpen;
    // In the program's words, the reason beneath.
    QTest::newRow("not a serial port")
        << QStringLiteral("/dev/null") << false
        << QStringLiteral("Error opening serial port: not a serial device.");
}

void tst_E2eConnect::openFailure()
{
    QFETCH(QString, port);
    QFETCH(bool, heldElsewhere);
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();

    // Another program holding the emulator's port.
    TComm other;
    if (heldElsewhere) {
        other.setCommName(b.emulator().portName());
        other.StartComm();
    } else if (port.isEmpty()) {
        f.cbbPort->clear();
    } else {
        b.pickPort(port);
    }
    b.emulator().clearRecords();

    LinkBench::click(f.btnPortConnect);
    QCOMPARE(b.boxes().count(), 1);
    QTEST(b.boxes().last().text, "message");
    QCOMPARE(b.boxes().last().caption, QStringLiteral("KVX VOVUD ZMO CONTROLLER SOFTWARE"));
    QCOMPARE(b.boxes().last().icon, QMessageBox::Critical);
    QVERIFY(b.hasDisconnectedSet());
    QCOMPARE(f.next_op, opIdle);
    QVERIFY(!f.TimerConnect->isActive());
    QVERIFY(!f.CommPort.isOpen());

    QTest::qWait(300);
    QVERIFY(b.frames().isEmpty());
    QCOMPARE(b.boxes().count(), 1);
}

void tst_E2eConnect::heldCutOffOfAProfile_data()
{
    QTest::addColumn<QByteArray>("record"); // the profile's [Controller] section
    QTest::addColumn<bool>("kept");
    const QByteArray thisOne = "[Controller]\r\nModel=M250\r\nFirmware=V3.4.5.6\r\n"
                               "NominalVoltage=48V\r\nMaxCurrent=25\r\nManufacturer=TRVN\r\n";
    QTest::newRow("read from this controller") << thisOne + "Hardware=V1.2\r\n" << true;
    QTest::newRow("read from another controller") << thisOne + "Hardware=V1.3\r\n" << false;
    QTest::newRow("no controller recorded") << QByteArray() << false;
}

// A profile saved from a read keeps a cut-off the controller held outside its list (207).
// Loaded before Connect, the controller's identity rebuilds the low-battery list: the held
// value stays exactly for the controller it came from, and for any other the one box says
// what it becomes. It never changes unsaid.
void tst_E2eConnect::heldCutOffOfAProfile()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, kept);
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("held.el"));
    QVERIFY(torvane::test::writeFile(path, torvane::test::completeProfile({"Basic/LBP=40"}) +
                                               "[Held Basic]\r\nLBP=207\r\n" + record));
    f.LoadFileDialogCanClose(path);
    QCOMPARE(f.text(FieldId::cbbBasLowBat), QStringLiteral("207"));
    QCOMPARE(b.boxes().count(), 0);

    QVERIFY(b.connectController());
    QTest::qWait(300); // the box comes once the connection's steps are over
    if (kept) {
        QCOMPARE(b.boxes().count(), 0);
        QCOMPARE(f.text(FieldId::cbbBasLowBat), QStringLiteral("207"));
        QCOMPARE(f.heldDeviceValue(FieldId::cbbBasLowBat), std::optional<int>(207));
    } else {
        QCOMPARE(b.boxes().count(), 1);
        QCOMPARE(b.boxes().last().text,
                 QStringLiteral("The pages held values as another controller held them; they "
                                "are not written to this one and now show:"));
        QCOMPARE(b.boxes().last().informative,
                 QStringLiteral("Low Battery Protection [V] (Basic): 207 \u2192 40"));
        QCOMPARE(f.text(FieldId::cbbBasLowBat), QStringLiteral("40"));
    }

    // Written as the pages show it.
    LinkBench::click(f.btnBasWrite);
    QVERIFY(b.boxes().waitForCount(kept ? 1 : 2, 20000));
    QCOMPARE(b.boxes().last().text, QStringLiteral("Basic flash write successful"));
    QCOMPARE(quint8(b.emulator().block('R').at(0)), kept ? 207 : 40);
}

// A port whose open never returns (a stuck driver, a wireless port waiting for its far
// end) holds neither the window nor the next connection: Connect goes on as with a
// controller that says nothing, Disconnect ends it, and another port connects.
void tst_E2eConnect::stuckOpenLeavesTheWindowUsable()
{
    LinkBench &b = *m_bench;
    TMainForm &f = b.form();
    QVERIFY(QFile::link(b.emulator().portName(), m_stuckPort));
    b.pickPort(m_stuckPort);

    LinkBench::click(f.btnPortConnect);
    QCOMPARE(f.next_op, opConnect);
    QVERIFY(f.btnPortDisconnect->isEnabled());
    // The window goes on meanwhile; the requests wait behind the open, nothing arrives.
    QTest::qWait(1500);
    QVERIFY(b.emulator().receivedFrames().empty());
    QCOMPARE(f.lbManuf->text(), QString());
    QCOMPARE(b.boxes().count(), 0);

    LinkBench::click(f.btnPortDisconnect);
    QVERIFY(b.hasDisconnectedSet());
    QCOMPARE(f.next_op, opIdle);
    QCOMPARE(b.boxes().count(), 0);

    // The open is still stuck; the same controller on its own name connects all the same.
    b.pickPort(b.emulator().portName());
    QVERIFY(b.connectController());
    QCOMPARE(f.lbManuf->text(), QStringLiteral("TRVN"));
    LinkBench::click(f.btnPortDisconnect);
    QVERIFY(b.hasDisconnectedSet());
    QCOMPARE(b.boxes().count(), 0);
}

QTEST_MAIN(tst_E2eConnect)
#include "tst_e2e_connect.moc"
