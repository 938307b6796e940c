// The serial port component against a real pseudo-terminal: the test plays the far end
// on the master side, with its own timing.

#include "emulator/ControllerEmulator.h"
#include "link/CommsError.h"
#include "link/FrameCodec.h"
#include "link/PortLock.h"
#include "link/TComm.h"
#include "system/PortOpenFailure.h"
#include "system/SerialPortList.h"

#include <QSerialPortInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QtTest>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace torvane;
using namespace std::chrono_literals;

namespace {

// At 1200 baud 8N1 one byte takes 8.33 ms on the wire.
constexpr int kByteTimeUs = 8333;
// Long enough for any chunk to have ended and been handed over.
constexpr int kSettleMs = 400;

// What the far end sends: after a pause, bytes spaced gapUs apart (0: all at once).
struct Burst
{
    int pauseMs = 0;
    QByteArray bytes;
    int gapUs = 0;
};
using Bursts = QList<Burst>;

// The master side of a pseudo-terminal in raw mode; its slave is the port under test.
// With linkPath, the slave is offered under that name (a symbolic link), which goes with
// the master: the kernel hands a freed terminal's number to the next one opened, so a
// bare name could lead a reopen to another test's terminal.
class PtyPeer
{
public:
    explicit PtyPeer(const QString &linkPath = {})
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        termios raw{};
        tcgetattr(m_master, &raw);
        cfmakeraw(&raw);
        tcsetattr(m_master, TCSANOW, &raw);
        m_slave = QString::fromLocal8Bit(ptsname(m_master));
        if (!linkPath.isEmpty() && QFile::link(m_slave, linkPath)) {
            m_link = linkPath;
            m_slave = linkPath;
        }
    }
    ~PtyPeer()
    {
        join();
        closeMaster();
    }
    PtyPeer(const PtyPeer &) = delete;
    PtyPeer &operator=(const PtyPeer &) = delete;

    QString slavePath() const { return m_slave; }

    // Sends on a thread of its own, so the test's thread may block meanwhile.
    void send(const Bursts &bursts)
    {
        join();
        m_writer = std::thread([fd = m_master, bursts] {
            // Paced like a controller, which never stops mid-reply: where the system
            // permits, this thread is not kept waiting behind a busy machine's other work.
            sched_param param{};
            param.sched_priority = 1;
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
            for (const Burst &burst : bursts) {
                std::this_thread::sleep_for(std::chrono::milliseconds(burst.pauseMs));
                if (burst.gapUs == 0) {
                    writeAll(fd, burst.bytes);
                    continue;
                }
                for (char byte : burst.bytes) {
                    writeAll(fd, QByteArray(1, byte));
                    std::this_thread::sleep_for(std::chrono::microseconds(burst.gapUs));
                }
            }
        });
    }
    void sendNow(const QByteArray &bytes) { writeAll(m_master, bytes); }

    void join()
    {
        if (m_writer.joinable())
            m_writer.join();
    }

    // What the port sent, until count bytes are in or timeoutMs passed without one.
    QByteArray receive(qsizetype count, int timeoutMs = 3000)
    {
        QByteArray received;
        while (received.size() < count) {
            pollfd p{m_master, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0)
                break;
            char buffer[4096];
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            received.append(buffer, n);
        }
        return received;
    }

    // The far end goes away, as when a USB adapter is pulled.
    void closeMaster()
    {
        if (!m_link.isEmpty())
            QFile::remove(m_link);
        m_link.clear();
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    static void writeAll(int fd, const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, bytes.size() - done);
            if (n <= 0)
                return;
            done += n;
        }
    }

    int m_master = -1;
    QString m_slave;
    QString m_link;
    std::thread m_writer;
};

QList<QByteArray> chunksOf(const QSignalSpy &spy)
{
    QList<QByteArray> chunks;
    for (const QList<QVariant> &arguments : spy)
        chunks << arguments.at(0).toByteArray();
    return chunks;
}

QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + 3);
    return bytes;
}

