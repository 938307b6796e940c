#pragma once

#include <QString>
#include <QtGlobal>

namespace torvane {

// What the link control needs of the serial port. TComm implements it over
// QSerialPort; tests use a fake. Called on the window's thread only. Received chunks
// arrive separately, as the port's receive event on the window's thread.
//
// A line lost while the port is open (the far end closed, the cable pulled) closes the
// port by itself: writes are refused from then on. The port then tells its owner once,
// on the window's thread and after every chunk received before (TComm: lineLost), so
// the link control can end what was under way; a port closed by StopComm tells nothing.
class CommPortApi
{
public:
    virtual ~CommPortApi() = default;

    // Read at the next StartComm; changing it does not affect an open port.
    virtual QString commName() const = 0;
    virtual void setCommName(const QString &name) = 0;

    // Setting the value it already has does nothing; a new value applies at once to an
    // open port, otherwise at the next open.
    virtual quint32 baudRate() const = 0;
    virtual void setBaudRate(quint32 rate) = 0;

    // Opens commName exclusively, discards anything queued, applies the line settings
    // and starts receiving. Throws ECommsError; the port then stays closed. A port that
    // an announcement offered and no longer offers fails as a missing device does.
    virtual void StartComm() = 0;

    // Does nothing when closed; otherwise stops receiving and sending, discards what is
    // queued and closes. No chunk received before the call reaches the handler after it.
    virtual void StopComm() = 0;

    // False (nothing sent) when the port is not open or size is 0; otherwise hands a
    // copy to the sending side and returns whether that succeeded.
    virtual bool WriteCommData(const char *data, quint16 size) = 0;
};

} // namespace torvane
