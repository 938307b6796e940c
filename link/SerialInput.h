#pragma once

#include <QByteArray>

namespace torvane {

// What the serial port tells the link control: each chunk received, and the line lost.
// The owner of the port connects its two signals here once; nothing else calls it.
class SerialInput
{
public:
    virtual ~SerialInput() = default;

    virtual void received(const QByteArray &chunk) = 0;
    // The port lost its line and closed itself.
    virtual void lineLost() = 0;
};

} // namespace torvane