// Bytes a terminal in cooked mode, or a port with XON/XOFF, would eat or change.
const QByteArray kControlBytes("\x11\x13\x00\x0d\x0a\x03\x04\x1a\x7f\xff\x11\x13", 12);

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QString openError(TComm &comm, QString *details = nullptr)
{
    try {
        comm.StartComm();
    } catch (const ECommsError &error) {
        if (details)
            *details = error.details();
        return error.message();
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Bursts)
Q_DECLARE_METATYPE(ControllerEmulator::Fault)

class TstComm : public QObject
{
    Q_OBJECT

private slots:
    void openCloseAndReopen();
    void chunking_data();
    void chunking();
    void chunkingWhileReceiverBlocked_data();
    void chunkingWhileReceiverBlocked();
    void sendsBytesUnchangedAndInOrder_data();
    void sendsBytesUnchangedAndInOrder();
    void writeRefused_data();
    void writeRefused();
    void noStaleChunk_data();
    void noStaleChunk();
    void openErrors_data();
    void openErrors();
    void openTwice();
    void openFailureReasons_data();
    void openFailureReasons();
    void destructionReleasesPort();
    void lostLine();
    void closedPortTellsNoLoss();
    void repliesOfEmulator_data();
    void repliesOfEmulator();
    void emulatorCablePulled();
    void everyLossIsNoticed_data();
    void everyLossIsNoticed();
    void portStaysOursForTheConnection();
    void naturalOrder_data();
    void naturalOrder();
    void portListNamesOpenablePaths();
};

void TstComm::openCloseAndReopen()
{
    PtyPeer peer;
    QVERIFY(!peer.slavePath().isEmpty());
    TComm comm;
    QSignalSpy spy(&comm, &TComm::ReceiveData);
    comm.setCommName(peer.slavePath());
    QCOMPARE(comm.baudRate(), 1200u);
    // The handler runs on the component's own thread, never on the serial thread.
    QList<QThread *> deliveredOn;
    connect(
        &comm, &TComm::ReceiveData, &comm,
        [&deliveredOn] { deliveredOn << QThread::currentThread(); }, Qt::DirectConnection);

    comm.StopComm(); // closed: nothing happens
    QVERIFY(!comm.isOpen());

    for (int round = 0; round < 2; ++round) {
        comm.StartComm();
        QVERIFY(comm.isOpen());
        const QByteArray request = "ping" + QByteArray::number(round);
        QVERIFY(comm.WriteCommData(request.constData(), quint16(request.size())));
        QCOMPARE(peer.receive(request.size()), request);

        const QByteArray reply = "pong" + QByteArray::number(round);
        peer.sendNow(reply);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), round + 1, 5000);
        QCOMPARE(spy.last().at(0).toByteArray(), reply);

        comm.StopComm();
        QVERIFY(!comm.isOpen());
        comm.StopComm();
        QVERIFY(!comm.isOpen());
    }
    QCOMPARE(deliveredOn, QList<QThread *>(2, QThread::currentThread()));
}

void TstComm::chunking_data()
{
    QTest::addColumn<Bursts>("bursts");
    QTest::addColumn<QList<QByteArray>>("expected");

    const QByteArray reply = pattern(26);
    QTest::newRow("paced reply is one chunk")
        << Bursts{{0, reply, kByteTimeUs}} << QList<QByteArray>{reply};
    QTest::newRow("short gap keeps one chunk")
        << Bursts{{0, "abcde", kByteTimeUs}, {30, "fgh", kByteTimeUs}}
        << QList<QByteArray>{"abcdefgh"};
    QTest::newRow("pause over 100 ms splits")
        << Bursts{{0, "abcde", kByteTimeUs}, {200, "fgh", kByteTimeUs}}
        << QList<QByteArray>{"abcde", "fgh"};
    QTest::newRow("control and zero bytes are data")
        << Bursts{{0, kControlBytes, kByteTimeUs}} << QList<QByteArray>{kControlBytes};

    const QByteArray big = pattern(2500);
    QTest::newRow("cut at 1024 bytes")
        << Bursts{{0, big, 0}}
        << QList<QByteArray>{big.left(1024), big.mid(1024, 1024), big.mid(2048)};
    const QByteArray exact = pattern(2048);
    QTest::newRow("exact multiple of 1024 leaves no empty chunk")
        << Bursts{{0, exact, 0}} << QList<QByteArray>{exact.left(1024), exact.mid(1024)};
}

