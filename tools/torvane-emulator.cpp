// Serves an emulated controller for a person trying the program by hand: on a fresh
// pseudo-terminal (or a given serial device), until Ctrl+C, printing every frame it gets.
// SIGUSR1 unplugs the controller and plugs in another model after 2.5 s, for trying a run
// of one controller after another (write --repeat).
#include "emulator/ControllerEmulator.h"
#include "emulator/VerdictOptions.h"
#include "system/PortAnnouncement.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

// An option that is not given leaves out as it was and counts as success, so the default already
// in the caller's field stands. False comes back only for a value that cannot be used, after the
// message is printed.
bool parseByte(const QCommandLineParser &parser, const QString &option, quint8 &out)
{
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    // Base 0 lets the prefix choose the base: 25 and 0x19 both give 25, while 010 is read as octal
    // and gives 8. A minus sign makes the conversion fail.
    const uint value = parser.value(option).toUInt(&ok, 0);
    if (!ok || value > 255) {
        std::fprintf(stderr, "--%s wants a number from 0 to 255\n", qPrintable(option));
        return false;
    }
    out = quint8(value);
    return true;
}

// Prints what has been added since the last call. The two counters belong to the caller and say
// how many entries of each list are already out, so the same pair must be passed every time. Port
// events come before frames within one call, so lines may be out of time order; the printed
// seconds tell the true order.
void printNew(const ControllerEmulator &emulator, std::size_t &framesShown,
              std::size_t &eventsShown, std::chrono::steady_clock::time_point begin)
{
    const auto seconds = [begin](std::chrono::steady_clock::time_point at) {
        return std::chrono::duration<double>(at - begin).count();
    };
    const auto events = emulator.portEvents();
    for (; eventsShown < events.size(); ++eventsShown) {
        const auto &e = events[eventsShown];
        std::printf("%10.3f  port %s\n", seconds(e.at),
                    e.event == ControllerEmulator::PortEvent::Opened ? "opened" : "closed");
    }
    const auto frames = emulator.receivedFrames();
    for (; framesShown < frames.size(); ++framesShown) {
        const auto &f = frames[framesShown];
        std::printf("%10.3f  %s\n", seconds(f.at), f.bytes.toHex(' ').toUpper().constData());
    }
    // Stdout is fully buffered when it goes to a pipe or a file; without the flush the lines would
    // appear there late and in lumps.
    std::fflush(stdout);
}

// "closed:request:3:0": how the lead goes, at which of the emulator's events, the how
// manyth, and how many milliseconds after it.
bool parsePull(const QString &text, ControllerEmulator::Pull &pull)
{
    using Loss = ControllerEmulator::Loss;
    using Moment = ControllerEmulator::Moment;
    const QStringList parts = text.split(QLatin1Char(':'));
    // Loss and moment are required, count and delay may be left out from the end.
    if (parts.size() < 2 || parts.size() > 4)
        return false;
    const std::pair<const char *, Loss> losses[] = {
        {"closed", Loss::Closed}, {"hangup", Loss::HungUp}, {"removed", Loss::Removed}};
    const std::pair<const char *, Moment> moments[] = {{"request", Moment::OnRequest},
                                                       {"reply", Moment::AfterReply},
                                                       {"close", Moment::OnClose},
                                                       {"open", Moment::OnOpen}};
    bool lossOk = false;
    // The match is exact, case included. An unknown word leaves lossOk false and is refused in the
    // return below.
    for (const auto &[name, loss] : losses) {
        if (parts[0] == QLatin1String(name)) {
            pull.loss = loss;
            lossOk = true;
        }
    }
    bool momentOk = false;
    for (const auto &[name, moment] : moments) {
        if (parts[1] == QLatin1String(name)) {
            pull.moment = moment;
            momentOk = true;
        }
    }
    bool countOk = true;
    bool delayOk = true;
    // A missing count means the first such event and a missing delay means none: closed:close:2
    // gives count 2 and delayMs 0. A part that is there but blank, as in closed:close:, fails in
    // toInt and refuses the whole text.
    pull.count = parts.size() > 2 ? parts[2].toInt(&countOk) : 1;
    pull.delayMs = parts.size() > 3 ? parts[3].toInt(&delayOk) : 0;
    // On false, pull may already be partly filled, so the caller must not use it.
    return lossOk && momentOk && countOk && delayOk && pull.count >= 1 && pull.delayMs >= 0;
}

} // namespace

