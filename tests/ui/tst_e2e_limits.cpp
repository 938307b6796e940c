// The same profile written to the same controller through the window and through
// torvane-cli (TORVANE_CLI, a program of its own) puts the same bytes on the wire: a value
// beyond what the controller states is brought within its limits in the open (the
// window's box, the tool's --clamp lines) or, without --clamp, the tool sends nothing.
#include "support/LinkBench.h"
#include "support/MessageBoxWatcher.h"
#include "support/ProfileText.h"
#include "support/TestValues.h"
#include "ui/Application.h"
#include "ui/MainForm.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace torvane;
using torvane::test::LinkBench;

namespace {

ControllerEmulator::Identity identity(int voltageCode, int maxCurrent)
{
    ControllerEmulator::Identity id;
    id.nominalVoltageCode = quint8(voltageCode);
    id.maxCurrent = quint8(maxCurrent);
    return id;
}

// The write requests among the frames the controller received, in order.
QList<QByteArray> writeRequests(const std::vector<ControllerEmulator::ReceivedFrame> &frames)
{
    QList<QByteArray> writes;
    for (const auto &frame : frames) {
        if (frame.bytes.startsWith('\x16'))
            writes.append(frame.bytes);
    }
    return writes;
}

struct CliRun
{
    int exitCode = -1;
    QString errors;
    QList<QByteArray> writes;
};

} // namespace

class tst_E2eLimits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameBytes_data();
    void sameBytes();

private:
    // Loads the profile while connected (loadFirst false) or before connecting.
    QList<QByteArray> throughWindow(const ControllerEmulator::Identity &controller,
                                    const QString &profile, bool loadFirst, int changes,
                                    bool refused);
    CliRun throughCli(const ControllerEmulator::Identity &controller, const QString &profile,
                      const QStringList &extra);

    QTemporaryDir m_dir;
};

void tst_E2eLimits::initTestCase()
{
    setUpApplication(*qApp);
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(m_dir.isValid());
}

QList<QByteArray> tst_E2eLimits::throughWindow(const ControllerEmulator::Identity &controller,
                                               const QString &profile, bool loadFirst, int changes,
                                               bool refused)
{
    LinkBench b;
    if (!b.start())
        return {"no emulator"};
    b.emulator().setIdentity(controller);
    TMainForm &f = b.form();
    b.boxes().clear();
    if (loadFirst)
        f.LoadFileDialogCanClose(profile);
    if (!b.connectController())
        return {"no connection"};
    if (!loadFirst) {
        // What the window held before the load (its own box, if any) is not this profile's.
        QTest::qWait(100);
        b.boxes().clear();
        f.LoadFileDialogCanClose(profile);
    }
    // One box names every change, from what to what; none when nothing changed.
    if (changes > 0) {
        if (!b.boxes().waitForCount(1, 5000))
            return {"no box for the changes"};
        const MessageBoxWatcher::Box box = b.boxes().last();
        // Loaded first or while connected, the same box: the file itself was read as written.
        if (box.text != QStringLiteral("Values brought within the limits of this controller.") ||
            box.caption != QStringLiteral("Information") ||
            box.informative.count(QStringLiteral(" from ")) != changes)
            return {"box: " + box.text.toUtf8() + " / " + box.informative.toUtf8()};
    }
    QTest::qWait(50); // a box that should not come has had its turn
    if (b.boxes().count() != (changes > 0 ? 1 : 0))
        return {"boxes: " + QByteArray::number(b.boxes().count())};
    b.boxes().clear();
    LinkBench::click(f.btnWriteFlash);
    // A value with nothing within the limits to bring it to is left, and its block refused.
    const QString ended = refused ? QStringLiteral("Not written: beyond what this controller "
                                                   "states:")
                                  : QStringLiteral("Flash write successful");
    if (!b.boxes().waitForCount(1, 15000) || !b.boxes().last().text.startsWith(ended))
        return {"write: " + b.boxes().last().text.toUtf8() + " " + b.lineRecord().toUtf8()};
    return writeRequests(b.emulator().receivedFrames());
}

CliRun tst_E2eLimits::throughCli(const ControllerEmulator::Identity &controller,
                                 const QString &profile, const QStringList &extra)
{
    ControllerEmulator emulator;
    emulator.setIdentity(controller);
    CliRun run;
    if (!emulator.start())
        return run;
    QProcess tool;
    tool.start(
        QStringLiteral(TORVANE_CLI),
        QStringList{QStringLiteral("write"), QStringLiteral("-p"), emulator.portName(), profile} +
            extra);
    if (!tool.waitForFinished(60000))
        tool.kill();
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.errors = QString::fromUtf8(tool.readAllStandardError());
    run.writes = writeRequests(emulator.receivedFrames());
    return run;
}

