#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace torvane::cli {

// Ctrl+C (SIGINT) and SIGTERM become a Qt signal on the main thread, so the command
// ends through its normal path: the port closed and released, one line said, no
// profile half-written. One instance at a time.
class InterruptWatch : public QObject
{
    Q_OBJECT

public:
    InterruptWatch();
    ~InterruptWatch() override;

    bool interrupted() const { return m_interrupted; }

signals:
    void interrupt();

private:
    void readSignal();

    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_interrupted = false;
};

} // namespace torvane::cli
