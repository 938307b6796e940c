// torvane-cli with the lead pulled at every moment of each of its operations (the
// handshake of info, read, write with its read-back, and restore), each way an unplugged USB
// serial adapter shows it: every run ends with exit code 6 and the one lost-line report,
// never a bare open or hand-over error, and a write's lists agree with what the
// controller holds. One test entry per way of loss, so the three run side by side:
// TORVANE_SPLIT(sweepClosed sweepHungUp sweepRemoved)

#include "emulator/ControllerEmulator.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using Loss = ControllerEmulator::Loss;
using Moment = ControllerEmulator::Moment;

Q_DECLARE_METATYPE(ControllerEmulator::Pull)

namespace {

struct SweptOperation
{
    const char *name;
    const char *command;
    int requests; // the handshake's and each block's
};

const SweptOperation kOperations[] = {
    {"info", "info", 1},
    {"read", "read", 4},
    {"write and read back", "write", 7},
    // The reads of what the controller holds, the writes of the backup's values, the
    // read-back.
    {"restore", "restore", 10},
};

const char *const kPageNames[] = {"Basic", "Pedal Assist", "Throttle Handle"};
const char kLetters[] = {'R', 'S', 'T'};

void giveControllerOtherValues(ControllerEmulator &emulator)
{
    QByteArray basic(24, char(30));
    basic[0] = char(20);
    emulator.setBlock('R', basic);
    emulator.setBlock('S', QByteArray("\x03\x05\x20\x09\x06\x30\x20\x40\x03\x40\x40", 11));
    emulator.setBlock('T', QByteArray("\x05\x06\x01\x02\x20\x30", 6));
}

QString blocksOnLine(const QString &text, const QString &heading)
{
    const QRegularExpression line(QStringLiteral("^%1: (.*)\\.$").arg(heading),
                                  QRegularExpression::MultilineOption);
    const QStringList listed = line.match(text).captured(1).split(QStringLiteral(", "));
    QString letters;
    for (int i = 0; i < 3; ++i) {
        if (listed.contains(QLatin1String(kPageNames[i])))
            letters += QLatin1Char(kLetters[i]);
    }
    return letters;
}

} // namespace

class tst_CliLineLoss : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void sweepClosed_data() { sweepData(Loss::Closed); }
    void sweepClosed() { sweep(); }
    void sweepHungUp_data() { sweepData(Loss::HungUp); }
    void sweepHungUp() { sweep(); }
    void sweepRemoved_data() { sweepData(Loss::Removed); }
    void sweepRemoved() { sweep(); }

private:
    static void sweepData(Loss loss);
    void sweep();

    QTemporaryDir m_dir;
    QByteArray m_defaults[3]; // what a fresh controller holds, and the profile written
};

void tst_CliLineLoss::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The profile to write: what a fresh controller holds, read by the tool itself.
    ControllerEmulator emulator;
    emulator.setPaced(false);
    QVERIFY(emulator.start(m_dir.filePath(QStringLiteral("ttyFIRST"))));
    for (int i = 0; i < 3; ++i)
        m_defaults[i] = emulator.block(kLetters[i]);
    QProcess saver;
    saver.start(QStringLiteral(TORVANE_CLI),
                {QStringLiteral("read"), QStringLiteral("-q"), QStringLiteral("-p"),
                 emulator.portName(), QStringLiteral("-o"),
                 m_dir.filePath(QStringLiteral("p.el"))});
    QVERIFY(saver.waitForFinished(30000));
    QVERIFY2(saver.exitCode() == 0, saver.readAllStandardError().constData());
}

void tst_CliLineLoss::sweepData(Loss loss)
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<ControllerEmulator::Pull>("pull");

    for (const SweptOperation &op : kOperations) {
        const auto row = [&](const QByteArray &moment, Moment event, int count, int delayMs) {
            QTest::addRow("%s, %s", op.name, moment.constData())
                << QString::fromLatin1(op.command)
                << ControllerEmulator::Pull{loss, event, count, delayMs};
        };
        // The tool opens the port itself; the open after the k-th reply is the (k+1)-th.
        row("within the wait before the handshake", Moment::OnOpen, 1, 40);
        for (int k = 1; k <= op.requests; ++k) {
            const QByteArray at = QByteArray::number(k);
            row("request " + at + " unanswered", Moment::OnRequest, k, 0);
            // A write's acknowledgement is a few bytes: it has no middle to speak of.
            if (k == 2 && QByteArray(op.command) != "write" && QByteArray(op.command) != "restore")
                row("in the middle of reply 2", Moment::OnRequest, 2, 100);
            row("after reply " + at, Moment::AfterReply, k, 0);
            // The last reply is followed by the tool's exit, not by a restart.
            if (k < op.requests) {
                row("at the restart's close after reply " + at, Moment::OnClose, k, 0);
                row("within the wait before request " + QByteArray::number(k + 1), Moment::OnOpen,
                    k + 1, 25);
            }
        }
    }
}