void TstComm::chunking()
{
    QFETCH(Bursts, bursts);
    QFETCH(QList<QByteArray>, expected);

    PtyPeer peer;
    TComm comm;
    QSignalSpy spy(&comm, &TComm::ReceiveData);
    comm.setCommName(peer.slavePath());
    comm.StartComm();

    peer.send(bursts);
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= expected.size(), 10000);
    peer.join();
    QTest::qWait(kSettleMs);
    QCOMPARE(chunksOf(spy), expected);
}

void TstComm::chunkingWhileReceiverBlocked_data()
{
    QTest::addColumn<int>("blockedMs");

    // The window's own waits before and after a request.
    QTest::newRow("one 80 ms wait during the reply") << 80;
    // Blocked through both replies: only the serial thread can tell them apart.
    QTest::newRow("blocked through both replies") << 600;
}

void TstComm::chunkingWhileReceiverBlocked()
{
    QFETCH(int, blockedMs);

    PtyPeer peer;
    TComm comm;
    QSignalSpy spy(&comm, &TComm::ReceiveData);
    comm.setCommName(peer.slavePath());
    comm.StartComm();

    const QByteArray first = pattern(18);
    const QByteArray second = "second reply";
    peer.send({{20, first, kByteTimeUs}, {150, second, kByteTimeUs}});
    QThread::msleep(blockedMs);

    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 10000);
    peer.join();
    QTest::qWait(kSettleMs);
    QCOMPARE(chunksOf(spy), (QList<QByteArray>{first, second}));
}

void TstComm::sendsBytesUnchangedAndInOrder_data()
{
    QTest::addColumn<QList<QByteArray>>("writes");

    QTest::newRow("control and zero bytes") << QList<QByteArray>{kControlBytes};
    QTest::newRow("several writes in order")
        << QList<QByteArray>{QByteArray("\x11", 1), "RS", QByteArray("\x13\x00T", 3), pattern(300)};
}

void TstComm::sendsBytesUnchangedAndInOrder()
{
    QFETCH(QList<QByteArray>, writes);

    PtyPeer peer;
    TComm comm;
    comm.setCommName(peer.slavePath());
    comm.StartComm();

    QByteArray expected;
    for (QByteArray bytes : writes) {
        expected += bytes;
        QVERIFY(comm.WriteCommData(bytes.constData(), quint16(bytes.size())));
        // The component works on a copy: the caller's buffer may change at once.
        bytes.fill('#');
    }
    QCOMPARE(peer.receive(expected.size()), expected);
}

void TstComm::writeRefused_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("openedBefore");
    QTest::addColumn<int>("size");

    QTest::newRow("never opened") << false << false << 3;
    QTest::newRow("after StopComm") << false << true << 3;
    QTest::newRow("open, size 0") << true << true << 0;
}

void TstComm::writeRefused()
{
    QFETCH(bool, open);
    QFETCH(bool, openedBefore);
    QFETCH(int, size);

    PtyPeer peer;
    TComm comm;
    comm.setCommName(peer.slavePath());
    if (openedBefore)
        comm.StartComm();
    if (!open)
        comm.StopComm();

    QVERIFY(!comm.WriteCommData("abc", quint16(size)));
    if (open)
        QCOMPARE(peer.receive(1, 300), QByteArray());
}

void TstComm::noStaleChunk_data()
{
    QTest::addColumn<int>("blockedMs");
    QTest::addColumn<bool>("reopen");

    // Stopped while the bytes are still being gathered.
    QTest::newRow("stopped while gathering") << 40 << false;
    // Stopped after the chunk was handed over but before it was delivered.
    QTest::newRow("stopped while handed over") << 300 << false;
    QTest::newRow("restarted while handed over") << 300 << true;
}

