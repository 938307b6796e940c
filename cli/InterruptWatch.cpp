#include "cli/InterruptWatch.h"

#ifdef Q_OS_WIN
#include <mutex>
#include <windows.h>
#else
#include "system/PosixStopSignals.h"

#include <csignal>
#endif

namespace torvane::cli {

#ifdef Q_OS_WIN

namespace {

// The console calls its handler on a thread of its own; the watch is reached under the
// mutex, so that a late event never meets a watch already gone.
std::mutex g_mutex;
InterruptWatch *g_watch = nullptr;
// Set once the watch ends, that is once the command has said its last line.
HANDLE g_ended = nullptr;

} // namespace

InterruptWatch::InterruptWatch()
{
    const std::lock_guard lock(g_mutex);
    g_watch = this;
    // One event for the process: a handler still waiting on it must never see it closed.
    if (!g_ended)
        g_ended = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    else
        ::ResetEvent(g_ended);
    ::SetConsoleCtrlHandler(&InterruptWatch::onConsoleEvent, TRUE);
}

InterruptWatch::~InterruptWatch()
{
    ::SetConsoleCtrlHandler(&InterruptWatch::onConsoleEvent, FALSE);
    const std::lock_guard lock(g_mutex);
    g_watch = nullptr;
    if (g_ended)
        ::SetEvent(g_ended);
}

int __stdcall InterruptWatch::onConsoleEvent(unsigned long type)
{
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        break;
    default:
        return FALSE;
    }
    HANDLE ended = nullptr;
    {
        const std::lock_guard lock(g_mutex);
        if (!g_watch)
            return FALSE;
        InterruptWatch *watch = g_watch;
        QMetaObject::invokeMethod(
            watch, [watch] { watch->readSignal(); }, Qt::QueuedConnection);
        ended = g_ended;
    }
    // A closing console ends the process as soon as this returns (and after five seconds
    // regardless): wait for the command to close the port and say what was written.
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && ended)
        ::WaitForSingleObject(ended, 4500);
    return TRUE;
}

#else

InterruptWatch::InterruptWatch()
{
    auto *stop = new PosixStopSignals({SIGINT, SIGTERM, SIGHUP}, this);
    connect(stop, &PosixStopSignals::received, this, &InterruptWatch::readSignal);
}

InterruptWatch::~InterruptWatch() = default;

#endif

void InterruptWatch::readSignal()
{
    m_interrupted = true;
    emit interrupt();
}

} // namespace torvane::cli
