/*
 * Runs the link control's connect timer and its waits on Qt's event loop, so neither of them
 * blocks the thread.
 */
#include "cli/ConsoleLinkWindow.h"

namespace torvane::cli {

namespace {
constexpr int kConnectIntervalMs = 500;
}

ConsoleLinkWindow::ConsoleLinkWindow()
{
    m_connectTimer.setSingleShot(true);
    m_connectTimer.setInterval(kConnectIntervalMs);
    connect(&m_connectTimer, &QTimer::timeout, this, &ConsoleLinkWindow::connectTimerElapsed);
}

void ConsoleLinkWindow::startConnectTimer()
{
    m_connectTimer.start();
}

void ConsoleLinkWindow::stopConnectTimer()
{
    m_connectTimer.stop();
}

void ConsoleLinkWindow::wait(int milliseconds, std::function<void()> then)
{
    // With this as context, a callback still pending is dropped once the window is destroyed.
    QTimer::singleShot(milliseconds, this, std::move(then));
}

} // namespace torvane::cli
