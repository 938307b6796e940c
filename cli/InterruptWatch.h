#pragma once

#include <QObject>

namespace torvane::cli {

// Ctrl+C (SIGINT) and SIGTERM become a Qt signal on the main thread, so the command
// ends through its normal path: the port closed and released, one line said, no
// profile half-written. On Windows the console's Ctrl+C, Ctrl+Break and its closing do
// the same. One instance at a time.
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

#ifdef Q_OS_WIN
    static int __stdcall onConsoleEvent(unsigned long type);
#endif
    bool m_interrupted = false;
};

} // namespace torvane::cli
