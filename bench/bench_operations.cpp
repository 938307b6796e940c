// Latency of the link operations, driving the real window offscreen against the
// controller emulator at line speed: "Connect" (click to the connected set), "Read
// Flash", "Write Flash" and one block read and write (click to the completion message,
// taken as the box opens). Each figure is the median of several runs beside the floor
// that the line and the program's own rules impose: every byte sent and received at
// 10 bits a byte at 1200 baud, the 80 ms wait before a connect request or the 50 ms
// wait before a block request, and the 100 ms of silence that ends each reply.
//
// For the median run of each operation a time line follows, and the time is split into
// waits and hand-off, line, silence and delivery, handling and port restarts, so that
// whatever is above the floor can be placed.
//
//   bench_operations [runs]      (default 5 runs of each operation)

#include "BenchTable.h"
#include "emulator/ControllerEmulator.h"
#include "support/MessageBoxWatcher.h"
#include "ui/Application.h"
#include "ui/MainForm.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <optional>

using Clock = std::chrono::steady_clock;

namespace {

constexpr double kByteMs = 1000.0 / 120.0; // 10 bits a byte at 1200 baud
constexpr double kSilenceMs = 100.0;
constexpr double kTurnaroundMs = 2.0; // the emulator's pause between request and reply
constexpr int kTimeoutMs = 15000;

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Chunk
{
    Clock::time_point at; // reached the window's thread
    int size;
};

// One run of an operation, time-stamped.
struct Trace
{
    Clock::time_point click;
    Clock::time_point done;
    std::vector<ControllerEmulator::ReceivedFrame> requests;
    std::vector<ControllerEmulator::PortEventRecord> portEvents;
    std::vector<Chunk> chunks;

    double total() const { return ms(done - click); }
};

struct Operation
{
    const char *name;
    QPushButton *TMainForm::*button;
    int page;
    const char *message; // the completion message; nullptr: "Connect"
    int waitMs;          // the program's wait before each request
    bool freshConnection = false; // connected anew first: a write begins with the backup read
};

// Watches the chunks reaching the window and the connected set being applied.
class Observer : public QObject
{
public:
    explicit Observer(TMainForm &form) : m_form(form)
    {
        // Ours first, so a chunk is time-stamped as it arrives, before the window's
        // handler (which may open a modal box) runs.
        QObject::disconnect(&form.CommPort, &torvane::TComm::ReceiveData, &form,
                            &TMainForm::CommPortReceiveData);
        connect(&form.CommPort, &torvane::TComm::ReceiveData, this,
                [this](const QByteArray &chunk) {
                    chunks.push_back({Clock::now(), int(chunk.size())});
                });
        connect(&form.CommPort, &torvane::TComm::ReceiveData, &form,
                &TMainForm::CommPortReceiveData);
        form.btnReadFlash->installEventFilter(this);
    }

    std::vector<Chunk> chunks;
    std::optional<Clock::time_point> connectedAt;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_form.btnReadFlash && event->type() == QEvent::EnabledChange &&
            m_form.btnReadFlash->isEnabled() && !connectedAt)
            connectedAt = Clock::now();
        return false;
    }

private:
    TMainForm &m_form;
};

// The floor of a run from the bytes that actually crossed the line. On a
// pseudo-terminal the program's own bytes arrive at once, and the emulator writes each
// reply byte at the moment its transmission would begin, so the floor the emulator can
// reach leaves out the request bytes and the last reply byte and adds its turnaround.
double floorMs(const Trace &t, int waitMs, bool onPty)
{
    const size_t n = std::min(t.requests.size(), t.chunks.size());
    double floor = 0;
    for (size_t i = 0; i < n; ++i) {
        const double bytes =
            onPty ? t.chunks[i].size - 1 : double(t.requests[i].bytes.size() + t.chunks[i].size);
        floor += waitMs + bytes * kByteMs + kSilenceMs + (onPty ? kTurnaroundMs : 0);
    }
    return floor;
}

