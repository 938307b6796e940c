#pragma once

#include <QString>
#include <QStringList>

namespace torvane {

// The machine's serial ports as names StartComm accepts (the device path on Linux, the
// port name on Windows), in natural order, followed by any port announced for the
// session (see PortAnnouncement); empty when there are none.
QStringList GetSerialPortList();

// Sorts names so that runs of digits compare by value (ttyUSB2 before ttyUSB10) and
// the rest by character; equal names keep their order.
QStringList sortPortNamesNaturally(QStringList names);

} // namespace torvane
