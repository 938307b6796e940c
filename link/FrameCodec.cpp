/*
 * Turns field values into request frames and reply bytes back into field values; deviceValueCount
 * fixes the frame lengths and tells block letters from others. The decoders index the buffer
 * without knowing how much was received, so a chunk's size has to be checked against
 * RequiredReplyLength before CopyChunk and decoding. The identity reply must be decoded before an
 * 'R' block into the same fields, because that block rebuilds its low-battery items from the
 * voltage label. Write acknowledgements bypass the buffer and are judged from the reply itself.
 */
#include "link/FrameCodec.h"

#include "link/WriteAckTables.h"
#include "settings/BlockCodec.h"
#include "settings/BlockTable.h"
#include "settings/FieldTable.h"

#include <algorithm>
#include <cstring>

namespace torvane::codec {

namespace {

constexpr quint8 kRequestStart = 0x11;
constexpr quint8 kWriteStart = 0x16;

// Sum of bytes [from, frame end), modulo 256: the first byte is never part of a checksum.
quint8 checksumFrom(const QByteArray &frame, int from)
{
    unsigned sum = 0;
    for (int i = from; i < frame.size(); ++i)
        sum += static_cast<quint8>(frame.at(i));
    return static_cast<quint8>(sum);
}

// A label shows its text only up to the first zero character.
QString cutAtZero(QString text)
{
    const qsizetype zero = text.indexOf(QChar(0));
    if (zero >= 0)
        text.truncate(zero);
    return text;
}

QString charOf(quint8 byte)
{
    return QString(QChar(byte));
}

// The text is more than a label: rebuildLowBatItems receives it to rebuild the items. Codes above
// 4 share the default text.
QString nominalVoltageText(quint8 code)
{
    switch (code) {
    case 0:
        return QStringLiteral("24V");
    case 1:
        return QStringLiteral("36V");
    case 2:
        return QStringLiteral("48V");
    case 3:
        return QStringLiteral("60V");
    case 4:
        return QStringLiteral("24-48V");
    default:
        return QStringLiteral("24-60V");
    }
}

// A WriteAck: the block's letter and the status code, nothing more.
constexpr int kWriteAckLength = 2;

// Where a ReadReply's device values begin; byte 1 is not read.
constexpr int kReadReplyValues = 2;

} // namespace

QByteArray ConnectRequest()
{
    QByteArray frame;
    frame.append(char(kRequestStart));
    frame.append('Q');
    frame.append(char(0x04));
    frame.append(char(0xB0));
    // Worked through: 0x51 + 0x04 + 0xB0 is 0x105, so the checksum byte is 0x05.
    frame.append(char(checksumFrom(frame, 1)));
    return frame;
}

QByteArray ReadRequest(char letter)
{
    QByteArray frame;
    frame.append(char(kRequestStart));
    frame.append(letter);
    return frame;
}

QByteArray WriteRequest(char letter, const FieldAccess &fields)
{
    const int n = deviceValueCount(letter);
    if (n == 0)
        return {};
    // Encoding first: when it throws, nothing of the frame exists yet.
    const QByteArray values = encodeBlock(letter, fields);
    Q_ASSERT(values.size() == n);

    QByteArray frame;
    frame.reserve(WriteRequestLength(letter));
    frame.append(char(kWriteStart));
    frame.append(letter);
    frame.append(char(n));
    // The count byte is already in the frame, so a longer block is cut to it even where Q_ASSERT
    // is compiled out.
    frame.append(values.left(n));
    frame.append(char(checksumFrom(frame, 1)));
    return frame;
}

int WriteRequestLength(char letter)
{
    const int n = deviceValueCount(letter);
    return n == 0 ? 0 : n + 4;
}

void CopyChunk(const QByteArray &chunk, ReplyBuffer &buffer)
{
    // A 300-byte chunk gives 291 here, which leaves the fill below nothing to clear.
    const auto length = std::min<qsizetype>(chunk.size(), kReplyBufferSize);
    std::memcpy(buffer.data(), chunk.constData(), size_t(length));
    // Clear the rest so that nothing of an earlier reply is ever mistaken for this one.
    std::fill(buffer.begin() + length, buffer.end(), quint8(0));
}

// 18 reaches index 17, the last byte DecodeInfoReply reads. A result of 0 is no usable minimum: a
// "too short" test against it never fires, so the caller must reject unknown letters itself.
int RequiredReplyLength(quint8 firstByte, bool writeAck)
{
    if (firstByte == 'Q')
        return 18;
    const int n = deviceValueCount(char(firstByte));
    if (n == 0)
        return 0;
    return writeAck ? kWriteAckLength : kReadReplyValues + n;
}

QString BytesToText(const ReplyBuffer &buffer, int start, int count)
{
    if (start < 0 || start >= kReplyBufferSize || count < 0)
        return {};
    const int available = kReplyBufferSize - start;
    // With start 2 and count 4 this takes buffer[2] to buffer[5]. Zero bytes stay in the text as
    // characters, so label texts are cut afterwards.
    const int taken = (count == 0 || count > available) ? available : count;
    QString text;
    text.reserve(taken);
    for (int i = start; i < start + taken; ++i)
        text.append(QChar(buffer[size_t(i)]));
    return text;
}

void DecodeInfoReply(const ReplyBuffer &buffer, FieldAccess &fields)
{
    fields.setText(FieldId::lbManuf, cutAtZero(BytesToText(buffer, 2, 4)));
    fields.setText(FieldId::lbModel, cutAtZero(BytesToText(buffer, 6, 4)));
    fields.setText(FieldId::lbHWVer, cutAtZero(QLatin1String("V") + charOf(buffer[10]) +
                                               QLatin1Char('.') + charOf(buffer[11])));
    // The version bytes are character codes, not numbers, and the cut applies to the joined text:
    // '2' followed by a zero byte shows as "V2.".
    fields.setText(FieldId::lbFWVer,
                   cutAtZero(QLatin1String("V") + charOf(buffer[12]) + QLatin1Char('.') +
                             charOf(buffer[13]) + QLatin1Char('.') + charOf(buffer[14]) +
                             QLatin1Char('.') + charOf(buffer[15])));

    fields.setItems(FieldId::cbbBasLowBat, {});
    const QString nominal = nominalVoltageText(buffer[16]);
    // DecodeReadReply reads this label back for 'R', so it must hold the text the items were built
    // from.
    fields.setText(FieldId::lbNomVolt, nominal);
    rebuildLowBatItems(nominal, fields);

    const int maxCurrent = buffer[17];
    fields.setText(FieldId::lbMaxCurr, QString::number(maxCurrent) + QLatin1Char('A'));
    applyMaxCurrent(maxCurrent, fields);
}

void DecodeReadReply(char letter, const ReplyBuffer &buffer, FieldAccess &fields)
{
    if (deviceValueCount(letter) == 0)
        return;
    if (letter == 'R')
        rebuildLowBatItems(fields.text(FieldId::lbNomVolt), fields);
    decodeBlock(letter, buffer.data() + kReadReplyValues, fields);
}

std::optional<Rejection> rejectionFor(char letter, int statusCode)
{
    // The status code is the index into the block's table; a code past its end names no field.
    const auto table = writeAckTable(letter);
    if (statusCode < 0 || statusCode >= int(table.size()))
        return std::nullopt;
    const RejectableField &entry = table[size_t(statusCode)];
    return Rejection{QString::fromLatin1(entry.message), pageOfBlock(letter), entry.field};
}

WriteAckVerdict HandleWriteAck(char letter, const QByteArray &reply)
{
    const int n = deviceValueCount(letter);
    if (n == 0 || reply.size() != kWriteAckLength || reply.at(0) != letter)
        return {AckOutcome::NotAnAck, std::nullopt};
    const int status = quint8(reply.at(1));
    // The table is consulted before the count, so a status equal to n means accepted only when no
    // entry claims it: for 'T' with 6 values, status 6 accepts if the table has at most 6 entries.
    if (auto rejection = rejectionFor(letter, status))
        return {AckOutcome::Rejected, std::move(rejection)};
    if (status == n)
        return {AckOutcome::Accepted, std::nullopt};
    return {AckOutcome::NamedNothing, std::nullopt};
}

} // namespace torvane::codec
