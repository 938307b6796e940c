#include "link/SerialWorker.h"

#include "link/PortLock.h"

#include <QFile>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <sys/stat.h>
#endif

namespace torvane {

namespace {

// QSerialPort takes the serial lock file "LCK..<device>" at each open and drops it at
// each close, which leaves the port to any program that honours lock files in the
// restart after every reply. The connection holds that file itself from Connect to
// Disconnect (PortLock), so the port is opened under an equivalent path,
// "/dev/./ttyUSB0", whose per-open lock file ("LCK..._ttyUSB0") is Qt's alone.
QString nameToOpen(const QString &name)
{
    return PortLock::openName(name);
}

} // namespace

SerialWorker::SerialWorker(QObject *parent) : QObject(parent) {}

// Created on first use so that the port and the timer belong to the serial thread.
void SerialWorker::createPort()
{
    m_port = new QSerialPort(this);
    m_silence = new QTimer(this);
    m_silence->setSingleShot(true);
    m_silence->setTimerType(Qt::PreciseTimer);
    m_silence->setInterval(silenceMs);
    connect(m_port, &QSerialPort::readyRead, this, &SerialWorker::readAvailable);
    connect(m_port, &QSerialPort::errorOccurred, this, &SerialWorker::portError);
    connect(m_silence, &QTimer::timeout, this, &SerialWorker::flushChunk);
    m_nodeWatch = new QTimer(this);
    m_nodeWatch->setInterval(nodeWatchMs);
    connect(m_nodeWatch, &QTimer::timeout, this, &SerialWorker::checkNode);
}

SerialWorker::OpenResult SerialWorker::open(const QString &name, qint32 baudRate,
                                            quint64 generation, PortOpenFailure *failure,
                                            std::atomic<bool> *refused)
{
    if (!m_port)
        createPort();
    m_port->setPortName(nameToOpen(name));
    m_port->setBaudRate(baudRate);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    // No flow control of any kind. XON/XOFF in particular stays off: the frames carry
    // 0x11 and 0x13 as data (every request begins with 0x11, and values 17 and 19 occur
    // in replies), and a port that took them for flow control would swallow those bytes
    // and shift every later field of a reply.
    m_port->setFlowControl(QSerialPort::NoFlowControl);

    // QSerialPort opens exclusively (TIOCEXCL), so a second open of the same device by
    // anyone but root fails while it is open; the lock files are PortLock's.
    if (!m_port->open(QIODevice::ReadWrite)) {
        if (refused)
            *refused = true;
        // A path that exists but is no serial device fails its terminal ioctls.
        const bool notSerial = m_port->error() == QSerialPort::UnsupportedOperationError;
        if (failure)
            *failure = diagnoseOpenFailure(name, m_port->error(), m_port->errorString());
        m_port->clearError();
        return notSerial ? OpenResult::NotASerialDevice : OpenResult::Failed;
    }

    // A pseudo-terminal has no modem lines and refuses these; the line works without.
    m_port->setDataTerminalReady(true);
    m_port->setRequestToSend(true);
    m_port->clearError();
    // The port does not flush on open: bytes that came while it was closed would be
    // delivered now.
    m_port->clear();

    m_pending.clear();
    m_generation = generation;
    m_dropQueued = false;
    m_location = portDeviceLocation(name);
    m_nodeWatch->start();
    m_open = true;
    return OpenResult::Opened;
}

void SerialWorker::close()
{
    m_open = false;
    if (!m_port || !m_port->isOpen())
        return;
    m_silence->stop();
    m_nodeWatch->stop();
    m_pending.clear();
    m_port->clear();
    m_port->close();
    m_port->clearError();
}

void SerialWorker::write(const QByteArray &data)
{
    if (!m_port || !m_port->isOpen())
        return;
    // Handed to the system at once, so that a refused or failed write (a hung-up
    // adapter answers EIO) shows here, as a lost line, and not only as a reply that
    // never comes. A failure of the system's write also reaches portError.
    if (m_port->write(data) != data.size()) {
        queueDrop();
        return;
    }
    m_port->flush();
}

void SerialWorker::applyBaudRate(qint32 baudRate)
{
    if (m_port && m_port->isOpen())
        m_port->setBaudRate(baudRate);
}

void SerialWorker::readAvailable()
{
    m_pending += m_port->readAll();
    while (m_pending.size() >= maxChunk) {
        emit chunkReceived(m_pending.left(maxChunk), m_generation);
        m_pending.remove(0, maxChunk);
    }
    if (m_pending.isEmpty())
        m_silence->stop();
    else
        m_silence->start();
}

void SerialWorker::flushChunk()
{
    if (m_pending.isEmpty())
        return;
#ifdef Q_OS_UNIX
    // This thread may wake late on a busy machine, with the timer and the bytes that
    // came meanwhile both waiting; the timer alone would then cut a reply in two. Bytes
    // already queued in the system mean the silence was never there: take them first.
    int queued = 0;
    if (m_port->isOpen() && ::ioctl(int(m_port->handle()), FIONREAD, &queued) == 0 && queued > 0) {
        m_silence->start();
        return;
    }
#endif
    emit chunkReceived(m_pending, m_generation);
    m_pending.clear();
}

// When the other end vanishes the port stays open and reports a read or resource error
// on every turn of the event loop. Take that as a lost line and close the port; the
// close is queued because the port is still inside its own notification here.
void SerialWorker::portError(QSerialPort::SerialPortError error)
{
    bool lost = error == QSerialPort::ReadError || error == QSerialPort::ResourceError ||
                error == QSerialPort::WriteError;
#ifdef Q_OS_WIN
    // On Windows a read or write that completes reports the system's own code as it is:
    // an unplugged adapter gives "access denied" (PermissionError), and a device that
    // has gone from under an open handle codes Qt has no name for (UnknownError). Only
    // for an open port: a failed open is reported by the open itself.
    lost = lost || (m_port->isOpen() &&
                    (error == QSerialPort::PermissionError || error == QSerialPort::UnknownError));
#endif
    if (lost)
        queueDrop();
}

void SerialWorker::queueDrop()
{
    if (m_dropQueued)
        return;
    m_dropQueued = true;
    QMetaObject::invokeMethod(
        this, [this, generation = m_generation] { dropLine(generation); }, Qt::QueuedConnection);
}

// An adapter that is unplugged takes its device node with it. The port's own errors
// show that only once it is read or written; the node's absence (or another device
// under its name) shows it while the line is quiet, before the next open would.
void SerialWorker::checkNode()
{
#ifdef Q_OS_UNIX
    if (!m_port->isOpen())
        return;
    struct stat byName
    {
    };
    struct stat byHandle
    {
    };
    const QByteArray path = QFile::encodeName(m_location);
    const bool same = ::stat(path.constData(), &byName) == 0 &&
                      ::fstat(int(m_port->handle()), &byHandle) == 0 &&
                      byName.st_rdev == byHandle.st_rdev && byName.st_ino == byHandle.st_ino;
    if (!same)
        queueDrop();
#endif
}

void SerialWorker::dropLine(quint64 generation)
{
    // The port may have been closed, or closed and opened again, since the error.
    if (generation != m_generation || !m_port->isOpen())
        return;
    m_open = false;
    m_silence->stop();
    m_nodeWatch->stop();
    // What had arrived before the line went is still a chunk of its own.
    flushChunk();
    m_port->close();
    m_port->clearError();
    emit lineLost(generation);
}

} // namespace torvane
