// Faults and endurance against the controller emulator, through the real window:
// clicks while a chain runs, verdicts that name nothing, garbage, cut, split and
// oversized replies. After each the program must not have taken anything from a reply
// that was not whole, and must work again after "Disconnect" and "Connect". The soak
// runs Write Flash and Read Flash cycles in a row and checks memory, descriptors and
// values at the end.
//
// TORVANE_SOAK_CYCLES sets the soak's cycles (default 40; scripts/bench.sh runs 500).

#include "emulator/ControllerEmulator.h"
#include "link/FrameCodec.h"
#include "link/LinkControl.h"
#include "settings/BlockTable.h"
#include "settings/FieldTable.h"
#include "support/MessageBoxWatcher.h"
#include "ui/Application.h"
#include "ui/MainForm.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTest>
#include <memory>

using namespace torvane;
using enum NextOp;
using Fault = ControllerEmulator::Fault;

namespace {

// AddressSanitizer keeps freed memory in quarantine (256 MB by default), so resident
// memory grows under it whatever the program does; the bound holds for plain builds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryBoundHolds = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryBoundHolds = false;
#else
constexpr bool kMemoryBoundHolds = true;
#endif
#else
constexpr bool kMemoryBoundHolds = true;
#endif

constexpr int kReplyTimeoutMs = 10000;
// Long enough for any reply of the emulator, paced, split or oversized, to have arrived
// and been handled.
constexpr int kQuietMs = 1500;

// Every parameter field and info label as the window shows it.
QStringList snapshot(const TMainForm &form)
{
    QStringList values;
    for (int i = 0; i < kFieldCount; ++i) {
        const auto id = static_cast<FieldId>(i);
        const FieldKind kind = fieldDef(id).kind;
        values << (kind == FieldKind::Number || kind == FieldKind::PickList
                       ? QString::number(form.value(id))
                       : form.text(id));
    }
    return values;
}

long statusKiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                   .size());
}

// Device values within every field's range and the emulator's limits: small numbers,
// first items, except where the first byte of a split half must not be a reply letter.
QByteArray plainBlock(char letter)
{
    const int n = deviceValueCount(letter);
    QByteArray values(n, char(1));
    if (letter == 'R') {
        values[0] = char(42); // low battery, an item of the 48 V list
        values[1] = char(20);
        values[22] = char(52); // wheel 26
        values[23] = char(1);  // speed meter: external, 1 signal
    }
    return values;
}

} // namespace

class tst_Soak : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rapidClicksWhileChainRuns();
    void verdictNamingNothing_data();
    void verdictNamingNothing();
    void replyNotWhole_data();
    void replyNotWhole();
    void oversizeChunk();
    void soak();

private:
    void connectController();
    void usableAgain();
    bool waitForBox(const QString &text);
    bool waitForFrames(int count);
    void click(QPushButton *button, int page = -1);

    std::unique_ptr<ControllerEmulator> m_emulator;
    std::unique_ptr<MessageBoxWatcher> m_boxes;
    std::unique_ptr<TMainForm> m_form;
};

void tst_Soak::initTestCase()
{
    setUpApplication(*qApp);
    QApplication::setQuitOnLastWindowClosed(false);
}

void tst_Soak::init()
{
    m_emulator = std::make_unique<ControllerEmulator>();
    QVERIFY(m_emulator->start());
    for (char letter : {'R', 'S', 'T'})
        m_emulator->setBlock(letter, plainBlock(letter));
    m_boxes = std::make_unique<MessageBoxWatcher>();
    m_form = std::make_unique<TMainForm>();
    // The backup read before a first write has tests of its own; these count the
    // requests of the write alone.
    m_form->setBackupsFolder({});
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // The shipped default profile's cut-off, which the emulator's 48 V controller takes
    // (without it the window starts at 10 V and the identity brings it within, in a box).
    m_form->setText(FieldId::cbbBasLowBat, QStringLiteral("42"));
    m_form->cbbPort->clear();
    m_form->cbbPort->addItem(m_emulator->portName());
    connectController();
}

