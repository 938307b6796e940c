/*
 * Checks an emulated controller from the program's end of a serial line, along with the parser
 * that cuts incoming bytes into requests. The parser tests feed byte chunks straight in; the
 * others open the emulator's pseudo-terminal through Client, send raw frames and compare what
 * comes back. init gives each test row a fresh emulator with pacing off, so settings made in one
 * row cannot leak into the next. Client blocks in poll and runs no event loop, so the emulator has
 * to answer on its own while a test waits. Tests of a lost lead mostly start a second emulator
 * under a link in a temporary folder.
 */
#include "emulator/ControllerEmulator.h"
#include "emulator/RequestParser.h"
#include "emulator/VerdictOptions.h"
#include "settings/BlockTable.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;
using Kind = RequestParser::Kind;
// Qt Test keeps the cells of a data table as QVariant, so these enums must be known to the
// meta-type system before addColumn and QFETCH can carry them.
Q_DECLARE_METATYPE(ControllerEmulator::Fault)
Q_DECLARE_METATYPE(ControllerEmulator::Loss)
Q_DECLARE_METATYPE(ControllerEmulator::Moment)

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The checksum is the low byte of the sum of all bytes but the first, so the start byte does not
// count. For 16 54 06 0a 28 00 ff 19 32 the sum from 54 on is 0x1d6, and d6 is appended.
QByteArray withChecksum(QByteArray frame)
{
    unsigned sum = 0;
    for (int i = 1; i < frame.size(); ++i)
        sum += quint8(frame[i]);
    return frame.append(char(sum));
}

// The count byte comes from values and is not checked against the letter. badWriteIgnored relies
// on that to build a frame whose checksum is right but whose count belongs to another block. A
// frame is four bytes longer than its values: start, letter, count and checksum.
QByteArray writeFrame(char letter, const QByteArray &values)
{
    QByteArray f;
    f.append(char(0x16)).append(letter).append(char(values.size())).append(values);
    return withChecksum(f);
}

// Written out with its checksum: 51 + 04 + b0 is 0x105, of which 05 is kept.
const QByteArray connectRequest = hex("115104b005");

// The program's side of the line, as bare as it gets.
class Client
{
public:
    // A failed open is not reported here; isOpen tells, and some tests expect the failure. Raw
    // mode matters because frames hold arbitrary bytes: with terminal output processing on, the
    // value 0a could go out as 0d 0a, and input could be echoed or held back until a line ends.
    explicit Client(const QString &path)
    {
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios tio{};
        if (m_fd >= 0 && ::tcgetattr(m_fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(m_fd, TCSANOW, &tio);
        }
    }
    ~Client() { close(); }
    // A copy would share the descriptor and close it a second time, perhaps after the number had
    // been given to another file.
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Resetting m_fd makes a second close harmless, which the destructor needs after an explicit
    // close. Afterwards send returns false, and read waits out its timeout and returns nothing,
    // since poll ignores a negative descriptor.
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // True only if the whole frame was taken in one write; a partial write counts as failure and
    // is not continued.
    bool send(const QByteArray &bytes)
    {
        return ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    // Reads until count bytes have come or timeoutMs has passed.
    QByteArray read(int count, int timeoutMs)
    {
        // count tells when to stop, not how much to take: one ::read may bring up to 2048 bytes,
        // so the result can be longer than count. Surplus bytes then make the caller's comparison
        // fail instead of staying on the line for the next read.
        QByteArray got;
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < count) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0)
                break;
            // poll also reports a hang-up or an error that was not asked for. That is why the
            // return value alone is tested and ::read is left to tell data from a lost port. A
            // timeout or an interrupted wait goes back to the deadline check above.
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0)
                continue;
            char buffer[2048];
            const auto n = ::read(m_fd, buffer, sizeof buffer);
            // Zero is end of file and a negative value an error. Both set m_failed, which is never
            // cleared, so a test can tell a lost port from one that was merely silent; the
            // returned bytes are empty in both cases.
            if (n <= 0) {
                m_failed = true;
                break;
            }
            got.append(buffer, int(n));
        }
        return got;
    }
    bool readFailed() const { return m_failed; }

private:
    int m_fd = -1;
    bool m_failed = false;
};

} // namespace

// Qt Test runs the private slots as tests, takes the rows for a test from the slot of the same
// name ending in _data, and calls init and cleanup around each row. The parser tests therefore
// also get a running emulator, though they do not use it.
class tst_Emulator : public QObject
{
    Q_OBJECT

private slots:
    void parser_data();
    void parser();
    void parserAbandonsStalledFrame();

