#pragma once

#include <QStringList>
#include <future>

namespace torvane {

// GetSerialPortList started on a thread of its own at construction, so that the wait on
// the system's device listing (udev) overlaps whatever the caller builds meanwhile.
// take() waits for that scan and returns its list the first time (running it there if
// no thread could be had), and lists the ports afresh on every later call. Use from one
// thread.
class PortListScan
{
public:
    PortListScan();
    ~PortListScan();
    PortListScan(const PortListScan &) = delete;
    PortListScan &operator=(const PortListScan &) = delete;

    QStringList take();

private:
    std::future<QStringList> m_first;
};

} // namespace torvane
