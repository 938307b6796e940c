#pragma once

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

// What a start-up probe reports, on one line of standard output, once its window has
// been shown for the first time (exposed, the first frame painted): the monotonic clock
// and the peak resident memory at each mark on the way and at that moment, which the
// bench driver compares with the moment it started the process, and how the resident
// memory then splits into heap and mapped files, and the processor time spent.
namespace bench {

inline double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Processor time of all the process's threads so far, user and system.
inline double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e3 +
           (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) * 1e-3;
}

inline long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // KiB on Linux, the same figure as VmHWM
}

// A "Name:   1234 kB" line of /proc/self/status, in KiB; 0 when missing.
inline long statusKiB(const char *name)
{
    long kib = 0;
    if (FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t length = std::strlen(name);
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
                kib = std::atol(line + length + 1);
                break;
            }
        }
        std::fclose(status);
    }
    return kib;
}

struct Mark
{
    std::string name;
    double at;
    long peakKiB;
    double cpuMs;
};

// Moments on the way to the window, reported with it so the driver can tell where the
// start-up time and memory go.
inline std::vector<Mark> &marks()
{
    static std::vector<Mark> all;
    return all;
}

inline void mark(const char *name)
{
    marks().push_back({name, monotonicSeconds(), peakRssKiB(), cpuMs()});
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
            QTimer::singleShot(0, [this] {
                mark("shown");
                for (const Mark &m : marks())
                    std::printf("%s %.6f %ld %.3f ", m.name.c_str(), m.at, m.peakKiB, m.cpuMs);
                std::printf("rss %ld %ld\n", statusKiB("RssAnon"),
                            statusKiB("RssFile") + statusKiB("RssShmem"));
                std::fflush(stdout);
                // For a look at which mappings hold the memory: BENCH_SMAPS=file.
                if (const char *copy = std::getenv("BENCH_SMAPS")) {
                    QFile smaps(QStringLiteral("/proc/self/smaps"));
                    QFile out(QString::fromLocal8Bit(copy));
                    if (smaps.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
                        out.write(smaps.readAll());
                }
                // For a check that two probes show the same: BENCH_GRAB=file.png.
                if (const char *grab = std::getenv("BENCH_GRAB"))
                    m_window.grab().save(QString::fromLocal8Bit(grab), "png");
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget &m_window;
    bool m_done = false;
};

// A probe's whole run: what it begins before the application object, the application,
// the probe's own set-up, its window, shown, with the marks between; returns when the
// report is out.
template <typename Before, typename SetUp, typename MakeWindow>
int runProbe(int argc, char *argv[], Before before, SetUp setUp, MakeWindow makeWindow)
{
    mark("main");
    before();
    QApplication app(argc, argv);
    mark("application");
    setUp(app);
    mark("set-up");
    const std::unique_ptr<QWidget> window = makeWindow();
    mark("window");
    ShownReporter reporter(*window);
    window->show();
    mark("show");
    return app.exec();
}

template <typename SetUp, typename MakeWindow>
int runProbe(int argc, char *argv[], SetUp setUp, MakeWindow makeWindow)
{
    return runProbe(
        argc, argv, [] {}, setUp, makeWindow);
}

} // namespace bench