    void init();
    void cleanup();
    void infoReply();
    void readReplyLayout_data();
    void readReplyLayout();
    void writeVerdict_data();
    void writeVerdict();
    void forcedStatus();
    void alterOnWrite();
    void writeHabits();
    void swapController();
    void verdictOptions_data();
    void verdictOptions();
    void verdictOptionsRefused_data();
    void verdictOptionsRefused();
    void badWriteIgnored_data();
    void badWriteIgnored();
    void stalledFrameDoesNotSwallowNext();
    void repliesArePaced();
    void portEventsAndReopen();
    void faults_data();
    void faults();
    void splitReplyPauses();
    void repeatedReply();
    void pullCable();
    void lossKinds_data();
    void lossKinds();
    void pullMoments_data();
    void pullMoments();
    void restart();

private:
    QByteArray readBack(Client &client, char letter, int size);
    // Made in init and destroyed in cleanup. Tests that need a second emulator, or one under a
    // link they control, create their own.
    std::unique_ptr<ControllerEmulator> emu;
};

// ---- request parser, without a line ---------------------------------------------------

void tst_Emulator::parser_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<int>>("kinds");
    QTest::addColumn<QList<QByteArray>>("frames");

    const QByteArray writeT = hex("1654060a2800ff1932d6");
    const QByteArray writeTBadSum = hex("1654060a2800ff1932d7");
    // The checksum is right and the count matches the six values present, so only the mismatch
    // between R, which holds 24 values, and the count of 6 can make this frame bad.
    const QByteArray writeRWrongN = withChecksum(hex("165206") + QByteArray(6, 1));
    const int connect = int(Kind::Connect), read = int(Kind::Read), write = int(Kind::Write),
              bad = int(Kind::BadWrite);

    QTest::newRow("connect whole")
        << QList{connectRequest} << QList{connect} << QList{connectRequest};
    QList<QByteArray> bytewise;
    for (char c : connectRequest)
        bytewise << QByteArray(1, c);
    QTest::newRow("connect byte by byte") << bytewise << QList{connect} << QList{connectRequest};
    QTest::newRow("three reads in one chunk")
        << QList{hex("115211531154")} << QList{read, read, read}
        << QList{hex("1152"), hex("1153"), hex("1154")};
    QTest::newRow("write whole") << QList{writeT} << QList{write} << QList{writeT};
    QTest::newRow("write split in three")
        << QList{writeT.left(1), writeT.mid(1, 2), writeT.mid(3)} << QList{write} << QList{writeT};
    // The 52 has no 11 before it and is skipped. Of the two 11s in a row the second starts the
    // read, so the parser must not throw it away along with the first. The closing 11 41 names no
    // block and yields nothing.
    QTest::newRow("garbage around frames")
        << QList{hex("00ff52") + hex("1111") + hex("53") + hex("a5") + writeT + hex("1141")}
        << QList{read, write} << QList{hex("1153"), writeT};
    // The 11 arrives where the connect request would have b0. It has to be taken as the start of a
    // new frame, or the read behind it would be lost.
    QTest::newRow("broken connect prefix, then a read")
        << QList{hex("115104"), hex("1154")} << QList{read} << QList{hex("1154")};
    QTest::newRow("write intro without a block letter")
        << QList{hex("1641"), hex("1152")} << QList{read} << QList{hex("1152")};
    // A bad write is still reported, with all its bytes, and the parser picks up right behind it:
    // the read in the same chunk must come out.
    QTest::newRow("bad checksum, then a read")
        << QList{writeTBadSum + hex("1152")} << QList{bad, read}
        << QList{writeTBadSum, hex("1152")};
    QTest::newRow("wrong N for the letter")
        << QList{writeRWrongN, hex("1153")} << QList{bad, read} << QList{writeRWrongN, hex("1153")};
    // Nine of ten bytes: all values are there but the checksum is not, so nothing may be reported
    // yet.
    QTest::newRow("incomplete write waits")
        << QList{writeT.left(9)} << QList<int>{} << QList<QByteArray>{};
}

void tst_Emulator::parser()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<int>, kinds);
    QFETCH(QList<QByteArray>, frames);

    RequestParser p;
    // Requests are gathered over all chunks, so a row states only what comes out in total, not
    // which chunk completed which frame.
    std::vector<RequestParser::Request> got;
    for (const QByteArray &chunk : chunks) {
        auto more = p.feed(chunk);
        got.insert(got.end(), more.begin(), more.end());
    }
    // Must come before the loop, which indexes got by the expected count.
    QCOMPARE(int(got.size()), kinds.size());
    for (int i = 0; i < kinds.size(); ++i) {
        QCOMPARE(int(got[i].kind), kinds[i]);
        QCOMPARE(got[i].bytes, frames[i]);
        // The values are the frame without start, letter and count in front and the checksum
        // behind: for a ten-byte T frame, six bytes from offset 3.
        if (got[i].kind == Kind::Write)
            QCOMPARE(got[i].values, frames[i].mid(3, frames[i].size() - 4));
    }
}