void tst_Soak::cleanup()
{
    m_form.reset();
    m_boxes.reset();
    m_emulator.reset();
}

void tst_Soak::click(QPushButton *button, int page)
{
    if (page >= 0)
        m_form->pctrlProfile->setCurrentIndex(page);
    QTest::mouseClick(button, Qt::LeftButton);
}

void tst_Soak::connectController()
{
    click(m_form->btnPortConnect);
    QTRY_VERIFY_WITH_TIMEOUT(m_form->btnReadFlash->isEnabled(), kReplyTimeoutMs);
    QCOMPARE(m_form->next_op, opIdle);
}

bool tst_Soak::waitForBox(const QString &text)
{
    const int before = m_boxes->count();
    if (!QTest::qWaitFor([&] { return m_boxes->count() > before; }, kReplyTimeoutMs)) {
        qWarning("no box within %d ms (awaited \"%s\")", kReplyTimeoutMs, qPrintable(text));
        return false;
    }
    if (m_boxes->last().text != text)
        qWarning("box \"%s\" instead of \"%s\"", qPrintable(m_boxes->last().text),
                 qPrintable(text));
    return m_boxes->last().text == text;
}

// The window's thread goes on meanwhile: a chain sends its next request from a reply.
bool tst_Soak::waitForFrames(int count)
{
    return QTest::qWaitFor([&] { return int(m_emulator->receivedFrames().size()) >= count; },
                           kReplyTimeoutMs);
}

// After "Disconnect" and "Connect" the program reads and writes as before: the values
// written reach the controller.
void tst_Soak::usableAgain()
{
    m_emulator->setFault(Fault::Normal);
    for (char letter : {'R', 'S', 'T'})
        m_emulator->forceStatus(letter, -1);
    click(m_form->btnPortDisconnect);
    QVERIFY(!m_form->btnReadFlash->isEnabled());
    connectController();

    const int boxes = m_boxes->count();
    click(m_form->btnReadFlash);
    QVERIFY(waitForBox(QStringLiteral("Flash read successful")));
    click(m_form->btnWriteFlash);
    QVERIFY(waitForBox(QStringLiteral("Flash write successful")));
    QCOMPARE(m_boxes->count(), boxes + 2);
    for (char letter : {'R', 'S', 'T'}) {
        const QByteArray request = codec::WriteRequest(letter, *m_form);
        QCOMPARE(m_emulator->block(letter).toHex(' '),
                 request.mid(3, deviceValueCount(letter)).toHex(' '));
    }
}

void tst_Soak::rapidClicksWhileChainRuns()
{
    QPushButton *const buttons[] = {m_form->btnBasRead,   m_form->btnBasWrite,  m_form->btnPASRead,
                                    m_form->btnPASWrite,  m_form->btnThrRead,   m_form->btnThrWrite,
                                    m_form->btnReadFlash, m_form->btnWriteFlash};
    const int pages[] = {0, 0, 1, 1, 2, 2, -1, -1};
    QRandomGenerator random(7);
    click(m_form->btnReadFlash);
    for (int i = 0; i < 40; ++i) {
        const int pick = int(random.bounded(8));
        click(buttons[pick], pages[pick]);
        QTest::qWait(int(random.bounded(120)));
    }
    QTest::qWait(kQuietMs);
    // Only link messages of the operations themselves: no refused hand-off, no error.
    for (const MessageBoxWatcher::Box &box : m_boxes->boxes())
        QVERIFY2(box.caption == QLatin1String("Information"), qPrintable(box.text));
    usableAgain();
}

