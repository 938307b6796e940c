#pragma once

#include <QByteArray>
#include <vector>

// Cuts the byte stream the program sends into request frames. Pure: no I/O, no clock.
// Bytes that cannot begin a request are skipped; a frame that has begun waits for its
// remaining bytes across any number of feed() calls.
class RequestParser
{
public:
    enum class Kind
    {
        Connect,   // 11 51 04 B0 05
        Read,      // 11 then 'R', 'S' or 'T'
        Write,     // 16 L N values checksum, with the right N and checksum
        BadWrite,  // a write frame with a wrong N for its letter or a wrong checksum
        Abandoned, // the start of a frame whose remaining bytes never came
    };

    struct Request
    {
        Kind kind;
        char letter = 0;   // 'Q' for Connect, the block letter otherwise (0 if unknown)
        QByteArray bytes;  // the whole frame as received
        QByteArray values; // the device values of a Write
    };

    std::vector<Request> feed(const QByteArray &data);

    // True while the start of a frame waits for more bytes.
    bool hasPartialFrame() const { return !m_pending.isEmpty(); }
    // Gives up on a started frame (the sender stopped in its middle) and returns it as
    // Abandoned; nothing when no frame has begun.
    std::vector<Request> abandonPartialFrame();

private:
    enum class Step
    {
        NeedMore,
        Skip,
        Done
    };
    Step parseOne(Request &out, int &length) const;

    QByteArray m_pending;
};
