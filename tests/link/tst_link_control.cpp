/*
 * Drives the link controller against a fake port and compares the ordered log of what it does to
 * the port and tells the front end. A test starts an operation through Rig::ask() or a named entry
 * of actions(), passes a chunk to serialInput().received(), and then checks the log and next_op,
 * in places also the busy state and the operation's report. Rig::ask() clears the log, so after it
 * an expected list holds just what the chunk caused. The order of entries is part of the check,
 * because the message box, the port restart and the next request do not come in the same order for
 * each block.
 */
#include "link/CommsError.h"
#include "link/FrameCodec.h"
#include "link/LinkControl.h"
#include "link/OperationReport.h"
#include "settings/UserError.h"
#include "support/ChainReports.h"
#include "support/LinkRig.h"

#include <QTest>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>

using namespace torvane;
using torvane::test::silentChainDetails;
using enum NextOp;
using torvane::test::FakeCommPort;
using torvane::test::Recorder;

namespace {

// The shared rig, plus the frame a write request for a block would put on the line.
struct Rig : torvane::test::LinkRig
{
    using LinkRig::LinkRig;

    // Builds the log entry from the fields as they are at the call. A test that changes a field
    // must call this again to get the frame that goes out afterwards.
    QString sent(char letter) const
    {
        return QStringLiteral("write ") +
               QString::fromLatin1(codec::WriteRequest(letter, fields).toHex(' '));
    }

    // Starts the operation that next_op names, as its button would, and brings it to
    // the point where the request for the last letter waits for its reply: a chain's
    // earlier blocks are answered first. No letter: next_op is set and nothing asked.
    // The log is cleared after.
    void ask(NextOp op, const QByteArray &letters);

    // Sets next_op and asks for the block the chunk names, so the chunk is a reply that
    // is due; nothing is asked for a chunk that names no block.
    void expectReply(NextOp op, const QByteArray &chunk)
    {
        // An empty chunk has no first byte to look at, so it gets letter 0. That letter, like 'Q'
        // or an unknown one, leads to ask() without letters, which sets next_op alone unless the
        // operation is opConnect, where a real connect is started.
        const char letter = chunk.isEmpty() ? 0 : chunk.at(0);
        const bool block = letter == 'R' || letter == 'S' || letter == 'T';
        ask(op, block ? QByteArray(1, letter) : QByteArray());
    }
};

QString info(const char *text)
{
    return Recorder::messageEntry(QString::fromLatin1(text), QStringLiteral("Information"),
                                  MessageIcon::Information);
}

QString linkError(const char *text, const QString &details = QString())
{
    return Recorder::messageEntry(QString::fromLatin1(text), QStringLiteral("ERROR"),
                                  MessageIcon::Error, details);
}

// What a refusal that names a value must cause, in this order: a warning box, the switch to the
// field's page, then the focus on the field. The informative text is filled only within Write
// Flash, where it lists how far the chain came.
QStringList rejection(const char *text, int page, FieldId field,
                      const QString &informative = QString())
{
    return {Recorder::messageEntry(QString::fromLatin1(text), QStringLiteral("Error"),
                                   MessageIcon::Warning, informative),
            QStringLiteral("page %1").arg(page), Recorder::focusEntry(field)};
}

// The lost-line report after the state Disconnect leaves.
QStringList lineLost(const QString &details,
                     const QString &text = QStringLiteral("Connection to controller lost!"))
{
    // The port is stopped and the front end told before the box opens, so the box already stands
    // over the disconnected state.
    return {"timer stop", "stop", "disconnected",
            Recorder::messageEntry(text, QStringLiteral("ERROR"), MessageIcon::Error, details)};
}

// The port is closed and opened again after a handled reply. Tests place this pair before or after
// the message, as the block and operation demand.
const QStringList restart = {QStringLiteral("stop"), QStringLiteral("start")};
const QString connectFrame = QStringLiteral("11 51 04 b0 05");

QByteArray infoReply()
{
    // manufacturer, model, hardware and firmware version, 48V, 25 A
    return QByteArray("Q\x00TRVNM250123456", 16) + QByteArray("\x02\x19", 2);
}

// A read reply: its letter, the unread byte, then the device values, each one an entry
// of its field shows (so that the read's message names no value outside the lists).
QByteArray readReply(char letter, std::initializer_list<int> values)
{
    QByteArray reply;
    reply.append(letter).append('\0');
    // Values above 127, such as 228 or 255, do not fit a signed char; the cast keeps their eight
    // bits, and the byte on the line is the one meant.
    for (int v : values)
        reply.append(static_cast<char>(v));
    return reply;
}

QByteArray basicReply()
{
    // 24 values, so the whole reply has 26 bytes with its letter and the byte after it. The third
    // value, 5, is the one replyFillsItsFields() looks for.
    return readReply('R', {42, 20, 5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                           15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 55, 228});
}
QByteArray pasReply()
{
    // 11 values, 13 bytes in all. wrongAcknowledgement() sends this reply as a false
    // acknowledgement and spells out the same bytes in hex, so a change here must be made there
    // too.
    return readReply('S', {2, 3, 25, 7, 4, 60, 14, 200, 8, 0, 99});
}
QByteArray throttleReply()
{
    // 6 values, 8 bytes in all.
    return readReply('T', {11, 42, 1, 255, 40, 100});
}

// The status equals the block's number of values when the block is accepted: 24 for R, 11 for S, 6
// for T. A smaller one is the index of the refused value, as in 10 for Keep Current in S, and a
// larger one names no field.
QByteArray ack(char letter, int status)
{
    return QByteArray(1, letter) + QByteArray(1, static_cast<char>(status));
}

void Rig::ask(NextOp op, const QByteArray &letters)
{
    if (op == opConnect) {
        // Connect opens the port itself, so the port has to be closed first. The letters are not
        // looked at for this operation.
        port.setOpen(false);
        link.connect(QString());
    } else if (letters.isEmpty() || op == opIdle) {
        // next_op is set without any request going out, so a chunk that follows comes unasked.
        nextOp = op;
    } else {
        // Just the last letter decides where the operation stops to wait. For a chain the blocks
        // before it follow from the fixed order R, S, T.
        const char letter = letters.back();
        const Transfer transfer = isWriting(op) ? Transfer::Write : Transfer::Read;
        if (isChain(op)) {
            if (transfer == Transfer::Write)
                link.write(Blocks::all());
            else
                link.read(Blocks::all());
            // A std::map iterates by key, and R sorts before S, which is the order of the chain. T
            // needs no entry, since it is last and no block waits behind it.
            const std::map<char, QByteArray> answers =
                transfer == Transfer::Write
                    ? std::map<char, QByteArray>{{'R', ack('R', 24)}, {'S', ack('S', 11)}}
                    : std::map<char, QByteArray>{{'R', basicReply()}, {'S', pasReply()}};
            for (const auto &[before, answer] : answers) {
                // Stops before answering the wanted block. For 'T' both R and S are answered, for
                // 'S' just R, for 'R' nothing, and the request for that letter stays open.
                if (before == letter)
                    break;
                link.serialInput().received(answer);
            }
        } else {
            if (transfer == Transfer::Write)
                link.write(Blocks::one(letter));
            else
                link.read(Blocks::one(letter));
        }
    }
    // Drops what the start and the earlier blocks logged. Without this each expected list would
    // have to begin with those entries.
    log.clear();
}

using Action = std::function<void(Rig &)>;

const std::map<QString, Action> &actions()
{
    // The map is built once, at the first call. Data tables name an action by its key, and the
    // tests look it up with at(), which throws for a misspelt key instead of doing nothing.
    static const std::map<QString, Action> all = {
        {"connect", [](Rig &r) { r.link.connect(QString()); }},
        // The connect retry, after a Connect whose first request went unanswered.
        {"tick",
         [](Rig &r) {
             // The refusal is lifted for the first request and put back before the tick, so that
             // it is the retry and not the Connect itself that meets it. Clearing the log leaves
             // just what the tick does.
             const bool refuse = r.port.refusesWrites();
             r.port.setOpen(false);
             r.port.setRefuseWrites(false);
             r.link.connect(QString());
             r.port.setRefuseWrites(refuse);
             r.log.clear();
             r.recorder.tickRetry();
         }},
        {"basRead", [](Rig &r) { r.link.read(Blocks::one('R')); }},
        {"pasRead", [](Rig &r) { r.link.read(Blocks::one('S')); }},
        {"thrRead", [](Rig &r) { r.link.read(Blocks::one('T')); }},
        {"basWrite", [](Rig &r) { r.link.write(Blocks::one('R')); }},
        {"pasWrite", [](Rig &r) { r.link.write(Blocks::one('S')); }},
        {"thrWrite", [](Rig &r) { r.link.write(Blocks::one('T')); }},
        {"readFlash", [](Rig &r) { r.link.read(Blocks::all()); }},
        {"writeFlash", [](Rig &r) { r.link.write(Blocks::all()); }},
    };
    return all;
}

} // namespace