void tst_Emulator::parserAbandonsStalledFrame()
{
    RequestParser p;
    // The count 0x18 announces 24 values but only three follow. feed reports nothing, and the
    // frame stays pending until the caller gives it up.
    QVERIFY(p.feed(hex("165218010203")).empty());
    QVERIFY(p.hasPartialFrame());
    const auto abandoned = p.abandonPartialFrame();
    QCOMPARE(int(abandoned.size()), 1);
    QCOMPARE(abandoned[0].kind, Kind::Abandoned);
    QCOMPARE(abandoned[0].bytes, hex("165218010203"));
    QVERIFY(!p.hasPartialFrame());
    // The stalled bytes do not eat into what follows.
    const auto next = p.feed(hex("1153"));
    QCOMPARE(int(next.size()), 1);
    QCOMPARE(next[0].kind, Kind::Read);
}

// ---- the emulator on a pseudo-terminal ------------------------------------------------

void tst_Emulator::init()
{
    emu = std::make_unique<ControllerEmulator>();
    // Replies come without line-speed delay, which keeps the tests short; repliesArePaced turns
    // pacing on again.
    emu->setPaced(false);
    QVERIFY(emu->start());
    QVERIFY(QFileInfo::exists(emu->portName()));
}

void tst_Emulator::cleanup()
{
    emu.reset();
}

// Asks for a block and returns its values without the letter and count in front, which are not
// checked. Earlier replies must have been read in full, or their bytes would land in the result. A
// failed send gives an empty array and a timeout a short one, so the caller's comparison fails.
QByteArray tst_Emulator::readBack(Client &client, char letter, int size)
{
    if (!client.send(QByteArray(1, 0x11) + letter))
        return {};
    return client.read(size + 2, 2000).mid(2);
}

void tst_Emulator::infoReply()
{
    ControllerEmulator::Identity id;
    // The explicit length keeps the zero byte inside the text; without it the array would end
    // after AB.
    id.manufacturer = QByteArray("AB\0C", 4);
    id.model = "XY"; // padded with zeros
    id.hardware = "31";
    id.firmware = "1.2.3"; // cut to four bytes
    id.nominalVoltageCode = 9;
    id.maxCurrent = 0;
    emu->setIdentity(id);

    Client client(emu->portName());
    QVERIFY(client.isOpen());
    QVERIFY(client.send(connectRequest));
    // The reply has 18 bytes: two in front, then 4 for the manufacturer, 4 for the model, 2 for
    // the hardware, 4 for the firmware and one each for voltage code and current. Asking for 100
    // makes the read last its full 500 ms, so extra bytes would show.
    QCOMPARE(client.read(100, 500).toHex(' '),
             hex("5100 41420043 58590000 3331 312e322e 09 00").toHex(' '));
    QVERIFY(emu->waitForFrames(1, 1000));
    QCOMPARE(emu->receivedFrames().at(0).bytes, connectRequest);
}

void tst_Emulator::readReplyLayout_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<QByteArray>("values");
    // 24 different values, 100 to 123, so that a swapped or shifted byte would show.
    QByteArray basic;
    for (int i = 0; i < 24; ++i)
        basic.append(char(100 + i));
    QTest::newRow("R") << 'R' << basic;
    QTest::newRow("S") << 'S' << hex("0102030405060708090a0b");
    QTest::newRow("T") << 'T' << hex("f1f2f3f4f5f6");
}

void tst_Emulator::readReplyLayout()
{
    QFETCH(char, letter);
    QFETCH(QByteArray, values);
    emu->setBlock(letter, values);

    Client client(emu->portName());
    QVERIFY(client.send(QByteArray(1, 0x11) + letter));
    const QByteArray expected = QByteArray(1, letter) + char(values.size()) + values;
    // Read for longer than the reply lasts: nothing may follow it.
    QCOMPARE(client.read(expected.size() + 1, 400).toHex(' '), expected.toHex(' '));
}