void tst_E2eLimits::sameBytes_data()
{
    QTest::addColumn<int>("voltageCode"); // 0 24V, 1 36V, 2 48V, 3 60V, 4 24-48V
    QTest::addColumn<int>("maxCurrent");
    QTest::addColumn<QStringList>("profile"); // changes to the complete profile
    QTest::addColumn<int>("lowBattery");      // what reaches the controller; -1 nothing
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("named"); // the fields the tool names without --clamp

    QTest::newRow("48 V profile, 48 V 25 A controller: as written")
        << 2 << 25 << QStringList{"Basic/LBP=42", "Basic/LC=20"} << 42 << 20 << QStringList{};
    QTest::newRow("current at the controller's maximum")
        << 2 << 20 << QStringList{"Basic/LBP=40", "Basic/LC=20"} << 40 << 20 << QStringList{};
    QTest::newRow("48 V profile, 24 V 15 A controller")
        << 0 << 15 << QStringList{"Basic/LBP=42", "Basic/LC=20"} << 22 << 15
        << QStringList{"Low Battery Protection [V] (Basic): 42, not in the 24V list, 18 to 22",
                       "Current Limit [A] (Basic): 20, above the controller's maximum current "
                       "of 15 A"};
    QTest::newRow("cut-off below the 60 V list")
        << 3 << 30 << QStringList{"Basic/LBP=42", "Basic/LC=20"} << 48 << 20
        << QStringList{"Low Battery Protection [V] (Basic): 42, not in the 60V list, 48 to 55"};
    QTest::newRow("no current within a 0 A maximum: refused everywhere")
        << 2 << 0 << QStringList{"Basic/LBP=42", "Basic/LC=18"} << -1 << -1
        << QStringList{"Current Limit [A] (Basic): 18, above the controller's maximum current "
                       "of 0 A"};
    QTest::newRow("24-48 V, current above a 10 A maximum")
        << 4 << 10 << QStringList{"Basic/LBP=40", "Basic/LC=18"} << 40 << 10
        << QStringList{"Current Limit [A] (Basic): 18, above the controller's maximum current "
                       "of 10 A"};
}

void tst_E2eLimits::sameBytes()
{
    QFETCH(int, voltageCode);
    QFETCH(int, maxCurrent);
    QFETCH(QStringList, profile);
    QFETCH(int, lowBattery);
    QFETCH(int, current);
    QFETCH(QStringList, named);

    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".el");
    QVERIFY(torvane::test::writeFile(path, torvane::test::completeProfile(profile)));
    const ControllerEmulator::Identity controller = identity(voltageCode, maxCurrent);

    const bool refused = lowBattery < 0;
    const CliRun clamped = throughCli(controller, path, {QStringLiteral("--clamp")});
    if (refused) {
        QVERIFY2(clamped.exitCode == 2, qPrintable(clamped.errors));
        QCOMPARE(clamped.writes, QList<QByteArray>{});
    } else {
        QVERIFY2(clamped.exitCode == 0, qPrintable(clamped.errors));
        QCOMPARE(clamped.writes.size(), 3);
        QCOMPARE(int(quint8(clamped.writes[0].at(3))), lowBattery);
        QCOMPARE(int(quint8(clamped.writes[0].at(4))), current);
        QCOMPARE(clamped.errors.count(QStringLiteral("Clamped: ")), named.size());
    }

    const CliRun plain = throughCli(controller, path, {});
    if (named.isEmpty()) {
        QVERIFY2(plain.exitCode == 0, qPrintable(plain.errors));
        QCOMPARE(plain.writes, clamped.writes);
    } else {
        QVERIFY2(plain.exitCode == 2, qPrintable(plain.errors));
        QCOMPARE(plain.writes, QList<QByteArray>{});
        for (const QString &field : named)
            QVERIFY2(plain.errors.contains(field), qPrintable(plain.errors));
    }

    // The window, the profile loaded while connected and before connecting.
    for (const bool loadFirst : {false, true}) {
        const QList<QByteArray> writes =
            throughWindow(controller, path, loadFirst, refused ? 0 : int(named.size()), refused);
        QVERIFY2(writes == clamped.writes,
                 qPrintable(QStringLiteral("%1: %2").arg(
                     loadFirst ? "loaded first" : "loaded while connected",
                     QString::fromUtf8(writes.join(" / ").toHex(' ')))));
    }
}

QTEST_MAIN(tst_E2eLimits)
#include "tst_e2e_limits.moc"