void TstComm::noStaleChunk()
{
    QFETCH(int, blockedMs);
    QFETCH(bool, reopen);

    PtyPeer peer;
    TComm comm;
    QSignalSpy spy(&comm, &TComm::ReceiveData);
    comm.setCommName(peer.slavePath());
    comm.StartComm();

    peer.sendNow("stale");
    QThread::msleep(blockedMs);
    comm.StopComm();
    if (reopen)
        comm.StartComm();
    QTest::qWait(kSettleMs);
    QCOMPARE(spy.count(), 0);

    // Bytes that came while the port was closed are discarded at the next open.
    if (!reopen) {
        peer.sendNow("while closed");
        QThread::msleep(50);
        comm.StartComm();
        QTest::qWait(kSettleMs);
        QCOMPARE(spy.count(), 0);
    }

    peer.sendNow("fresh");
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);
    QCOMPARE(spy.at(0).at(0).toByteArray(), QByteArray("fresh"));
}

void TstComm::openErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason"); // the second line of the details

    const QString openFailed = QStringLiteral("Error opening serial port");
    const QString notSerial = QStringLiteral("Error opening serial port: not a serial device");
    const QString missing = QStringLiteral(
        "No such device: the lead is unplugged, or was pulled since the list was made. Plug it "
        "in and pick its port again.\nIf the lead is plugged in and its port is not listed, run "
        "the connection check (Help > Connection check..., or torvane-cli ports --check).");
    const QString notSerialReason = QStringLiteral(
        "This is not a serial device. Pick the lead's port from the list (on Linux /dev/ttyUSB0, "
        "/dev/ttyACM0 or the like).");

    QTest::newRow("missing device") << "/dev/ttyTorvaneMissing0" << openFailed << missing;
    QTest::newRow("missing, name without folder") << "ttyTorvaneMissing0" << openFailed << missing;
    QTest::newRow("empty name") << QString() << openFailed << "";
    QTest::newRow("directory") << "DIR" << openFailed << "The system says: Is a directory";
    QTest::newRow("null device") << "/dev/null" << notSerial << notSerialReason;
    QTest::newRow("regular file") << "FILE" << notSerial << notSerialReason;
}

void TstComm::openErrors()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QTemporaryFile file;
    QVERIFY(file.open());
    if (name == "DIR")
        name = dir.path();
    if (name == "FILE")
        name = file.fileName();

    TComm comm;
    comm.setCommName(name);
    QString details;
    QCOMPARE(openError(comm, &details), message);
    // The port's name, then why.
    if (name.isEmpty())
        QVERIFY2(details.startsWith(QStringLiteral("No port is picked. Plug in the programming "
                                                   "lead;")),
                 qPrintable(details));
    else
        QCOMPARE(details, "Port: " + name + "\n" + reason);
    QVERIFY(!comm.isOpen());
    QVERIFY(!comm.WriteCommData("x", 1));

    // The failure leaves the component ready for a port that works.
    PtyPeer peer;
    comm.setCommName(peer.slavePath());
    QCOMPARE(openError(comm), QString());
    QVERIFY(comm.isOpen());
}

void TstComm::openTwice()
{
    PtyPeer peer;
    TComm first;
    QSignalSpy spy(&first, &TComm::ReceiveData);
    first.setCommName(peer.slavePath());
    first.StartComm();

    QCOMPARE(openError(first), QStringLiteral("This serial port already opened"));
    QVERIFY(first.isOpen());

    TComm second;
    second.setCommName(peer.slavePath());
    QString details;
    QCOMPARE(openError(second, &details), QStringLiteral("Error opening serial port"));
    // The holder is named: another instance's connection lock says who.
    QCOMPARE(details, "Port: " + peer.slavePath() +
                          "\nThe port is in use by another program: tst_comm (pid " +
                          QString::number(QCoreApplication::applicationPid()) +
                          "). Close that program, then connect again.");
    QVERIFY(!second.isOpen());

    // Neither failure disturbed the open port.
    peer.sendNow("still here");
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);
    QCOMPARE(spy.at(0).at(0).toByteArray(), QByteArray("still here"));

    first.StopComm();
    QCoreApplication::processEvents(); // the connection's lock goes once the loop turns
    QCOMPARE(openError(second), QString());
}

