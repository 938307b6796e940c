#pragma once

#include "link/BackgroundTask.h"
#include "system/SerialPortList.h"

#include <QList>
#include <memory>

namespace torvane {

// serialPortEntries started on a thread of its own at construction, so that the wait on
// the system's device listing (udev) overlaps whatever the caller builds meanwhile.
// take() waits for that scan and returns its list the first time (running it there if
// no thread could be had), and lists the ports afresh on every later call. Use from one
// thread.
class PortListScan
{
public:
    // Takes over the scan startEarly() began, when there is one not yet taken; otherwise
    // starts its own.
    PortListScan();

    // Begins the first scan before the window that will take it exists. The listing
    // costs about 15 ms of processor time (udev looks at every tty device of the
    // system); begun before the application object, it runs while that connects to the
    // window system. Call from the thread that then makes the application object.
    static void startEarly();

    ~PortListScan();
    PortListScan(const PortListScan &) = delete;
    PortListScan &operator=(const PortListScan &) = delete;

    QList<SerialPortEntry> take();

private:
    std::unique_ptr<BackgroundTask<QList<SerialPortEntry>>> m_first;
};

} // namespace torvane
