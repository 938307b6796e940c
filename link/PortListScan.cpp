#include "link/PortListScan.h"

#include "link/SerialPortList.h"

#include <QThread>

namespace torvane {

namespace {

// On a thread of its own; should no thread be had, the scan runs in take() instead.
std::future<QList<SerialPortEntry>> startScan()
{
    return std::async(std::launch::async | std::launch::deferred, serialPortEntries);
}

// The scan startEarly() began, until a PortListScan takes it.
std::future<QList<SerialPortEntry>> &earlyScan()
{
    static std::future<QList<SerialPortEntry>> early;
    return early;
}

} // namespace

PortListScan::PortListScan() : m_first(earlyScan().valid() ? std::move(earlyScan()) : startScan())
{}

void PortListScan::startEarly()
{
    // The scan makes Qt objects on its thread, and Qt takes the first thread that asks
    // for its thread data for the main one: this thread asks first.
    QThread::currentThread();
    if (!earlyScan().valid())
        earlyScan() = startScan();
}

// A scan never taken is waited for here, by the future.
PortListScan::~PortListScan() = default;

QList<SerialPortEntry> PortListScan::take()
{
    if (m_first.valid())
        return m_first.get();
    return serialPortEntries();
}

} // namespace torvane
