#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace torvane {

// A port of the list with what the system tells about its device.
struct SerialPortEntry
{
    QString name;         // as GetSerialPortList gives it
    QString description;  // "USB Serial", "CP2102 USB to UART Bridge Controller"; may be empty
    QString manufacturer; // may be empty
    QString usbId;        // "1a86:7523" for a USB device, else empty

    // "USB Serial (1a86:7523)", the description alone, or empty.
    QString summary() const;
    bool operator==(const SerialPortEntry &) const = default;
};

// The ports of GetSerialPortList, in its order, with their devices' descriptions.
QList<SerialPortEntry> serialPortEntries();

// The machine's serial ports as names StartComm accepts (the device path on Linux, the
// port name on Windows), in natural order, followed by any port announced for the
// session (see PortAnnouncement); empty when there are none.
QStringList GetSerialPortList();

// Sorts names so that runs of digits compare by value (ttyUSB2 before ttyUSB10) and
// the rest by character; equal names keep their order.
QStringList sortPortNamesNaturally(QStringList names);

} // namespace torvane