void tst_CliLineLoss::sweep()
{
    QFETCH(QString, command);
    QFETCH(ControllerEmulator::Pull, pull);
    if (pull.loss == Loss::HungUp && !ControllerEmulator::hangUpPermitted())
        QSKIP("hanging up a terminal needs CAP_SYS_ADMIN");
    QTemporaryDir folder;
    ControllerEmulator emulator;
    QVERIFY(emulator.start(folder.filePath(QStringLiteral("ttyLEAD"))));
    giveControllerOtherValues(emulator);
    // Replies leave at once, so that a busy machine cannot split one into two chunks;
    // only a pull in the middle of a reply needs it paced.
    emulator.setPaced(pull.moment == Moment::OnRequest && pull.delayMs > 0);
    emulator.pullLeadAt(pull);

    QStringList arguments{command, QStringLiteral("-p"), emulator.portName()};
    // The moments swept are the write's own; the backup read before it has its tests.
    if (command == QLatin1String("write"))
        arguments << m_dir.filePath(QStringLiteral("p.el")) << QStringLiteral("--no-backup");
    // The profile serves as the backup; the restore's own backup goes beside this run.
    if (command == QLatin1String("restore"))
        arguments << m_dir.filePath(QStringLiteral("p.el")) << QStringLiteral("--backup-dir")
                  << folder.filePath(QStringLiteral("Backups"));
    QProcess tool;
    tool.start(QStringLiteral(TORVANE_CLI), arguments);
    QVERIFY(tool.waitForFinished(30000));
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    const QString both =
        QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(tool.exitCode()).arg(out, err);
    QVERIFY2(emulator.waitForPull(2000), qPrintable(both));

    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QVERIFY2(tool.exitCode() == 6, qPrintable(both));
    // No result of a command the line broke off: not even an identity that arrived whole
    // before the port failed to open again after it.
    QVERIFY2(out.isEmpty(), qPrintable(both));
    // The fixed text stands on a line of its own; what went wrong (a failed reopen's
    // error among it) only beneath it, never as a message of its own.
    const QStringList lines = err.split(QLatin1Char('\n'));
    QVERIFY2(lines.contains(QStringLiteral("Connection to controller lost!")), qPrintable(both));
    for (const QString &line : lines) {
        for (const char *bare : {"Error opening serial port", "Cannot send to controller!",
                                 "Communication error!", "Cannot connect to controller!"})
            QVERIFY2(!line.trimmed().startsWith(QLatin1String(bare)), qPrintable(both));
        QVERIFY2(!line.startsWith(QLatin1String("Connection to controller lost!")) ||
                     line == QLatin1String("Connection to controller lost!"),
                 qPrintable(both));
    }
    // The lists of a write agree with what the controller now holds.
    const bool writes = command == QLatin1String("write") || command == QLatin1String("restore");
    for (int i = 0; i < 3; ++i) {
        const bool stored = emulator.block(kLetters[i]) == m_defaults[i];
        if (blocksOnLine(err, QStringLiteral("Written")).contains(QLatin1Char(kLetters[i])))
            QVERIFY2(stored, qPrintable(both));
        if (blocksOnLine(err, QStringLiteral("Not sent")).contains(QLatin1Char(kLetters[i])))
            QVERIFY2(!stored, qPrintable(both));
        if (!writes)
            QVERIFY2(!stored, qPrintable(both));
        // A restore cut off before its writes says so, and none is stored.
        if (err.contains(QLatin1String("The backup read before writing was under way")))
            QVERIFY2(!stored && err.contains(QLatin1String("Written: none.")), qPrintable(both));
    }
}

QTEST_GUILESS_MAIN(tst_CliLineLoss)
#include "tst_cli_lineloss.moc"