struct Split
{
    double waits = 0;    // click or port reopened -> request at the emulator
    double line = 0;     // request -> last reply byte written (turnaround and bytes)
    double silence = 0;  // last reply byte -> chunk at the window's thread
    double handling = 0; // chunk -> port reopened (decoding, restart), or -> message
};

Split split(const Trace &t)
{
    Split s;
    Clock::time_point from = t.click;
    const size_t n = std::min(t.requests.size(), t.chunks.size());
    for (size_t i = 0; i < n; ++i) {
        const auto &request = t.requests[i];
        s.waits += ms(request.at - from);
        const double line = kTurnaroundMs + (t.chunks[i].size - 1) * kByteMs;
        s.line += line;
        s.silence += ms(t.chunks[i].at - request.at) - line;
        // The next request goes out after the port has been opened again.
        from = t.chunks[i].at;
        for (const auto &event : t.portEvents) {
            if (event.event == ControllerEmulator::PortEvent::Opened && event.at > t.chunks[i].at &&
                (i + 1 >= t.requests.size() || event.at < t.requests[i + 1].at))
                from = event.at;
        }
        s.handling += ms(from - t.chunks[i].at);
    }
    s.handling += ms(t.done - from);
    return s;
}

void printTimeLine(const Trace &t)
{
    struct Mark
    {
        Clock::time_point at;
        QString what;
    };
    std::vector<Mark> marks;
    for (const auto &r : t.requests)
        marks.push_back({r.at, QStringLiteral("request %1 (%2 bytes) at the controller")
                                   .arg(QString::fromLatin1(r.bytes.toHex(' ').left(5)))
                                   .arg(r.bytes.size())});
    for (const auto &c : t.chunks)
        marks.push_back({c.at, QStringLiteral("reply chunk (%1 bytes) at the window").arg(c.size)});
    for (const auto &e : t.portEvents)
        marks.push_back({e.at, e.event == ControllerEmulator::PortEvent::Opened
                                   ? QStringLiteral("port opened")
                                   : QStringLiteral("port closed")});
    marks.push_back({t.done, QStringLiteral("done")});
    std::stable_sort(marks.begin(), marks.end(),
                     [](const Mark &a, const Mark &b) { return a.at < b.at; });
    Clock::time_point last = t.click;
    for (const Mark &m : marks) {
        if (m.at < t.click || m.at > t.done)
            continue;
        std::printf("      %8.1f ms  (+%6.1f)  %s\n", ms(m.at - t.click), ms(m.at - last),
                    m.what.toUtf8().constData());
        last = m.at;
    }
}

class Bench
{
public:
    bool setUp()
    {
        if (!m_emulator.start()) {
            std::fprintf(stderr, "the emulator could not open a pseudo-terminal\n");
            return false;
        }
        m_boxes.setOnShown([this](const MessageBoxWatcher::Box &box) {
            m_boxAt = Clock::now();
            m_boxText = box.text;
        });
        m_form.show();
        if (!QTest::qWaitForWindowExposed(&m_form))
            return false;
        m_form.cbbPort->clear();
        m_form.cbbPort->addItem(m_emulator.portName());
        m_observer.emplace(m_form);
        return true;
    }

    std::optional<Trace> runOnce(const Operation &op)
    {
        const bool connect = op.message == nullptr;
        if (connect && m_form.btnPortDisconnect->isEnabled())
            QTest::mouseClick(m_form.btnPortDisconnect, Qt::LeftButton);
        if (op.freshConnection) {
            // A new connection: its first write backs the controller up first.
            QTest::mouseClick(m_form.btnPortDisconnect, Qt::LeftButton);
            QTest::mouseClick(m_form.btnPortConnect, Qt::LeftButton);
            if (!QTest::qWaitFor([&] { return m_form.btnWriteFlash->isEnabled(); }, kTimeoutMs))
                return std::nullopt;
        }
        if (!connect)
            m_form.pctrlProfile->setCurrentIndex(op.page);
        settle();
        m_emulator.clearRecords();
        m_observer->chunks.clear();
        m_observer->connectedAt.reset();
        const int boxesBefore = m_boxes.count();

        Trace t;
        t.click = Clock::now();
        QTest::mouseClick(m_form.*op.button, Qt::LeftButton);
        const bool finished =
            connect
                ? QTest::qWaitFor([&] { return m_observer->connectedAt.has_value(); }, kTimeoutMs)
                : m_boxes.waitForCount(boxesBefore + 1, kTimeoutMs);
        if (!finished) {
            std::fprintf(stderr, "%s: no completion within %d ms\n", op.name, kTimeoutMs);
            return std::nullopt;
        }
        if (!connect && m_boxText != QLatin1String(op.message)) {
            std::fprintf(stderr, "%s: unexpected message \"%s\"\n", op.name,
                         m_boxText.toUtf8().constData());
            return std::nullopt;
        }
        t.done = connect ? *m_observer->connectedAt : m_boxAt;
        settle(); // the steps after the message (a restart) and the box's answer
        t.requests = m_emulator.receivedFrames();
        t.portEvents = m_emulator.portEvents();
        t.chunks = m_observer->chunks;
        return t;
    }

