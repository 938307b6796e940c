#pragma once

#include "link/CommPortApi.h"

#include <QByteArray>
#include <functional>

namespace torvane::cli {

// The serial port as the link control sees it, telling the tool about every request
// that was handed over: the tool follows the conversation (progress, time-outs, the
// values sent for verification) without building a frame of its own.
class RecordingPort : public CommPortApi
{
public:
    using Listener = std::function<void(const QByteArray &frame)>;

    RecordingPort(CommPortApi &port, Listener listener)
        : m_port(port), m_listener(std::move(listener))
    {}

    QString commName() const override { return m_port.commName(); }
    void setCommName(const QString &name) override { m_port.setCommName(name); }
    quint32 baudRate() const override { return m_port.baudRate(); }
    void setBaudRate(quint32 rate) override { m_port.setBaudRate(rate); }
    void StartComm() override { m_port.StartComm(); }
    void StopComm() override { m_port.StopComm(); }
    bool WriteCommData(const char *data, quint16 size) override;

private:
    CommPortApi &m_port;
    Listener m_listener;
};

} // namespace torvane::cli
