/*
 * Logs each call the tests make on the port, failed ones included, and keeps just enough state to
 * accept or refuse the next.
 */
#include "FakeCommPort.h"

#include "link/CommsError.h"

#include <QByteArray>

namespace torvane::test {

void FakeCommPort::setCommName(const QString &name)
{
    m_log << QStringLiteral("name ") + name;
    m_name = name;
}

void FakeCommPort::setBaudRate(quint32 rate)
{
    m_log << QStringLiteral("baud %1").arg(rate);
    m_baudRate = rate;
}

void FakeCommPort::StartComm()
{
    // Logged before the checks, so a failed opening leaves its trace too, while m_open stays as it
    // was.
    m_log << QStringLiteral("start");
    if (m_open)
        throw ECommsError(QStringLiteral("This serial port already opened"));
    if (!m_startError.isEmpty())
        throw ECommsError(m_startError);
    m_open = true;
}

void FakeCommPort::StopComm()
{
    m_log << QStringLiteral("stop");
    m_open = false;
}

bool FakeCommPort::WriteCommData(const char *data, quint16 size)
{
    const QString hex = QString::fromLatin1(QByteArray(data, size).toHex(' '));
    // An empty write is refused even while open.
    const bool accepted = m_open && size > 0 && !m_refuseWrites;
    m_log << (accepted ? QStringLiteral("write ") : QStringLiteral("refused ")) + hex;
    return accepted;
}

} // namespace torvane::test
