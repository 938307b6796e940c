/*
 * Classifies request frames and cuts the device values out of frames and replies, holding no
 * state. Connect and read requests are recognised by comparison with freshly built frames, write
 * requests by their header and length.
 */
#include "link/FrameViews.h"

#include "link/FrameCodec.h"
#include "settings/BlockTable.h"
#include "settings/FieldTable.h"

namespace torvane::codec {

namespace {

constexpr char kWriteStart = 0x16;
constexpr int kWriteValues = 3;     // after the start byte, the letter and the count
constexpr int kReadReplyValues = 2; // after the letter and an unread byte

} // namespace

RequestView viewRequest(const QByteArray &frame)
{
    RequestView view;
    if (frame == ConnectRequest()) {
        view.kind = RequestView::Kind::Connect;
        view.letter = 'Q';
        return view;
    }
    for (const char letter : {'R', 'S', 'T'}) {
        const int n = deviceValueCount(letter);
        if (frame == ReadRequest(letter)) {
            view.kind = RequestView::Kind::Read;
            // A 'T' write with 6 values must be exactly 10 bytes. The checksum is not compared.
            view.letter = letter;
        } else if (frame.size() == n + kWriteValues + 1 && frame.at(0) == kWriteStart &&
                   frame.at(1) == letter && quint8(frame.at(2)) == n) {
            view.kind = RequestView::Kind::Write;
            view.letter = letter;
            view.deviceValues = frame.mid(kWriteValues, n);
        }
    }
    return view;
}

QByteArray readReplyValues(char letter, const QByteArray &chunk)
{
    const int n = deviceValueCount(letter);
    // Only a minimum length is required: bytes after the last value are ignored and not returned.
    if (n == 0 || chunk.size() < kReadReplyValues + n || chunk.at(0) != letter)
        return {};
    return chunk.mid(kReadReplyValues, n);
}

} // namespace torvane::codec
