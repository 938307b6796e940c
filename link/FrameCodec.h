#pragma once

#include "settings/FieldAccess.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

namespace torvane::codec {

inline constexpr int kReplyBufferSize = 291;
using ReplyBuffer = std::array<quint8, kReplyBufferSize>;

// Requests
QByteArray ConnectRequest();
QByteArray ReadRequest(char letter);
// Built from the fields at the moment of the call. Throws EConvertError (and builds
// nothing) when the low-battery or wheel-diameter text is not a whole number.
QByteArray WriteRequest(char letter, const FieldAccess &fields);
// The length of a block's WriteRequest: start, letter, count, values, checksum; 0 for a
// letter that is no block.
int WriteRequestLength(char letter);

// Copies a chunk to the start of the buffer, never past its end (a longer chunk is cut).
// The rest of the buffer is cleared, so no byte of an earlier reply survives.
void CopyChunk(const QByteArray &chunk, ReplyBuffer &buffer);

// The number of bytes a reply must have for every position its decoder reads:
// 'Q' 18, a ReadReply 'R' 26, 'S' 13, 'T' 8, a WriteAck 2; 0 for any other first byte.
int RequiredReplyLength(quint8 firstByte, bool writeAck);

// The bytes from start (count 0: all to the end), each byte as the character of its code.
QString BytesToText(const ReplyBuffer &buffer, int start, int count);

// Sets the six ControllerInfo labels, rebuilds the low-battery items for the nominal
// voltage and makes the maximum current the maximum of speBasCurrLim.
void DecodeInfoReply(const ReplyBuffer &buffer, FieldAccess &fields);

// Applies the block's device values to its fields in frame order ('R' first rebuilds
// the low-battery items from the nominal-voltage label).
void DecodeReadReply(char letter, const ReplyBuffer &buffer, FieldAccess &fields);

enum class AckOutcome
{
    Rejected,
    Accepted,
    NamedNothing,
    NotAnAck // the reply is no acknowledgement of the block just written
};

struct Rejection
{
    QString message;
    int page;
    FieldId field;
};

// The field a status code rejects, if it names one.
std::optional<Rejection> rejectionFor(char letter, int statusCode);

struct WriteAckVerdict
{
    AckOutcome outcome;
    std::optional<Rejection> rejection; // set exactly when outcome is Rejected
};

// The controller's verdict on the block just written, taken from the whole reply, and for
// a rejection what to tell the user. An acknowledgement is exactly two bytes: the block's
// letter and a status code (replies carry no checksum). Any other reply (another length
// or letter, a read reply, trailing bytes) is NotAnAck: a controller that answered so has
// not said that it stored the block. Shows nothing: the caller reports it.
WriteAckVerdict HandleWriteAck(char letter, const QByteArray &reply);

} // namespace torvane::codec