// For each test with a _data slot, Qt Test runs that slot first to fill the table and then calls
// the test once per row. Each call builds its own Rig, so no state passes from row to row.
class TestLinkControl : public QObject
{
    Q_OBJECT

private slots:
    void connectHandshake();
    void connectOpenFailureChangesNothing();
    void disconnectKeepsNextOp();
    void blockButtons_data();
    void blockButtons();
    void refusedHandOff_data();
    void refusedHandOff();
    void writeBuildFailureSendsNothing_data();
    void writeBuildFailureSendsNothing();
    void followUp_data();
    void followUp();
    void replyFillsItsFields_data();
    void replyFillsItsFields();
    void droppedChunk_data();
    void droppedChunk();
    void nestedUnderMessage_data();
    void nestedUnderMessage();
    void restartFailure_data();
    void restartFailure();
    void readFlashChain();
    void writeFlashChainStopsAtRejection();
    void repliesMatchRequests_data();
    void repliesMatchRequests();
    void lostLine_data();
    void lostLine();
    void lostLineUnderMessage();
    void replyTimeout_data();
    void replyTimeout();
    void oneOperationAtATime_data();
    void oneOperationAtATime();
    void endsOfWriteFlash_data();
    void endsOfWriteFlash();
    void wrongAcknowledgement_data();
    void wrongAcknowledgement();
    void readBackAfterWrite_data();
    void readBackAfterWrite();
    void restoreWaitsForItsAnswer_data();
    void restoreWaitsForItsAnswer();
};

void TestLinkControl::connectHandshake()
{
    Rig rig;
    rig.port.setOpen(false);

    rig.link.connect(QStringLiteral("ttyUSB3"));
    // The retry timer is stopped before the request and started after it, so no tick can fall
    // between the steps of one attempt. The request is framed by two waits, and the port's name
    // and baud rate are set before the port is started.
    QCOMPARE(rig.log,
             QStringList({"name ttyUSB3", "baud 1200", "start", "timer stop", "waiting ttyUSB3",
                          "wait 80", "write " + connectFrame, "wait 80", "timer start"}));
    QCOMPARE(rig.nextOp, opConnect);

    // No answer yet: each tick sends the request again.
    rig.log.clear();
    // A retry repeats the request without setting up or reopening the port: the entries for name,
    // baud and start are missing.
    rig.recorder.tickRetry();
    QCOMPARE(rig.log, QStringList({"timer stop", "wait 80", "write " + connectFrame, "wait 80",
                                   "timer start"}));

    rig.log.clear();
    // The answer stops the timer first, so no further request follows it. The front end hears
    // "connected" before the port is restarted, and next_op must be idle at the end.
    rig.link.serialInput().received(infoReply());
    QCOMPARE(rig.log, QStringList({"timer stop", "connected", "stop", "start"}));
    QCOMPARE(rig.nextOp, opIdle);
    QCOMPARE(rig.fields.text(FieldId::lbManuf), QStringLiteral("TRVN"));
    QCOMPARE(rig.fields.text(FieldId::lbMaxCurr), QStringLiteral("25A"));

    // The answer to an earlier attempt arrives after the connect is done.
    rig.log.clear();
    // With next_op idle again, a second identity must neither report "connected" again nor restart
    // the port.
    rig.link.serialInput().received(infoReply());
    QVERIFY(rig.log.isEmpty());
    QCOMPARE(rig.nextOp, opIdle);
}

void TestLinkControl::connectOpenFailureChangesNothing()
{
    Rig rig;
    rig.port.setOpen(false);
    rig.port.setStartError(QStringLiteral("Error opening serial port"));
    rig.nextOp = opReadAll;

    // The port fails to open, so the exception leaves connect() before the timer, the waiting
    // notice or a request. An operation set before the attempt must still be there afterwards.
    QVERIFY_THROWS_EXCEPTION(ECommsError, rig.link.connect(QString()));
    QCOMPARE(rig.log, QStringList({"name ", "baud 1200", "start"}));
    QCOMPARE(rig.nextOp, opReadAll);
}

void TestLinkControl::disconnectKeepsNextOp()
{
    Rig rig;
    // next_op is set by hand and no operation is started, so disconnect() has nothing to report
    // and no box follows the three entries.
    rig.nextOp = opConnect;
    rig.link.disconnect();
    QCOMPARE(rig.log, QStringList({"timer stop", "stop", "disconnected"}));
    QVERIFY(!rig.port.isOpen());
    QCOMPARE(rig.nextOp, opConnect);
}

void TestLinkControl::blockButtons_data()
{
    // The letter is the block whose request goes out first. Both chains begin with Basic, so Read
    // Flash and Write Flash expect 'R' here.
    QTest::addColumn<QString>("action");
    QTest::addColumn<NextOp>("op");
    QTest::addColumn<char>("letter");
    QTest::addColumn<bool>("write");

    QTest::newRow("Basic READ") << "basRead" << opReadOne << 'R' << false;
    QTest::newRow("Pedal Assist READ") << "pasRead" << opReadOne << 'S' << false;
    QTest::newRow("Throttle READ") << "thrRead" << opReadOne << 'T' << false;
    QTest::newRow("Basic WRITE") << "basWrite" << opWriteOne << 'R' << true;
    QTest::newRow("Pedal Assist WRITE") << "pasWrite" << opWriteOne << 'S' << true;
    QTest::newRow("Throttle WRITE") << "thrWrite" << opWriteOne << 'T' << true;
    QTest::newRow("Read Flash") << "readFlash" << opReadAll << 'R' << false;
    QTest::newRow("Write Flash") << "writeFlash" << opWriteAll << 'R' << true;
}

void TestLinkControl::blockButtons()
{
    QFETCH(QString, action);
    QFETCH(NextOp, op);
    QFETCH(char, letter);
    QFETCH(bool, write);

    Rig rig;
    // Presetting next_op does not start an operation. The click is therefore obeyed, unlike one
    // made during a running chain in oneOperationAtATime().
    rig.nextOp = opWriteAll; // a button is obeyed whatever is under way
    // A read request is the byte 11 and the letter in hex, so Basic gives "write 11 52". A write
    // frame also depends on the fields and is built from those of the rig.
    const QString frame =
        write ? rig.sent(letter) : QStringLiteral("write 11 %1").arg(int(letter), 2, 16);
    actions().at(action)(rig);
    QCOMPARE(rig.log, QStringList({"wait 50", frame}));
    QCOMPARE(rig.nextOp, op);
}

void TestLinkControl::refusedHandOff_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<NextOp>("opBefore");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<NextOp>("opAfter");

    // The fake port logs "refused" in place of "write" for a frame it does not take, so the frame
    // that was tried is still checked.
    const QString refusedConnect = "refused " + connectFrame;
    const QString noConnect = QStringLiteral("Connection to controller lost!");
    const QString noRead = noConnect;
    const QString cause = QStringLiteral("\nCause: the port refused the request");
    // A refused hand-off means the port cannot send any more: the line is lost, reported
    // as such with the refusal as its cause, and the state is the one Disconnect leaves.
    QTest::newRow("Connect") << "connect" << opIdle << false
                             << QStringList{"name ",    "baud 1200", "start",       "timer stop",
                                            "waiting ", "wait 80",   refusedConnect} +
                                    lineLost("Connect was under way; the controller had not "
                                             "answered." +
                                                 cause,
                                             noConnect)
                             << opIdle;
    // The log begins at the tick, as the action clears it before. After the refusal neither the
    // second wait nor "timer start" may follow, for the retry must not go on over a lost line.
    QTest::newRow("retry tick") << "tick" << opIdle << true
                                << QStringList{"timer stop", "wait 80", refusedConnect} +
                                       lineLost("Connect was under way; the controller had not "
                                                "answered." +
                                                    cause,
                                                noConnect)
                                << opIdle;
    QTest::newRow("READ") << "thrRead" << opIdle << false
                          << QStringList{"wait 50", "refused 11 54"} +
                                 lineLost("Reading Throttle Handle was under way; the block "
                                          "was not read." +
                                              cause,
                                          noRead)
                          << opIdle;
    // Basic stands under "Not asked for", since its request was not handed over, and there is no
    // list of blocks that were asked without an answer. The opWriteOne from before must not show
    // in the report.
    QTest::newRow("Read Flash") << "readFlash" << opWriteOne << false
                                << QStringList{"wait 50", "refused 11 52"} +
                                       lineLost("Read Flash was under way.\nRead: none.\nNot "
                                                "asked for: Basic, Pedal Assist, Throttle Handle." +
                                                    cause,
                                                noRead)
                                << opIdle;
    // The refusal alone ends the link here: the port is open, and the outcome is the same as in
    // the rows with a closed one.
    QTest::newRow("port open, hand-off fails")
        << "basRead" << opIdle << true
        << QStringList{"wait 50", "refused 11 52"} +
               lineLost("Reading Basic was under way; the block was not read." + cause, noRead)
        << opIdle;
}

void TestLinkControl::refusedHandOff()
{
    QFETCH(QString, action);
    QFETCH(NextOp, opBefore);
    QFETCH(bool, portOpen);
    QFETCH(QStringList, expected);
    QFETCH(NextOp, opAfter);

    Rig rig;
    rig.port.setOpen(portOpen);
    // Set before the action, so the first frame of the operation is already refused, except for
    // "tick", which lets its opening request through.
    rig.port.setRefuseWrites(true);
    rig.nextOp = opBefore;
    actions().at(action)(rig);
    QCOMPARE(rig.log, expected);
    QCOMPARE(rig.nextOp, opAfter);
}

