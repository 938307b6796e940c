#include "link/PortListScan.h"

#include "link/SerialPortList.h"

namespace torvane {

// On a thread of its own; should no thread be had, the scan runs in take() instead.
PortListScan::PortListScan()
    : m_first(std::async(std::launch::async | std::launch::deferred, GetSerialPortList))
{}

// A scan never taken is waited for here, by the future.
PortListScan::~PortListScan() = default;

QStringList PortListScan::take()
{
    if (m_first.valid())
        return m_first.get();
    return GetSerialPortList();
}

} // namespace torvane