void tst_Emulator::writeVerdict_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<QList<int>>("badPositions");
    QTest::addColumn<int>("status");

    // A rejection code is not always the position of the value. In R the ten assist currents sit
    // at 2 to 11 and the ten speeds at 12 to 21, while the codes alternate: current i gives 2 + 2i
    // and speed i gives 3 + 2i. Position 11, the current of assist 9, thus gives 20. A code equal
    // to the number of values means accepted.
    QTest::newRow("R accepted") << 'R' << QList<int>{} << 24;
    QTest::newRow("R low battery") << 'R' << QList{0} << 0;
    QTest::newRow("R current limit") << 'R' << QList{1} << 1;
    QTest::newRow("R assist 0 current") << 'R' << QList{2} << 2;
    QTest::newRow("R assist 0 speed") << 'R' << QList{12} << 3;
    QTest::newRow("R assist 1 current") << 'R' << QList{3} << 4;
    QTest::newRow("R assist 9 current") << 'R' << QList{11} << 20;
    QTest::newRow("R assist 9 speed") << 'R' << QList{21} << 21;
    QTest::newRow("R wheel") << 'R' << QList{22} << 22;
    QTest::newRow("R speed meter") << 'R' << QList{23} << 23;
    // Position 3 comes before position 12 in the frame, so its code 4 is reported although
    // position 12 has the lower code 3.
    QTest::newRow("R first in frame order wins") << 'R' << QList{12, 3} << 4;
    QTest::newRow("S accepted") << 'S' << QList<int>{} << 11;
    QTest::newRow("S position 5") << 'S' << QList{5} << 5;
    QTest::newRow("S last") << 'S' << QList{10} << 10;
    QTest::newRow("T accepted") << 'T' << QList<int>{} << 6;
    QTest::newRow("T first") << 'T' << QList{0} << 0;
    QTest::newRow("T two bad") << 'T' << QList{5, 2} << 2;
}

void tst_Emulator::writeVerdict()
{
    QFETCH(char, letter);
    QFETCH(QList<int>, badPositions);
    QFETCH(int, status);

    const int n = torvane::deviceValueCount(letter);
    // Each value may run from 10 to 100. The fill value 50 passes, while 101 and 9 miss the upper
    // and lower bound by one.
    emu->setLimits(letter, QByteArray(n, char(10)), QByteArray(n, char(100)));
    const QByteArray before = emu->block(letter);
    QByteArray values(n, char(50));
    // Alternate the sides of the range: both bounds reject.
    for (int i = 0; i < badPositions.size(); ++i)
        values[badPositions[i]] = char(i % 2 ? 9 : 101);

    Client client(emu->portName());
    QVERIFY(client.send(writeFrame(letter, values)));
    QCOMPARE(client.read(2, 1000).toHex(' '), (QByteArray(1, letter) + char(status)).toHex(' '));
    const bool accepted = status == n;
    // A single bad value rejects the whole block: the good values sent with it must not be stored
    // either.
    QCOMPARE(readBack(client, letter, n).toHex(' '), (accepted ? values : before).toHex(' '));
}

void tst_Emulator::forcedStatus()
{
    Client client(emu->portName());
    const QByteArray values = hex("0102030405060708090a0b");
    const QByteArray before = emu->block('S');

    // S has 11 values, so only status 11 accepts; 12 is neither that nor the code of a position.
    emu->forceStatus('S', 12);
    QVERIFY(client.send(writeFrame('S', values)));
    QCOMPARE(client.read(2, 1000), hex("530c"));
    QCOMPARE(emu->block('S'), before); // a code that accepts nothing stores nothing

    // -1 lifts the forced status, and the same frame is then judged normally and stored.
    emu->forceStatus('S', -1);
    QVERIFY(client.send(writeFrame('S', values)));
    QCOMPARE(client.read(2, 1000), hex("530b"));
    QCOMPARE(emu->block('S'), values);
}

void tst_Emulator::alterOnWrite()
{
    Client client(emu->portName());
    const QByteArray values = hex("0102030405060708090a0b");
    // Position 4 is stored as 0x63 whatever was sent, so the 05 of the frame reads back as 63
    // while its neighbours stay as sent.
    emu->alterOnWrite('S', 4, 0x63);
    QVERIFY(client.send(writeFrame('S', values)));
    QCOMPARE(client.read(2, 1000), hex("530b")); // the acknowledgement still accepts
    QCOMPARE(readBack(client, 'S', 11), hex("0102030463060708090a0b"));

    emu->alterOnWrite('S', -1, 0);
    QVERIFY(client.send(writeFrame('S', values)));
    QCOMPARE(client.read(2, 1000), hex("530b"));
    QCOMPARE(readBack(client, 'S', 11), values);
}

void tst_Emulator::writeHabits()
{
    Client client(emu->portName());
    const QByteArray stored = readBack(client, 'T', 6);
    const QByteArray values = hex("0a2800ff1932");
    // The acknowledgement of an accepted T write is 54 06, which is also how a T read reply
    // begins. Only the six stored values that follow set the two apart.
    emu->setWriteHabit(ControllerEmulator::WriteHabit::ReadReplyAsAck);
    QVERIFY(client.send(writeFrame('T', values)));
    QCOMPARE(client.read(8, 1000), hex("5406") + stored); // a read reply, and nothing kept
    emu->setWriteHabit(ControllerEmulator::WriteHabit::KeepsNothing);
    QVERIFY(client.send(writeFrame('T', values)));
    QCOMPARE(client.read(2, 1000), hex("5406")); // it says it accepted
    // Also shows that the write before this one, answered with a read reply, left the block alone.
    QCOMPARE(readBack(client, 'T', 6), stored);
    emu->setWriteHabit(ControllerEmulator::WriteHabit::Keeps);
    QVERIFY(client.send(writeFrame('T', values)));
    QCOMPARE(client.read(2, 1000), hex("5406"));
    QCOMPARE(readBack(client, 'T', 6), values);
}

