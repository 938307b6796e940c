#include "link/PortListScan.h"

#include "link/SerialPortList.h"

namespace torvane {

PortListScan::PortListScan() : m_first(std::async(std::launch::async, GetSerialPortList)) {}

// A scan never taken is waited for here, by the future.
PortListScan::~PortListScan() = default;

QStringList PortListScan::take()
{
    if (m_first.valid())
        return m_first.get();
    return GetSerialPortList();
}

} // namespace torvane