void TestLinkControl::writeBuildFailureSendsNothing_data()
{
    // An empty low battery text and a wheel index of -1 both make the build of the Basic block
    // throw. Basic is the first block of Write Flash, so the chain fails in the same way as the
    // single WRITE.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("lowBat");
    QTest::addColumn<int>("wheel");
    QTest::addColumn<NextOp>("opAfter");

    // The operation ends before anything is sent; the caller reports why.
    QTest::newRow("empty low battery") << "basWrite"
                                       << "" << 12 << opIdle;
    QTest::newRow("empty low battery, Write Flash") << "writeFlash"
                                                    << "" << 12 << opIdle;
    QTest::newRow("no wheel diameter") << "basWrite"
                                       << "42" << -1 << opIdle;
}

void TestLinkControl::writeBuildFailureSendsNothing()
{
    QFETCH(QString, action);
    QFETCH(QString, lowBat);
    QFETCH(int, wheel);
    QFETCH(NextOp, opAfter);

    Rig rig;
    rig.fields.setText(FieldId::cbbBasLowBat, lowBat);
    rig.fields.setValue(FieldId::cbbBasWheelDiam, wheel);
    QVERIFY_THROWS_EXCEPTION(EConvertError, actions().at(action)(rig));
    // Even the "wait 50" that precedes a request is missing, so the frame has to be built before
    // the first step on the port.
    QVERIFY(rig.log.isEmpty());
    QCOMPARE(rig.nextOp, opAfter);
    // An operation that threw while starting must not leave the front end busy, or the next button
    // would be ignored.
    QVERIFY(!rig.recorder.busy);
}

void TestLinkControl::followUp_data()
{
    QTest::addColumn<NextOp>("opBefore");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<NextOp>("opAfter");

    // Expected logs are built from these; the write frames are filled in by the test,
    // which knows the fields.
    const QString sendS = "<write S>";
    const QString sendT = "<write T>";

    QTest::newRow("Q connect") << opConnect << infoReply()
                               << QStringList{"timer stop", "connected", "stop", "start"} << opIdle;

    QTest::newRow("R read one") << opReadOne << basicReply()
                                << restart + QStringList{info("Basic flash read successful")}
                                << opIdle;
    // Within Read Flash an answered block brings no box. The port is restarted and the next block
    // asked for, here Pedal Assist with letter 53.
    QTest::newRow("R read all") << opReadAll << basicReply()
                                << restart + QStringList{"wait 50", "write 11 53"} << opReadAll;
    // 426 bytes arrive, of which the first 26 are the reply. The surplus must neither spoil the
    // block nor count as a second reply.
    QTest::newRow("R read one, longer than the buffer")
        << opReadOne << basicReply() + QByteArray(400, '\x07')
        << restart + QStringList{info("Basic flash read successful")} << opIdle;
    QTest::newRow("S read one") << opReadOne << pasReply()
                                << restart + QStringList{info("Pedal Assist flash read successful")}
                                << opIdle;
    QTest::newRow("S read all") << opReadAll << pasReply()
                                << restart + QStringList{"wait 50", "write 11 54"} << opReadAll;
    QTest::newRow("T read one") << opReadOne << throttleReply()
                                << restart +
                                       QStringList{info("Throttle Handle flash read successful")}
                                << opIdle;
    // Throttle Handle is the last block, so instead of another request there is one message for
    // the whole chain and next_op goes idle.
    QTest::newRow("T read all") << opReadAll << throttleReply()
                                << restart + QStringList{info("Flash read successful")} << opIdle;

    // The status picks the field: 3 in Basic, 10 in Pedal Assist and 0 in Throttle Handle. The
    // second argument is the page on which that field lies, 0 to 2 in the order of the blocks.
    const QStringList rejectR = rejection("Speed Limit for PAS0 out of range, please reset!", 0,
                                          FieldId::speBasAssist0SpdLim);
    const QStringList rejectS =
        rejection("Keep Current out of range, please reset!", 1, FieldId::spePASKeepCurr);
    const QStringList rejectT =
        rejection("Start Voltage out of range, please reset!", 2, FieldId::speThrStartVolt);

    // For a single WRITE of Basic the message comes before the restart, whereas Pedal Assist and
    // Throttle Handle restart first. nestedUnderMessage() and restartFailure() depend on this
    // difference.
    QTest::newRow("R write one accepted")
        << opWriteOne << ack('R', 24) << QStringList{info("Basic flash write successful")} + restart
        << opIdle;
    QTest::newRow("R write one rejected")
        << opWriteOne << ack('R', 3) << rejectR + restart << opIdle;
    // 25 is one above the accepting 24 and matches no value, so there is no page or field to show.
    // An error box with the state of the operation takes the place of the warning.
    QTest::newRow("R write one, code names nothing")
        << opWriteOne << ack('R', 25)
        << QStringList{linkError("The controller did not accept the Basic block!",
                                 "Writing Basic was under way; the controller did not "
                                 "accept the block.")} +
               restart
        << opIdle;
    // An accepted block inside the chain is silent: restart, wait, next frame. next_op stays
    // opWriteAll, because the chain is still running.
    QTest::newRow("R write all accepted")
        << opWriteAll << ack('R', 24) << restart + QStringList{"wait 50", sendS} << opWriteAll;
    // Within Write Flash the report also says where the chain stopped.
    QTest::newRow("R write all rejected")
        << opWriteAll << ack('R', 3)
        << rejection("Speed Limit for PAS0 out of range, please reset!", 0,
                     FieldId::speBasAssist0SpdLim,
                     "Written: none.\nRefused: Basic.\nNot sent: Pedal Assist, Throttle Handle.")
        << opIdle;
    // Here the chain ends without a restart, as it does for a refusal that names a field. After a
    // single WRITE the restart still follows the box.
    QTest::newRow("R write all, code names nothing")
        << opWriteAll << ack('R', 255)
        << QStringList{linkError("The controller did not accept the Basic block!",
                                 "Write Flash was under way.\nWritten: none.\nRefused: Basic.\n"
                                 "Not sent: Pedal Assist, Throttle Handle.")}
        << opIdle;

    QTest::newRow("S write one accepted")
        << opWriteOne << ack('S', 11)
        << restart + QStringList{info("Pedal Assist flash write successful")} << opIdle;
    QTest::newRow("S write one rejected")
        << opWriteOne << ack('S', 10) << rejectS + restart << opIdle;
    QTest::newRow("S write one, code names nothing")
        << opWriteOne << ack('S', 12)
        << QStringList{linkError("The controller did not accept the Pedal Assist block!",
                                 "Writing Pedal Assist was under way; the controller did not "
                                 "accept the block.")} +
               restart
        << opIdle;
    // <write T> is replaced by the frame built from the rig's fields, so the row also checks what
    // is sent next and not just that something is.
    QTest::newRow("S write all accepted")
        << opWriteAll << ack('S', 11) << restart + QStringList{"wait 50", sendT} << opWriteAll;
    // Basic stands under "Written" because ask() had its acknowledgement accepted before this
    // chunk arrived.
    QTest::newRow("S write all rejected")
        << opWriteAll << ack('S', 10)
        << rejection("Keep Current out of range, please reset!", 1, FieldId::spePASKeepCurr,
                     "Written: Basic.\nRefused: Pedal Assist.\nNot sent: Throttle Handle.")
        << opIdle;
    QTest::newRow("S write all, code names nothing")
        << opWriteAll << ack('S', 12)
        << QStringList{linkError("The controller did not accept the Pedal Assist block!",
                                 "Write Flash was under way.\nWritten: Basic.\nRefused: Pedal "
                                 "Assist.\nNot sent: Throttle Handle.")}
        << opIdle;

    QTest::newRow("T write one accepted")
        << opWriteOne << ack('T', 6)
        << restart + QStringList{info("Throttle Handle flash write successful")} << opIdle;
    // Status 0 is a refusal that names the first value, not an empty or missing answer.
    QTest::newRow("T write one rejected")
        << opWriteOne << ack('T', 0) << rejectT + restart << opIdle;
    QTest::newRow("T write one, code names nothing")
        << opWriteOne << ack('T', 7)
        << QStringList{linkError("The controller did not accept the Throttle Handle block!",
                                 "Writing Throttle Handle was under way; the controller did not "
                                 "accept the block.")} +
               restart
        << opIdle;
    // The last acknowledgement ends the chain with a single message that names no block.
    QTest::newRow("T write all accepted")
        << opWriteAll << ack('T', 6) << restart + QStringList{info("Flash write successful")}
        << opIdle;
    QTest::newRow("T write all rejected")
        << opWriteAll << ack('T', 0)
        << rejection("Start Voltage out of range, please reset!", 2, FieldId::speThrStartVolt,
                     "Written: Basic, Pedal Assist.\nRefused: Throttle Handle.\nNot sent: none.")
        << opIdle;
    QTest::newRow("T write all, code names nothing")
        << opWriteAll << ack('T', 200)
        << QStringList{linkError("The controller did not accept the Throttle Handle block!",
                                 "Write Flash was under way.\nWritten: Basic, Pedal Assist.\n"
                                 "Refused: Throttle Handle.\nNot sent: none.")}
        << opIdle;
}

