/*
 * Runs delayed calls on Qt timers bound to one context object; waits can overlap, while the retry
 * has a single timer, so starting it again replaces the pending tick.
 */
#include "link/LinkClock.h"

#include <QTimer>

namespace torvane {

EventLoopClock::EventLoopClock() : m_retry(new QTimer(&m_context))
{
    m_retry->setSingleShot(true);
    QObject::connect(m_retry, &QTimer::timeout, &m_context, [this] {
        if (m_tick)
            m_tick();
    });
}

void EventLoopClock::wait(int milliseconds, std::function<void()> then)
{
    QTimer::singleShot(milliseconds, &m_context, std::move(then));
}

void EventLoopClock::startRetry(int milliseconds, std::function<void()> tick)
{
    m_tick = std::move(tick);
    m_retry->start(milliseconds);
}

void EventLoopClock::stopRetry()
{
    m_retry->stop();
}

} // namespace torvane