void TstComm::openFailureReasons_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("accessible");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("reason");

    using R = PortOpenFailure::Reason;
    // The tests run with rights that no device refuses, so the permission case is
    // decided here from the facts alone.
    QTest::newRow("gone") << false << false << int(QSerialPort::DeviceNotFoundError)
                          << int(R::NoSuchDevice);
    QTest::newRow("vanished while opening")
        << true << true << int(QSerialPort::DeviceNotFoundError) << int(R::NoSuchDevice);
    QTest::newRow("not the user's group")
        << true << false << int(QSerialPort::PermissionError) << int(R::PermissionDenied);
    QTest::newRow("lock file or exclusive open")
        << true << true << int(QSerialPort::PermissionError) << int(R::InUse);
    QTest::newRow("no terminal") << true << true << int(QSerialPort::UnsupportedOperationError)
                                 << int(R::NotASerialDevice);
    QTest::newRow("anything else") << true << true << int(QSerialPort::OpenError) << int(R::Other);
}

void TstComm::openFailureReasons()
{
    QFETCH(bool, exists);
    QFETCH(bool, accessible);
    QFETCH(int, error);
    QFETCH(int, reason);
    QCOMPARE(int(classifyOpenFailure(exists, accessible, QSerialPort::SerialPortError(error))),
             reason);
}

void TstComm::destructionReleasesPort()
{
    PtyPeer peer;
    {
        TComm comm;
        comm.setCommName(peer.slavePath());
        comm.StartComm();
        QVERIFY(comm.WriteCommData("x", 1));
    }
    TComm next;
    next.setCommName(peer.slavePath());
    QCOMPARE(openError(next), QString());
}

void TstComm::lostLine()
{
    QTemporaryDir folder;
    PtyPeer peer(folder.filePath(QStringLiteral("ttyLEAD")));
    const QString device = QFileInfo(peer.slavePath()).canonicalFilePath();
    // Held open here, the terminal keeps its number past the master's close: no other
    // test's terminal takes it, nor the lock on it.
    const int keepNumber = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY);
    QVERIFY(keepNumber >= 0);
    const auto release = qScopeGuard([keepNumber] { ::close(keepNumber); });
    TComm comm;
    QStringList events;
    connect(&comm, &TComm::ReceiveData, &comm, [&events](const QByteArray &chunk) {
        events << "chunk " + QString::fromLatin1(chunk);
    });
    connect(&comm, &TComm::lineLost, &comm, [&events] { events << "lost"; });
    comm.setCommName(peer.slavePath());
    comm.StartComm();

    // The far end goes while a chunk is still being gathered: that chunk comes first,
    // then the one notice of the loss.
    peer.sendNow("last words");
    QThread::msleep(30);
    peer.closeMaster();
    QTRY_VERIFY_WITH_TIMEOUT(!comm.isOpen(), 1000);
    QVERIFY(!comm.WriteCommData("x", 1));
    QTRY_COMPARE_WITH_TIMEOUT(events, QStringList({"chunk last words", "lost"}), 1000);
    // The connection's lock went with the device, before any StopComm: the next terminal
    // or adapter to take its name is free to open.
    QVERIFY(PortLock(device).tryLock());

    // A port left spinning on its read error would burn a whole core meanwhile.
    const double cpuBefore = cpuSeconds();
    QTest::qWait(500);
    QVERIFY2(cpuSeconds() - cpuBefore < 0.25, "the process is busy after the line was lost");

    QCOMPARE(events.count(), 2);
    comm.StopComm();
    QCOMPARE(openError(comm), QStringLiteral("Error opening serial port"));
}

void TstComm::closedPortTellsNoLoss()
{
    QTemporaryDir folder;
    PtyPeer peer(folder.filePath(QStringLiteral("ttyLEAD")));
    TComm comm;
    QSignalSpy lost(&comm, &TComm::lineLost);
    comm.setCommName(peer.slavePath());
    comm.StartComm();
    comm.StopComm();
    peer.closeMaster();
    QTest::qWait(kSettleMs);
    QCOMPARE(lost.count(), 0);
}