void tst_Emulator::swapController()
{
    Client client(emu->portName());
    emu->setBlock('T', hex("010203040506"));
    ControllerEmulator::Identity next;
    next.model = "NEXT";
    emu->swapController(next, 400);
    QVERIFY(client.send(connectRequest));
    QCOMPARE(client.read(1, 300), QByteArray()); // nobody on the lead
    // The silent read above took 300 ms; with these 150 ms the 400 ms of absence are over before
    // the next request.
    QTest::qWait(150);
    QVERIFY(client.send(connectRequest));
    // The model fills bytes 6 to 9 of the reply, behind the two leading bytes and the four of the
    // manufacturer.
    QCOMPARE(client.read(18, 1000).mid(6, 4), QByteArray("NEXT"));
    // A controller of its own: the values set before the swap are gone.
    QCOMPARE(readBack(client, 'T', 6), ControllerEmulator().block('T'));
}

void tst_Emulator::verdictOptions_data()
{
    QTest::addColumn<QStringList>("limits");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<char>("letter");
    QTest::addColumn<QByteArray>("values");
    QTest::addColumn<int>("status");

    const QByteArray pedalAssist = hex("0102030405060708090a0b"); // value 3 is 4
    // A limit reads block:position:minimum:maximum, with positions counted from 0. Value 3 of this
    // block is 4, just over the maximum of 3, so the status is 3. The next row raises the maximum
    // to 4, and the write is accepted with 11.
    QTest::newRow("above the maximum")
        << QStringList{"S:3:1:3"} << QStringList{} << 'S' << pedalAssist << 3;
    QTest::newRow("at the maximum")
        << QStringList{"S:3:1:4"} << QStringList{} << 'S' << pedalAssist << 11;
    // Value 3 is 4 and fits 1 to 10; value 5 is 6 and lies below 7, so the status is 5. The second
    // limit must add to the first, not replace it.
    QTest::newRow("two limits of one block, lower case")
        << QStringList{"s:3:1:10", "S:5:7:9"} << QStringList{} << 'S' << pedalAssist << 5;
    // The first assist speed limit is device value 12 and rejection code 3.
    QTest::newRow("Basic codes interleave")
        << QStringList{"R:12:0:5"} << QStringList{} << 'R' << QByteArray(24, char(10)) << 3;
    QTest::newRow("forced status")
        << QStringList{} << QStringList{"T:4"} << 'T' << hex("0a2800ff1932") << 4;
    // The first value, 0a, breaks the limit 0 to 0 and would give status 0. The forced 6 wins, and
    // for T it means accepted.
    QTest::newRow("forced status before limits")
        << QStringList{"T:0:0:0"} << QStringList{"T:6"} << 'T' << hex("0a2800ff1932") << 6;
    QTest::newRow("other block untouched")
        << QStringList{"S:3:1:3"} << QStringList{"R:0"} << 'T' << hex("0a2800ff1932") << 6;
}

void tst_Emulator::verdictOptions()
{
    QFETCH(QStringList, limits);
    QFETCH(QStringList, statuses);
    QFETCH(char, letter);
    QFETCH(QByteArray, values);

    VerdictOptions options;
    QString error;
    for (const QString &option : limits)
        QVERIFY2(options.addLimit(option, error), qPrintable(error));
    for (const QString &option : statuses)
        QVERIFY2(options.addStatus(option, error), qPrintable(error));
    // Options are only collected while parsing; nothing reaches the emulator before this call, so
    // it must come before the write.
    options.applyTo(*emu);

    Client client(emu->portName());
    QVERIFY(client.send(writeFrame(letter, values)));
    const QByteArray verdict = client.read(2, 1000);
    QCOMPARE(verdict.size(), 2);
    QCOMPARE(verdict.at(0), letter);
    // char may be signed, so the code goes through quint8 before it is compared as a number.
    QTEST(int(quint8(verdict.at(1))), "status");
}

