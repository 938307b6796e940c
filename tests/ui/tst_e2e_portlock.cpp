// The port stays ours for the whole connection: while the window is connected (its port
// closed and reopened after every reply), torvane-cli is refused the port, naming the
// port and the window as its holder, and the window's chain completes; and the other
// way round. TORVANE_CLI runs as a program of its own. A program of another kind that
// honours the serial lock files ("LCK..", as terminal programs do) gets the port neither
// in the restarts of a chain nor while the window is connected; this test program,
// started again with TORVANE_TAKE_PORT set, plays it.

#include "link/PortLock.h"
#include "settings/BlockCodec.h"
#include "support/LinkBench.h"
#include "support/MessageBoxWatcher.h"
#include "ui/Application.h"
#include "ui/MainForm.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>

using namespace torvane;
using torvane::test::LinkBench;

class tst_E2ePortLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowHoldsThePort();
    void toolHoldsThePort();
    void lockFileProgramNeverSlipsIn();

private:
    QTemporaryDir m_folder;
};

void tst_E2ePortLock::initTestCase()
{
    setUpApplication(*qApp);
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(m_folder.isValid());
}

void tst_E2ePortLock::windowHoldsThePort()
{
    LinkBench b;
    QVERIFY(b.start(m_folder.filePath(QStringLiteral("ttyWINDOW"))));
    TMainForm &f = b.form();
    QVERIFY(b.connectController());
    const QString port = b.emulator().portName();

    LinkBench::click(f.btnWriteFlash);
    // The tool tries the port again and again while the chain runs, so that some tries
    // fall into the port's restarts between the blocks.
    int tries = 0;
    while (b.boxes().count() == 0) {
        QProcess tool;
        tool.start(QStringLiteral(TORVANE_CLI), {QStringLiteral("info"), QStringLiteral("-p"), port,
                                                 QStringLiteral("--timeout"), QStringLiteral("1")});
        QVERIFY(QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 20000));
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        QVERIFY2(tool.exitCode() == 3, qPrintable(err));
        QVERIFY2(err.contains(port + QStringLiteral(": Error opening serial port.")),
                 qPrintable(err));
        ++tries;
    }
    QVERIFY(tries > 0);
    QVERIFY(b.boxes().waitForCount(1, 10000));
    QCOMPARE(b.boxes().last().text, QStringLiteral("Flash write successful"));
    QCOMPARE(b.boxes().count(), 1);
    for (char letter : {'R', 'S', 'T'})
        QCOMPARE(b.emulator().block(letter), encodeBlock(letter, f));
    QVERIFY(b.hasConnectedSet());

    // Once disconnected, the port is free for the tool: the window lets its locks go as
    // soon as its event loop turns, which a tool started at that moment may precede.
    LinkBench::click(f.btnPortDisconnect);
    QTRY_VERIFY(!QFileInfo::exists(PortLock::lockFilePath(port)) &&
                !QFileInfo::exists(PortLock::serialLockFilePath(port)));
    QProcess tool;
    tool.start(QStringLiteral(TORVANE_CLI), {QStringLiteral("info"), QStringLiteral("-p"), port});
    QVERIFY(QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 20000));
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
}

void tst_E2ePortLock::toolHoldsThePort()
{
    LinkBench b;
    QVERIFY(b.start(m_folder.filePath(QStringLiteral("ttyTOOL"))));
    TMainForm &f = b.form();
    const QString port = b.emulator().portName();

    QProcess tool;
    tool.start(QStringLiteral(TORVANE_CLI), {QStringLiteral("read"), QStringLiteral("-p"), port});
    QVERIFY(b.emulator().waitForFrames(1, 20000)); // connected
    // Connect in the window while the tool reads its three blocks.
    int tries = 0;
    while (tool.state() != QProcess::NotRunning && b.emulator().receivedFrames().size() < 4) {
        LinkBench::click(f.btnPortConnect);
        QVERIFY(b.boxes().waitForCount(tries + 1, 5000));
        const auto box = b.boxes().last();
        QCOMPARE(box.text, QStringLiteral("Error opening serial port."));
        QVERIFY2(box.informative.contains(port) &&
                     box.informative.contains(QStringLiteral("in use")) &&
                     box.informative.contains(
                         QStringLiteral("torvane-cli (pid %1)").arg(tool.processId())),
                 qPrintable(box.informative));
        QVERIFY(b.hasDisconnectedSet());
        ++tries;
        QTest::qWait(50);
    }
    QVERIFY(tries > 0);
    QVERIFY(QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 20000));
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());

    // The tool is done: the window connects.
    QVERIFY(b.connectController());
}

namespace {

// The other program: tries the device again and again as a Qt terminal program would
// (QSerialPort takes "LCK..<device>" before it opens), says "took" once it had it, and
// holds it a while, as a program that went on to use it would.
int takePortWhenFree(const QString &device)
{
    std::puts("trying");
    std::fflush(stdout);
    for (;;) {
        QSerialPort port(device);
        if (port.open(QIODevice::ReadWrite)) {
            std::puts("took");
            std::fflush(stdout);
            QThread::msleep(300);
            return 0;
        }
        QThread::usleep(200);
    }
}

} // namespace

void tst_E2ePortLock::lockFileProgramNeverSlipsIn()
{
    LinkBench b;
    // The terminal's own name, so that the lock file's name is the one every program
    // derives from the device.
    QVERIFY(b.start());
    TMainForm &f = b.form();
    QVERIFY(b.connectController());
    const QString device = QFileInfo(b.emulator().portName()).canonicalFilePath();

    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TORVANE_TAKE_PORT"), device);
    other.setProcessEnvironment(environment);
    other.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(QTest::qWaitFor([&] { return other.canReadLine(); }, 10000));
    QCOMPARE(other.readLine().trimmed(), QByteArray("trying"));

    // Both chains, each port restart after a reply a moment the other program could take.
    const struct
    {
        QPushButton *button;
        const char *done;
    } chains[] = {{f.btnWriteFlash, "Flash write successful"},
                  {f.btnReadFlash, "Flash read successful"},
                  {f.btnWriteFlash, "Flash write successful"}};
    int boxes = 0;
    for (const auto &chain : chains) {
        LinkBench::click(chain.button);
        QVERIFY(b.boxes().waitForCount(++boxes, 15000));
        QCOMPARE(b.boxes().last().text, QString::fromLatin1(chain.done));
        QVERIFY2(other.state() == QProcess::Running, other.readAll().constData());
    }
    for (char letter : {'R', 'S', 'T'})
        QCOMPARE(b.emulator().block(letter), encodeBlock(letter, f));
    QVERIFY(b.hasConnectedSet());
    QCOMPARE(other.readAll(), QByteArray());

    // Once disconnected, the port is the other program's.
    LinkBench::click(f.btnPortDisconnect);
    QVERIFY(QTest::qWaitFor([&] { return other.state() == QProcess::NotRunning; }, 10000));
    QCOMPARE(other.readAll().trimmed(), QByteArray("took"));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("TORVANE_TAKE_PORT"))
        return takePortWhenFree(qEnvironmentVariable("TORVANE_TAKE_PORT"));
    QApplication app(argc, argv);
    tst_E2ePortLock test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_portlock.moc"