void TstComm::repliesOfEmulator_data()
{
    QTest::addColumn<ControllerEmulator::Fault>("fault");
    QTest::addColumn<int>("chunks");

    QTest::newRow("reply in one piece") << ControllerEmulator::Fault::Normal << 1;
    QTest::newRow("reply with a pause inside") << ControllerEmulator::Fault::SplitReply << 2;
}

void TstComm::repliesOfEmulator()
{
    QFETCH(ControllerEmulator::Fault, fault);
    QFETCH(int, chunks);

    ControllerEmulator emulator;
    QVERIFY(emulator.start());
    emulator.setFault(fault);
    // Device values that look like flow control and NUL must come through as they are.
    QByteArray values = pattern(24);
    values.replace(0, kControlBytes.size(), kControlBytes);
    emulator.setBlock('R', values);
    TComm comm;
    QSignalSpy spy(&comm, &TComm::ReceiveData);
    comm.setCommName(emulator.portName());
    comm.StartComm();

    const QByteArray request = codec::ReadRequest('R');
    QVERIFY(comm.WriteCommData(request.constData(), quint16(request.size())));
    // The window blocks after sending, as it does between its requests.
    QThread::msleep(80);
    QVERIFY(emulator.waitForFrames(1, 5000));
    QCOMPARE(emulator.receivedFrames().front().bytes, request);

    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), chunks, 10000);
    QTest::qWait(kSettleMs);
    QCOMPARE(spy.count(), chunks);
    QCOMPARE(spy.at(0).at(0).toByteArray().at(0), 'R');
    QByteArray reply;
    for (const QByteArray &chunk : chunksOf(spy))
        reply += chunk;
    QCOMPARE(reply, QByteArray("R\x18", 2) + values);
}

void TstComm::emulatorCablePulled()
{
    QTemporaryDir folder;
    ControllerEmulator emulator;
    QVERIFY(emulator.start(folder.filePath(QStringLiteral("ttyLEAD"))));
    TComm comm;
    comm.setCommName(emulator.portName());
    comm.StartComm();

    QSignalSpy lost(&comm, &TComm::lineLost);
    emulator.pullCable();
    QTRY_VERIFY_WITH_TIMEOUT(!comm.isOpen(), 1000);
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 1000);
    QVERIFY(!comm.WriteCommData("x", 1));
    QCOMPARE(openError(comm), QStringLiteral("Error opening serial port"));
}

Q_DECLARE_METATYPE(ControllerEmulator::Loss)

// Each way an unplugged adapter shows itself ends in the one notice of a lost line,
// whether the line is quiet, the program writes into it, or a reply is on its way; the
// port is closed and does not open again under its name.
void TstComm::everyLossIsNoticed_data()
{
    QTest::addColumn<ControllerEmulator::Loss>("loss");
    QTest::addColumn<QString>("then"); // "quiet", "write", "reply"

    using Loss = ControllerEmulator::Loss;
    const std::pair<const char *, Loss> losses[] = {{"master closed", Loss::Closed},
                                                    {"hung up", Loss::HungUp},
                                                    {"node removed", Loss::Removed}};
    for (const auto &[name, loss] : losses) {
        for (const char *then : {"quiet", "write", "reply"})
            QTest::addRow("%s, %s", name, then) << loss << QString::fromLatin1(then);
    }
}