void tst_Emulator::verdictOptionsRefused_data()
{
    QTest::addColumn<bool>("limit");
    QTest::addColumn<QString>("option");

    QTest::newRow("limit without max") << true << "S:3:1";
    QTest::newRow("unknown block") << true << "Q:1:1:1";
    // S has 11 values, so the last valid position is 10.
    QTest::newRow("value beyond the block") << true << "S:11:0:1";
    QTest::newRow("min above max") << true << "S:3:9:1";
    QTest::newRow("max beyond a byte") << true << "S:3:0:256";
    QTest::newRow("negative min") << true << "S:3:-1:5";
    QTest::newRow("status without code") << false << "T";
    QTest::newRow("status not a number") << false << "T:x";
    QTest::newRow("status beyond a byte") << false << "T:256";
    QTest::newRow("empty") << false << "";
}

void tst_Emulator::verdictOptionsRefused()
{
    QFETCH(bool, limit);
    QFETCH(QString, option);
    VerdictOptions options;
    QString error;
    // A refusal must also fill error, which is what a caller has to show.
    QVERIFY(!(limit ? options.addLimit(option, error) : options.addStatus(option, error)));
    QVERIFY(!error.isEmpty());
}

void tst_Emulator::badWriteIgnored_data()
{
    QTest::addColumn<QByteArray>("frame");
    QByteArray badSum = writeFrame('T', hex("0b2a00ff191e"));
    badSum[badSum.size() - 1] = char(badSum.back() + 1);
    QTest::newRow("bad checksum") << badSum;
    // T takes six values; eleven is the count of S. writeFrame still gives the frame a valid
    // checksum.
    QTest::newRow("N of another block") << writeFrame('T', QByteArray(11, 1));
}

void tst_Emulator::badWriteIgnored()
{
    QFETCH(QByteArray, frame);
    const QByteArray before = emu->block('T');

    Client client(emu->portName());
    QVERIFY(client.send(frame));
    QVERIFY(emu->waitForFrames(1, 1000));
    // The bad frame must be recorded once, not cut into several requests.
    QVERIFY(!emu->waitForFrames(2, 100));
    QVERIFY(client.send(hex("1154")));
    // The read's reply is the first thing on the line: the bad write got no answer.
    QCOMPARE(client.read(8, 1000).toHex(' '), (hex("5406") + before).toHex(' '));
    const auto frames = emu->receivedFrames();
    QCOMPARE(int(frames.size()), 2);
    QCOMPARE(frames[0].bytes, frame);
    QVERIFY(frames[0].at <= frames[1].at);
}

void tst_Emulator::stalledFrameDoesNotSwallowNext()
{
    Client client(emu->portName());
    QVERIFY(client.send(hex("165218010203")));
    QVERIFY(emu->waitForFrames(1, 2000)); // given up after a while, and recorded
    QCOMPARE(emu->receivedFrames().at(0).bytes, hex("165218010203"));
    QVERIFY(client.send(hex("1153")));
    QCOMPARE(client.read(13, 1000).size(), 13);
}

void tst_Emulator::repliesArePaced()
{
    emu->setPaced(true);
    Client client(emu->portName());
    // Taken before the send, so the measured time covers the whole reply.
    const auto sent = Clock::now();
    QVERIFY(client.send(hex("1152")));
    QCOMPARE(client.read(26, 3000).size(), 26);
    // 26 bytes at 10 bits each and 1200 baud take about 217 ms.
    QVERIFY(Clock::now() - sent >= std::chrono::milliseconds(180));
}

void tst_Emulator::portEventsAndReopen()
{
    using Event = ControllerEmulator::PortEvent;
    QVERIFY(emu->portEvents().empty()); // our own hold on the port is not an event
    {
        Client first(emu->portName());
        QVERIFY(first.isOpen());
        first.close();
        // Reopening without a pause checks that a quick close and open are still recorded as two
        // events and not lost between two looks at the port.
        Client second(emu->portName()); // at once after the close
        QVERIFY(second.isOpen());
    }
    // The events are recorded a little after the calls that cause them, hence the wait of up to 2
    // s. The loop below relies on there being four.
    QTRY_COMPARE_WITH_TIMEOUT(int(emu->portEvents().size()), 4, 2000);
    const auto events = emu->portEvents();
    const QList<Event> expected{Event::Opened, Event::Closed, Event::Opened, Event::Closed};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(events[i].event, expected[i]);
        if (i > 0)
            QVERIFY(events[i - 1].at <= events[i].at);
    }

    // Some time after the program's last close, the port still serves.
    QTest::qWait(100);
    Client third(emu->portName());
    QVERIFY(third.send(connectRequest));
    QCOMPARE(third.read(18, 1000).size(), 18);

    emu->clearRecords();
    QVERIFY(emu->portEvents().empty());
    QVERIFY(emu->receivedFrames().empty());
}

