#pragma once

#include "link/CommPortApi.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>
#include <memory>

namespace torvane {

class PortLock;
class SerialWorker;

// The serial port component: opens, feeds and closes one serial port and delivers what
// it receives as chunks.
//
// Threading: a TComm is used from the thread it lives in (the window's) alone. The port
// runs on a thread of its own behind a SerialWorker; StartComm and StopComm wait for it,
// WriteCommData hands it a copy and returns. Received bytes are gathered into chunks on
// the serial thread, so a busy or blocked receiving thread neither merges nor splits
// them, and arrive here as ReceiveData, one chunk per emission, in order of arrival.
// A lost line closes the port on the serial thread and arrives as lineLost, after the
// chunks received before it and never after StopComm.
//
// A port whose open does not come back (a stuck driver, a wireless port that waits for
// its far end) must not hold the window or the tool: StartComm waits for the open only
// up to openWaitMs and then returns as if the port were open. Writes queue behind the
// open on the serial thread, so the operation's own time-out ends the wait for an answer
// as with a controller that says nothing. An open that comes back later and succeeded
// serves as any other; one that failed leaves the port closed. StopComm and the
// destructor then never wait for the serial thread; the next StartComm and the
// destructor leave it to its open, and a new StartComm gets a thread of its own.
//
// The port stays ours for the whole connection: StartComm takes a PortLock before it
// opens (a port another instance holds is refused as in use, naming the holder), and
// StopComm lets it go only once control is back in the event loop, so the close and
// reopen after each reply keeps it. A lost line lets it go as lineLost arrives.
class TComm : public QObject, public CommPortApi
{
    Q_OBJECT

public:
    explicit TComm(QObject *parent = nullptr);
    ~TComm() override;

    QString commName() const override { return m_commName; }
    void setCommName(const QString &name) override { m_commName = name; }
    quint32 baudRate() const override { return m_baudRate; }
    void setBaudRate(quint32 rate) override;

    void StartComm() override;
    void StopComm() override;
    bool WriteCommData(const char *data, quint16 size) override;

    // False after StopComm and after the line was lost (the port then closes itself);
    // true while an open that StartComm stopped waiting for is still under way.
    bool isOpen() const;

    // How long StartComm waits for the system's open of the port.
    static constexpr int openWaitMs = 1000;

signals:
    void ReceiveData(const QByteArray &buffer);
    void lineLost();

private:
    void deliverChunk(const QByteArray &chunk, quint64 generation);
    void deliverLineLost(quint64 generation);
    void takeConnectionLock();
    void releaseConnectionLockLater();
    // The last open handed to the serial thread has not come back.
    bool openUnderWay() const;
    void closeOnSerialThread();
    void startThread();
    void leaveThread();

    struct OpenCall;
    // The serial thread; one whose open does not come back is left running.
    QThread *m_thread = nullptr;
    std::shared_ptr<OpenCall> m_lastOpen;
    // StartComm returned while its open was still under way; StopComm ends that.
    bool m_opening = false;
    SerialWorker *m_worker = nullptr;
    QString m_commName;
    quint32 m_baudRate = 1200;
    // Counts opens and closes; a chunk tagged with an older value is dropped.
    quint64 m_generation = 0;
    std::unique_ptr<PortLock> m_lock;
};

} // namespace torvane
