#pragma once

#include <QByteArray>

namespace torvane::codec {

// Read-only views of frames already built or received, for a front end that follows
// the conversation (progress, time-outs, read-back verification) without knowing the
// frame layout itself.

struct RequestView
{
    enum class Kind
    {
        Connect,
        Read,
        Write,
        Other
    };
    Kind kind = Kind::Other;
    char letter = 0;         // 'Q' for Connect, the block letter for Read and Write
    QByteArray deviceValues; // Write: the block's device values in frame order
};

// What a request frame asks for. Anything that is no whole request of the three kinds
// is Other.
RequestView viewRequest(const QByteArray &frame);

// The device values of a ReadReply of the block in frame order (24, 11 or 6 bytes);
// empty when the chunk does not begin with the letter or is too short to hold them.
QByteArray readReplyValues(char letter, const QByteArray &chunk);

} // namespace torvane::codec