void tst_Emulator::faults_data()
{
    QTest::addColumn<ControllerEmulator::Fault>("fault");
    QTest::addColumn<QByteArray>("expected");
    using Fault = ControllerEmulator::Fault;
    // The full reply to a connect request for the default identity, 18 bytes. The short and
    // oversize rows are built from it, so a changed default must be changed here too.
    const QByteArray info = hex("5100") + "TRVNM250123456" + hex("0219");
    QTest::newRow("silent") << Fault::Silent << QByteArray();
    QTest::newRow("garbage") << Fault::Garbage << hex("a55ac33c0ff0a55ac33c0ff0");
    QTest::newRow("short") << Fault::ShortReply << info.left(3);
    QTest::newRow("oversize") << Fault::OversizeReply << info + QByteArray(1100, '\0');
}

void tst_Emulator::faults()
{
    QFETCH(ControllerEmulator::Fault, fault);
    QFETCH(QByteArray, expected);
    emu->setFault(fault);
    Client client(emu->portName());
    QVERIFY(client.send(connectRequest));
    // One byte more than expected makes the read run its full 600 ms, so surplus bytes would be
    // noticed. For the silent row this means waiting for a single byte that must not come.
    QCOMPARE(client.read(expected.size() + 1, 600).toHex(), expected.toHex());

    // The fault must end with the setting, on the same open port and without a reconnect.
    emu->setFault(ControllerEmulator::Fault::Normal);
    QVERIFY(client.send(connectRequest));
    QCOMPARE(client.read(18, 1000).left(1), QByteArray("Q"));
}

void tst_Emulator::splitReplyPauses()
{
    emu->setFault(ControllerEmulator::Fault::SplitReply);
    Client client(emu->portName());
    QVERIFY(client.send(hex("1154")));
    const QByteArray first = client.read(4, 1000);
    // Taken once the first half is in, so the time spent waiting for that half does not count
    // towards the pause.
    const auto firstAt = Clock::now();
    QCOMPARE(first, QByteArray("T\x06", 2) + emu->block('T').left(2));
    QCOMPARE(client.read(1, 80), QByteArray()); // the pause is longer than a chunk's gap
    const QByteArray second = client.read(4, 1000);
    QVERIFY(Clock::now() - firstAt >= std::chrono::milliseconds(180));
    QCOMPARE(second, emu->block('T').mid(2));
}

void tst_Emulator::repeatedReply()
{
    emu->setFault(ControllerEmulator::Fault::RepeatedReply);
    // The quiet checks below last 120 ms, shorter than this gap so that they end before the next
    // bytes are due. Shortening the gap means shortening them too.
    emu->setRepeatGap(std::chrono::milliseconds(150));
    Client client(emu->portName());
    const QByteArray pedalAssist = QByteArray("S\x0b", 2) + emu->block('S');
    QVERIFY(client.send(hex("1153")));
    QCOMPARE(client.read(13, 1000), pedalAssist);
    // Asked for the next block at once: the copy comes first, after a pause longer than
    // a chunk's silence, and the answer only after as long a pause again.
    QVERIFY(client.send(hex("1154")));
    QCOMPARE(client.read(1, 120), QByteArray());
    QCOMPARE(client.read(13, 1000), pedalAssist);
    QCOMPARE(client.read(1, 120), QByteArray());
    QCOMPARE(client.read(8, 1000), QByteArray("T\x06", 2) + emu->block('T'));
    QCOMPARE(client.read(1, 120), QByteArray());
    QCOMPARE(client.read(8, 1000), QByteArray("T\x06", 2) + emu->block('T'));
}

void tst_Emulator::pullCable()
{
    // Under a link: a bare terminal's freed number may go to another test's terminal
    // at once, and its name with it.
    QTemporaryDir folder;
    // init has already started the emulator, and start refuses while it is serving.
    emu->stop();
    QVERIFY(emu->start(folder.filePath(QStringLiteral("ttyLEAD"))));
    const QString path = emu->portName();
    Client client(path);
    QVERIFY(client.isOpen());
    emu->pullCable();
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(client.read(1, 1000), QByteArray());
    // The read above returns nothing on a silent line as well; only this shows that the port
    // itself went away.
    QVERIFY(client.readFailed());
    emu->pullCable(); // a second pull finds nothing to pull
    // folder is destroyed when the test returns, before cleanup resets the emulator, so the
    // emulator lets go of its link while the folder still exists.
    emu->stop();
}

// What the program's side sees of each loss: its open port, its name and a new open.
void tst_Emulator::lossKinds_data()
{
    using Loss = ControllerEmulator::Loss;
    QTest::addColumn<Loss>("loss");
    QTest::addColumn<bool>("nameStays");
    QTest::addColumn<bool>("readEnds"); // end of file or an error on the open port
    QTest::addColumn<bool>("reopens");

    QTest::newRow("master closed") << Loss::Closed << false << true << false;
    QTest::newRow("hung up") << Loss::HungUp << true << true << false;
    // The open port stays usable but mute: reads time out instead of failing, and only the missing
    // name gives the loss away.
    QTest::newRow("node removed") << Loss::Removed << false << false << false;
}

