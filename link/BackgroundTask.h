#pragma once

#include <QThread>
#include <functional>
#include <memory>

namespace torvane {

// A piece of start-up work run on a thread that Qt itself made, its result waited for
// where it is needed. Not std::async: a thread Qt only adopts (because the work touched
// a QObject, such as a file or a device listing) crashes in Qt's cleanup when it ends on
// Windows. Should no thread start, the work runs in get() instead. Use from one thread.
template <typename T> class BackgroundTask
{
public:
    explicit BackgroundTask(std::function<T()> work) : m_work(std::move(work))
    {
        m_thread.reset(QThread::create([this] {
            m_result = m_work();
            m_done = true;
        }));
        m_thread->start();
    }

    ~BackgroundTask() { m_thread->wait(); }
    BackgroundTask(const BackgroundTask &) = delete;
    BackgroundTask &operator=(const BackgroundTask &) = delete;

    // The result, once the work has ended.
    T &get()
    {
        m_thread->wait();
        if (!m_done) {
            m_result = m_work();
            m_done = true;
        }
        return m_result;
    }

private:
    std::function<T()> m_work;
    T m_result{};
    bool m_done = false; // written by the thread before it ends, read after wait()
    std::unique_ptr<QThread> m_thread;
};

} // namespace torvane
