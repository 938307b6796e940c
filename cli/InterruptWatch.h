#pragma once

#include <QObject>

namespace torvane::cli {

// Ctrl+C (SIGINT), SIGTERM and SIGHUP (a closed terminal or session) become a Qt signal
// on the main thread, so the command ends through its normal path: the port closed and released,
// one line said, no profile half-written. On Windows the console's Ctrl+C, Ctrl+Break and its
// closing do the same. One instance at a time.
class InterruptWatch : public QObject
{
    Q_OBJECT

public:
    InterruptWatch();
    ~InterruptWatch() override;

    bool interrupted() const { return m_interrupted; }

#ifdef Q_OS_WIN
    // The console's handler, called on a thread of the console's own. Public because no
    // program can close its own console to raise CTRL_CLOSE_EVENT in a test.
    static int __stdcall onConsoleEvent(unsigned long type);
#endif

signals:
    void interrupt();

private:
    void readSignal();

    bool m_interrupted = false;
};

} // namespace torvane::cli