void TestLinkControl::followUp()
{
    QFETCH(NextOp, opBefore);
    QFETCH(QByteArray, chunk);
    QFETCH(QStringList, expected);
    QFETCH(NextOp, opAfter);

    Rig rig;
    // The rig's fields are not touched between here and the chunk, so these frames equal the ones
    // the controller will build.
    expected.replaceInStrings(QStringLiteral("<write S>"), rig.sent('S'));
    expected.replaceInStrings(QStringLiteral("<write T>"), rig.sent('T'));
    // Without this the chunk would arrive unasked and be dropped. For chains it also brings the
    // earlier blocks to their end.
    rig.expectReply(opBefore, chunk);
    rig.link.serialInput().received(chunk);
    QCOMPARE(rig.log, expected);
    QCOMPARE(rig.nextOp, opAfter);
    // A refusal in Write Flash ends without a restart, yet the link must remain usable there as
    // well.
    QVERIFY(rig.port.isOpen());
}

void TestLinkControl::replyFillsItsFields_data()
{
    QTest::addColumn<NextOp>("op");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<FieldId>("field");
    QTest::addColumn<QString>("text");

    // The four digits 3456 at the end of the identity's text become a dotted version with a
    // leading V.
    QTest::newRow("Q") << opConnect << infoReply() << FieldId::lbFWVer << "V3.4.5.6";
    // The first assist current limit is the third device value, the first Pedal Assist
    // start current the fourth, the throttle start voltage the first.
    QTest::newRow("R") << opReadAll << basicReply() << FieldId::speBasAssist0CurrLim << "5";
    QTest::newRow("S") << opReadOne << pasReply() << FieldId::spePASStartCurr << "7";
    QTest::newRow("T") << opReadOne << throttleReply() << FieldId::speThrStartVolt << "11";
}

void TestLinkControl::replyFillsItsFields()
{
    QFETCH(NextOp, op);
    QFETCH(QByteArray, chunk);
    QFETCH(FieldId, field);
    QFETCH(QString, text);

    Rig rig;
    rig.expectReply(op, chunk);
    rig.link.serialInput().received(chunk);
    QCOMPARE(rig.fields.text(field), text);
}

void TestLinkControl::droppedChunk_data()
{
    QTest::addColumn<NextOp>("op");
    QTest::addColumn<QByteArray>("before"); // handled first, so the buffer holds a reply
    QTest::addColumn<QByteArray>("chunk");

    // Most rows need no history; the last two first handle a whole reply, so that old bytes lie in
    // the buffer when the chunk comes.
    const QByteArray none;
    QTest::newRow("R while idle") << opIdle << none << basicReply();
    QTest::newRow("S while connecting") << opConnect << none << pasReply();
    QTest::newRow("T ack while idle") << opIdle << none << ack('T', 6);
    QTest::newRow("Q while idle") << opIdle << none << infoReply();
    QTest::newRow("Q while reading") << opReadOne << none << infoReply();
    QTest::newRow("Q while writing all") << opWriteAll << none << infoReply();
    // 26 bytes is the right length for Basic, so it must be the lower-case letter that gets the
    // chunk dropped.
    QTest::newRow("unknown letter") << opReadOne << none << QByteArray(26, 'r');
    // Two bytes is the length of an acknowledgement, but zero is no block letter.
    QTest::newRow("zero byte first") << opWriteOne << none << QByteArray(2, '\0');
    // Each "short" row lacks exactly its last byte: 17 of 18, 25 of 26, 12 of 13 and 7 of 8. The
    // length check must therefore hold to the byte.
    QTest::newRow("short Q") << opConnect << none << infoReply().left(17);
    QTest::newRow("short R") << opReadOne << none << basicReply().left(25);
    QTest::newRow("short S") << opReadAll << none << pasReply().left(12);
    QTest::newRow("short T") << opReadOne << none << throttleReply().left(7);
    QTest::newRow("empty") << opReadOne << none << QByteArray();
    QTest::newRow("empty after a reply") << opReadOne << basicReply() << QByteArray();
    // Three bytes of a new Basic reply follow a complete one. If the length were judged with what
    // still lies in the buffer, the 23 old bytes would complete it and it would pass as a reply.
    QTest::newRow("short after a reply") << opReadOne << basicReply() << basicReply().left(3);
}

void TestLinkControl::droppedChunk()
{
    QFETCH(NextOp, op);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, chunk);

    Rig rig;
    // The earlier reply runs through to its end, message included. What it logged is cleared by
    // the expectReply() that follows.
    if (!before.isEmpty()) {
        rig.expectReply(op, before);
        rig.link.serialInput().received(before);
    }
    // Asked for, so it is dropped for what it is and not for coming unasked.
    rig.expectReply(op, chunk);
    // A full copy, so that a dropped chunk which had changed even one field would be noticed.
    const FieldStore fieldsBefore = rig.fields;
    rig.link.serialInput().received(chunk);
    QVERIFY2(rig.log.isEmpty(), qPrintable(rig.log.join(" | ")));
    // A dropped chunk must not end the operation, whose real reply may still come.
    QCOMPARE(rig.nextOp, op);
    QVERIFY(rig.fields == fieldsBefore);
}

void TestLinkControl::nestedUnderMessage_data()
{
    QTest::addColumn<NextOp>("opBefore");
    QTest::addColumn<QByteArray>("asked"); // requests still waiting besides the chunk's own
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QString>("message"); // the box under which the nested chunk arrives
    QTest::addColumn<NextOp>("opUnderMessage");
    QTest::addColumn<bool>("restartedUnderMessage");
    QTest::addColumn<QByteArray>("nested");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<NextOp>("opAfter");

    // Still opWriteOne and not restarted, but the one request is answered: another
    // block's acknowledgement answers nothing.
    QTest::newRow("Basic write successful")
        << opWriteOne << QByteArray() << ack('R', 24) << "Basic flash write successful"
        << opWriteOne << false << ack('S', 11)
        << QStringList{info("Basic flash write successful")} + restart << opIdle;
    // The same acknowledgement sent a second time answers nothing and is dropped.
    QTest::newRow("copy under Basic write successful")
        << opWriteOne << QByteArray() << ack('R', 24) << "Basic flash write successful"
        << opWriteOne << false << ack('R', 24)
        << QStringList{info("Basic flash write successful")} + restart << opIdle;
    // Idle and restarted already: the same acknowledgement is dropped.
    QTest::newRow("Pedal Assist write successful")
        << opWriteOne << QByteArray("R") << ack('S', 11) << "Pedal Assist flash write successful"
        << opIdle << true << ack('R', 24)
        << restart + QStringList{info("Pedal Assist flash write successful")} << opIdle;
    // At this box next_op is idle and the port restarted, so a Throttle Handle reply is late in
    // every respect and must leave no trace in the log.
    QTest::newRow("Basic read successful")
        << opReadOne << QByteArray("T") << basicReply() << "Basic flash read successful" << opIdle
        << true << throttleReply() << restart + QStringList{info("Basic flash read successful")}
        << opIdle;
    // Restarted but not yet idle: a reply of another block answers nothing.
    QTest::newRow("Throttle read successful")
        << opReadOne << QByteArray() << throttleReply() << "Throttle Handle flash read successful"
        << opReadOne << true << pasReply()
        << restart + QStringList{info("Throttle Handle flash read successful")} << opIdle;
    // next_op still says opReadOne under this box, so it alone cannot tell a copy from a reply
    // that is due. The copy is dropped because the one request has been answered.
    QTest::newRow("copy under Throttle read successful")
        << opReadOne << QByteArray() << throttleReply() << "Throttle Handle flash read successful"
        << opReadOne << true << throttleReply()
        << restart + QStringList{info("Throttle Handle flash read successful")} << opIdle;
    // The refusal's box opens before the page and focus entries and before the restart. The nested
    // chunk must not get between these steps or replace them.
    QTest::newRow("rejection report")
        << opWriteOne << QByteArray() << ack('S', 10) << "Keep Current out of range, please reset!"
        << opWriteOne << false << ack('T', 6)
        << QStringList{Recorder::messageEntry("Keep Current out of range, please reset!", "Error",
                                              MessageIcon::Warning),
                       "page 1", Recorder::focusEntry(FieldId::spePASKeepCurr)} +
               restart
        << opIdle;
    // A second answer to the same block under the report answers nothing: the chain
    // ends where the rejection put it.
    const QString throttleRefused =
        QStringLiteral("Written: Basic, Pedal Assist.\nRefused: Throttle Handle.\nNot sent: none.");
    QTest::newRow("rejection report in Write Flash")
        << opWriteAll << QByteArray("T") << ack('T', 0)
        << "Start Voltage out of range, please reset!" << opWriteAll << false << ack('T', 6)
        << QStringList{Recorder::messageEntry("Start Voltage out of range, please reset!", "Error",
                                              MessageIcon::Warning, throttleRefused),
                       "page 2", Recorder::focusEntry(FieldId::speThrStartVolt)}
        << opIdle;
}

