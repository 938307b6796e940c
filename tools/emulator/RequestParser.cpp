/*
 * Keeps unconsumed bytes in one buffer and cuts complete requests off its front. feed() asks
 * parseOne() about the buffer's start until it is empty or needs more bytes; parseOne() only
 * inspects, and feed() does the removing. A sender that stops in mid-frame leaves bytes behind,
 * which abandonPartialFrame() hands out and clears.
 */
#include "emulator/RequestParser.h"

#include "settings/BlockTable.h"

namespace {

constexpr char connectFrame[] = {0x11, 0x51, 0x04, char(0xB0), 0x05};
constexpr quint8 introRead = 0x11;
constexpr quint8 introWrite = 0x16;

bool isBlockLetter(char c)
{
    return torvane::deviceValueCount(c) > 0;
}

} // namespace

std::vector<RequestParser::Request> RequestParser::feed(const QByteArray &data)
{
    m_pending.append(data);
    std::vector<Request> out;
    while (!m_pending.isEmpty()) {
        Request request{Kind::Abandoned, 0, {}, {}};
        int length = 0;
        const Step step = parseOne(request, length);
        if (step == Step::NeedMore)
            break;
        if (step == Step::Skip) {
            // Dropping a single byte lets the next one be tried as a start: in 11 11 52 the first
            // 11 goes and the rest is a Read of 'R'.
            m_pending.remove(0, 1);
            continue;
        }
        request.bytes = m_pending.left(length);
        m_pending.remove(0, length);
        out.push_back(std::move(request));
    }
    return out;
}

std::vector<RequestParser::Request> RequestParser::abandonPartialFrame()
{
    std::vector<Request> out;
    if (!m_pending.isEmpty()) {
        out.push_back(Request{Kind::Abandoned, 0, m_pending, {}});
        m_pending.clear();
    }
    return out;
}

RequestParser::Step RequestParser::parseOne(Request &out, int &length) const
{
    const QByteArray &b = m_pending;
    const auto intro = quint8(b[0]);
    if (intro == introRead) {
        if (b.size() < 2)
            return Step::NeedMore;
        if (isBlockLetter(b[1])) {
            out = Request{Kind::Read, b[1], {}, {}};
            length = 2;
            return Step::Done;
        }
        // Only the connect frame remains; its bytes are constants, so a mismatch at any
        // point means the 0x11 began nothing.
        const int have = std::min<int>(b.size(), sizeof connectFrame);
        for (int i = 1; i < have; ++i) {
            if (b[i] != connectFrame[i])
                return Step::Skip;
        }
        if (have < int(sizeof connectFrame))
            return Step::NeedMore;
        out = Request{Kind::Connect, 'Q', {}, {}};
        length = sizeof connectFrame;
        return Step::Done;
    }
    if (intro == introWrite) {
        if (b.size() < 2)
            return Step::NeedMore;
        if (!isBlockLetter(b[1]))
            return Step::Skip;
        if (b.size() < 3)
            return Step::NeedMore;
        // The sender's own N tells where its frame ends, right or wrong.
        const int n = quint8(b[2]);
        // The frame is the intro, letter, N, N values and checksum, so N = 6 needs 10 bytes.
        if (b.size() < n + 4)
            return Step::NeedMore;
        length = n + 4;
        unsigned sum = 0;
        // The sum covers letter, N and values but not the intro, and only its low byte counts: 'T'
        // (0x54), N = 6 and six values of 1 give 0x60.
        for (int i = 1; i < n + 3; ++i)
            sum += quint8(b[i]);
        const bool good = n == torvane::deviceValueCount(b[1]) && quint8(sum) == quint8(b[n + 3]);
        out = Request{
            good ? Kind::Write : Kind::BadWrite, b[1], {}, good ? b.mid(3, n) : QByteArray()};
        return Step::Done;
    }
    return Step::Skip;
}
