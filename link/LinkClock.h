#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace torvane {

// The link control's sense of time: the short waits before each request and the
// connect retry. The rules (how long, when) are the link control's; this only keeps
// time, so tests can run the waits at once and tick the retry themselves.
class LinkClock
{
public:
    virtual ~LinkClock() = default;

    // Calls then once milliseconds have passed, from the event loop: everything else
    // goes on meanwhile. The link control checks on its own whether it is still wanted.
    virtual void wait(int milliseconds, std::function<void()> then) = 0;

    // The connect retry: tick once milliseconds have passed, unless stopped before.
    // Starting it again restarts it.
    virtual void startRetry(int milliseconds, std::function<void()> tick) = 0;
    virtual void stopRetry() = 0;
};

// The clock of the running program: Qt's timers on the current thread's event loop.
class EventLoopClock : public LinkClock
{
public:
    EventLoopClock();

    void wait(int milliseconds, std::function<void()> then) override;
    void startRetry(int milliseconds, std::function<void()> tick) override;
    void stopRetry() override;

private:
    QObject m_context; // a wait due after the clock is gone does nothing
    QTimer *m_retry;
    std::function<void()> m_tick;
};

} // namespace torvane