void TestLinkControl::nestedUnderMessage()
{
    QFETCH(NextOp, opBefore);
    QFETCH(QByteArray, asked);
    QFETCH(QByteArray, chunk);
    QFETCH(QString, message);
    QFETCH(NextOp, opUnderMessage);
    QFETCH(bool, restartedUnderMessage);
    QFETCH(QByteArray, nested);
    QFETCH(QStringList, expected);
    QFETCH(NextOp, opAfter);

    Rig rig;
    // The chunk's own letter comes last, and ask() leaves the operation waiting for the last
    // letter. The chunk is therefore the answer that is due.
    rig.ask(opBefore, asked + chunk.left(1));
    bool seen = false;
    auto opSeen = NextOp(-1); // no message yet
    bool restartSeen = false;
    // The recorder calls this while the box counts as open, which stands for events that arrive
    // under a modal message. The seen flag lets the nested chunk in once, so a message it caused
    // could not deliver it again without end.
    rig.recorder.onMessage = [&](const QString &text) {
        if (seen || text != message)
            return;
        seen = true;
        opSeen = rig.nextOp;
        // ask() cleared the log, so a "stop" in it can only come from the restart that belongs to
        // this chunk.
        restartSeen = rig.log.contains(QStringLiteral("stop"));
        rig.link.serialInput().received(nested);
    };
    rig.link.serialInput().received(chunk);
    // If the awaited box did not appear, the nested chunk would not have been delivered and the
    // comparisons below would test nothing.
    QVERIFY(seen);
    QCOMPARE(opSeen, opUnderMessage);
    QCOMPARE(restartSeen, restartedUnderMessage);
    QCOMPARE(rig.log, expected);
    QCOMPARE(rig.nextOp, opAfter);
}

void TestLinkControl::restartFailure_data()
{
    QTest::addColumn<NextOp>("opBefore");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<NextOp>("opAfter");

    // A port that cannot be reopened ends the link as a lost line, with the cause; the
    // steps after the restart do not happen.
    const auto lost = [](const QString &details) {
        // The cause is appended to the state of the operation, and it repeats the text that the
        // test gives to setStartError().
        return lineLost(details + QStringLiteral("\nCause: Error opening serial port"));
    };
    const QString none = QStringLiteral("No operation was under way.");
    // The handshake ends only once the port is open again after the identity.
    QTest::newRow("Q: Connect ends after the restart")
        << opConnect << infoReply()
        << QStringList{"timer stop", "connected"} + restart +
               lost("Connect was under way; the identity had arrived, but the port did not "
                    "open again after it.")
        << opIdle;
    // The block had been decoded before the restart, so the report says it was read, although the
    // success message is left out.
    QTest::newRow("R read one: no message")
        << opReadOne << basicReply()
        << restart + lost("Reading Basic was under way; the block was read.") << opIdle;
    // Pedal Assist counts as read, while Throttle Handle was not yet asked for: the chain breaks
    // between a reply and the next request.
    QTest::newRow("S read all: next request not sent")
        << opReadAll << pasReply()
        << restart + lost("Read Flash was under way.\nRead: Basic, Pedal Assist.\nNot asked "
                          "for: Throttle Handle.")
        << opIdle;
    QTest::newRow("T read one: no message")
        << opReadOne << throttleReply()
        << restart + lost("Reading Throttle Handle was under way; the block was read.") << opIdle;
    // For Basic the box came first and the operation was over by the time of the restart, so the
    // lost line finds nothing under way.
    QTest::newRow("R write one: message before")
        << opWriteOne << ack('R', 24)
        << QStringList{info("Basic flash write successful")} + restart + lost(none) << opIdle;
    QTest::newRow("S write one: idle before, no message")
        << opWriteOne << ack('S', 11) << restart + lost(none) << opIdle;
    // Throttle Handle restarts while the write still counts as running. The report can therefore
    // say that the block was stored, which the Pedal Assist row above cannot.
    QTest::newRow("T write one: restart first")
        << opWriteOne << ack('T', 6)
        << restart + lost("Writing Throttle Handle was under way; the controller stored the "
                          "block.")
        << opIdle;
    QTest::newRow("R write all: next request not sent")
        << opWriteAll << ack('R', 24)
        << restart + lost("Write Flash was under way.\nWritten: Basic.\nNot sent: Pedal Assist, "
                          "Throttle Handle.")
        << opIdle;
    // Each block was acknowledged, yet the success message must not appear, because the restart
    // after the last one failed.
    QTest::newRow("T write all: no message")
        << opWriteAll << ack('T', 6)
        << restart + lost("Write Flash was under way.\nWritten: Basic, Pedal Assist, Throttle "
                          "Handle.\nNot sent: none.")
        << opIdle;
}

void TestLinkControl::restartFailure()
{
    QFETCH(NextOp, opBefore);
    QFETCH(QByteArray, chunk);
    QFETCH(QStringList, expected);
    QFETCH(NextOp, opAfter);

    Rig rig;
    rig.expectReply(opBefore, chunk);
    // Set after expectReply(), since the connect and the earlier blocks of a chain need a port
    // that starts. From here on the restart fails, though its "start" is still logged.
    rig.port.setStartError(QStringLiteral("Error opening serial port"));
    rig.link.serialInput().received(chunk);
    QCOMPARE(rig.log, expected);
    QCOMPARE(rig.nextOp, opAfter);
    QVERIFY(!rig.port.isOpen());
}

void TestLinkControl::readFlashChain()
{
    Rig rig;
    // Runs the whole chain from the button on, without ask(), so the log shows the first request
    // as well. After each block the port is restarted before the next request, and the only
    // message comes at the end.
    rig.link.read(Blocks::all());
    rig.link.serialInput().received(basicReply());
    rig.link.serialInput().received(pasReply());
    rig.link.serialInput().received(throttleReply());
    QCOMPARE(rig.log, QStringList({"wait 50", "write 11 52"}) + restart +
                          QStringList({"wait 50", "write 11 53"}) + restart +
                          QStringList({"wait 50", "write 11 54"}) + restart +
                          QStringList({info("Flash read successful")}));
    QCOMPARE(rig.nextOp, opIdle);
}

void TestLinkControl::writeFlashChainStopsAtRejection()
{
    Rig rig;
    const QString sendR = rig.sent('R');
    // Taken before the change, to prove below that the new value really alters the frame.
    // Otherwise the log could not show which of the two was sent.
    const QString sendSBefore = rig.sent('S');
    rig.link.write(Blocks::all());

    // A field changed while the chain runs goes out with its block.
    rig.fields.setValue(FieldId::spePASKeepCurr, 99);
    const QString sendS = rig.sent('S');
    QVERIFY(sendS != sendSBefore);
    rig.link.serialInput().received(ack('R', 24));
    // Status 5 is below 11 and names Start Degree, so the chain ends here. Throttle Handle must
    // not be sent, and no restart follows.
    rig.link.serialInput().received(ack('S', 5));

    QCOMPARE(rig.log,
             QStringList({"wait 50", sendR}) + restart + QStringList({"wait 50", sendS}) +
                 rejection("Start Degree out of range, please reset!", 1, FieldId::spePASStartDeg,
                           "Written: Basic.\nRefused: Pedal Assist.\nNot sent: Throttle Handle."));
    QCOMPARE(rig.nextOp, opIdle);
    QVERIFY(!rig.recorder.busy);
}