// All options are checked before the port is opened, so a bad one ends the run with 2 and nothing
// served. A port that cannot be opened ends it with 1, a stop signal with 0.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Emulated motor controller on a pseudo-terminal.");
    parser.addHelpOption();
    parser.addOptions({
        {"device", "Serve this serial device instead of a pseudo-terminal.", "path"},
        {"voltage-code", "Nominal-voltage code of the identity (0-255, default 2).", "code"},
        {"max-current", "Maximum current in amperes (0-255, default 25).", "amperes"},
        {"unpaced", "Send replies at once instead of at 1200 baud."},
        {"limit",
         "Refuse a written block whose device value (0-based, in frame order) lies outside "
         "min-max, e.g. S:3:1:10 refuses a Pedal Assist start current above 10. Repeatable.",
         "block:value:min:max"},
        {"link",
         "Offer the pseudo-terminal under this path (a symbolic link) as well, so that a "
         "pulled lead's name stays gone and --pull removed can take the name alone.",
         "path"},
        {"pull",
         "Pull the lead once, the given way (closed: the terminal goes with its name; hangup: "
         "hung up, the name stays, opens fail; removed: only the name goes, needs --link) at "
         "the given event (request: the N-th request arrives and is not answered; reply: the "
         "N-th reply has left; close, open: the program's N-th close or open of the port), "
         "DELAY ms after it. E.g. closed:close:2 loses the line in the restart after the "
         "second reply.",
         "kind:event[:N[:DELAY]]"},
        {"value",
         "Hold this device value at a block's position (0-based, in frame order), e.g. "
         "R:0:30 for a 30 V cut-off that no 48 V list entry stands for. Repeatable.",
         "block:position:value"},
        {"status",
         "Answer every write of a block with this status code, e.g. T:4 (the Throttle "
         "Handle speed limit is refused). Repeatable.",
         "block:code"},
        {"keep-nothing", "Acknowledge every write as accepted but keep none of its values."},
        {"answer-writes-with-reads",
         "Answer every write with the block's read reply (whose second byte is the accepting "
         "code) and keep nothing."},
    });
    // Ends the process itself after --help or an unknown option, so the code below sees only known
    // options.
    parser.process(app);

    ControllerEmulator::Identity identity;
    if (!parseByte(parser, "voltage-code", identity.nominalVoltageCode) ||
        !parseByte(parser, "max-current", identity.maxCurrent))
        return 2;
    VerdictOptions verdicts;
    QString error;
    for (const QString &option : parser.values("limit")) {
        if (!verdicts.addLimit(option, error)) {
            std::fprintf(stderr, "--limit %s: %s\n", qPrintable(option), qPrintable(error));
            return 2;
        }
    }
    for (const QString &option : parser.values("status")) {
        if (!verdicts.addStatus(option, error)) {
            std::fprintf(stderr, "--status %s: %s\n", qPrintable(option), qPrintable(error));
            return 2;
        }
    }

    // Collected here because the emulator does not exist yet, and merged into its blocks before it
    // starts. Values keep the order of the command line, so the later of two for the same position
    // wins.
    std::map<char, std::vector<std::pair<int, char>>> held; // block: (position, value)
    for (const QString &option : parser.values("value")) {
        const QStringList parts = option.split(u':');
        bool positionOk = false;
        bool valueOk = false;
        // value(0) gives an empty string where the part is missing, and parts[0] is touched only
        // when it holds exactly one character. A letter outside Latin-1 becomes 0 and fails the
        // size test.
        const char letter = parts.value(0).size() == 1 ? parts[0].at(0).toLatin1() : 0;
        const int position = parts.value(1).toInt(&positionOk);
        const uint value = parts.value(2).toUInt(&valueOk, 0);
        // The block's length in bytes, with 0 for an unknown letter. R:0:30 gets 24, so positions
        // 0 to 23 pass and 30 is kept for the first byte.
        const int size = letter == 'R' ? 24 : letter == 'S' ? 11 : letter == 'T' ? 6 : 0;
        if (parts.size() != 3 || size == 0 || !positionOk || position < 0 || position >= size ||
            !valueOk || value > 255) {
            std::fprintf(stderr,
                         "--value %s: want R, S or T, a position in the block and a "
                         "value from 0 to 255\n",
                         qPrintable(option));
            return 2;
        }
        // The range check has to come before this narrowing. Values above 127 may turn negative as
        // char, but the byte stored is the same.
        held[letter].emplace_back(position, char(value));
    }

    // Ctrl+C is taken by sigtimedwait below; the serving thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGUSR1);
    // Must run before the emulator starts its thread. A thread with these signals unblocked could
    // take one with the default action, which ends the process at once, without the last printout
    // or stop().
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ControllerEmulator::Pull pull;
    if (parser.isSet("pull") && !parsePull(parser.value("pull"), pull)) {
        std::fprintf(stderr, "--pull %s: want kind:event[:N[:DELAY]], e.g. closed:close:2\n",
                     qPrintable(parser.value("pull")));
        return 2;
    }
    if (parser.isSet("pull") && pull.loss == ControllerEmulator::Loss::HungUp &&
        !ControllerEmulator::hangUpPermitted()) {
        std::fprintf(stderr, "--pull hangup: hanging up a terminal needs CAP_SYS_ADMIN\n");
        return 2;
    }
    if (parser.isSet("pull") && pull.loss == ControllerEmulator::Loss::Removed &&
        !parser.isSet("link")) {
        std::fprintf(stderr, "--pull removed needs --link\n");
        return 2;
    }

    ControllerEmulator emulator;
    emulator.setIdentity(identity);
    verdicts.applyTo(emulator);
    emulator.setPaced(!parser.isSet("unpaced"));
    if (parser.isSet("keep-nothing"))
        emulator.setWriteHabit(ControllerEmulator::WriteHabit::KeepsNothing);
    // Given together with --keep-nothing, this habit is the one set last.
    if (parser.isSet("answer-writes-with-reads"))
        emulator.setWriteHabit(ControllerEmulator::WriteHabit::ReadReplyAsAck);
    for (const auto &[letter, values] : held) {
        // Starts from the emulator's own block and overwrites only the positions asked for, so the
        // other bytes keep their values.
        QByteArray block = emulator.block(letter);
        for (const auto &[position, value] : values)
            block[position] = value;
        emulator.setBlock(letter, block);
    }
    const bool started = parser.isSet("device") ? emulator.startOnDevice(parser.value("device"))
                                                : emulator.start(parser.value("link"));
    // The pull is set only once the port is served. Testing started first also keeps parser calls
    // out of the way after a failed start, since perror below reports errno, which a further call
    // could change.
    if (started && parser.isSet("pull"))
        emulator.pullLeadAt(pull);
    if (!started) {
        std::perror("cannot open the port");
        return 1;
    }
    // A pseudo-terminal is in no system port listing: offer it to the program for as
    // long as we serve it. A real device is listed already.
    std::unique_ptr<torvane::PortAnnouncement> announcement;
    // The pointer stays empty for a real device, which is why the message below tests it before
    // isActive(). Being declared after the emulator, the announcement is destroyed before it, at
    // the end of main.
    if (!parser.isSet("device"))
        announcement = std::make_unique<torvane::PortAnnouncement>(emulator.portName());
    std::printf("Serving on %s (Ctrl+C ends)%s\n", qPrintable(emulator.portName()),
                announcement && announcement->isActive() ? "; it is in the program's port list"
                                                         : "");
    std::fflush(stdout);

    // Zero for all printed times. The steady clock is not moved when the system time is set.
    const auto begin = std::chrono::steady_clock::now();
    std::size_t framesShown = 0;
    std::size_t eventsShown = 0;
    const timespec tick{0, 100'000'000};
    bool pullShown = false;
    int swaps = 0;
    // The body runs once before the first wait, as signal starts at 0. After that sigtimedwait
    // returns a signal's number as soon as one is pending, or -1 after the 100 ms tick, which
    // serves as a plain polling round.
    for (int signal = 0; signal != SIGINT && signal != SIGTERM;
         signal = sigtimedwait(&stopSignals, nullptr, &tick)) {
        printNew(emulator, framesShown, eventsShown, begin);
        if (signal == SIGUSR1) {
            // Each one a model of its own, so that a run tells them apart by identity.
            ControllerEmulator::Identity next = identity;
            // Counts up from NX11 to NX99, then NX10, and repeats from the 91st swap on. The
            // remainder keeps the number at two digits, so the name always has four characters.
            // The other fields are copied from the identity set by the options.
            next.model = QByteArray("NX") + QByteArray::number(10 + ++swaps % 90);
            emulator.swapController(next, 2500);
            std::printf(
                "%10.3f  controller %s plugged in after 2.5 s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(),
                next.model.constData());
            std::fflush(stdout);
        }
        // leadPulled() is asked in every round until it first says yes; pullShown then keeps the
        // line from being printed again.
        if (!pullShown && emulator.leadPulled()) {
            pullShown = true;
            std::printf(
                "%10.3f  lead pulled\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
            std::fflush(stdout);
        }
    }
    // A stop signal ends the loop before its body runs again, so whatever arrived during the last
    // wait is printed here.
    printNew(emulator, framesShown, eventsShown, begin);
    emulator.stop();
    return 0;
}
