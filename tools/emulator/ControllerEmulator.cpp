#include "emulator/ControllerEmulator.h"

#include "emulator/ControllerModel.h"
#include "emulator/RequestParser.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// 10 bits a byte at 1200 baud: 1/120 s, kept exact by counting in thirds of nanoseconds.
Clock::duration byteOffset(long long index)
{
    return std::chrono::nanoseconds(index * 25'000'000 / 3);
}

constexpr auto turnaround = 2ms;
constexpr auto splitPause = 250ms;
// A frame that began but stopped this long is given up, so a cut-off write cannot
// swallow the requests that follow it.
constexpr auto abandonAfter = 200ms;
constexpr int oversizeExtra = 1100;
// Silence longer than this between two queued bytes is a pause the line must show.
constexpr auto pauseAtLeast = 50ms;

struct Segment
{
    QByteArray bytes;
    Clock::duration pauseBefore{};
};

std::vector<Segment> shape(const QByteArray &reply, ControllerEmulator::Fault fault,
                           Clock::duration repeatGap)
{
    using Fault = ControllerEmulator::Fault;
    switch (fault) {
    case Fault::Normal:
        return {{reply}};
    case Fault::Silent:
        return {};
    case Fault::Garbage:
        return {{QByteArray("\xA5\x5A\xC3\x3C\x0F\xF0\xA5\x5A\xC3\x3C\x0F\xF0", 12)}};
    case Fault::SplitReply: {
        const int half = reply.size() / 2;
        return {{reply.left(half)}, {reply.mid(half), splitPause}};
    }
    case Fault::ShortReply:
        return {{reply.left(3)}};
    case Fault::OversizeReply:
        return {{reply + QByteArray(oversizeExtra, '\0')}};
    case Fault::RepeatedReply:
        return {{reply}, {reply, repeatGap}};
    }
    return {};
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool makeRaw(int fd, bool serialDevice)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B1200);
    ::cfsetospeed(&tio, B1200);
    if (serialDevice) {
        tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
        tio.c_cflag |= CLOCAL | CREAD | CS8;
    }
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

} // namespace

struct ControllerEmulator::Private
{
    struct OutByte
    {
        char byte;
        Clock::time_point due;
    };

    // Guarded by mutex.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    ControllerModel model;
    Fault fault = Fault::Normal;
    Clock::duration repeatGap = 150ms;
    bool paced = true;
    std::vector<ReceivedFrame> frames;
    std::vector<PortEventRecord> events;
    QString portName;
    QString linkPath; // the link start() made, empty when none
    std::optional<Loss> pullRequested;
    Clock::time_point pullRequestedAt;
    bool cablePulled = false;
    bool pullDone = false; // pullRequested has been dealt with
    bool pullSucceeded = false;
    // An armed pull: the events counted since it was armed, and when it falls due once
    // its event has come.
    std::optional<Pull> armed;
    int seen[4] = {};
    Clock::time_point armedDue = Clock::time_point::max();
    Clock::time_point silentUntil; // swapController: no controller on the lead until then

    // start/stop/pullCable against each other.
    std::mutex lifecycle;
    std::thread thread;
    std::atomic<bool> stopping{false};

    // Owned by the thread while it runs.
    int lineFd = -1;  // pty master or the serial device
    int slaveFd = -1; // our own hold on the pty's slave
    int inotifyFd = -1;
    int wakeFd = -1;
    int programOpens = 0;
    bool lineBlocked = false;
    bool lineHungUp = false;
    RequestParser parser;
    std::deque<OutByte> out;
    // When the last byte scheduled will have left: the line is free from then on.
    Clock::time_point lineFreeAt;
    Clock::time_point lastInput;

    void run();
    void wake() const;
    void receive();
    void readPortEvents();
    void handle(const std::vector<RequestParser::Request> &requests, Clock::time_point at);
    void schedule(const std::vector<Segment> &segments, Clock::time_point requestEnd);
    // The bytes at the head of the queue that the line carries without a pause.
    std::deque<OutByte>::const_iterator runEnd() const;
    // partOfRun: what the line had carried by then, even in the middle of a run.
    void sendDue(std::optional<Clock::time_point> partOfRunUntil = {});
    // at: the moment the lead goes; bytes due before it still reach the line.
    bool pull(Loss loss, Clock::time_point at);
    // Counts an event for the armed pull; true when it falls due at once. Under mutex.
    bool count(Moment moment, Clock::time_point at);
    void pullIfDue();
    timespec nextTimeout() const;
    bool launch();
    void closeAll();
};

