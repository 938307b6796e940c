// Start-up: from starting the process to the window shown with the default profile
// loaded, and on to the process's exit, which each probe begins right after its first
// frame (so the program's teardown counts, as it does for a user who closes the window),
// and the peak resident memory (VmHWM) at the first frame, beside the same window built
// from stock Qt classes by a plain Qt program (bench_stock_window, from a description
// bench_window_tree writes once by walking the program's window). Three more probes show
// how the cost splits: the barest Qt program that shows a window (an application, an
// empty QMainWindow, show); an empty window in an application set up as the program's
// (look, fonts, pictures); the bare window at the program's size with one line of text.
// The probes run in turns, so a busy machine weighs on all alike. The platform is the
// environment's QT_QPA_PLATFORM, offscreen when unset; scripts/bench.sh runs it
// offscreen and on a virtual X display. Before timing, both windows are grabbed once and
// compared pixel by pixel.
//
//   bench_startup [runs]      (default 11 starts of each)

#include "BenchTable.h"
#include "StartupProbe.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>

namespace {

// The phases between the probes' marks, in order: process start to main, the
// application object, its set-up, the window's construction, show() (the window's
// first-show preparation), and the first frame.
const char *const kMarks[] = {"main", "application", "set-up", "window", "show", "shown"};
const char *const kPhases[] = {"exec+load", "application", "set-up",
                               "window",    "show",        "first frame"};
constexpr int kPhaseCount = 6;

struct Start
{
    double ms;
    double peakMiB;
    double phaseMs[kPhaseCount];
    double phasePeakMiB[kPhaseCount]; // growth of the peak during the phase
    double phaseCpuMs[kPhaseCount];   // processor time of all threads during the phase
    double anonMiB;                   // resident heap and stacks at the end
    double fileMiB;                   // resident mapped files (libraries, fonts) at the end
    double cpuMs;                     // processor time of all threads, user and system
    double exitMs;     // process start to its exit, which follows the first frame at once
    double teardownMs; // from the first frame to the exit: the program's and Qt's teardown
};

std::optional<Start> startOnce(const QString &program, const QStringList &arguments,
                               const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const double started = bench::monotonicSeconds();
    process.start(program, arguments);
    const bool finished = process.waitForFinished(30000);
    const double ended = bench::monotonicSeconds();
    if (!finished || process.exitCode() != 0) {
        std::fprintf(stderr, "%s did not report: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
        return std::nullopt;
    }
    const QList<QByteArray> words = process.readAllStandardOutput().trimmed().split(' ');
    constexpr int kEnd = 4 * kPhaseCount;
    if (words.size() != kEnd + 3 || words[kEnd] != "rss") {
        std::fprintf(stderr, "%s reported something else\n", qPrintable(program));
        return std::nullopt;
    }
    Start start{};
    double from = started;
    double fromPeak = 0;
    double fromCpu = 0;
    for (int k = 0; k < kPhaseCount; ++k) {
        if (words[4 * k] != kMarks[k])
            return std::nullopt;
        const double at = words[4 * k + 1].toDouble();
        const double peak = words[4 * k + 2].toDouble() / 1024.0;
        const double cpu = words[4 * k + 3].toDouble();
        start.phaseMs[k] = (at - from) * 1000;
        start.phasePeakMiB[k] = peak - fromPeak;
        start.phaseCpuMs[k] = cpu - fromCpu;
        from = at;
        fromPeak = peak;
        fromCpu = cpu;
    }
    start.cpuMs = fromCpu;
    start.ms = (from - started) * 1000;
    start.exitMs = (ended - started) * 1000;
    start.teardownMs = (ended - from) * 1000;
    start.peakMiB = fromPeak;
    start.anonMiB = words[kEnd + 1].toDouble() / 1024.0;
    start.fileMiB = words[kEnd + 2].toDouble() / 1024.0;
    return start;
}

struct Probe
{
    const char *label;
    QString path;
    QStringList arguments;
    std::vector<Start> starts;

    std::optional<Start> startOnce(const QProcessEnvironment &env) const
    {
        return ::startOnce(path, arguments, env);
    }
    // From main() to the window shown: the process's own start, without exec and loading.
    double ownMs(const Start &s) const { return s.ms - s.phaseMs[0]; }
    double medianOwnMs() const
    {
        std::vector<double> values;
        for (const Start &s : starts)
            values.push_back(ownMs(s));
        return bench::median(values);
    }

    double median(double Start::*figure) const
    {
        std::vector<double> values;
        for (const Start &s : starts)
            values.push_back(s.*figure);
        return bench::median(values);
    }
    double median(double (Start::*figures)[kPhaseCount], int k) const
    {
        std::vector<double> values;
        for (const Start &s : starts)
            values.push_back((s.*figures)[k]);
        return bench::median(values);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 11;
    const QString dir = QCoreApplication::applicationDirPath();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString platform = env.value(QStringLiteral("QT_QPA_PLATFORM"));

    // The stock window's description, written once from the program's window.
    QTemporaryDir treeFolder;
    {
        QProcess walk;
        walk.setProcessEnvironment(env);
        walk.start(dir + QStringLiteral("/bench_window_tree"), {treeFolder.path()});
        if (!treeFolder.isValid() || !walk.waitForFinished(30000) || walk.exitCode() != 0) {
            std::fprintf(stderr, "bench_window_tree failed: %s\n",
                         walk.readAllStandardError().constData());
            return 1;
        }
    }

    Probe probes[] = {
        {"program", dir + QStringLiteral("/bench_startup_window"), {}, {}},
        {"stock window", dir + QStringLiteral("/bench_stock_window"), {treeFolder.path()}, {}},
        {"stock, program set-up",
         dir + QStringLiteral("/bench_stock_setup_window"),
         {treeFolder.path()},
         {}},
        {"bare Qt window", dir + QStringLiteral("/bench_bare_window"), {}, {}},
        {"set-up empty window", dir + QStringLiteral("/bench_empty_window"), {}, {}},
        {"text window", dir + QStringLiteral("/bench_text_window"), {}, {}}};
    // BENCH_BEFORE=path: another build's program probe timed in the same turns, for a
    // before/after comparison of a change.
    std::vector<Probe> before;
    if (const QString path = qEnvironmentVariable("BENCH_BEFORE"); !path.isEmpty())
        before.push_back({"program before", path, {}, {}});
    Probe &program = probes[0];
    Probe &stock = probes[1];
    Probe &stockSetUp = probes[2];
    Probe &bare = probes[3];
    Probe &setUp = probes[4];
    Probe &text = probes[5];

    // One start of each first, unmeasured: the file cache is then warm for all. The
    // program and the stock window grab their windows on the way, to be compared.
    for (Probe &probe : probes) {
        QProcessEnvironment grabbing = env;
        if (&probe == &program || &probe == &stock)
            grabbing.insert(QStringLiteral("BENCH_GRAB"),
                            treeFolder.filePath(QString::fromLatin1(probe.label) + ".grab.png"));
        if (!probe.startOnce(grabbing))
            return 1;
    }
    for (Probe &probe : before) {
        if (!probe.startOnce(env))
            return 1;
    }
    const QImage programShows(treeFolder.filePath(QStringLiteral("program.grab.png")));
    const QImage stockShows(treeFolder.filePath(QStringLiteral("stock window.grab.png")));
    qsizetype differing = 0;
    if (programShows.size() != stockShows.size()) {
        differing = -1;
    } else {
        const QImage a = programShows.convertToFormat(QImage::Format_RGB32);
        const QImage b = stockShows.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x)
                differing += a.pixel(x, y) != b.pixel(x, y);
        }
    }

    // Each round begins with the next probe: the first start of a round tends to pay for
    // what the previous round's last process left behind, and that falls on all alike.
    std::vector<Probe *> turns;
    for (Probe &probe : probes)
        turns.push_back(&probe);
    for (Probe &probe : before)
        turns.push_back(&probe);
    const int probeCount = int(turns.size());
    for (int i = 0; i < runs; ++i) {
        for (int k = 0; k < probeCount; ++k) {
            Probe &probe = *turns[(i + k) % probeCount];
            const auto start = probe.startOnce(env);
            if (!start)
                return 1;
            probe.starts.push_back(*start);
        }
    }

    const QString where = QStringLiteral(" [%1]").arg(platform);
    const QString note = QStringLiteral("median of %1 starts; baseline: ").arg(runs);
    const QString stockNote =
        note + QStringLiteral("the same window from stock Qt classes (target <= 1.1)");
    bench::printRow(QStringLiteral("start to exit") + where, program.median(&Start::exitMs),
                    stock.median(&Start::exitMs), "ms",
                    stockNote + QStringLiteral("; whole process, start to its exit right after "
                                               "the first frame"));
    // The same window in an application the program's own set-up made: the program's
    // own work (port scan, default profile, threads, teardown) is all that differs.
    const QString setUpNote =
        note + QStringLiteral("the same window from stock Qt classes, with the program's set-up "
                              "(target <= 1.05)");
    bench::printRow(QStringLiteral("start to exit vs stock set-up") + where,
                    program.median(&Start::exitMs), stockSetUp.median(&Start::exitMs), "ms",
                    setUpNote + QStringLiteral("; whole process, start to exit"));
    bench::printRow(QStringLiteral("peak memory vs stock set-up") + where,
                    program.median(&Start::peakMiB), stockSetUp.median(&Start::peakMiB), "MiB",
                    setUpNote);
    bench::printRow(QStringLiteral("start-up") + where, program.median(&Start::ms),
                    stock.median(&Start::ms), "ms",
                    stockNote + QStringLiteral("; whole process to the first frame"));
    bench::printRow(QStringLiteral("teardown") + where, program.median(&Start::teardownMs),
                    stock.median(&Start::teardownMs), "ms",
                    stockNote + QStringLiteral("; first frame to the process's exit"));
    bench::printRow(QStringLiteral("start-up from main") + where, program.medianOwnMs(),
                    stock.medianOwnMs(), "ms",
                    stockNote + QStringLiteral("; main() to shown, without exec and loading"));
    bench::printRow(QStringLiteral("peak memory (VmHWM)") + where, program.median(&Start::peakMiB),
                    stock.median(&Start::peakMiB), "MiB", stockNote);
    bench::printRow(QStringLiteral("start-up CPU time") + where, program.median(&Start::cpuMs),
                    stock.median(&Start::cpuMs), "ms",
                    note + QStringLiteral("the same window from stock Qt classes; user+system, all "
                                          "threads, less swayed by a busy machine"));
    // The other baselines, each as one pair of rows.
    const struct
    {
        const Probe &probe;
        const char *name;
        const char *what;
    } others[] = {{bare, "bare", "bare Qt window"},
                  {setUp, "set-up", "empty window with the program's set-up"},
                  {text, "text", "bare window of the program's size with a line of text"}};
    for (const auto &other : others) {
        const QString what =
            note + QString::fromLatin1(other.what) + QStringLiteral("; to the window shown");
        bench::printRow(QStringLiteral("start-up vs %1").arg(QLatin1String(other.name)) + where,
                        program.median(&Start::ms), other.probe.median(&Start::ms), "ms", what);
        bench::printRow(QStringLiteral("peak memory vs %1").arg(QLatin1String(other.name)) + where,
                        program.median(&Start::peakMiB), other.probe.median(&Start::peakMiB), "MiB",
                        what);
    }

    for (const Probe &other : before) {
        const QString what = note + QStringLiteral("the program probe of BENCH_BEFORE");
        bench::printRow(QStringLiteral("start-up vs before") + where, program.median(&Start::ms),
                        other.median(&Start::ms), "ms", what);
        bench::printRow(QStringLiteral("start-up from main vs before") + where,
                        program.medianOwnMs(), other.medianOwnMs(), "ms", what);
        bench::printRow(QStringLiteral("start-up CPU time vs before") + where,
                        program.median(&Start::cpuMs), other.median(&Start::cpuMs), "ms", what);
        bench::printRow(QStringLiteral("peak memory vs before") + where,
                        program.median(&Start::peakMiB), other.median(&Start::peakMiB), "MiB",
                        what);
    }

    std::printf("\n  stock window [%s]: %s\n", qPrintable(platform),
                differing < 0 ? "a window of another size than the program's"
                              : qPrintable(QStringLiteral("%1 of %2 pixels differ from the "
                                                          "program's window")
                                               .arg(differing)
                                               .arg(qsizetype(programShows.width()) *
                                                    programShows.height())));
    std::printf("\n  start-up phases [%s], medians: wall ms, processor ms, growth of the peak "
                "memory in MiB\n",
                qPrintable(platform));
    std::printf("    %-20s", "");
    for (const char *phase : kPhases)
        std::printf(" %12s", phase);
    std::printf(" %12s %12s %12s\n", "total", "teardown", "to exit");
    for (const Probe *each : turns) {
        const Probe &probe = *each;
        std::printf("    %-20s", probe.label);
        for (int k = 0; k < kPhaseCount; ++k)
            std::printf(" %12.1f", probe.median(&Start::phaseMs, k));
        std::printf(" %12.1f %12.1f %12.1f\n", probe.median(&Start::ms),
                    probe.median(&Start::teardownMs), probe.median(&Start::exitMs));
        std::printf("    %-20s", "");
        for (int k = 0; k < kPhaseCount; ++k)
            std::printf(" %12.1f", probe.median(&Start::phaseCpuMs, k));
        std::printf(" %12.1f\n", probe.median(&Start::cpuMs));
        std::printf("    %-20s", "");
        for (int k = 0; k < kPhaseCount; ++k)
            std::printf(" %12.2f", probe.median(&Start::phasePeakMiB, k));
        std::printf(" %12.2f heap/files %5.1f/%5.1f\n", probe.median(&Start::peakMiB),
                    probe.median(&Start::anonMiB), probe.median(&Start::fileMiB));
    }
    return 0;
}
