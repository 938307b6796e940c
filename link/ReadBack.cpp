/*
 * Collects the values of each block sent and each block read back, keyed by block letter, and
 * compares the two sets at the end. The calls go beginWrite, written per frame, beginReading, read
 * per reply, then compare. Replies are decoded into a separate field store, which beginReading
 * makes afresh.
 */
#include "link/ReadBack.h"

#include "link/FrameViews.h"

namespace torvane {

void ReadBack::beginWrite()
{
    m_letters.clear();
    m_sent.clear();
    m_read.clear();
    m_readFields.reset();
    // This drops the earlier backup too, so keepBackup must come after this call.
    m_before.reset();
}

void ReadBack::written(char letter, const QByteArray &frame)
{
    // A block sent twice keeps its latest values but its first place in the letters.
    m_sent[letter] = codec::viewRequest(frame).deviceValues;
    if (!m_letters.contains(QLatin1Char(letter)))
        m_letters += QLatin1Char(letter);
}

void ReadBack::beginReading(const codec::ReplyBuffer &identity)
{
    m_read.clear();
    m_readFields.emplace();
    m_readFields->fillRunTimeLists();
    codec::DecodeInfoReply(identity, *m_readFields);
}

void ReadBack::read(char letter, const codec::ReplyBuffer &reply)
{
    // Before beginReading there is no store to decode into.
    if (!m_readFields)
        return;
    const QByteArray whole(reinterpret_cast<const char *>(reply.data()),
                           codec::RequiredReplyLength(quint8(letter), false));
    m_read[letter] = codec::readReplyValues(letter, whole);
    codec::DecodeReadReply(letter, reply, *m_readFields);
}

ReadBack::Result ReadBack::compare(const FieldAccess &sentFields) const
{
    Result result;
    const auto valuesOf = [this](char letter) {
        const auto sent = m_sent.find(letter);
        const auto read = m_read.find(letter);
        return std::pair{sent == m_sent.end() ? QByteArray() : sent->second,
                         read == m_read.end() ? QByteArray() : read->second};
    };
    // Nothing read back: every value written differs from nothing.
    const FieldStore nothing;
    const FieldAccess &readFields = m_readFields ? *m_readFields : nothing;
    result.mismatches = compareReadBack(valuesOf, sentFields, readFields);
    if (m_before)
        result.changes = changedValues(m_letters, *m_before, readFields);
    return result;
}

} // namespace torvane