    bool measure(const Operation &op, int runs)
    {
        std::vector<Trace> traces;
        for (int i = 0; i < runs; ++i) {
            std::optional<Trace> t = runOnce(op);
            if (!t)
                return false;
            traces.push_back(*t);
        }
        std::vector<double> totals;
        for (const Trace &t : traces)
            totals.push_back(t.total());
        const double mid = bench::median(totals);
        const Trace &typical =
            *std::min_element(traces.begin(), traces.end(), [mid](const Trace &a, const Trace &b) {
                return std::abs(a.total() - mid) < std::abs(b.total() - mid);
            });
        const double lineFloor = floorMs(typical, op.waitMs, false);
        const double ptyFloor = floorMs(typical, op.waitMs, true);
        bench::printRow(QString::fromLatin1(op.name), mid, lineFloor, "ms",
                        QStringLiteral("median of %1; emulator-reachable floor %2 ms (ratio %3)")
                            .arg(runs)
                            .arg(ptyFloor, 0, 'f', 1)
                            .arg(mid / ptyFloor, 0, 'f', 3));
        m_details.push_back({op.name, typical});
        return true;
    }

    void printDetails() const
    {
        for (const auto &[name, t] : m_details) {
            const Split s = split(t);
            std::printf("\n  %s, the median run (%.1f ms):\n", name, t.total());
            std::printf("    waits and hand-off %.1f | line %.1f | silence and delivery %.1f "
                        "(of which the rule's 100 ms a reply: %.0f) | handling and restarts %.1f\n",
                        s.waits, s.line, s.silence,
                        kSilenceMs * double(std::min(t.requests.size(), t.chunks.size())),
                        s.handling);
            printTimeLine(t);
        }
    }

private:
    static void settle() { QTest::qWait(300); }

    ControllerEmulator m_emulator;
    MessageBoxWatcher m_boxes;
    TMainForm m_form;
    std::optional<Observer> m_observer;
    Clock::time_point m_boxAt;
    QString m_boxText;
    std::vector<std::pair<const char *, Trace>> m_details;
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The backups the first writes make go into a folder of their own.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    torvane::setUpApplication(app);
    QApplication::setQuitOnLastWindowClosed(false);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    const Operation operations[] = {
        {"Connect", &TMainForm::btnPortConnect, 0, nullptr, 80},
        {"Read Flash", &TMainForm::btnReadFlash, 0, "Flash read successful", 50},
        // Each write is read back: the three blocks written, then read.
        {"Write Flash", &TMainForm::btnWriteFlash, 0, "Flash write successful", 50},
        // The first write of a connection: backup read, write, read-back.
        {"Write Flash, backup first", &TMainForm::btnWriteFlash, 0, "Flash write successful", 50,
         true},
        {"READ Basic (one block)", &TMainForm::btnBasRead, 0, "Basic flash read successful", 50},
        {"WRITE Basic (one block)", &TMainForm::btnBasWrite, 0, "Basic flash write successful", 50},
    };

    Bench bench;
    if (!bench.setUp())
        return 1;
    for (const Operation &op : operations) {
        if (!bench.measure(op, runs))
            return 1;
    }
    bench.printDetails();
    return 0;
}
