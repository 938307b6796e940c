#pragma once

#include "system/PortOpenFailure.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <atomic>

class QTimer;

namespace torvane {

// The serial port itself, living on the serial thread that TComm owns.
//
// Threading: after moveToThread every member but isOpen() runs on the serial thread.
// TComm calls every member through queued calls, waiting for open() (up to a bound)
// and close() (unless an open is stuck), so the port is touched by this thread alone and
// writes go out in the order they were handed over, also behind an open still under
// way. Chunks leave as a queued signal tagged with the generation given to open(), so
// the receiver can drop chunks of an earlier open. A lost line closes the port here;
// isOpen() then says so at once, and lineLost follows the last chunk of that open. The
// line counts as lost on a read error, end of file or hang-up, a write the port refuses
// or that fails, and the device node gone from under the open port.
class SerialWorker : public QObject
{
    Q_OBJECT

public:
    enum class OpenResult
    {
        Opened,
        Failed,
        NotASerialDevice
    };

    // A chunk ends after more than this much silence on the line, or at maxChunk bytes.
    static constexpr int silenceMs = 100;
    static constexpr qsizetype maxChunk = 1024;
    // How often an open port's device node is checked for being still there.
    static constexpr int nodeWatchMs = 250;

    explicit SerialWorker(QObject *parent = nullptr);

    // Safe from any thread.
    bool isOpen() const { return m_open.load(); }

    // On failure, failure (when given) says why, in the user's terms; refused (when given)
    // is set as soon as the system has refused the open, before the search for why.
    OpenResult open(const QString &name, qint32 baudRate, quint64 generation,
                    PortOpenFailure *failure = nullptr, std::atomic<bool> *refused = nullptr);
    void close();
    void write(const QByteArray &data);
    void applyBaudRate(qint32 baudRate);

signals:
    void chunkReceived(const QByteArray &chunk, quint64 generation);
    void lineLost(quint64 generation);

private:
    void createPort();
    void readAvailable();
    void flushChunk();
    void portError(QSerialPort::SerialPortError error);
    void queueDrop();
    void checkNode();
    void dropLine(quint64 generation);

    QSerialPort *m_port = nullptr;
    QTimer *m_silence = nullptr;
    QTimer *m_nodeWatch = nullptr;
    QString m_location; // the open port's device file
    QByteArray m_pending;
    quint64 m_generation = 0;
    bool m_dropQueued = false;
    std::atomic<bool> m_open{false};
};

} // namespace torvane
