/*
 * Forwards each write to the wrapped port and tells the listener only of accepted ones.
 */
#include "cli/RecordingPort.h"

namespace torvane::cli {

bool RecordingPort::WriteCommData(const char *data, quint16 size)
{
    const bool handedOver = m_port.WriteCommData(data, size);
    if (handedOver)
        m_listener(QByteArray(data, size));
    return handedOver;
}

} // namespace torvane::cli
