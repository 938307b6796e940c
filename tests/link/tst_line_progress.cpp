// The bytes an operation has on the line: what each plan holds, what it adds up to from
// the frames' real lengths, and how the count follows requests and replies.
#include "link/LineProgress.h"

#include <QStringList>
#include <QTest>

using namespace torvane;

namespace {

// "rR" reads Basic, "wS" writes Pedal Assist.
LineStep stepOf(const QString &token)
{
    // The second character is the block letter, so a token needs at least two. A first character
    // other than 'w' counts as a read.
    return {char(token.at(1).unicode()),
            token.at(0) == QLatin1Char('w') ? Transfer::Write : Transfer::Read};
}

// Empty parts are skipped, so an empty string gives an empty plan, which the "nothing planned" row
// relies on.
std::vector<LineStep> planOf(const QString &tokens)
{
    std::vector<LineStep> plan;
    for (const QString &token : tokens.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        plan.push_back(stepOf(token));
    return plan;
}

// The reverse of planOf(): the plan goes back to text, so a failed comparison shows the steps by
// name.
QString tokensOf(const std::vector<LineStep> &plan)
{
    QStringList tokens;
    for (const LineStep &step : plan)
        tokens << QStringLiteral("%1%2")
                      .arg(step.transfer == Transfer::Write ? QLatin1Char('w') : QLatin1Char('r'))
                      .arg(QLatin1Char(step.letter));
    return tokens.join(QLatin1Char(' '));
}

} // namespace

class tst_LineProgress : public QObject
{
    Q_OBJECT

private slots:
    void plans_data();
    void plans();
    void counting_data();
    void counting();
};

void tst_LineProgress::plans_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<QString>("letters");
    QTest::addColumn<bool>("backupRead");
    QTest::addColumn<bool>("readBack");
    QTest::addColumn<QString>("plan");
    // Requests of 2 bytes (read) or values + 4 (write); replies of values + 2 (read) or 2.
    QTest::addColumn<int>("total");

    // Basic has 24 values, Pedal Assist 11 and Throttle Handle 6. A read therefore takes 2 + 26 =
    // 28, 15 and 10 bytes, 53 together; a write takes 28 + 2 = 30, 17 and 12, 59 together.
    QTest::newRow("READ Basic") << false << "R" << false << false << "rR" << 2 + 26;
    QTest::newRow("a read is never read back")
        << false << "RST" << false << true << "rR rS rT" << 28 + 15 + 10;
    QTest::newRow("WRITE Throttle Handle alone") << true << "T" << false << false << "wT" << 10 + 2;
    // The backup reads all three blocks although one is written (53 bytes), while the read-back
    // covers just the written one (15). With the write's own 17 that makes 85.
    QTest::newRow("WRITE Pedal Assist with its backup and read-back")
        << true << "S" << true << true << "rR rS rT wS rS" << 53 + 17 + 15;
    QTest::newRow("Write Flash read back")
        << true << "RST" << false << true << "wR wS wT rR rS rT" << 30 + 17 + 12 + 53;
    QTest::newRow("Write Flash with its backup and read-back, as a restore")
        << true << "RST" << true << true << "rR rS rT wR wS wT rR rS rT" << 53 + 59 + 53;
}

void tst_LineProgress::plans()
{
    QFETCH(bool, write);
    QFETCH(QString, letters);
    QFETCH(bool, backupRead);
    QFETCH(bool, readBack);
    QFETCH(QString, plan);
    QFETCH(int, total);

    std::vector<char> blocks;
    for (const QChar letter : letters)
        blocks.push_back(char(letter.unicode()));
    const std::vector<LineStep> planned =
        linePlan(write ? Transfer::Write : Transfer::Read, blocks, backupRead, readBack);
    QCOMPARE(tokensOf(planned), plan);
    const LineProgress progress(planned);
    QCOMPARE(progress.total(), total);
    QCOMPARE(progress.done(), 0);
}

void tst_LineProgress::counting_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QString>("events"); // a request handed over ("wS"), or "a": answered
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");

    QTest::newRow("a restore to its end")
        << "rR rS rT wR wS wT rR rS rT"
        << "rR a rS a rT a wR a wS a wT a rR a rS a rT a" << 165 << 165;
    // The reply to rR completes its 28 bytes. The request rS then adds its own 2, while the 13 of
    // its reply are still to come, which leaves 30 of 43.
    QTest::newRow("requests go before their replies") << "rR rS"
                                                      << "rR a rS" << 28 + 2 << 43;
    QTest::newRow("a reply counts once, its copy nothing") << "rR"
                                                           << "rR a a" << 28 << 28;
    QTest::newRow("a reply with no request waiting counts nothing") << "rR"
                                                                    << "a" << 0 << 28;
    // An answer counts in full whether it accepts or refuses: 30 + 17 = 47 bytes are done. The
    // total stays at 59 + 53 = 112, for the steps that will not run are not taken off.
    QTest::newRow("a write chain refused at Pedal Assist leaves the rest to go")
        << "wR wS wT rR rS rT"
        << "wR a wS a" << 30 + 17 << 59 + 53;
    // Handing over rS while rR is still first in the plan counts 15 bytes for rS alone. The 28 of
    // rR remain in the total of 43.
    QTest::newRow("a request skipped leaves its bytes to go") << "rR rS"
                                                              << "rS a" << 15 << 43;
    // The plan holds 30 bytes for wR. The read nobody planned adds 28 to both sides, so the count
    // still ends at its total, 58 of 58.
    QTest::newRow("a request the plan lacks grows the total") << "wR"
                                                              << "wR a rR a" << 30 + 28 << 30 + 28;
    QTest::newRow("a request asked again beyond the plan grows it") << "rT"
                                                                    << "rT a rT a" << 20 << 20;
    QTest::newRow("nothing planned") << ""
                                     << "" << 0 << 0;
}

void tst_LineProgress::counting()
{
    QFETCH(QString, plan);
    QFETCH(QString, events);
    QFETCH(int, done);
    QFETCH(int, total);

    LineProgress progress(planOf(plan));
    // Kept from before the first event as the lower bound for the total, which may grow with
    // unplanned requests.
    const int planned = progress.total();
    int last = 0;
    for (const QString &event : events.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (event == QLatin1String("a")) {
            progress.answered();
        } else {
            const LineStep step = stepOf(event);
            progress.handedOver(step.letter, step.transfer);
        }
        // Never backwards, never beyond the total, which never shrinks.
        QVERIFY2(progress.done() >= last && progress.done() <= progress.total(), qPrintable(event));
        QVERIFY(progress.total() >= planned);
        last = progress.done();
    }
    QCOMPARE(progress.done(), done);
    QCOMPARE(progress.total(), total);
}

QTEST_GUILESS_MAIN(tst_LineProgress)
#include "tst_line_progress.moc"
