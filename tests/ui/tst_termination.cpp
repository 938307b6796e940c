// The window program as a process of its own, ended by SIGTERM as a session's logout or
// a service manager ends it, or by SIGHUP as the closing of the terminal it was started
// from ends it: the signal reaches the window (not the default action, which would kill
// it on the spot) and the program ends with 128 + 15, as for a termination request.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

class tst_Termination : public QObject
{
    Q_OBJECT

private slots:
    void signalEndsWithTerminationCode_data();
    void signalEndsWithTerminationCode();
};

namespace {

// Whether the process has a handler of its own for the signal, from its status in /proc.
bool catches(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith("SigCgt:"))
            continue;
        bool ok = false;
        const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
        return ok && (mask >> (signal - 1)) & 1;
    }
    return false;
}

} // namespace

void tst_Termination::signalEndsWithTerminationCode_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void tst_Termination::signalEndsWithTerminationCode()
{
    QFETCH(int, signal);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TORVANE_CONFIG), QStringList());
    QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
    // The handler is in place once the window is up; a signal before it would kill.
    QTRY_VERIFY_WITH_TIMEOUT(catches(program.processId(), signal), 20000);

    QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
    QVERIFY(program.waitForFinished(10000));
    const QByteArray err = program.readAllStandardError();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 128 + SIGTERM, err.constData());
}

QTEST_GUILESS_MAIN(tst_Termination)
#include "tst_termination.moc"
