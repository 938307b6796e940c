// torvane-cli on a port whose open does not come back at once, as with a stuck driver or
// a wireless port that waits for its far end: the tool's own process, with the system's
// open of that port held back (support/preload/StuckOpen.cpp, preloaded). An open that
// never returns ends as a controller that never answers; one that returns late serves.

#include "emulator/ControllerEmulator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class tst_CliStuckPort : public QObject
{
    Q_OBJECT

private slots:
    void info_data();
    void info();
};

void tst_CliStuckPort::info_data()
{
    QTest::addColumn<QString>("timeout");
    QTest::addColumn<int>("openReturnsAfterMs"); // -1: never
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected"); // in the output; {port} is the port's name

    QTest::newRow("the open never returns")
        << "2" << -1 << 4 << "No controller answered on {port} within 2 s.";
    QTest::newRow("the open returns late") << "10" << 1500 << 0 << "M250";
}

void tst_CliStuckPort::info()
{
    QFETCH(QString, timeout);
    QFETCH(int, openReturnsAfterMs);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);

    ControllerEmulator emulator;
    QVERIFY(emulator.start());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString port = dir.filePath(QStringLiteral("stuck-port"));
    QVERIFY(QFile::link(emulator.portName(), port));
    const QString gate = dir.filePath(QStringLiteral("open-gate"));
    QCOMPARE(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TORVANE_STUCK_OPEN));
    environment.insert(QStringLiteral("TORVANE_TEST_STUCK_PORT"), port);
    if (openReturnsAfterMs >= 0)
        environment.insert(QStringLiteral("TORVANE_TEST_OPEN_GATE"), gate);
    // The sanitizers' runtime takes a preloaded library before it as a fault of the build.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":verify_asan_link_order=0"));
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(TORVANE_CLI), {QStringLiteral("info"), QStringLiteral("-p"), port,
                                             QStringLiteral("--timeout"), timeout});
    QVERIFY(tool.waitForStarted());

    // Ended at all, with the program's own word: a hang is what this guards against.
    QElapsedTimer running;
    running.start();
    bool released = false;
    while (tool.state() != QProcess::NotRunning && running.elapsed() < 120000) {
        if (!released && openReturnsAfterMs >= 0 && running.elapsed() >= openReturnsAfterMs) {
            // Succeeds once the tool's open waits at the gate.
            const int fd = ::open(QFile::encodeName(gate).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
                released = true;
            }
        }
        tool.waitForFinished(50);
    }
    if (tool.state() != QProcess::NotRunning) {
        tool.kill();
        tool.waitForFinished();
        QFAIL("the tool did not end");
    }
    const QString output =
        QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QVERIFY2(tool.exitCode() == exitCode, qPrintable(output));
    QVERIFY2(output.contains(QString(expected).replace(QStringLiteral("{port}"), port)),
             qPrintable(output));
    QCOMPARE(released, openReturnsAfterMs >= 0);
}

QTEST_GUILESS_MAIN(tst_CliStuckPort)
#include "tst_cli_stuck_port.moc"