void tst_Soak::verdictNamingNothing_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("chain");

    QTest::newRow("Basic, one above the count") << 'R' << 25 << false;
    QTest::newRow("Pedal Assist, far above") << 'S' << 200 << false;
    QTest::newRow("Throttle, 255") << 'T' << 255 << false;
    QTest::newRow("chain stops at Basic") << 'R' << 24 + 1 << true;
    QTest::newRow("chain stops at Pedal Assist") << 'S' << 12 << true;
    QTest::newRow("chain stops at Throttle") << 'T' << 7 << true;
}

void tst_Soak::verdictNamingNothing()
{
    QFETCH(char, letter);
    QFETCH(int, status);
    QFETCH(bool, chain);
    m_emulator->forceStatus(letter, status);
    const QStringList before = snapshot(*m_form);
    const QByteArray stored = m_emulator->block(letter);
    const int page = pageOfBlock(letter);
    QPushButton *const singles[] = {m_form->btnBasWrite, m_form->btnPASWrite, m_form->btnThrWrite};

    m_emulator->clearRecords();
    click(chain ? m_form->btnWriteFlash : singles[page], page);
    const int requests = chain ? page + 1 : 1;
    QVERIFY(waitForFrames(requests));
    QTest::qWait(kQuietMs);

    // The operation ends in one word, naming the block, and leaves the link idle.
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->last().text,
             QStringLiteral("The controller did not accept the %1 block!").arg(pageCaption(page)));
    QCOMPARE(snapshot(*m_form), before);
    QCOMPARE(m_emulator->block(letter), stored);
    // A chain goes no further than the block that got no verdict.
    QCOMPARE(int(m_emulator->receivedFrames().size()), requests);
    QCOMPARE(m_form->next_op, opIdle);
    usableAgain();
}

void tst_Soak::replyNotWhole_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<NextOp>("op");

    QTest::newRow("garbage under Read Flash") << int(Fault::Garbage) << opReadAll;
    QTest::newRow("garbage under Write Flash") << int(Fault::Garbage) << opWriteAll;
    QTest::newRow("garbage under a block read") << int(Fault::Garbage) << opReadOne;
    QTest::newRow("cut reply under Read Flash") << int(Fault::ShortReply) << opReadAll;
    QTest::newRow("cut reply under a block read") << int(Fault::ShortReply) << opReadOne;
    QTest::newRow("split reply under Read Flash") << int(Fault::SplitReply) << opReadAll;
    QTest::newRow("split reply under a block read") << int(Fault::SplitReply) << opReadOne;
    QTest::newRow("silence under Write Flash") << int(Fault::Silent) << opWriteAll;
}

// A reply that is not whole changes nothing: no field, no state, no message, no
// further request; the operation waits as for a silent controller, until its time-out.
void tst_Soak::replyNotWhole()
{
    QFETCH(int, fault);
    QFETCH(NextOp, op);
    // Values unlike the controller's, so anything taken from a reply would show.
    m_form->setValue(FieldId::speBasAssist3CurrLim, 77);
    m_form->setValue(FieldId::spePASKeepCurr, 66);
    m_form->setValue(FieldId::speThrStartCurr, 55);
    m_emulator->setFault(static_cast<Fault>(fault));
    const QStringList before = snapshot(*m_form);

    m_emulator->clearRecords();
    QPushButton *button = op == opReadAll    ? m_form->btnReadFlash
                          : op == opWriteAll ? m_form->btnWriteFlash
                                             : m_form->btnBasRead;
    click(button, 0);
    QVERIFY(waitForFrames(1));
    QTest::qWait(kQuietMs);

    QCOMPARE(snapshot(*m_form), before);
    QCOMPARE(m_form->next_op, op);
    QCOMPARE(m_boxes->count(), 0);
    QCOMPARE(int(m_emulator->receivedFrames().size()), 1);
    // Until the reply time-out ends the operation with its word; still connected.
    QVERIFY(waitForBox(QStringLiteral("The controller did not answer!")));
    QCOMPARE(m_form->next_op, opIdle);
    QCOMPARE(int(m_emulator->receivedFrames().size()), 1);
    usableAgain();
}

