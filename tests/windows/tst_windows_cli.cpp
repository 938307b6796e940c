// The command-line tool on Windows: the same exit codes as on Linux, UTF-8 into pipes,
// the progress line only on a console, and the console's Ctrl+C, Ctrl+Break and closing
// reaching the command as an interruption.
#include "cli/Console.h"
#include "cli/ExitCode.h"
#include "cli/InterruptWatch.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>
#include <windows.h>

using namespace torvane::cli;

class tst_windows_cli : public QObject
{
    Q_OBJECT

private slots:
    void exitCodes_data();
    void exitCodes();
    void progressOnlyOnAConsole();
    void connectionCheckSpeaksOfWindows();
    void pipesGetUtf8();
    void consoleInterruptsReachTheCommand_data();
    void consoleInterruptsReachTheCommand();
    void closingTheConsoleWaitsForTheLastLine();
};

void tst_windows_cli::exitCodes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");

    QTest::newRow("version") << QStringList{"--version"} << int(exitSuccess);
    QTest::newRow("unknown command") << QStringList{"fly"} << int(exitBadUsage);
    QTest::newRow("no port") << QStringList{"info"} << int(exitBadUsage);
    QTest::newRow("port that is not there")
        << QStringList{"info", "-p", "COM87"} << int(exitPortUnusable);
    QTest::newRow("profile that is a device")
        << QStringList{"write", "-p", "COM87", "NUL"} << int(exitBadUsage);
}

void tst_windows_cli::exitCodes()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);

    QProcess cli;
    cli.start(QStringLiteral(TORVANE_CLI), arguments);
    QVERIFY2(cli.waitForFinished(60000), qPrintable(cli.errorString()));
    const QByteArray err = cli.readAllStandardError();
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QVERIFY2(cli.exitCode() == code, err.constData());
    // Standard error is a pipe here, never a console: no progress line in it.
    QVERIFY2(!err.contains("\x1b["), err.constData());
}

// The check looks at the ports Windows has, and never sends a technician to Linux's
// folders and commands.
void tst_windows_cli::connectionCheckSpeaksOfWindows()
{
    QProcess cli;
    cli.start(QStringLiteral(TORVANE_CLI), {QStringLiteral("ports"), QStringLiteral("--check")});
    QVERIFY2(cli.waitForFinished(60000), qPrintable(cli.errorString()));
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    QVERIFY2(cli.exitCode() == exitSuccess || cli.exitCode() == exitDifferent, qPrintable(out));
    // With no port of a known chip (as under Wine), where to look and what to install.
    if (!out.contains(QLatin1String("USB serial adapters plugged in")))
        QVERIFY2(out.contains(QLatin1String("devmgmt.msc")), qPrintable(out));
    for (const char *linuxOnly : {"/dev/", "/sys", "sudo", "dialout", "apt-get", "brltty"})
        QVERIFY2(!out.contains(QLatin1String(linuxOnly)), qPrintable(out));
}

// Into a pipe the tool writes UTF-8, never the console's code page: a file name with an
// umlaut comes through as its UTF-8 bytes. (To a console it writes UTF-16, which only a
// real console shows: Wine's has no mode.)
void tst_windows_cli::pipesGetUtf8()
{
    QTemporaryDir dir;
    const QString missing = QDir::toNativeSeparators(dir.filePath(QStringLiteral("Kunde Ä.el")));
    QProcess cli;
    cli.start(QStringLiteral(TORVANE_CLI),
              {QStringLiteral("write"), QStringLiteral("-p"), QStringLiteral("COM87"), missing});
    QVERIFY2(cli.waitForFinished(60000), qPrintable(cli.errorString()));
    const QByteArray err = cli.readAllStandardError();
    QVERIFY2(cli.exitCode() == exitBadUsage, err.constData());
    QVERIFY2(err.contains("Kunde \xc3\x84.el"), err.toHex(' ').constData());
}

namespace {

// Whether a console that wants its progress line (or not) would draw it.
bool progressDrawn(bool wanted)
{
    Console console;
    console.setProgressWanted(wanted);
    return console.progressShown();
}

} // namespace

void tst_windows_cli::progressOnlyOnAConsole()
{
    // ctest hands the test pipes: no console mode, so no progress line.
    QVERIFY(!progressDrawn(true));

    ::FreeConsole();
    if (!::AllocConsole())
        QSKIP("no console can be made here");
    const HANDLE saved = ::GetStdHandle(STD_ERROR_HANDLE);
    const HANDLE console =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    QVERIFY(console != INVALID_HANDLE_VALUE);
    DWORD mode = 0;
    if (!::GetConsoleMode(console, &mode)) {
        ::CloseHandle(console);
        QSKIP("this console has no mode (Wine's console without a window)");
    }
    ::SetStdHandle(STD_ERROR_HANDLE, console);
    const bool shown = progressDrawn(true);
    const bool unwanted = progressDrawn(false);
    ::SetStdHandle(STD_ERROR_HANDLE, saved);
    ::CloseHandle(console);
    QVERIFY(shown);
    QVERIFY(!unwanted);
}

void tst_windows_cli::consoleInterruptsReachTheCommand_data()
{
    QTest::addColumn<int>("event");
    QTest::newRow("Ctrl+C") << int(CTRL_C_EVENT);
    QTest::newRow("Ctrl+Break") << int(CTRL_BREAK_EVENT);
}

void tst_windows_cli::consoleInterruptsReachTheCommand()
{
    QFETCH(int, event);
    // A console of its own, unless the test has one already.
    ::AllocConsole();
    // Ctrl+C is delivered only to processes that have not switched it off.
    ::SetConsoleCtrlHandler(nullptr, FALSE);

    InterruptWatch watch;
    QSignalSpy spy(&watch, &InterruptWatch::interrupt);
    QVERIFY(!watch.interrupted());
    if (!::GenerateConsoleCtrlEvent(DWORD(event), 0))
        QSKIP("no console to raise the event in");
    // On the main thread, through the event loop, like the Linux signal.
    QTRY_COMPARE(spy.count(), 1);
    QVERIFY(watch.interrupted());
}

// Closing the console ends the process as soon as the handler returns: the handler tells
// the command on its own thread, then holds the process until the command has ended
// (closed the port, said what was written), and no longer.
void tst_windows_cli::closingTheConsoleWaitsForTheLastLine()
{
    auto watch = std::make_unique<InterruptWatch>();
    QSignalSpy spy(watch.get(), &InterruptWatch::interrupt);
    std::atomic<int> answer{-1};
    std::thread console([&] { answer = InterruptWatch::onConsoleEvent(CTRL_CLOSE_EVENT); });
    QTRY_COMPARE(spy.count(), 1);
    QVERIFY(watch->interrupted());
    QTest::qWait(500);
    QCOMPARE(answer.load(), -1); // still held while the command goes on

    QElapsedTimer ended;
    ended.start();
    watch.reset();
    console.join();
    QCOMPARE(answer.load(), TRUE);
    QVERIFY2(ended.elapsed() < 4000, "the handler waited out its time instead of the end");

    // With no command left to end, the console's default handling goes on.
    QCOMPARE(InterruptWatch::onConsoleEvent(CTRL_CLOSE_EVENT), FALSE);
}

QTEST_GUILESS_MAIN(tst_windows_cli)
#include "tst_windows_cli.moc"
