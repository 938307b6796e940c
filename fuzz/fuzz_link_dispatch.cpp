// Arbitrary chunks into the link control's receive dispatch, under every operation
// state, on headless fields with a fake port and a recording feedback.
//
// Input: a sequence of records, each
//   byte 0   the operation state: 0..5 sets next_op, 6 and 7 keep the one the last
//            chunk left (so chains run on)
//   byte 1   flags, see Flag below
//   byte 2,3 chunk length, little-endian, taken modulo 2001
//   then the chunk (cut short where the input ends)
//
// Besides the sanitizers' own findings, every delivery is checked for:
//   - a chunk that is dropped (wrong first byte for the state, or too short for the
//     reply it begins) changes no field, no state and does nothing at all;
//   - next_op stays one of the six states;
//   - whatever the program sends in answer is a well-formed request.
// Besides the dispatch, the reply buffer's text reader and the rejection table lookup
// get arbitrary positions and codes.

#include "link/FrameCodec.h"
#include "link/LinkControl.h"
#include "settings/BlockTable.h"
#include "settings/FieldTable.h"
#include "settings/UserError.h"
#include "support/LinkRig.h"

#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace torvane;
using torvane::test::FakeCommPort;
using torvane::test::Recorder;
using enum NextOp;

namespace {

enum Flag : quint8
{
    RefuseWrites = 0x01,    // the hand-off to the sending side fails
    RestartFails = 0x02,    // the port cannot be opened again
    PortClosed = 0x04,      // the port is closed when the chunk arrives
    BadLowBattery = 0x08,   // the low-battery text is no whole number
    NestUnderBox = 0x10,    // the next record arrives while the next message box is up
    NoWheelDiameter = 0x20, // the wheel-diameter list has no selection
    AskFirst = 0x40         // the chunk's block is asked for first, so its reply is due
};

constexpr int kMaxChunk = 2000;
constexpr int kMaxNesting = 4;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

struct Record
{
    quint8 op;
    quint8 flags;
    QByteArray chunk;
};

class Reader
{
public:
    Reader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    bool next(Record &record)
    {
        if (m_pos + 4 > m_size)
            return false;
        record.op = m_data[m_pos] % 8;
        record.flags = m_data[m_pos + 1];
        size_t length = (m_data[m_pos + 2] | size_t(m_data[m_pos + 3]) << 8) % (kMaxChunk + 1);
        m_pos += 4;
        length = std::min(length, m_size - m_pos);
        record.chunk =
            QByteArray(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(length));
        m_pos += length;
        return true;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Whether the dispatch may hand a chunk to a reply handler: the first byte and the state
// must fit, and a read reply must hold every byte its decoder reads ('Q' 18, a block 2 +
// its device values); within a write any chunk of a block letter may be taken. A block
// reply is further taken only while a request waits for it, which this does not track:
// it only tells chunks that must be dropped.
bool taken(const QByteArray &chunk, NextOp op)
{
    if (chunk.isEmpty())
        return false;
    const char letter = chunk.at(0);
    const bool reading = op == opReadOne || op == opReadAll;
    const bool writing = op == opWriteOne || op == opWriteAll;
    if (letter == 'Q')
        return op == opConnect && chunk.size() >= 18;
    if (letter != 'R' && letter != 'S' && letter != 'T')
        return false;
    // Only a whole acknowledgement accepts a block: any other chunk that begins with the
    // letter awaited (a part of one, a read reply) ends the write as a protocol error.
    if (writing)
        return true;
    const int values = letter == 'R' ? 24 : letter == 'S' ? 11 : 6;
    return reading && chunk.size() >= 2 + values;
}

bool wellFormedRequest(const QByteArray &frame)
{
    if (frame.size() == 2)
        return quint8(frame[0]) == 0x11 && (frame[1] == 'R' || frame[1] == 'S' || frame[1] == 'T');
    if (frame.size() < 4 || quint8(frame[0]) != 0x16)
        return false;
    const int n = deviceValueCount(frame[1]);
    if (n == 0 || quint8(frame[2]) != n || frame.size() != n + 4)
        return false;
    unsigned sum = 0;
    for (int i = 1; i < n + 3; ++i)
        sum += quint8(frame[i]);
    return quint8(sum) == quint8(frame[n + 3]);
}

using Rig = torvane::test::LinkRig;

class Session
{
public:
    Session(const uint8_t *data, size_t size) : m_reader(data, size)
    {
        m_rig.recorder.onMessage = [this](const QString &) {
            // A message box runs the event loop: the next chunk is handled under it.
            if (m_nestPending && m_depth < kMaxNesting) {
                m_nestPending = false;
                deliverNext();
            }
        };
    }

    void run()
    {
        while (deliverNext()) {
        }
    }

private:
    bool deliverNext()
    {
        Record record;
        if (!m_reader.next(record))
            return false;
        deliver(record);
        return true;
    }

    void deliver(const Record &record)
    {
        Rig &r = m_rig;
        if (record.op < 6)
            r.nextOp = NextOp(record.op);
        r.port.setRefuseWrites(record.flags & RefuseWrites);
        r.port.setStartError(
            record.flags & RestartFails ? QStringLiteral("Error opening serial port") : QString());
        r.port.setOpen(!(record.flags & PortClosed));
        if (record.flags & BadLowBattery)
            r.fields.setText(FieldId::cbbBasLowBat, QStringLiteral("4x"));
        if (record.flags & NoWheelDiameter)
            r.fields.setValue(FieldId::cbbBasWheelDiam, -1);
        m_nestPending = record.flags & NestUnderBox;
        const char letter = record.chunk.isEmpty() ? 0 : record.chunk.at(0);
        if ((record.flags & AskFirst) && (letter == 'R' || letter == 'S' || letter == 'T')) {
            // A reply is taken only within an operation: with none under way, the verb of
            // the state starts one (its first request goes out at once, the rig's waits
            // being immediate); within one, the reply is due when its block is awaited.
            const Transfer transfer = isWriting(r.nextOp) ? Transfer::Write : Transfer::Read;
            const Blocks blocks = isChain(r.nextOp) ? Blocks::all() : Blocks::one(letter);
            try {
                if (!r.link.busy() && transfer == Transfer::Write)
                    r.link.write(blocks);
                else if (!r.link.busy())
                    r.link.read(blocks);
            } catch (const UserError &) {
            }
        }

        const FieldStore before = r.fields;
        const NextOp opBefore = r.nextOp;
        const qsizetype logBefore = r.log.size();
        const bool expectTaken = taken(record.chunk, opBefore);

        ++m_depth;
        // A failed restart or a field that cannot be encoded is told as an event; the
        // link must merely stay consistent.
        r.link.serialInput().received(record.chunk);
        --m_depth;

        if (!expectTaken) {
            if (!(r.fields == before))
                fail("a dropped chunk changed a field");
            if (r.nextOp != opBefore)
                fail("a dropped chunk changed next_op");
            if (r.log.size() != logBefore)
                fail("a dropped chunk had an effect");
        }
        if (int(r.nextOp) < int(opIdle) || int(r.nextOp) > int(opConnect))
            fail("next_op left its six states");
        for (qsizetype i = logBefore; i < r.log.size(); ++i) {
            const QString &entry = r.log.at(i);
            if (entry.startsWith(QLatin1String("write ")) &&
                !wellFormedRequest(QByteArray::fromHex(entry.mid(6).toLatin1())))
                fail("a malformed request was sent");
        }
    }

    Reader m_reader;
    Rig m_rig;
    bool m_nestPending = false;
    int m_depth = 0;
};

// The text reader takes any start and count; what it gives follows the buffer's end.
void checkBytesToText(const uint8_t *data, size_t size)
{
    if (size < 8)
        return;
    codec::ReplyBuffer buffer{};
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = data[i % size];
    int start;
    int count;
    std::memcpy(&start, data, 4);
    std::memcpy(&count, data + 4, 4);
    const QString text = codec::BytesToText(buffer, start, count);
    if (start < 0 || start >= codec::kReplyBufferSize || count < 0) {
        if (!text.isEmpty())
            fail("text from outside the reply buffer");
        return;
    }
    const int available = codec::kReplyBufferSize - start;
    const int expected = (count == 0 || count > available) ? available : count;
    if (text.size() != expected)
        fail("text of the wrong length");
    for (int i = 0; i < expected; ++i) {
        if (text.at(i).unicode() != buffer[size_t(start + i)])
            fail("text differs from the buffer's bytes");
    }
}

void checkRejectionLookup(const uint8_t *data, size_t size)
{
    if (size < 5)
        return;
    const char letter = char(data[0]);
    int code;
    std::memcpy(&code, data + 1, 4);
    const auto rejection = codec::rejectionFor(letter, code);
    const int n = deviceValueCount(letter);
    if (rejection.has_value() != (code >= 0 && code < n))
        fail("a status code names a field it should not, or misses one");
    if (rejection && (rejection->page != pageOfBlock(letter) ||
                      fieldDef(rejection->field).block != letter || rejection->message.isEmpty()))
        fail("a rejection points outside its block");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Session(data, size).run();
    checkBytesToText(data, size);
    checkRejectionLookup(data, size);
    return 0;
}