void ControllerEmulator::Private::wake() const
{
    const quint64 one = 1;
    [[maybe_unused]] const auto n = ::write(wakeFd, &one, sizeof one);
}

bool ControllerEmulator::Private::launch()
{
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0)
        return false;
    parser = RequestParser();
    out.clear();
    lineFreeAt = {};
    programOpens = 0;
    lineBlocked = false;
    lineHungUp = false;
    {
        std::lock_guard lock(mutex);
        pullRequested.reset();
        cablePulled = false;
        pullDone = false;
        armed.reset();
        armedDue = Clock::time_point::max();
    }
    stopping = false;
    thread = std::thread([this] { run(); });
    return true;
}

void ControllerEmulator::Private::closeAll()
{
    if (!linkPath.isEmpty()) {
        QFile::remove(linkPath);
        linkPath.clear();
    }
    closeFd(inotifyFd);
    closeFd(lineFd);
    closeFd(slaveFd);
    closeFd(wakeFd);
}

timespec ControllerEmulator::Private::nextTimeout() const
{
    Clock::time_point until = Clock::time_point::max();
    if (!out.empty() && !lineBlocked)
        until = std::prev(runEnd())->due;
    if (parser.hasPartialFrame())
        until = std::min(until, lastInput + abandonAfter);
    {
        std::lock_guard lock(mutex);
        until = std::min(until, armedDue);
    }
    if (until == Clock::time_point::max())
        return {-1, 0};
    const auto left = std::max(Clock::duration::zero(), until - Clock::now());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    return {time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
}

void ControllerEmulator::Private::run()
{
    while (!stopping) {
        std::optional<Loss> pullNow;
        Clock::time_point pullAt;
        {
            std::lock_guard lock(mutex);
            pullNow = pullRequested;
            pullAt = pullRequestedAt;
            pullRequested.reset();
        }
        if (pullNow) {
            const bool ok = !cablePulled && pull(*pullNow, pullAt);
            std::lock_guard lock(mutex);
            pullSucceeded = ok;
            pullDone = true;
            changed.notify_all();
        }
        pullIfDue();

        sendDue();
        if (parser.hasPartialFrame() && Clock::now() >= lastInput + abandonAfter)
            handle(parser.abandonPartialFrame(), Clock::now());

        // A hung-up line stays open (its node with it) but is read no more.
        pollfd fds[3] = {{wakeFd, POLLIN, 0},
                         {lineHungUp ? -1 : lineFd, short(POLLIN | (lineBlocked ? POLLOUT : 0)), 0},
                         {inotifyFd, POLLIN, 0}};
        const timespec timeout = nextTimeout();
        const int ready = ::ppoll(fds, 3, timeout.tv_sec < 0 ? nullptr : &timeout, nullptr);
        if (ready < 0)
            continue; // EINTR: go round again
        if (fds[0].revents & POLLIN) {
            quint64 count;
            [[maybe_unused]] const auto n = ::read(wakeFd, &count, sizeof count);
        }
        if (fds[2].revents & POLLIN)
            readPortEvents();
        if (fds[1].revents & POLLOUT)
            lineBlocked = false;
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR))
            receive();
        pullIfDue();
    }
}

void ControllerEmulator::Private::receive()
{
    char buffer[4096];
    const auto n = ::read(lineFd, buffer, sizeof buffer);
    if (n > 0) {
        lastInput = Clock::now();
        handle(parser.feed(QByteArray(buffer, int(n))), lastInput);
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        // The line is gone for good (a device unplugged); stop watching it rather than
        // spin on its hang-up.
        closeFd(lineFd);
    }
}

