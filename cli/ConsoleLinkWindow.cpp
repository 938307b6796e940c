#include "cli/ConsoleLinkWindow.h"

#include <QThread>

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

void ConsoleLinkWindow::wait(int milliseconds)
{
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}

} // namespace torvane::cli
