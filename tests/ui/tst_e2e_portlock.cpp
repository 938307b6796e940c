// The port stays ours for the whole connection: while the window is connected (its port
// closed and reopened after every reply), torvane-cli is refused the port, naming the
// port and the window as its holder, and the window's chain completes; and the other
// way round. TORVANE_CLI runs as a program of its own.

#include "settings/BlockCodec.h"
#include "support/LinkBench.h"
#include "support/MessageBoxWatcher.h"
#include "ui/Application.h"
#include "ui/MainForm.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace torvane;
using torvane::test::LinkBench;

class tst_E2ePortLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowHoldsThePort();
    void toolHoldsThePort();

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

    // Once disconnected, the port is free for the tool.
    LinkBench::click(f.btnPortDisconnect);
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

QTEST_MAIN(tst_E2ePortLock)
#include "tst_e2e_portlock.moc"