void TestLinkControl::repliesMatchRequests_data()
{
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("expected"); // <write R> etc. stand for write frames
    QTest::addColumn<NextOp>("opAfter");

    // Each request in the expected log is a pair, the pause and the frame.
    const auto send = [](const char *frame) { return QStringList{"wait 50", frame}; };
    // The copy of the Basic reply arrives while Pedal Assist is awaited. It must neither count as
    // that block nor cause a second request for it, so the log equals that of a chain without
    // copies.
    QTest::newRow("Read Flash, every reply twice")
        << QStringList{"readFlash"}
        << QList<QByteArray>{basicReply(), basicReply(),    pasReply(),
                             pasReply(),   throttleReply(), throttleReply()}
        << send("write 11 52") + restart + send("write 11 53") + restart + send("write 11 54") +
               restart + QStringList{info("Flash read successful")}
        << opIdle;
    // A second acknowledgement of a block already settled is passed over. One from a block that
    // was not yet written ends the write instead, as wrongAcknowledgement() shows.
    QTest::newRow("Write Flash, every acknowledgement twice")
        << QStringList{"writeFlash"} << QList<QByteArray>{ack('R', 24), ack('R', 24), ack('S', 11),
                                                          ack('S', 11), ack('T', 6),  ack('T', 6)}
        << send("<write R>") + restart + send("<write S>") + restart + send("<write T>") + restart +
               QStringList{info("Flash write successful")}
        << opIdle;
    // The first refusal ended the chain, so its copy must not open a second warning.
    QTest::newRow("Write Flash, a rejection twice")
        << QStringList{"writeFlash"} << QList<QByteArray>{ack('R', 24), ack('S', 5), ack('S', 5)}
        << send("<write R>") + restart + send("<write S>") +
               rejection("Start Degree out of range, please reset!", 1, FieldId::spePASStartDeg,
                         "Written: Basic.\nRefused: Pedal Assist.\nNot sent: Throttle Handle.")
        << opIdle;
    QTest::newRow("single read answered twice")
        << QStringList{"pasRead"} << QList<QByteArray>{pasReply(), pasReply()}
        << send("write 11 53") + restart + QStringList{info("Pedal Assist flash read successful")}
        << opIdle;
    // Within a single READ the reply is decoded as the block it names.
    QTest::newRow("single read answered by another block")
        << QStringList{"basRead"} << QList<QByteArray>{pasReply()}
        << send("write 11 52") + restart + QStringList{info("Pedal Assist flash read successful")}
        << opIdle;
    QTest::newRow("reply with nothing asked")
        << QStringList{} << QList<QByteArray>{basicReply()} << QStringList{} << opIdle;
    // One operation at a time: Read Flash pressed while a single READ runs starts
    // nothing, and the replies of blocks nobody asked for are dropped.
    QTest::newRow("Read Flash while a single READ runs")
        << QStringList{"pasRead", "readFlash"}
        << QList<QByteArray>{pasReply(), basicReply(), pasReply()}
        << send("write 11 53") + restart + QStringList{info("Pedal Assist flash read successful")}
        << opIdle;
    // Pressed twice: one request for Basic; its copy must not ask for Pedal Assist again.
    QTest::newRow("Read Flash pressed twice")
        << QStringList{"readFlash", "readFlash"} << QList<QByteArray>{basicReply(), basicReply()}
        << send("write 11 52") + restart + send("write 11 53") << opReadAll;
}

void TestLinkControl::repliesMatchRequests()
{
    QFETCH(QStringList, buttons);
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, expected);
    QFETCH(NextOp, opAfter);

    Rig rig;
    // Only the placeholders that occur are replaced, so rows without write frames pass through
    // unchanged.
    for (const char letter : {'R', 'S', 'T'})
        expected.replaceInStrings(QStringLiteral("<write %1>").arg(letter), rig.sent(letter));
    // The buttons are pressed one after the other before any chunk arrives, so a second one always
    // meets the first operation still waiting.
    for (const QString &button : buttons)
        actions().at(button)(rig);
    for (const QByteArray &chunk : chunks)
        rig.link.serialInput().received(chunk);
    QCOMPARE(rig.log, expected);
    QCOMPARE(rig.nextOp, opAfter);
}

void TestLinkControl::lostLine_data()
{
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QString>("details");
    QTest::addColumn<NextOp>("op"); // idle once the operation has ended

    // An empty list of chunks means that the line goes while the first request is still
    // unanswered.
    const QList<QByteArray> none;
    QTest::newRow("idle") << QStringList{} << none << "No operation was under way." << opIdle;
    QTest::newRow("connecting") << QStringList{"connect"} << none
                                << "Connect was under way; the controller had not answered."
                                << opIdle;
    QTest::newRow("single READ") << QStringList{"pasRead"} << none
                                 << "Reading Pedal Assist was under way; the block was not read."
                                 << opIdle;
    // The frame went out but no acknowledgement came. The report must not claim either outcome for
    // the block.
    QTest::newRow("single WRITE")
        << QStringList{"basWrite"} << none
        << "Writing Basic was under way; whether the controller stored it is unknown." << opIdle;
    // The acknowledgement was handled to its end, so the loss of the line no longer concerns the
    // write.
    QTest::newRow("single WRITE done") << QStringList{"basWrite"} << QList<QByteArray>{ack('R', 24)}
                                       << "No operation was under way." << opIdle;
    // One reply in, the chain has already asked for the next block. The three blocks thus fall
    // into three lists: read, asked without answer, not asked for.
    QTest::newRow("Read Flash after Basic")
        << QStringList{"readFlash"} << QList<QByteArray>{basicReply()}
        << "Read Flash was under way.\nRead: Basic.\nAsked for, no answer: Pedal Assist.\n"
           "Not asked for: Throttle Handle."
        << opIdle;
    QTest::newRow("Write Flash at its start")
        << QStringList{"writeFlash"} << none
        << "Write Flash was under way.\nWritten: none.\nSent, no answer: Basic.\n"
           "Not sent: Pedal Assist, Throttle Handle."
        << opIdle;
    // The third frame is out when the line goes, so "Not sent" is empty and is written as "none".
    QTest::newRow("Write Flash after two blocks")
        << QStringList{"writeFlash"} << QList<QByteArray>{ack('R', 24), ack('S', 11)}
        << "Write Flash was under way.\nWritten: Basic, Pedal Assist.\n"
           "Sent, no answer: Throttle Handle.\nNot sent: none."
        << opIdle;
    QTest::newRow("Write Flash ended by a rejection")
        << QStringList{"writeFlash"} << QList<QByteArray>{ack('R', 3)}
        << "No operation was under way." << opIdle;
}

void TestLinkControl::lostLine()
{
    QFETCH(QStringList, buttons);
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QString, details);
    QFETCH(NextOp, op);

    Rig rig;
    // Only Connect starts from a closed port; the other buttons need the open one that the rig
    // begins with.
    if (buttons.contains("connect"))
        rig.port.setOpen(false);
    for (const QString &button : buttons)
        actions().at(button)(rig);
    for (const QByteArray &chunk : chunks)
        rig.link.serialInput().received(chunk);
    rig.log.clear();
    rig.port.setOpen(false); // the port closed itself

    rig.link.serialInput().lineLost();
    // The same entries come whatever was under way; just the details differ. The log was cleared,
    // so nothing of the earlier conversation is in it.
    QCOMPARE(rig.log, lineLost(details));
    QCOMPARE(rig.nextOp, op);

    // Nothing of the old link is taken any more, not even after a new Connect.
    rig.log.clear();
    // An acknowledgement and a read reply are tried, so neither a write nor a read can be carried
    // on by bytes that arrive after the loss.
    rig.link.serialInput().received(ack('R', 24));
    rig.link.serialInput().received(basicReply());
    QVERIFY(rig.log.isEmpty());
}

void TestLinkControl::lostLineUnderMessage()
{
    // The line goes while "Basic flash write successful" is up, before the handler's
    // restart: the restart must not reopen the port behind the disconnected buttons.
    Rig rig;
    rig.link.write(Blocks::one('R'));
    rig.log.clear();
    rig.recorder.onMessage = [&](const QString &text) {
        // The lost line opens a box of its own, which calls this function again. The text check
        // lets that second call return at once.
        if (text != QLatin1String("Basic flash write successful"))
            return;
        rig.port.setOpen(false);
        rig.link.serialInput().lineLost();
    };
    rig.link.serialInput().received(ack('R', 24));
    // The box came before the Idle step: the write was still the operation under way.
    QCOMPARE(rig.log,
             QStringList{info("Basic flash write successful")} +
                 lineLost("Writing Basic was under way; the controller stored the block."));
    QVERIFY(!rig.port.isOpen());
}

void TestLinkControl::replyTimeout_data()
{
    QTest::addColumn<NextOp>("op");
    QTest::addColumn<char>("silentAt"); // the block whose request gets no reply
    QTest::addColumn<QString>("details");

    QTest::newRow("Basic READ") << opReadOne << 'R'
                                << "Reading Basic was under way; the block was not read.";
    QTest::newRow("Throttle WRITE")
        << opWriteOne << 'T'
        << "Writing Throttle Handle was under way; whether the controller stored it is unknown.";
    // i is the index of the silent block and also the number of blocks answered before it, so it
    // fixes what the report lists as done.
    for (int i = 0; i < 3; ++i) {
        const char letter = "RST"[i];
        QTest::addRow("Read Flash, silent at %c", letter)
            << opReadAll << letter << silentChainDetails(false, i);
        QTest::addRow("Write Flash, silent at %c", letter)
            << opWriteAll << letter << silentChainDetails(true, i);
    }
}

void TestLinkControl::replyTimeout()
{
    QFETCH(NextOp, op);
    QFETCH(char, silentAt);
    QFETCH(QString, details);

    Rig rig;
    // Has to be set before ask(), because the wait for the reply begins with the request that
    // ask() sends.
    rig.link.setReplyTimeout(20);
    rig.ask(op, QByteArray(1, silentAt));
    QVERIFY(rig.recorder.busy);
    QVERIFY(rig.log.isEmpty());
    // This macro processes events while it waits, which lets the controller's timer fire. A fixed
    // check right after ask() would still find the log empty.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.log.isEmpty(), 2000);
    // The box is the whole log: the silence ends the operation but neither restarts the port nor
    // disconnects.
    QCOMPARE(rig.log, QStringList{linkError("The controller did not answer!", details)});
    // Connected and idle: the port stays open, the buttons as they were.
    QVERIFY(rig.port.isOpen());
    QCOMPARE(rig.nextOp, opIdle);
    QVERIFY(!rig.recorder.busy);
    // The late answer is dropped; the next button is obeyed.
    rig.log.clear();
    const std::map<char, QByteArray> replies{
        {'R', basicReply()}, {'S', pasReply()}, {'T', throttleReply()}};
    // Status 6 accepts just Throttle Handle, but that does not matter here: once the operation has
    // ended, an answer is dropped whatever it says.
    rig.link.serialInput().received(isWriting(op) ? ack(silentAt, 6) : replies.at(silentAt));
    QVERIFY(rig.log.isEmpty());
    rig.link.read(Blocks::one('R'));
    QCOMPARE(rig.log, QStringList({"wait 50", "write 11 52"}));
}

