#pragma once

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

// What a start-up probe reports, on one line of standard output, once its window has
// been shown for the first time (exposed, the first frame painted): the monotonic clock
// at that moment, which the bench driver compares with the moment it started the
// process, and the peak resident memory so far.
namespace bench {

inline double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

inline long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // KiB on Linux, the same figure as VmHWM
}

// Moments on the way to the window, reported with it so the driver can tell where the
// start-up time goes.
inline std::vector<std::pair<std::string, double>> &marks()
{
    static std::vector<std::pair<std::string, double>> all;
    return all;
}

inline void mark(const char *name)
{
    marks().emplace_back(name, monotonicSeconds());
}

// Watches the window's first exposure, prints the report and ends the event loop.
class ShownReporter : public QObject
{
public:
    explicit ShownReporter(QWidget &window) : m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_done && event->type() == QEvent::Expose && watched == m_window.windowHandle() &&
            m_window.windowHandle()->isExposed()) {
            m_done = true;
            // Let the expose event paint the first frame, then report.
            QTimer::singleShot(0, [] {
                std::printf("shown %.6f peak_rss_kib %ld", monotonicSeconds(), peakRssKiB());
                for (const auto &[name, at] : marks())
                    std::printf(" %s %.6f", name.c_str(), at);
                std::printf("\n");
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget &m_window;
    bool m_done = false;
};

} // namespace bench