void ControllerEmulator::Private::readPortEvents()
{
    alignas(inotify_event) char buffer[4096];
    const auto n = ::read(inotifyFd, buffer, sizeof buffer);
    if (n <= 0)
        return;
    const auto at = Clock::now();
    std::lock_guard lock(mutex);
    for (const char *p = buffer; p < buffer + n;) {
        const auto *event = reinterpret_cast<const inotify_event *>(p);
        if (event->mask & IN_OPEN) {
            ++programOpens;
            events.push_back({PortEvent::Opened, at});
            count(Moment::OnOpen, at);
        }
        if (event->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
            events.push_back({PortEvent::Closed, at});
            count(Moment::OnClose, at);
            // Our hold keeps the terminal alive past the program's last close, so the
            // exclusive-use flag the program set would outlive it and refuse its next
            // open; clear it as the last close would have.
            if (--programOpens <= 0) {
                programOpens = 0;
                ::ioctl(slaveFd, TIOCNXCL);
            }
        }
        p += sizeof(inotify_event) + event->len;
    }
    changed.notify_all();
}

void ControllerEmulator::Private::handle(const std::vector<RequestParser::Request> &requests,
                                         Clock::time_point at)
{
    if (requests.empty())
        return;
    std::lock_guard lock(mutex);
    for (const auto &request : requests) {
        frames.push_back({request.bytes, at});
        // An unanswered pull takes the request with it.
        if (count(Moment::OnRequest, at) || cablePulled)
            continue;
        if (at < silentUntil)
            continue;
        const QByteArray reply = model.answer(request);
        if (!reply.isEmpty())
            schedule(shape(reply, fault, repeatGap), at);
    }
    changed.notify_all();
}

void ControllerEmulator::Private::schedule(const std::vector<Segment> &segments,
                                           Clock::time_point requestEnd)
{
    Clock::time_point start = paced ? requestEnd + turnaround : requestEnd;
    // One byte at a time on the line: a reply waits for the one before it. A controller
    // that repeats itself keeps the same pause before its next reply.
    const Clock::duration pauseAfterLast =
        fault == ControllerEmulator::Fault::RepeatedReply ? repeatGap : Clock::duration{};
    start = std::max(start, lineFreeAt + pauseAfterLast);
    long long index = 0;
    Clock::duration pauses{};
    for (const Segment &segment : segments) {
        pauses += segment.pauseBefore;
        for (const char byte : segment.bytes) {
            out.push_back({byte, start + pauses + (paced ? byteOffset(index) : Clock::duration{})});
            ++index;
        }
    }
    if (!out.empty())
        lineFreeAt = out.back().due + (paced ? byteOffset(1) : Clock::duration{});
}

std::deque<ControllerEmulator::Private::OutByte>::const_iterator
ControllerEmulator::Private::runEnd() const
{
    auto it = out.begin();
    if (it == out.end())
        return it;
    for (auto next = std::next(it); next != out.end() && next->due - it->due <= pauseAtLeast;
         ++next)
        it = next;
    return std::next(it);
}

// A run of bytes goes to the line in one write once its last byte is due: the program
// sees it when it would have seen that last byte, and a thread that wakes late on a
// busy machine delays the whole run instead of tearing a pause into it that no
// controller makes. Only a pulled lead cuts a run: what the line had carried by the
// moment it went arrives, however late this thread is.
void ControllerEmulator::Private::sendDue(std::optional<Clock::time_point> partOfRunUntil)
{
    if (lineFd < 0) {
        out.clear();
        return;
    }
    const auto now = Clock::now();
    const auto end = runEnd();
    auto upTo = out.cbegin();
    if (partOfRunUntil) {
        while (upTo != end && upTo->due <= std::min(now, *partOfRunUntil))
            ++upTo;
    } else if (end != out.cbegin() && std::prev(end)->due <= now) {
        upTo = end;
    }
    if (upTo == out.cbegin())
        return;
    QByteArray due;
    for (auto it = out.cbegin(); it != upTo; ++it)
        due.append(it->byte);
    const Clock::time_point lastDue = std::prev(upTo)->due;
    const auto n = ::write(lineFd, due.constData(), size_t(due.size()));
    if (n > 0)
        out.erase(out.begin(), out.begin() + n);
    if (n > 0 && out.empty()) {
        std::lock_guard lock(mutex);
        count(Moment::AfterReply, Clock::now());
    }
    // A full queue on the program's side: wait until it drains.
    lineBlocked = n < due.size();
    // What follows a pause keeps the whole pause after the bytes that really went out.
    if (!lineBlocked && !out.empty() && out.front().due - lastDue > pauseAtLeast && now > lastDue) {
        const auto late = now - lastDue;
        for (OutByte &byte : out)
            byte.due += late;
        lineFreeAt += late;
    }
}

