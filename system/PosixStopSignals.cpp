/*
 * Turns POSIX signals into a Qt signal through a pipe: the handler writes one byte, and the event
 * loop then wakes a notifier whose slot empties the pipe and emits received().
 */
#include "system/PosixStopSignals.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace torvane {

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void onStopSignal(int number)
{
    const char byte = char(number);
    [[maybe_unused]] const auto n = ::write(g_pipe[1], &byte, 1);
}

} // namespace

PosixStopSignals::PosixStopSignals(std::initializer_list<int> numbers, QObject *parent)
    : QObject(parent)
{
    // Non-blocking at both ends: the handler must not stall on a full pipe, and drain() reads
    // until nothing is left.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_numbers = numbers;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PosixStopSignals::drain);
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : m_numbers)
        ::sigaction(number, &action, nullptr);
}

PosixStopSignals::~PosixStopSignals()
{
    // The defaults return before the pipe closes, so that no later signal reaches a closed
    // descriptor.
    for (const int number : m_numbers)
        ::signal(number, SIG_DFL);
    delete m_notifier;
    for (int &fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void PosixStopSignals::drain()
{
    char bytes[16];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    // Signals that pile up before the read give one received().
    emit received();
}

} // namespace torvane
