/*
 * Holds the values of three blocks, keyed 'R', 'S' and 'T', and turns one parsed request at a time
 * into reply bytes. The constructor creates each block; the other methods look letters up without
 * adding any, so an unknown letter is ignored or gives empty bytes. In answer() a read copies the
 * stored values out, while a write goes through verdict(), whose result decides both the status
 * byte and whether the block changes.
 */
#include "emulator/ControllerModel.h"

#include "settings/BlockTable.h"

namespace {

QByteArray fitted(QByteArray bytes, int size)
{
    bytes.truncate(size);
    if (bytes.size() < size)
        bytes.append(size - bytes.size(), '\0');
    return bytes;
}

QByteArray defaultBasic()
{
    QByteArray v;
    v.append(char(40)); // low battery, volts: inside the 48V run
    v.append(char(20)); // current limit, amperes
    for (int level = 0; level < 10; ++level)
        v.append(char(10 * (level + 1))); // assist current limits
    for (int level = 0; level < 10; ++level)
        v.append(char(10 * (level + 1))); // assist speed limits
    v.append(char(52));                   // wheel 26"
    v.append(char(0 * 64 + 1));           // external wheel meter, one signal
    return v;
}

} // namespace

ControllerModel::ControllerModel()
{
    m_blocks['R'].values = defaultBasic();
    // The lengths are given explicitly because the 'T' bytes contain a zero, at which a length
    // taken from the string would stop.
    m_blocks['S'].values = QByteArray("\x01\xFF\x19\x05\x03\x04\xFF\x0A\x04\x0A\x32", 11);
    m_blocks['T'].values = QByteArray("\x0B\x2A\x00\xFF\x19\x1E", 6);
    for (auto &[letter, b] : m_blocks) {
        const int n = torvane::deviceValueCount(letter);
        b.min = QByteArray(n, char(0));
        b.max = QByteArray(n, char(0xFF));
    }
}

void ControllerModel::setBlock(char letter, const QByteArray &deviceValues)
{
    if (auto it = m_blocks.find(letter); it != m_blocks.end())
        it->second.values = fitted(deviceValues, torvane::deviceValueCount(letter));
}

QByteArray ControllerModel::block(char letter) const
{
    const auto it = m_blocks.find(letter);
    return it == m_blocks.end() ? QByteArray() : it->second.values;
}

void ControllerModel::setLimits(char letter, const QByteArray &minValues,
                                const QByteArray &maxValues)
{
    auto it = m_blocks.find(letter);
    if (it == m_blocks.end())
        return;
    const int n = torvane::deviceValueCount(letter);
    // With two minima and two maxima given for the six values of 'T', positions 2 to 5 get 0 and
    // 0xFF and so accept any byte.
    it->second.min = fitted(minValues, n);
    // Missing maxima accept everything rather than nothing.
    it->second.max =
        maxValues.left(n) + QByteArray(std::max(0, n - int(maxValues.size())), char(0xFF));
}

void ControllerModel::forceStatus(char letter, int statusCode)
{
    if (auto it = m_blocks.find(letter); it != m_blocks.end())
        it->second.forcedStatus = statusCode;
}

void ControllerModel::alterOnWrite(char letter, int position, quint8 value)
{
    if (auto it = m_blocks.find(letter); it != m_blocks.end()) {
        // This bound lets answer() index the block with any position that is not negative.
        it->second.alteredPosition = position < torvane::deviceValueCount(letter) ? position : -1;
        it->second.alteredValue = value;
    }
}

// Only 'R' differs from the plain position: positions 2, 3 and 11 give codes 2, 4 and 20, while
// 12, 13 and 21 give 3, 5 and 21. No two positions share a code, and the value count, 24, stays
// free to mean acceptance.
int ControllerModel::rejectionCode(char letter, int position)
{
    if (letter != 'R')
        return position;
    // The Basic block interleaves the two limits of each assist level in its codes.
    if (position >= 2 && position < 12)
        return 2 + 2 * (position - 2);
    if (position >= 12 && position < 22)
        return 3 + 2 * (position - 12);
    return position;
}

// A forced code wins over the limits both ways: forcing the value count accepts a write the limits
// would refuse.
int ControllerModel::verdict(const Block &block, char letter, const QByteArray &values) const
{
    if (block.forcedStatus >= 0)
        return block.forcedStatus;
    for (int p = 0; p < values.size(); ++p) {
        const auto v = quint8(values[p]);
        if (v < quint8(block.min[p]) || v > quint8(block.max[p]))
            return rejectionCode(letter, p);
    }
    return torvane::deviceValueCount(letter);
}

QByteArray ControllerModel::answer(const RequestParser::Request &request)
{
    using Kind = RequestParser::Kind;
    // Connect carries 'Q', which has no block, so it must be answered before the lookup.
    if (request.kind == Kind::Connect)
        return infoReply();
    if (request.kind != Kind::Read && request.kind != Kind::Write)
        return {};
    const auto it = m_blocks.find(request.letter);
    if (it == m_blocks.end())
        return {};
    Block &b = it->second;
    const int n = torvane::deviceValueCount(request.letter);
    QByteArray reply;
    reply.append(request.letter);
    using Habit = ControllerEmulator::WriteHabit;
    // Under ReadReplyAsAck a write leaves here too, before verdict(), so limits and forced codes
    // have no effect on it.
    if (request.kind == Kind::Read || m_writeHabit == Habit::ReadReplyAsAck) {
        reply.append(char(n));
        reply.append(b.values);
        return reply;
    }
    const int status = verdict(b, request.letter, request.values);
    if (status == n && m_writeHabit == Habit::Keeps) {
        b.values = request.values;
        if (b.alteredPosition >= 0)
            b.values[b.alteredPosition] = char(b.alteredValue);
    }
    reply.append(char(status));
    return reply;
}

// The reply has a fixed length of 18 bytes: 2 + 4 + 4 + 2 + 4 + 1 + 1.
QByteArray ControllerModel::infoReply() const
{
    QByteArray r;
    r.append('Q');
    r.append('\0');
    r.append(fitted(m_identity.manufacturer, 4));
    r.append(fitted(m_identity.model, 4));
    r.append(fitted(m_identity.hardware, 2));
    r.append(fitted(m_identity.firmware, 4));
    r.append(char(m_identity.nominalVoltageCode));
    r.append(char(m_identity.maxCurrent));
    return r;
}