void TestLinkControl::oneOperationAtATime_data()
{
    QTest::addColumn<int>("repliesBefore"); // replies of Write Flash before the second click
    QTest::addColumn<QString>("second");

    // The second click is made while Basic, Pedal Assist or Throttle Handle is awaited, with four
    // buttons each: 12 rows.
    for (int replies = 0; replies <= 2; ++replies) {
        for (const char *second : {"readFlash", "writeFlash", "basRead", "thrWrite"})
            QTest::addRow("%s after %d replies", second, replies) << replies << QString(second);
    }
}

void TestLinkControl::oneOperationAtATime()
{
    QFETCH(int, repliesBefore);
    QFETCH(QString, second);

    // Write Flash undisturbed, for comparison.
    Rig plain;
    const QList<QByteArray> acks{ack('R', 24), ack('S', 11), ack('T', 6)};
    plain.link.write(Blocks::all());
    for (const QByteArray &a : acks)
        plain.link.serialInput().received(a);

    Rig rig;
    rig.link.write(Blocks::all());
    for (int i = 0; i < 3; ++i) {
        if (i == repliesBefore) {
            QVERIFY(rig.recorder.busy);
            // The step shown is that of the running chain, and it is checked just before the click
            // that must not replace it.
            QCOMPARE(rig.recorder.busyStep, QStringLiteral("Write Flash"));
            actions().at(second)(rig); // ignored while the chain runs
        }
        rig.link.serialInput().received(acks[i]);
    }
    // Comparing the full logs also shows that the ignored click added no message, no wait and no
    // frame.
    QCOMPARE(rig.log, plain.log);
    QCOMPARE(rig.log.last(), info("Flash write successful"));
    QCOMPARE(rig.nextOp, opIdle);
    QVERIFY(!rig.recorder.busy);
}

void TestLinkControl::endsOfWriteFlash_data()
{
    QTest::addColumn<QString>("end");          // how the chain is ended, once Basic is acknowledged
    QTest::addColumn<QStringList>("expected"); // the log after the acknowledgement
    QTest::addColumn<QString>("reported");     // OperationEnded: end and lists

    // When the chain is cut off at once, Pedal Assist has been sent but not answered, so it gets a
    // list of its own between the written and the unsent blocks.
    const QString inFlight = "Written: Basic.\nSent, no answer: Pedal Assist.\nNot sent: "
                             "Throttle Handle.";
    QTest::newRow("interrupt") << "interrupt"
                               << QStringList{linkError("Operation interrupted!",
                                                        "Write Flash was under way.\n" + inFlight)}
                               << "4 " + inFlight;
    // The same box as for an interrupt, but it comes after the port has been stopped and the front
    // end told.
    QTest::newRow("Disconnect") << "disconnect"
                                << QStringList{"timer stop", "stop", "disconnected",
                                               linkError("Operation interrupted!",
                                                         "Write Flash was under way.\n" + inFlight)}
                                << "4 " + inFlight;
    // A termination request lets Pedal Assist end, then stops without a box.
    QTest::newRow("stop after the block")
        << "stop" << restart + QStringList{"wait 50"}
        << "4 Written: Basic, Pedal Assist.\nNot sent: Throttle Handle.";
    // No "wait 50" here: the gate is asked before the pause. The number before the lists is the
    // report's end as an int, and it differs from the 4 of the other three rows.
    QTest::newRow("gate refuses Throttle Handle")
        << "gate" << restart << "1 Written: Basic, Pedal Assist.\nNot sent: Throttle Handle.";
}

void TestLinkControl::endsOfWriteFlash()
{
    QFETCH(QString, end);
    QFETCH(QStringList, expected);
    QFETCH(QString, reported);

    LinkPolicies policies;
    if (end == QLatin1String("gate")) {
        // The gate gets the block letter and the finished frame, whose second byte is that letter
        // again. The text it returns for Throttle Handle becomes the message; Basic and Pedal
        // Assist go out.
        policies.writeGate = [](char letter, const QByteArray &frame) {
            return letter == 'T' && frame.at(1) == 'T' ? QStringLiteral("Not these values!")
                                                       : QString();
        };
    }
    Rig rig(policies);
    QStringList ends;
    // Collects one line per reported end, so that a second report would show up as a second entry.
    rig.recorder.onEnded = [&](const OperationReport &report) {
        ends << QStringLiteral("%1 %2").arg(int(report.end)).arg(report::blockLists(report));
    };
    rig.link.write(Blocks::all());
    // Basic is settled and Pedal Assist sent when the end comes, so each way of ending meets the
    // chain at the same point.
    rig.link.serialInput().received(ack('R', 24));
    rig.log.clear();
    if (end == QLatin1String("interrupt"))
        rig.link.interrupt();
    else if (end == QLatin1String("disconnect"))
        rig.link.disconnect();
    else if (end == QLatin1String("stop"))
        QVERIFY(rig.link.stopAfterBlock());
    // These two ends show only after the block in flight is answered. The other two have already
    // finished the operation.
    if (end == QLatin1String("stop") || end == QLatin1String("gate"))
        rig.link.serialInput().received(ack('S', 11));
    // The refusal's box is added here because the table's list holds just the restart. The stop
    // after the block gets no box.
    if (end == QLatin1String("gate"))
        expected << linkError("Not these values!", "Write Flash was under way.\nWritten: Basic, "
                                                   "Pedal Assist.\nNot sent: Throttle Handle.");
    QCOMPARE(rig.log, expected);
    QCOMPARE(ends, QStringList{reported});
    QCOMPARE(rig.nextOp, opIdle);
    QVERIFY(!rig.recorder.busy);
    // Nothing more goes out, and a late answer is dropped.
    rig.log.clear();
    // The late acknowledgement of Pedal Assist would be the valid next step of the chain. It must
    // not restart the port, send Throttle Handle or report a second end.
    rig.link.serialInput().received(ack('S', 11));
    rig.link.serialInput().received(ack('T', 6));
    QVERIFY(rig.log.isEmpty());
    QCOMPARE(ends.size(), 1);
}

void TestLinkControl::wrongAcknowledgement_data()
{
    QTest::addColumn<NextOp>("op");
    QTest::addColumn<QByteArray>("asked"); // the chain's blocks up to the one the chunk answers
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QString>("details"); // beneath "The controller did not acknowledge ..."

    // The answer's length and bytes are appended in hex to the cause, so each row supplies just
    // that tail.
    const QString single = "Writing Basic was under way; whether the controller stored it is "
                           "unknown.\nCause: the answer was ";
    QTest::newRow("letter alone") << opWriteOne << QByteArray("R") << QByteArray("R")
                                  << single + "1 byte(s): 52";
    // The status 11 would accept Pedal Assist, but Basic was written. The letter has to match as
    // well as the status.
    QTest::newRow("another block's acknowledgement")
        << opWriteOne << QByteArray("R") << ack('S', 11) << single + "2 byte(s): 53 0B";
    // The first two bytes are the right acknowledgement (0x18 is 24). The third alone makes it
    // invalid, so the length must be exact.
    QTest::newRow("trailing byte")
        << opWriteOne << QByteArray("R") << ack('R', 24) + '\0' << single + "3 byte(s): 52 18 00";
    // ask() has Basic acknowledged first, so the chunk meets the write of Pedal Assist. The letter
    // is even the right one, but 13 bytes are no acknowledgement.
    QTest::newRow("read reply in Write Flash")
        << opWriteAll << QByteArray("RS") << pasReply()
        << "Write Flash was under way.\nWritten: Basic.\nSent, no answer: Pedal Assist.\nNot "
           "sent: Throttle Handle.\nCause: the answer was 13 byte(s): 53 00 02 03 19 07 04 3C "
           "0E C8 08 00 63";
}

