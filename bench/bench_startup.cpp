// Start-up: from starting the process to the window shown with the default profile
// loaded, and the peak resident memory by then, each beside an empty main window in an
// application set up the same way. The two probes run in turns, so a busy machine
// weighs on both alike.
//
//   bench_startup [runs]      (default 10 starts of each)

#include "BenchTable.h"
#include "StartupProbe.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdio>
#include <optional>

namespace {

// The phases between the probe's marks, in order: process start to main, the
// application object, its set-up, the window's construction, show() (the window's
// first-show preparation), and the first frame.
const char *const kPhases[] = {"exec+load", "application", "set-up",
                               "window",    "show",        "first frame"};
constexpr int kPhaseCount = 6;

struct Start
{
    double seconds;
    double peakMiB;
    std::vector<double> phasesMs;
};

std::optional<Start> startOnce(const QString &program)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const double started = bench::monotonicSeconds();
    process.start(program, {});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s did not report: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
        return std::nullopt;
    }
    const QList<QByteArray> words = process.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 4 + 2 * (kPhaseCount - 1) || words[0] != "shown")
        return std::nullopt;
    const double shown = words[1].toDouble();
    Start start{shown - started, words[3].toDouble() / 1024.0, {}};
    double from = started;
    for (int i = 4; i + 1 < words.size(); i += 2) {
        start.phasesMs.push_back((words[i + 1].toDouble() - from) * 1000);
        from = words[i + 1].toDouble();
    }
    start.phasesMs.push_back((shown - from) * 1000);
    return start;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const QString dir = QCoreApplication::applicationDirPath();
    const QString program = dir + QStringLiteral("/bench_startup_window");
    const QString empty = dir + QStringLiteral("/bench_empty_window");

    // One start of each first, unmeasured: the file cache is then warm for both.
    if (!startOnce(program) || !startOnce(empty))
        return 1;
    std::vector<double> programTime, emptyTime, programPeak, emptyPeak;
    std::vector<std::vector<double>> programPhases(kPhaseCount), emptyPhases(kPhaseCount);
    for (int i = 0; i < runs; ++i) {
        const auto p = startOnce(program);
        const auto e = startOnce(empty);
        if (!p || !e)
            return 1;
        programTime.push_back(p->seconds * 1000);
        emptyTime.push_back(e->seconds * 1000);
        programPeak.push_back(p->peakMiB);
        emptyPeak.push_back(e->peakMiB);
        for (int k = 0; k < kPhaseCount; ++k) {
            programPhases[k].push_back(p->phasesMs[k]);
            emptyPhases[k].push_back(e->phasesMs[k]);
        }
    }
    const QString note = QStringLiteral("median of %1; baseline: empty main window").arg(runs);
    bench::printRow(QStringLiteral("start-up to window shown"), bench::median(programTime),
                    bench::median(emptyTime), "ms", note + QStringLiteral(" (target <= 1.3)"));
    bench::printRow(QStringLiteral("peak memory (VmHWM)"), bench::median(programPeak),
                    bench::median(emptyPeak), "MiB", note + QStringLiteral(" (target <= 1.3)"));
    std::printf("\n  start-up phases, median ms (program / empty window):\n   ");
    for (int k = 0; k < kPhaseCount; ++k)
        std::printf(" %s %.1f/%.1f%s", kPhases[k], bench::median(programPhases[k]),
                    bench::median(emptyPhases[k]), k + 1 < kPhaseCount ? " |" : "\n");
    return 0;
}
