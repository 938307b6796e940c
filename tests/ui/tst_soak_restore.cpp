// The way back, end to end in both tools: random controllers (identity, voltage, maximum
// current, and every byte of their blocks drawn, so most hold values outside the lists
// and beyond the limits) are written with a profile, which keeps a backup first, then the
// backup is restored; the controller must hold its bytes of before exactly. Window and
// tool run side by side: TORVANE_SPLIT(window tool)
//
// The cases are drawn from a seed, new each run and printed with a failure; set
// TORVANE_SOAK_SEED to run those cases again. TORVANE_SOAK_RESTORES sets the cases per
// tool (default 25: each takes some seven seconds at 1200 baud).

#include "support/LinkBench.h"
#include "support/MessageBoxWatcher.h"
#include "support/ProfileText.h"
#include "support/TestValues.h"
#include "ui/Application.h"
#include "ui/MainForm.h"
#include "ui/RestoreBackup.h"

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace torvane;
using torvane::test::LinkBench;

namespace {

constexpr char kLetters[] = {'R', 'S', 'T'};
constexpr int kBlockSizes[] = {24, 11, 6};

struct Controller
{
    ControllerEmulator::Identity identity;
    QByteArray blocks[3];
};

Controller randomController(quint32 seed)
{
    QRandomGenerator random(seed);
    Controller c;
    const auto digits = [&random](int n) {
        QByteArray text;
        for (int i = 0; i < n; ++i)
            text.append(char('0' + random.bounded(10)));
        return text;
    };
    // Two models, so that the backups of one are listed after the other's.
    c.identity.model = random.bounded(2) == 0 ? "M250" : "M350";
    c.identity.hardware = digits(2);
    c.identity.firmware = digits(4);
    c.identity.nominalVoltageCode = quint8(random.bounded(7)); // 24V ... 60V, and one unknown
    // Within reach of the profile's current limits, so that the write needs no refusal.
    c.identity.maxCurrent = quint8(random.bounded(5, 61));
    for (int b = 0; b < 3; ++b) {
        for (int i = 0; i < kBlockSizes[b]; ++i)
            c.blocks[b].append(char(random.bounded(256)));
    }
    return c;
}

void plugIn(ControllerEmulator &emulator, const Controller &c)
{
    emulator.setIdentity(c.identity);
    for (int b = 0; b < 3; ++b)
        emulator.setBlock(kLetters[b], c.blocks[b]);
}

// "" when the emulator holds c's bytes, else what differs.
QString differences(const ControllerEmulator &emulator, const Controller &c)
{
    QStringList lines;
    for (int b = 0; b < 3; ++b) {
        const QByteArray now = emulator.block(kLetters[b]);
        if (now != c.blocks[b])
            lines << QStringLiteral("%1: held %2, now %3")
                         .arg(QString(QLatin1Char(kLetters[b])),
                              QString::fromLatin1(c.blocks[b].toHex(' ')),
                              QString::fromLatin1(now.toHex(' ')));
    }
    return lines.join(u'\n');
}

int caseCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("TORVANE_SOAK_RESTORES", &ok);
    return ok && n > 0 ? n : 25;
}

quint32 firstSeed()
{
    bool ok = false;
    uint seed = QString::fromLocal8Bit(qgetenv("TORVANE_SOAK_SEED")).toUInt(&ok);
    if (!ok)
        seed = QRandomGenerator::global()->generate();
    // Said first too, for a run that ends without a message of its own.
    qInfo("TORVANE_SOAK_SEED=%u", seed);
    return quint32(seed);
}

QString again(quint32 seed, int index)
{
    return QStringLiteral("case %1 of TORVANE_SOAK_SEED=%2").arg(index).arg(seed);
}

} // namespace

class tst_SoakRestore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void window();
    void tool();

private:
    QTemporaryDir m_dir;
};

void tst_SoakRestore::initTestCase()
{
    setUpApplication(*qApp);
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(m_dir.isValid());
}