// Only the whole acknowledgement of the block just written accepts it; anything else
// ends the write at once in one report, and the block's fate stays unknown.
void TestLinkControl::wrongAcknowledgement()
{
    QFETCH(NextOp, op);
    QFETCH(QByteArray, asked);
    QFETCH(QByteArray, chunk);
    QFETCH(QString, details);

    Rig rig;
    QStringList ends;
    rig.recorder.onEnded = [&](const OperationReport &report) {
        ends << QStringLiteral("%1 %2").arg(int(report.end)).arg(report.message);
    };
    rig.ask(op, asked);
    // The last letter in asked is the block that waits, and it gives the message its name.
    const QString text = QStringLiteral("The controller did not acknowledge the %1 block!")
                             .arg(asked.endsWith('R') ? "Basic" : "Pedal Assist");
    rig.link.serialInput().received(chunk);
    // The box is the only entry, so no restart follows a wrong acknowledgement, not even for a
    // single WRITE.
    QCOMPARE(rig.log, QStringList{Recorder::messageEntry(text, QStringLiteral("ERROR"),
                                                         MessageIcon::Error, details)});
    QCOMPARE(ends, QStringList{QStringLiteral("%1 %2").arg(int(OperationEnd::Rejected)).arg(text)});
    QCOMPARE(rig.nextOp, opIdle);
    // The proper acknowledgement coming late changes nothing.
    rig.log.clear();
    // The accepting status for the block that waited, 24 or 11. It comes too late to turn the
    // rejected write into a success.
    rig.link.serialInput().received(ack(asked.back(), asked.back() == 'R' ? 24 : 11));
    QVERIFY(rig.log.isEmpty());
}

void TestLinkControl::readBackAfterWrite_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("changedAt"); // the Throttle Handle value the controller keeps
                                        // otherwise, -1 for none
    QTest::addColumn<QString>("box");   // the end's box, as the recorder logs it

    const QString match = QStringLiteral("The values were read back and match.");
    QTest::newRow("single WRITE, kept")
        << "thrWrite" << -1
        << Recorder::messageEntry("Throttle Handle flash write successful", "Information",
                                  MessageIcon::Information, match);
    QTest::newRow("Write Flash, kept")
        << "writeFlash" << -1
        << Recorder::messageEntry("Flash write successful", "Information", MessageIcon::Information,
                                  match);
    // The controller is made to keep value 5, the last of the six, one higher than sent: 2 instead
    // of 1. The message names field, block and both numbers.
    QTest::newRow("single WRITE, another value kept")
        << "thrWrite" << 5
        << linkError("The values read back differ from those written!",
                     "Writing Throttle Handle was under way; the controller stored the block.\n"
                     "Start Current [%] (Throttle Handle): sent 1, read back 2");
    QTest::newRow("Write Flash, another value kept")
        << "writeFlash" << 0
        << linkError("The values read back differ from those written!",
                     "Write Flash was under way.\nWritten: Basic, Pedal Assist, Throttle "
                     "Handle.\nNot sent: none.\nStart Voltage [x100mV] (Throttle Handle): sent "
                     "1, read back 2");
}

// An accepted write is read back block by block before it ends; only values that all
// match end it in success, whatever the acknowledgements said.
void TestLinkControl::readBackAfterWrite()
{
    QFETCH(QString, action);
    QFETCH(int, changedAt);
    QFETCH(QString, box);

    Rig rig({{}, nullptr, true}); // every write read back
    // The connect handshake runs first, with its identity reply, before the write is started.
    rig.ask(opConnect, {});
    rig.link.serialInput().received(infoReply());
    std::vector<OperationReport> ends;
    rig.recorder.onEnded = [&](const OperationReport &report) { ends.push_back(report); };
    const QString letters = action == QLatin1String("writeFlash") ? "RST" : "T";
    std::map<char, QByteArray> written;
    for (const QChar letter : letters) {
        const QByteArray frame = codec::WriteRequest(char(letter.unicode()), rig.fields);
        // Cuts the values out of the frame by dropping the three bytes before them and the one
        // after them. A Throttle Handle frame has 10 bytes, which leaves 6.
        written[char(letter.unicode())] = frame.mid(3, frame.size() - 4);
    }
    rig.log.clear();
    actions().at(action)(rig);
    // The status sent is the number of values in the frame, which is what accepts a block. The
    // acknowledgements thus go well in each row, and the result depends on the read-back alone.
    for (const QChar letter : letters)
        rig.link.serialInput().received(
            ack(char(letter.unicode()), int(written[char(letter.unicode())].size())));
    QVERIFY(ends.empty()); // not done before it was read back

    QStringList reads;
    for (const QChar letter : letters) {
        const char l = char(letter.unicode());
        reads << QStringLiteral("write 11 %1").arg(QString::number(quint8(l), 16));
        QByteArray kept = written[l];
        // Just one Throttle Handle value is raised by one. The other blocks come back as written,
        // so exactly one mismatch is expected.
        if (l == 'T' && changedAt >= 0)
            kept[changedAt] = char(kept.at(changedAt) + 1);
        // Built like a read reply: the letter, one byte that is not looked at, then the values the
        // controller claims to hold.
        rig.link.serialInput().received(QByteArray(1, l) + QByteArray(1, '\0') + kept);
    }
    QStringList requests;
    // Read requests begin with 11 and write frames with 16, so this filter leaves the read-back
    // requests in the order they were sent.
    for (const QString &entry : rig.log) {
        if (entry.startsWith(QLatin1String("write 11 ")))
            requests << entry;
    }
    QCOMPARE(requests, reads);
    QCOMPARE(rig.log.last(), box);
    // One end for the write and its read-back together, not one for each.
    QCOMPARE(int(ends.size()), 1);
    QCOMPARE(ends[0].kind, action == QLatin1String("writeFlash") ? OperationKind::WriteFlash
                                                                 : OperationKind::WriteOne);
    QVERIFY(ends[0].readBack);
    QCOMPARE(int(ends[0].mismatches.size()), changedAt >= 0 ? 1 : 0);
    // A single differing value turns the whole operation into a rejected one, although each block
    // was acknowledged.
    QCOMPARE(ends[0].end, changedAt >= 0 ? OperationEnd::Rejected : OperationEnd::Done);
    QCOMPARE(rig.nextOp, opIdle);
    // The pages keep what was written.
    QCOMPARE(codec::WriteRequest('T', rig.fields).mid(3, 6), written['T']);
}

// A restore reads the controller, asks by an event and waits, busy, sending nothing, until
// the answer comes: Yes writes the three blocks, No nothing, and an answer that comes
// after the restore has ended (the line went meanwhile) is void.
void TestLinkControl::restoreWaitsForItsAnswer_data()
{
    QTest::addColumn<bool>("lineLostFirst");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("blocksWritten");
    QTest::addColumn<QString>("restore"); // how it stands after the answer

    QTest::newRow("Yes writes the three blocks") << false << true << 3 << "running";
    QTest::newRow("No writes nothing") << false << false << 0 << "declined";
    QTest::newRow("an answer after a lost line is void") << true << true << 0 << "line lost";
}

void TestLinkControl::restoreWaitsForItsAnswer()
{
    QFETCH(bool, lineLostFirst);
    QFETCH(bool, yes);
    QFETCH(int, blocksWritten);
    QFETCH(QString, restore);

    Rig rig;
    rig.ask(opConnect, {});
    rig.link.serialInput().received(infoReply());
    // Stays empty until the restore reports its end, so an empty value later means that it is
    // still running.
    std::optional<RestoreReport> ended;
    rig.recorder.onRestoreEnded = [&](const RestoreReport &report) { ended = report; };
    // The backup: what the controller held at a Read Flash.
    const std::initializer_list<QByteArray> replies{basicReply(), pasReply(), throttleReply()};
    rig.link.read(Blocks::all());
    for (const QByteArray &reply : replies)
        rig.link.serialInput().received(reply);
    // A copy, so the reads that follow cannot change the backup along with the rig's fields.
    const FieldStore backup = rig.fields;
    rig.link.restore(backup, true);
    // The restore first reads the three blocks itself, and the same replies answer that read. The
    // question may come only after the last of them.
    for (const QByteArray &reply : replies)
        rig.link.serialInput().received(reply);
    QVERIFY2(rig.log.last().startsWith(QLatin1String("restore question ")),
             qPrintable(rig.log.join(u'\n')));
    QVERIFY(rig.link.busy());

    // Ends the restore before the answer is given, which makes even a Yes refer to something that
    // no longer exists.
    if (lineLostFirst)
        rig.link.serialInput().lineLost();
    rig.log.clear();
    rig.link.answerRestore(yes);
    // The acknowledgements are sent in each row. After a Yes they carry the chain from block to
    // block; after a No or a void answer they must find nothing waiting.
    for (const auto &[letter, size] : {std::pair{'R', 24}, {'S', 11}, {'T', 6}})
        rig.link.serialInput().received(ack(letter, size));
    // Write frames begin with 16, which keeps read requests, logged as "write 11 ...", out of the
    // count.
    const auto writes = std::count_if(rig.log.begin(), rig.log.end(), [](const QString &entry) {
        return entry.startsWith(QLatin1String("write 16 "));
    });
    QVERIFY2(int(writes) == blocksWritten, qPrintable(rig.log.join(u'\n')));
    // The test for an empty optional must come first, for the later branches look into the report.
    // After a Yes the restore has not ended with the third acknowledgement, so "running" is
    // expected.
    const QString stands = !ended                                           ? "running"
                           : ended->declined                                ? "declined"
                           : ended->operation.end == OperationEnd::LineLost ? "line lost"
                                                                            : "other";
    QCOMPARE(stands, restore);
}

// Starts a core application without a graphical one. The event loop it brings is needed for the
// reply timer in replyTimeout().
QTEST_GUILESS_MAIN(TestLinkControl)
#include "tst_link_control.moc"