void tst_Emulator::lossKinds()
{
    QFETCH(ControllerEmulator::Loss, loss);
    if (loss == ControllerEmulator::Loss::HungUp && !ControllerEmulator::hangUpPermitted())
        QSKIP("hanging up a terminal needs CAP_SYS_ADMIN");
    // Declared before lead so that it is destroyed after it; the link must not lose its folder
    // while the emulator still holds it.
    QTemporaryDir folder;
    ControllerEmulator lead;
    QVERIFY(lead.start(folder.filePath(QStringLiteral("ttyLEAD"))));
    const QString path = lead.portName();
    QVERIFY(QFileInfo(path).isSymLink());
    Client client(path);
    QVERIFY(client.send(hex("1153")));
    QCOMPARE(client.read(13, 1000).size(), 13);

    QVERIFY(lead.pullLead(loss));
    QVERIFY(lead.leadPulled());
    QVERIFY(!lead.pullLead(loss)); // gone already
    // exists follows a link, so false covers both a removed link and one whose target is gone.
    QTEST(QFileInfo::exists(path), "nameStays");
    // Whatever still goes out is not answered.
    client.send(hex("1153"));
    QCOMPARE(client.read(13, 500), QByteArray());
    QTEST(client.readFailed(), "readEnds");
    Client again(path);
    QTEST(again.isOpen(), "reopens");
    lead.stop();
    QVERIFY(!QFileInfo::exists(path) || !QFileInfo(path).isSymLink());
}

// A pull armed for one of the emulator's own events comes exactly there: the program
// reads Basic, closes and reopens, then reads Pedal Assist.
void tst_Emulator::pullMoments_data()
{
    using Moment = ControllerEmulator::Moment;
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("replies"); // whole replies the program gets
    QTest::addColumn<bool>("reopens");

    QTest::newRow("first request") << Moment::OnRequest << 1 << 0 << false;
    // The first request is answered and the port reopens; the pull comes with the second request,
    // which gets no reply. That leaves one whole reply.
    QTest::newRow("second request") << Moment::OnRequest << 2 << 1 << true;
    QTest::newRow("after the first reply") << Moment::AfterReply << 1 << 1 << false;
    QTest::newRow("at the restart's close") << Moment::OnClose << 1 << 1 << false;
    // The count is 2 because the program's first open is already one such event. The open itself
    // still succeeds, as the pull only follows it.
    QTest::newRow("at the reopen") << Moment::OnOpen << 2 << 1 << true;
}

void tst_Emulator::pullMoments()
{
    QFETCH(ControllerEmulator::Moment, moment);
    QFETCH(int, count);
    QTemporaryDir folder;
    ControllerEmulator lead;
    QVERIFY(lead.start(folder.filePath(QStringLiteral("ttyLEAD"))));
    // Loss::Removed leaves a port that is already open able to take bytes. The second send below
    // depends on it when the pull came at the reopen.
    lead.pullLeadAt({ControllerEmulator::Loss::Removed, moment, count, 0});

    int replies = 0;
    auto client = std::make_unique<Client>(lead.portName());
    QVERIFY(client->send(hex("1152")));
    // Adds 1 only for a whole reply: 26 bytes are letter, count and the 24 values of R.
    replies += client->read(26, 1000).size() == 26;
    // Taken apart from the pull: the line is quiet between the reply and the close.
    QTest::qWait(50);
    client.reset();
    // Gives a pull armed for the close time to happen; otherwise the reopen could come first and
    // succeed.
    QTest::qWait(50);
    client = std::make_unique<Client>(lead.portName());
    QTEST(client->isOpen(), "reopens");
    if (client->isOpen()) {
        // Likewise for a pull at the reopen: a request sent at once might still be answered and
        // counted.
        QTest::qWait(50);
        QVERIFY(client->send(hex("1153")));
        replies += client->read(13, 1000).size() == 13;
    }
    QVERIFY(lead.waitForPull(2000));
    QTEST(replies, "replies");
}

void tst_Emulator::restart()
{
    QVERIFY(!emu->start()); // already serving
    emu->stop();
    // Stopping twice must be harmless and must not prevent the start that follows.
    emu->stop();
    QVERIFY(emu->start());
    // The name is asked for again because the new start may have been given a different terminal.
    Client client(emu->portName());
    QVERIFY(client.send(hex("1153")));
    QCOMPARE(client.read(13, 1000).size(), 13);
}

// Runs the tests on a QCoreApplication, so no display is needed. The moc include has to follow the
// class, because a Q_OBJECT class defined in a source file gets its meta-object code from there.
QTEST_GUILESS_MAIN(tst_Emulator)
#include "tst_emulator.moc"
