#pragma once

#include "link/CommPortApi.h"

#include <QString>
#include <QStringList>

namespace torvane::test {

// A serial port without a device. Every call is appended to a log shared with the other
// recorders, in order: "name <text>", "baud <rate>", "start", "stop", "write <hex>" for a
// hand-off it accepts and "refused <hex>" for one it refuses. Like the real port it
// refuses writes while closed and refuses to open twice.
class FakeCommPort : public CommPortApi
{
public:
    explicit FakeCommPort(QStringList &log) : m_log(log) {}

    bool isOpen() const { return m_open; }
    void setOpen(bool open) { m_open = open; }

    // The hand-off to the sending side fails even while open.
    void setRefuseWrites(bool refuse) { m_refuseWrites = refuse; }
    bool refusesWrites() const { return m_refuseWrites; }

    // The next StartComm calls throw ECommsError with this text; empty opens normally.
    void setStartError(const QString &text) { m_startError = text; }

    QString commName() const override { return m_name; }
    void setCommName(const QString &name) override;
    quint32 baudRate() const override { return m_baudRate; }
    void setBaudRate(quint32 rate) override;
    void StartComm() override;
    void StopComm() override;
    bool WriteCommData(const char *data, quint16 size) override;

private:
    QStringList &m_log;
    QString m_name;
    quint32 m_baudRate = 9600;
    bool m_open = false;
    bool m_refuseWrites = false;
    QString m_startError;
};

} // namespace torvane::test