// More than the 1,024 bytes of one chunk without a pause: the whole reply at the front
// is taken once, the surplus is dropped, and nothing is written out of bounds.
void tst_Soak::oversizeChunk()
{
    m_emulator->setFault(Fault::OversizeReply);
    // Unpaced: at line speed the 1,024 bytes would take longer than the reply time-out.
    m_emulator->setPaced(false);
    m_form->setValue(FieldId::speBasAssist3CurrLim, 77);
    click(m_form->btnBasRead, 0);
    QVERIFY(waitForBox(QStringLiteral("Basic flash read successful")));
    QTest::qWait(kQuietMs);
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_form->value(FieldId::speBasAssist3CurrLim), 1);
    QCOMPARE(m_form->next_op, opIdle);
    usableAgain();
}

void tst_Soak::soak()
{
    const int cycles = qEnvironmentVariableIsSet("TORVANE_SOAK_CYCLES")
                           ? qEnvironmentVariableIntValue("TORVANE_SOAK_CYCLES")
                           : 40;
    m_emulator->setPaced(false);

    // Number fields alternate between two values inside their ranges, so every cycle
    // writes something new and the read that follows must bring exactly that back.
    std::vector<FieldId> numbers;
    for (int i = 0; i < kParameterFieldCount; ++i) {
        const auto id = static_cast<FieldId>(i);
        if (fieldDef(id).kind == FieldKind::Number)
            numbers.push_back(id);
    }
    const QStringList start = snapshot(*m_form);
    const auto setCycleValues = [&](int cycle) {
        for (FieldId id : numbers) {
            const int base = start.at(int(id)).toInt();
            const int other = base > fieldDef(id).minValue ? base - 1 : base + 1;
            m_form->setValue(id, cycle % 2 ? other : base);
        }
    };

    long rssStart = 0;
    int fdsStart = 0;
    QStringList written;
    const int warmUp = std::min(2, cycles);
    for (int cycle = 0; cycle < cycles; ++cycle) {
        if (cycle == warmUp) {
            rssStart = statusKiB("VmRSS:");
            fdsStart = openDescriptors();
        }
        setCycleValues(cycle);
        written = snapshot(*m_form);
        click(m_form->btnWriteFlash);
        QVERIFY2(waitForBox(QStringLiteral("Flash write successful")),
                 qPrintable(QStringLiteral("cycle %1").arg(cycle)));
        setCycleValues(cycle + 1); // the read must undo this
        click(m_form->btnReadFlash);
        QVERIFY2(waitForBox(QStringLiteral("Flash read successful")),
                 qPrintable(QStringLiteral("cycle %1").arg(cycle)));
        QCOMPARE(snapshot(*m_form), written);
    }
    QTest::qWait(300); // the last restart and the box's answer
    const long rssEnd = statusKiB("VmRSS:");
    const int fdsEnd = openDescriptors();
    qInfo("%d cycles; VmRSS %ld -> %ld KiB; descriptors %d -> %d", cycles, rssStart, rssEnd,
          fdsStart, fdsEnd);
    if (cycles > warmUp) {
        if (kMemoryBoundHolds)
            QVERIFY2(rssEnd - rssStart <= 8 * 1024, "resident memory grew by more than 8 MB");
        QVERIFY2(fdsEnd - fdsStart <= 4, "open descriptors grew by more than 4");
    }
    QCOMPARE(m_boxes->count(), 2 * cycles);
    for (char letter : {'R', 'S', 'T'}) {
        const QByteArray request = codec::WriteRequest(letter, *m_form);
        QCOMPARE(m_emulator->block(letter).toHex(' '),
                 request.mid(3, deviceValueCount(letter)).toHex(' '));
    }
}

QTEST_MAIN(tst_Soak)
#include "tst_soak.moc"
