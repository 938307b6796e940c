#include "cli/InterruptWatch.h"

#ifdef Q_OS_WIN
#include <mutex>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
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

void InterruptWatch::readSignal()
{
    m_interrupted = true;
    emit interrupt();
}

#else

namespace {

// The handler may only write to a pipe; the notifier reads it on the main thread.
int g_pipe[2] = {-1, -1};

extern "C" void onSignal(int number)
{
    const char byte = char(number);
    [[maybe_unused]] const auto n = ::write(g_pipe[1], &byte, 1);
}

} // namespace

InterruptWatch::InterruptWatch()
{
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &InterruptWatch::readSignal);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

InterruptWatch::~InterruptWatch()
{
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    m_notifier.reset();
    for (int &fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void InterruptWatch::readSignal()
{
    char bytes[16];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    m_interrupted = true;
    emit interrupt();
}

#endif

} // namespace torvane::cli
