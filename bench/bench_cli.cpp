// torvane-cli against the emulator at line speed, as a workshop runs it: `write` with
// verification from process start to exit beside the floor the emulator can reach for
// its exchanges (connect + Write Flash + Read Flash), without and with the backup read
// before the write (its three exchanges more, and the file), and the tool's start to its first
// byte on the line beside an empty QCoreApplication's start and exit plus the handshake's
// 80 ms wait before the first request.
#include "BenchTable.h"
#include "emulator/ControllerEmulator.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kByteMs = 1000.0 / 120.0; // 10 bits a byte at 1200 baud
constexpr double kSilenceMs = 100.0;
constexpr double kTurnaroundMs = 2.0; // the emulator's pause between request and reply
constexpr double kConnectWaitMs = 80.0;
constexpr double kBlockWaitMs = 50.0;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The reply each request gets, by its first two bytes.
int replyBytes(const QByteArray &request)
{
    if (request.size() < 2)
        return 0;
    if (request.at(0) == 0x16)
        return 2;
    switch (request.at(1)) {
    case 'Q':
        return 18;
    case 'R':
        return 26;
    case 'S':
        return 13;
    case 'T':
        return 8;
    default:
        return 0;
    }
}

// On a pseudo-terminal the tool's bytes arrive at once and the emulator writes each
// reply byte when its transmission would begin: every exchange costs its wait, the
// turnaround, all reply bytes but the last, and the 100 ms of silence that end a reply.
double reachableFloorMs(const std::vector<ControllerEmulator::ReceivedFrame> &frames)
{
    double floor = 0;
    for (const auto &frame : frames) {
        const int reply = replyBytes(frame.bytes);
        const double wait = frame.bytes.at(1) == 'Q' ? kConnectWaitMs : kBlockWaitMs;
        floor += wait + kTurnaroundMs + (reply - 1) * kByteMs + kSilenceMs;
    }
    return floor;
}

} // namespace

int main(int argc, char *argv[])
{
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const QString tool = QStringLiteral(TORVANE_CLI);
    QTemporaryDir dir;
    const QString profile = dir.filePath(QStringLiteral("bench.el"));

    std::vector<double> writes, floors, firstBytes, empties, backedUp, backedUpFloors;
    int frameCount = 0;
    int backedUpFrames = 0;
    for (int run = -1; run < runs; ++run) { // run -1 warms the file cache, unmeasured
        ControllerEmulator emulator;
        if (!emulator.start())
            return 1;
        if (run == -1) {
            QProcess::execute(tool, {QStringLiteral("read"), QStringLiteral("-p"),
                                     emulator.portName(), QStringLiteral("-o"), profile});
            QProcess::execute(QStringLiteral(TORVANE_EMPTY_CORE), {});
            continue;
        }
        emulator.clearRecords();
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const auto start = Clock::now();
        process.start(tool, {QStringLiteral("write"), QStringLiteral("-p"), emulator.portName(),
                             profile, QStringLiteral("-q"), QStringLiteral("--no-backup")});
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return 1;
        const auto end = Clock::now();
        const auto frames = emulator.receivedFrames();
        frameCount = int(frames.size());
        writes.push_back(ms(end - start));
        floors.push_back(reachableFloorMs(frames));
        firstBytes.push_back(ms(frames.front().at - start));

        // The same write with its backup first, kept in the temporary folder.
        emulator.clearRecords();
        QProcess backing;
        backing.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const auto backingStart = Clock::now();
        backing.start(tool, {QStringLiteral("write"), QStringLiteral("-p"), emulator.portName(),
                             profile, QStringLiteral("-q"), QStringLiteral("--backup-dir"),
                             dir.filePath(QStringLiteral("backups"))});
        if (!backing.waitForFinished(30000) || backing.exitCode() != 0)
            return 1;
        backedUp.push_back(ms(Clock::now() - backingStart));
        const auto backingFrames = emulator.receivedFrames();
        backedUpFrames = int(backingFrames.size());
        backedUpFloors.push_back(reachableFloorMs(backingFrames));

        QElapsedTimer empty;
        empty.start();
        QProcess::execute(QStringLiteral(TORVANE_EMPTY_CORE), {});
        empties.push_back(empty.nsecsElapsed() / 1e6);
    }
    const double floor = bench::median(floors);
    // On a shared machine the median carries the other programs' load; the fastest run
    // shows what the tool itself adds.
    const double fastest = *std::min_element(writes.begin(), writes.end());
    bench::printRow(QStringLiteral("torvane-cli write (verified)"), bench::median(writes), floor,
                    "ms",
                    QStringLiteral("median of %1; process start to exit; floor: the emulator-"
                                   "reachable floor of its %2 exchanges (connect, Write Flash, "
                                   "Read Flash); fastest run %3 ms (ratio %4)")
                        .arg(runs)
                        .arg(frameCount)
                        .arg(fastest, 0, 'f', 1)
                        .arg(fastest / floor, 0, 'f', 3));
    const double backedUpFloor = bench::median(backedUpFloors);
    const double fastestBackedUp = *std::min_element(backedUp.begin(), backedUp.end());
    bench::printRow(QStringLiteral("torvane-cli write (verified, backup)"), bench::median(backedUp),
                    backedUpFloor, "ms",
                    QStringLiteral("median of %1; as above with the backup read and its file "
                                   "first; floor of its %2 exchanges; fastest run %3 ms (ratio "
                                   "%4)")
                        .arg(runs)
                        .arg(backedUpFrames)
                        .arg(fastestBackedUp, 0, 'f', 1)
                        .arg(fastestBackedUp / backedUpFloor, 0, 'f', 3));
    const double emptyMs = bench::median(empties);
    bench::printRow(QStringLiteral("torvane-cli start to first byte"), bench::median(firstBytes),
                    emptyMs + kConnectWaitMs, "ms",
                    QStringLiteral("median of %1; baseline: empty QCoreApplication start to "
                                   "exit (%2 ms) + the 80 ms wait before the first request")
                        .arg(runs)
                        .arg(emptyMs, 0, 'f', 1));
    return 0;
}