bool ControllerEmulator::Private::count(Moment moment, Clock::time_point at)
{
    if (!armed || armedDue != Clock::time_point::max())
        return false;
    if (++seen[int(moment)] != armed->count || moment != armed->moment)
        return false;
    armedDue = at + std::chrono::milliseconds(armed->delayMs);
    // A request is left unanswered only when the pull comes before its reply could.
    return moment == Moment::OnRequest && armed->delayMs == 0;
}

void ControllerEmulator::Private::pullIfDue()
{
    Loss loss;
    Clock::time_point at;
    {
        std::lock_guard lock(mutex);
        if (!armed || Clock::now() < armedDue)
            return;
        loss = armed->loss;
        at = armedDue;
        armed.reset();
        armedDue = Clock::time_point::max();
    }
    if (!cablePulled)
        pull(loss, at);
}

bool ControllerEmulator::Private::pull(Loss loss, Clock::time_point at)
{
    if (!lineBlocked)
        sendDue(at);
    switch (loss) {
    case Loss::Closed:
        // The name goes before the terminal does, so that no open through it can reach
        // a terminal that takes the freed number.
        if (!linkPath.isEmpty())
            QFile::remove(linkPath);
        // Unwatch first: our own close of the slave is not the program's.
        closeFd(inotifyFd);
        closeFd(lineFd);
        closeFd(slaveFd);
        break;
    case Loss::HungUp: {
        // New opens fail from now on, as those of an adapter that is gone; then every
        // open file of the terminal, the program's and ours, is hung up.
        int locked = 1;
        if (slaveFd < 0 || ::ioctl(lineFd, TIOCSPTLCK, &locked) != 0)
            return false;
        if (::ioctl(slaveFd, TIOCVHANGUP) != 0) {
            locked = 0;
            ::ioctl(lineFd, TIOCSPTLCK, &locked);
            return false;
        }
        // The master stays open, so the node stays; what still comes is not read.
        closeFd(inotifyFd);
        closeFd(slaveFd);
        lineHungUp = true;
        break;
    }
    case Loss::Removed:
        if (linkPath.isEmpty() || !QFile::remove(linkPath))
            return false;
        break;
    }
    out.clear();
    parser = RequestParser();
    std::lock_guard lock(mutex);
    cablePulled = true;
    changed.notify_all();
    return true;
}

ControllerEmulator::ControllerEmulator() : d(std::make_unique<Private>()) {}

ControllerEmulator::~ControllerEmulator()
{
    stop();
}

bool ControllerEmulator::start(const QString &linkPath)
{
    std::lock_guard guard(d->lifecycle);
    if (d->thread.joinable())
        return false;
    d->lineFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128] = {};
    const bool ok = d->lineFd >= 0 && ::grantpt(d->lineFd) == 0 && ::unlockpt(d->lineFd) == 0 &&
                    ::ptsname_r(d->lineFd, name, sizeof name) == 0;
    if (ok)
        d->slaveFd = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (ok && d->slaveFd >= 0 && makeRaw(d->slaveFd, false)) {
        // Watch only after our own open, so it is not taken for the program's.
        d->inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        const bool watched = d->inotifyFd >= 0 &&
                             ::inotify_add_watch(d->inotifyFd, name,
                                                 IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) >= 0;
        // The link is ours to remove only once we made it.
        if (watched && !linkPath.isEmpty() && QFile::link(QString::fromLocal8Bit(name), linkPath))
            d->linkPath = linkPath;
        if (watched && linkPath == d->linkPath && d->launch()) {
            std::lock_guard lock(d->mutex);
            d->portName = linkPath.isEmpty() ? QString::fromLocal8Bit(name) : linkPath;
            return true;
        }
    }
    d->closeAll();
    return false;
}

bool ControllerEmulator::startOnDevice(const QString &path)
{
    std::lock_guard guard(d->lifecycle);
    if (d->thread.joinable())
        return false;
    d->lineFd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (d->lineFd >= 0 && makeRaw(d->lineFd, true) && ::tcflush(d->lineFd, TCIOFLUSH) == 0 &&
        d->launch()) {
        std::lock_guard lock(d->mutex);
        d->portName = path;
        return true;
    }
    d->closeAll();
    return false;
}

void ControllerEmulator::stop()
{
    std::lock_guard guard(d->lifecycle);
    if (!d->thread.joinable())
        return;
    d->stopping = true;
    d->wake();
    d->thread.join();
    d->closeAll();
}

