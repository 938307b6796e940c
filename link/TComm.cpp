#include "link/TComm.h"

#include "link/CommsError.h"
#ifndef Q_OS_WIN
#include "system/PortAnnouncement.h"
#endif
#include "link/PortLock.h"
#include "link/SerialWorker.h"

#include <QSemaphore>
#include <atomic>

namespace torvane {

// One open, as the serial thread carries it out; shared, as the thread may outlive the
// TComm that asked for it.
struct TComm::OpenCall
{
    QSemaphore done;
    std::atomic<bool> finished{false};
    std::atomic<bool> refused{false}; // by the system, the reason still being sought
    SerialWorker::OpenResult result = SerialWorker::OpenResult::Failed;
    PortOpenFailure failure;

    bool returned() const { return finished.load(); }
};

TComm::TComm(QObject *parent) : QObject(parent)
{
    startThread();
}

TComm::~TComm()
{
    if (openUnderWay()) {
        leaveThread();
        return;
    }
    closeOnSerialThread();
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void TComm::startThread()
{
    m_thread = new QThread;
    m_worker = new SerialWorker;
    m_thread->setObjectName(QStringLiteral("serial port"));
    m_worker->moveToThread(m_thread);
    // Deferred deletions still run once the thread's event loop has stopped.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &SerialWorker::chunkReceived, this, &TComm::deliverChunk,
            Qt::QueuedConnection);
    // Queued on the same path as the chunks, so it comes after the last of them.
    connect(m_worker, &SerialWorker::lineLost, this, &TComm::deliverLineLost, Qt::QueuedConnection);
    m_thread->start();
}

void TComm::leaveThread()
{
    // The thread is inside the system's open and may never come back. It is left to it,
    // to close the port and end should the open return, or to the program's end.
    disconnect(m_worker, nullptr, this, nullptr);
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->close(); }, Qt::QueuedConnection);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->quit();
    m_thread = nullptr;
    m_worker = nullptr;
    m_lastOpen.reset();
}

bool TComm::openUnderWay() const
{
    return m_lastOpen && !m_lastOpen->returned();
}

void TComm::closeOnSerialThread()
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->close(); }, Qt::BlockingQueuedConnection);
}

void TComm::takeConnectionLock()
{
    if (m_lock && m_lock->portName() == m_commName && m_lock->isLocked())
        return;
    m_lock = std::make_unique<PortLock>(m_commName);
    if (m_lock->tryLock())
        return;
    PortOpenFailure failure;
    failure.portName = m_commName;
    failure.obstacle = m_lock->obstacle();
    failure.reason = failure.obstacle.isEmpty() ? PortOpenFailure::Reason::InUse
                                                : PortOpenFailure::Reason::LockFile;
    failure.holder = m_lock->holder();
    m_lock.reset();
    throw ECommsError(QStringLiteral("Error opening serial port"), openFailureDetails(failure));
}

void TComm::releaseConnectionLockLater()
{
    // A StopComm followed at once by StartComm, the restart after each reply, keeps
    // the lock: it is let go only once control is back in the event loop.
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation == m_generation && !isOpen())
                m_lock.reset();
        },
        Qt::QueuedConnection);
}

void TComm::setBaudRate(quint32 rate)
{
    if (rate == m_baudRate)
        return;
    m_baudRate = rate;
    if (isOpen()) {
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker, rate] { worker->applyBaudRate(qint32(rate)); },
            Qt::QueuedConnection);
    }
}

bool TComm::isOpen() const
{
    return (m_opening && openUnderWay()) || m_worker->isOpen();
}

void TComm::StartComm()
{
    if (isOpen())
        throw ECommsError(QStringLiteral("This serial port already opened"));
#ifndef Q_OS_WIN
    // A port that an announcement no longer offers is treated as a missing device.
    if (!PortAnnouncement::mayOpen(m_commName))
        throw ECommsError(QStringLiteral("Error opening serial port"),
                          openFailureDetails(missingDeviceFailure(m_commName)));
#endif

    takeConnectionLock();
    const quint64 generation = ++m_generation;
    // An earlier open that never came back holds the thread: this one gets a new one.
    if (openUnderWay()) {
        leaveThread();
        startThread();
    }
    auto call = std::make_shared<OpenCall>();
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, call, name = m_commName, rate = qint32(m_baudRate), generation] {
            call->result = worker->open(name, rate, generation, &call->failure, &call->refused);
            call->finished = true;
            call->done.release();
        },
        Qt::QueuedConnection);
    m_lastOpen = call;
    if (!call->done.tryAcquire(1, openWaitMs)) {
        if (!call->refused) {
            m_opening = true;
            return;
        }
        // Refused: only the search for the reason (the port's holders among all the
        // processes) is left, which may take long on a busy machine but ends.
        call->done.acquire();
    }
    const SerialWorker::OpenResult result = call->result;
    const PortOpenFailure &failure = call->failure;

    // The message is the port component's own; the details say which port and why.
    if (result != SerialWorker::OpenResult::Opened)
        m_lock.reset();
    switch (result) {
    case SerialWorker::OpenResult::Opened:
        return;
    case SerialWorker::OpenResult::NotASerialDevice:
        // The reason in the program's words: the port layer's own text says nothing a
        // user can act on.
        throw ECommsError(QStringLiteral("Error opening serial port: not a serial device"),
                          openFailureDetails(failure));
    case SerialWorker::OpenResult::Failed:
        break;
    }
    throw ECommsError(QStringLiteral("Error opening serial port"), openFailureDetails(failure));
}

void TComm::StopComm()
{
    // Chunks still on their way belong to the old generation and are dropped, also
    // those a lost line left behind.
    ++m_generation;
    m_opening = false;
    if (m_lock)
        releaseConnectionLockLater();
    if (openUnderWay()) {
        // Closed once the open comes back, if ever; the port is closed to us already.
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker] { worker->close(); }, Qt::QueuedConnection);
        return;
    }
    if (m_worker->isOpen())
        closeOnSerialThread();
}

bool TComm::WriteCommData(const char *data, quint16 size)
{
    if (!isOpen() || size == 0 || data == nullptr)
        return false;
    return QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, copy = QByteArray(data, size)] { worker->write(copy); },
        Qt::QueuedConnection);
}

void TComm::deliverChunk(const QByteArray &chunk, quint64 generation)
{
    if (generation == m_generation)
        emit ReceiveData(chunk);
}

void TComm::deliverLineLost(quint64 generation)
{
    // A StopComm or a new open since then has settled the matter already.
    if (generation != m_generation)
        return;
    // The connection ended with the device: a lock kept on it would only turn away a
    // program that opens the device which next takes its name.
    m_lock.reset();
    emit lineLost();
}

} // namespace torvane
