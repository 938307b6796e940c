#include "link/PortListScan.h"

#include "system/SerialPortList.h"

#include <QThread>

namespace torvane {

namespace {

using Scan = BackgroundTask<QList<SerialPortEntry>>;

// On a thread of its own; should no thread be had, the scan runs in take() instead.
std::unique_ptr<Scan> startScan()
{
    return std::make_unique<Scan>(serialPortEntries);
}

// The scan startEarly() began, until a PortListScan takes it.
std::unique_ptr<Scan> &earlyScan()
{
    static std::unique_ptr<Scan> early;
    return early;
}

} // namespace

PortListScan::PortListScan() : m_first(earlyScan() ? std::move(earlyScan()) : startScan()) {}

void PortListScan::startEarly()
{
    // The scan makes Qt objects on its thread, and Qt takes the first thread that asks
    // for its thread data for the main one: this thread asks first.
    QThread::currentThread();
    if (!earlyScan())
        earlyScan() = startScan();
}

// A scan never taken is waited for here, by the future.
PortListScan::~PortListScan() = default;

QList<SerialPortEntry> PortListScan::take()
{
    if (m_first) {
        QList<SerialPortEntry> first = std::move(m_first->get());
        m_first.reset();
        return first;
    }
    return serialPortEntries();
}

} // namespace torvane