// Connect, Write Flash of the pages (the backup read first), File > Restore Backup...
// of that backup, Yes; then Disconnect for the next controller.
void tst_SoakRestore::window()
{
    const quint32 seed = firstSeed();
    LinkBench b;
    QVERIFY(b.start(m_dir.filePath(QStringLiteral("ttyWINDOW"))));
    TMainForm &f = b.form();
    // The restore's question is answered Yes; every other box has only OK.
    b.boxes().setStandingAnswer(QMessageBox::Yes);
    f.restoreBackup().chooserStandIn = [](const QStringList &) { return 0; };
    // Waits for the box that ends what was started, whatever comes before it.
    const auto ended = [&b](int from, const QString &text, int timeoutMs) {
        return QTest::qWaitFor(
            [&] {
                const auto boxes = b.boxes().boxes();
                return std::any_of(boxes.begin() + from, boxes.end(),
                                   [&](const auto &box) { return box.text == text; });
            },
            timeoutMs);
    };
    const auto shown = [&b](int from) {
        QStringList texts;
        for (const auto &box : b.boxes().boxes().mid(from))
            texts << box.text + QStringLiteral(" / ") + box.informative;
        return texts.join(u'\n');
    };

    for (int i = 0; i < caseCount(); ++i) {
        const QString which = again(seed, i);
        const Controller c = randomController(seed + quint32(i));
        plugIn(b.emulator(), c);
        // A folder per case: the newest backup of this model is the one this write makes.
        QTemporaryDir backups(m_dir.filePath(QStringLiteral("window-XXXXXX")));
        f.setBackupsFolder(backups.path());
        QVERIFY2(b.connectController(), qPrintable(which));
        QTest::qWait(100); // a box bringing the pages within this controller's limits

        int from = b.boxes().count();
        LinkBench::click(f.btnWriteFlash);
        QVERIFY2(ended(from, QStringLiteral("Flash write successful"), 30000),
                 qPrintable(which + u'\n' + shown(from)));
        QVERIFY2(!differences(b.emulator(), c).isEmpty(), qPrintable(which));

        from = b.boxes().count();
        f.mnRestoreBackup->trigger();
        QVERIFY2(ended(from, QStringLiteral("Restore successful"), 30000),
                 qPrintable(which + u'\n' + shown(from)));
        const QString differ = differences(b.emulator(), c);
        QVERIFY2(differ.isEmpty(), qPrintable(which + u'\n' + differ));

        LinkBench::click(f.btnPortDisconnect);
        QVERIFY2(b.hasDisconnectedSet(), qPrintable(which));
    }
}

// torvane-cli write PROFILE --clamp, then torvane-cli restore (the newest backup of this
// model and firmware).
void tst_SoakRestore::tool()
{
    const quint32 seed = firstSeed();
    ControllerEmulator emulator;
    QVERIFY(emulator.start(m_dir.filePath(QStringLiteral("ttyTOOL"))));
    const QString profile = m_dir.filePath(QStringLiteral("profile.el"));
    QVERIFY(torvane::test::writeFile(profile, torvane::test::completeProfile()));
    const auto run = [&](const QStringList &arguments, QString &said) {
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QStringLiteral(TORVANE_CLI), arguments);
        const bool finished = tool.waitForFinished(60000);
        said = QString::fromUtf8(tool.readAll());
        return finished && tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    };

    for (int i = 0; i < caseCount(); ++i) {
        const QString which = again(seed, i);
        const Controller c = randomController(seed + quint32(i));
        plugIn(emulator, c);
        QTemporaryDir backups(m_dir.filePath(QStringLiteral("tool-XXXXXX")));
        const QStringList common{QStringLiteral("-p"), emulator.portName(),
                                 QStringLiteral("--backup-dir"), backups.path()};
        QString said;
        const int written =
            run(QStringList{QStringLiteral("write"), profile, QStringLiteral("--clamp")} + common,
                said);
        QVERIFY2(written == 0, qPrintable(which + u'\n' + said));
        QVERIFY2(!differences(emulator, c).isEmpty(), qPrintable(which + u'\n' + said));

        const int restored = run(QStringList{QStringLiteral("restore")} + common, said);
        QVERIFY2(restored == 0, qPrintable(which + u'\n' + said));
        const QString differ = differences(emulator, c);
        QVERIFY2(differ.isEmpty(), qPrintable(which + u'\n' + differ + u'\n' + said));
    }
}

QTEST_MAIN(tst_SoakRestore)
#include "tst_soak_restore.moc"