void TstComm::everyLossIsNoticed()
{
    QFETCH(ControllerEmulator::Loss, loss);
    QFETCH(QString, then);
    if (loss == ControllerEmulator::Loss::HungUp && !ControllerEmulator::hangUpPermitted())
        QSKIP("hanging up a terminal needs CAP_SYS_ADMIN");

    QTemporaryDir folder;
    ControllerEmulator emulator;
    QVERIFY(emulator.start(folder.filePath(QStringLiteral("ttyLEAD"))));
    TComm comm;
    QSignalSpy lost(&comm, &TComm::lineLost);
    QSignalSpy chunks(&comm, &TComm::ReceiveData);
    comm.setCommName(emulator.portName());
    comm.StartComm();

    const QByteArray request = codec::ReadRequest('R');
    if (then == QLatin1String("reply")) {
        // Mid-reply: the Basic block takes a quarter of a second on the line.
        emulator.pullLeadAt({loss, ControllerEmulator::Moment::OnRequest, 1, 100});
        QVERIFY(comm.WriteCommData(request.constData(), quint16(request.size())));
        QVERIFY(emulator.waitForPull(5000));
    } else {
        QVERIFY(emulator.pullLead(loss));
        if (then == QLatin1String("write"))
            comm.WriteCommData(request.constData(), quint16(request.size()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 2000);
    QVERIFY(!comm.isOpen());
    QVERIFY(!comm.WriteCommData("x", 1));
    QTest::qWait(kSettleMs);
    QCOMPARE(lost.count(), 1);
    // Nothing whole came: at most the start of the reply.
    for (const QByteArray &chunk : chunksOf(chunks))
        QVERIFY(chunk.size() < 26);
    QCOMPARE(openError(comm), QStringLiteral("Error opening serial port"));
}

// A second user of the port is refused from Connect to Disconnect, the close and
// reopen after each reply included, and names the port and its holder; once the first
// has let go, the second opens.
void TstComm::portStaysOursForTheConnection()
{
    PtyPeer peer;
    TComm first;
    TComm second;
    first.setCommName(peer.slavePath());
    second.setCommName(peer.slavePath());
    first.StartComm();

    QString details;
    QCOMPARE(openError(second, &details), QStringLiteral("Error opening serial port"));
    QVERIFY2(details.contains(peer.slavePath()) && details.contains(QStringLiteral("in use")) &&
                 details.contains(QStringLiteral("pid %1").arg(QCoreApplication::applicationPid())),
             qPrintable(details));

    // The restart after a reply: no turn of the event loop between close and reopen.
    first.StopComm();
    first.StartComm();
    QCoreApplication::processEvents();
    QCOMPARE(openError(second), QStringLiteral("Error opening serial port"));

    // Disconnect: free once the event loop has turned.
    first.StopComm();
    QCoreApplication::processEvents();
    QCOMPARE(openError(second), QString());
    QCOMPARE(openError(first), QStringLiteral("Error opening serial port"));
    second.StopComm();
}

void TstComm::naturalOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("none") << QStringList() << QStringList();
    QTest::newRow("numbers by value")
        << QStringList{"/dev/ttyUSB10", "/dev/ttyUSB2", "/dev/ttyUSB1"}
        << QStringList{"/dev/ttyUSB1", "/dev/ttyUSB2", "/dev/ttyUSB10"};
    QTest::newRow("text before number")
        << QStringList{"/dev/ttyUSB0", "/dev/ttyS10", "/dev/ttyACM3", "/dev/ttyS9"}
        << QStringList{"/dev/ttyACM3", "/dev/ttyS9", "/dev/ttyS10", "/dev/ttyUSB0"};
    QTest::newRow("windows names")
        << QStringList{"COM10", "COM3", "COM1"} << QStringList{"COM1", "COM3", "COM10"};
    QTest::newRow("prefix first") << QStringList{"COM1x", "COM1"} << QStringList{"COM1", "COM1x"};
    QTest::newRow("leading zeros after equal value")
        << QStringList{"p007", "p7", "p10"} << QStringList{"p7", "p007", "p10"};
    QTest::newRow("numbers longer than any integer")
        << QStringList{"x123456789012345678901234", "x99999999999999999999999"}
        << QStringList{"x99999999999999999999999", "x123456789012345678901234"};
}

void TstComm::naturalOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);

    QCOMPARE(sortPortNamesNaturally(names), expected);
}

void TstComm::portListNamesOpenablePaths()
{
    const QStringList ports = GetSerialPortList();

    QStringList locations;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        locations << info.systemLocation();
    QCOMPARE(QSet<QString>(ports.begin(), ports.end()),
             QSet<QString>(locations.begin(), locations.end()));
    QCOMPARE(sortPortNamesNaturally(ports), ports);
}

QTEST_GUILESS_MAIN(TstComm)
#include "tst_comm.moc"