QString ControllerEmulator::portName() const
{
    std::lock_guard lock(d->mutex);
    return d->portName;
}

void ControllerEmulator::setIdentity(const Identity &identity)
{
    std::lock_guard lock(d->mutex);
    d->model.setIdentity(identity);
}

void ControllerEmulator::setBlock(char letter, const QByteArray &deviceValues)
{
    std::lock_guard lock(d->mutex);
    d->model.setBlock(letter, deviceValues);
}

QByteArray ControllerEmulator::block(char letter) const
{
    std::lock_guard lock(d->mutex);
    return d->model.block(letter);
}

void ControllerEmulator::setLimits(char letter, const QByteArray &minValues,
                                   const QByteArray &maxValues)
{
    std::lock_guard lock(d->mutex);
    d->model.setLimits(letter, minValues, maxValues);
}

void ControllerEmulator::forceStatus(char letter, int statusCode)
{
    std::lock_guard lock(d->mutex);
    d->model.forceStatus(letter, statusCode);
}

void ControllerEmulator::alterOnWrite(char letter, int position, quint8 value)
{
    std::lock_guard lock(d->mutex);
    d->model.alterOnWrite(letter, position, value);
}

void ControllerEmulator::setWriteHabit(WriteHabit habit)
{
    std::lock_guard lock(d->mutex);
    d->model.setWriteHabit(habit);
}

void ControllerEmulator::swapController(const Identity &next, int silentMs)
{
    std::lock_guard lock(d->mutex);
    d->model = ControllerModel();
    d->model.setIdentity(next);
    d->silentUntil = Clock::now() + std::chrono::milliseconds(silentMs);
}

void ControllerEmulator::setFault(Fault fault)
{
    std::lock_guard lock(d->mutex);
    d->fault = fault;
}

void ControllerEmulator::setRepeatGap(std::chrono::milliseconds gap)
{
    std::lock_guard lock(d->mutex);
    d->repeatGap = gap;
}

void ControllerEmulator::setPaced(bool paced)
{
    std::lock_guard lock(d->mutex);
    d->paced = paced;
}

void ControllerEmulator::pullCable()
{
    pullLead(Loss::Closed);
}

bool ControllerEmulator::pullLead(Loss loss)
{
    std::lock_guard guard(d->lifecycle);
    if (!d->thread.joinable())
        return false;
    std::unique_lock lock(d->mutex);
    d->pullDone = false;
    d->pullRequested = loss;
    d->pullRequestedAt = Clock::now();
    d->wake();
    d->changed.wait(lock, [this] { return d->pullDone; });
    return d->pullSucceeded;
}

void ControllerEmulator::pullLeadAt(const Pull &pull)
{
    std::lock_guard lock(d->mutex);
    d->armed = pull;
    d->armedDue = Clock::time_point::max();
    std::fill(std::begin(d->seen), std::end(d->seen), 0);
    d->wake();
}

bool ControllerEmulator::leadPulled() const
{
    std::lock_guard lock(d->mutex);
    return d->cablePulled;
}

bool ControllerEmulator::waitForPull(int timeoutMs) const
{
    std::unique_lock lock(d->mutex);
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return d->cablePulled; });
}

bool ControllerEmulator::hangUpPermitted()
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    bool permitted = false;
    if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0 &&
        ::ptsname_r(master, name, sizeof name) == 0) {
        const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        permitted = slave >= 0 && ::ioctl(slave, TIOCVHANGUP) == 0;
        if (slave >= 0)
            ::close(slave);
    }
    if (master >= 0)
        ::close(master);
    return permitted;
}

std::vector<ControllerEmulator::ReceivedFrame> ControllerEmulator::receivedFrames() const
{
    std::lock_guard lock(d->mutex);
    return d->frames;
}

std::vector<ControllerEmulator::PortEventRecord> ControllerEmulator::portEvents() const
{
    std::lock_guard lock(d->mutex);
    return d->events;
}

void ControllerEmulator::clearRecords()
{
    std::lock_guard lock(d->mutex);
    d->frames.clear();
    d->events.clear();
}

bool ControllerEmulator::waitForFrames(int count, int timeoutMs) const
{
    std::unique_lock lock(d->mutex);
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return int(d->frames.size()) >= count; });
}
