/*
 * Runs the real main window against an emulated controller and gathers what both ends saw. The
 * emulator supplies the request frames and the port events, a signal spy on the window's port
 * supplies the chunks received, and a watcher collects message boxes. A test calls start first,
 * which shows the window and selects the emulator's port, and then connectController, which clicks
 * the button and waits. The records are emptied around connecting, so that what follows can be
 * counted on its own.
 */
#include "support/LinkBench.h"

#include "settings/BlockTable.h"
#include "settings/FieldTable.h"
#include "support/MessageBoxWatcher.h"
#include "support/WindowButtons.h"
#include "ui/MainForm.h"
#include "ui/NumberEdit.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace torvane::test {

namespace {

QString describe(const TMainForm &form, FieldId id)
{
    return QStringLiteral("%1=%2/%3").arg(fieldName(id), form.text(id)).arg(form.value(id));
}

} // namespace

LinkBench::LinkBench()
    : m_boxes(std::make_unique<MessageBoxWatcher>()),
      m_emulator(std::make_unique<ControllerEmulator>()), m_form(std::make_unique<TMainForm>()),
      m_chunks(std::make_unique<QSignalSpy>(&m_form->CommPort, &TComm::ReceiveData))
{
    // The backup read before a first write has tests of its own; the others count and
    // sweep the requests of the write alone.
    m_form->setBackupsFolder({});
}

// The spy goes before the form, since it watches an object inside it.
LinkBench::~LinkBench()
{
    // The window lets go of the port before its other end goes away.
    m_chunks.reset();
    m_form.reset();
    m_emulator.reset();
    m_boxes.reset();
}

bool LinkBench::start(const QString &linkPath)
{
    if (!m_emulator->start(linkPath))
        return false;
    m_form->show();
    if (!QTest::qWaitForWindowExposed(m_form.get()))
        return false;
    // The shipped default profile's cut-off, which the emulator's 48 V controller takes:
    // without a default profile beside the tests the window starts with 10 V, and every
    // connection would bring it within the controller's list.
    m_form->setText(torvane::FieldId::cbbBasLowBat, QStringLiteral("42"));
    pickPort(m_emulator->portName());
    return true;
}

// Swaps the far end while the window stays as it is. The old emulator is stopped before the new
// one starts, so that both may use the same link path. On failure the port selection is left
// unchanged.
bool LinkBench::replaceEmulator(const QString &linkPath)
{
    m_emulator->stop();
    m_emulator = std::make_unique<ControllerEmulator>();
    if (!m_emulator->start(linkPath))
        return false;
    pickPort(m_emulator->portName());
    return true;
}

void LinkBench::pickPort(const QString &name)
{
    int index = m_form->cbbPort->findText(name);
    // A port that the window has not listed is added by hand, so the selection works without a new
    // search for ports.
    if (index < 0) {
        m_form->cbbPort->addItem(name);
        index = m_form->cbbPort->count() - 1;
    }
    m_form->cbbPort->setCurrentIndex(index);
}

void LinkBench::click(QPushButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

bool LinkBench::connectController()
{
    clearRecords();
    click(m_form->btnPortConnect);
    // The connected look alone is not enough: there must also be three port events, the last an
    // opening. Opened, closed, opened passes, while a single opened keeps waiting. The wait keeps
    // the event loop running, for five seconds at most.
    const bool connected = QTest::qWaitFor(
        [&] {
            const auto events = m_emulator->portEvents();
            return hasConnectedSet() && events.size() >= 3 &&
                   events.back().event == ControllerEmulator::PortEvent::Opened;
        },
        5000);
    if (!connected) {
        // Say what the window showed instead, so that a failure on a busy machine can be
        // told from a refused port.
        for (const MessageBoxWatcher::Box &box : m_boxes->boxes())
            qWarning("Connect ended in a box: %s\n%s", qPrintable(box.text),
                     qPrintable(box.informative));
        qWarning("Connect: %d port events, connected set %s", int(m_emulator->portEvents().size()),
                 hasConnectedSet() ? "shown" : "not shown");
    }
    // Drops the chunks that arrived while connecting, so a test's own counts start from zero.
    clearRecords();
    return connected;
}

int LinkBench::chunkCount() const
{
    return int(m_chunks->size());
}

// More chunks than asked for also count as success; false means that the time ran out.
bool LinkBench::waitForChunks(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return chunkCount() >= count; }, timeoutMs);
}

void LinkBench::clearRecords()
{
    m_emulator->clearRecords();
    m_chunks->clear();
}

QList<QByteArray> LinkBench::frames() const
{
    QList<QByteArray> result;
    for (const auto &frame : m_emulator->receivedFrames())
        result.append(frame.bytes);
    return result;
}

// Puts both directions into one line of text for failure messages or comparison. A chunk of three
// bytes starting with 0x51 reads "3 bytes, first 51".
QString LinkBench::lineRecord() const
{
    QStringList requests;
    for (const QByteArray &frame : frames())
        requests << QString::fromLatin1(frame.toHex(' '));
    QStringList chunks;
    for (const QList<QVariant> &arguments : *m_chunks) {
        const QByteArray chunk = arguments.at(0).toByteArray();
        chunks << QStringLiteral("%1 bytes, first %2")
                      .arg(chunk.size())
                      .arg(QString::fromLatin1(chunk.left(1).toHex()));
    }
    return QStringLiteral("requests [%1]; chunks handled [%2]")
        .arg(requests.join(QStringLiteral(", ")), chunks.join(QStringLiteral(", ")));
}

// Both ends of the span are included. The names follow the order of the records, for example
// "closed opened", and the text is empty when nothing happened.
QString LinkBench::portEventsBetween(TimePoint from, TimePoint to) const
{
    QStringList names;
    for (const auto &record : m_emulator->portEvents()) {
        if (record.at >= from && record.at <= to)
            names << (record.event == ControllerEmulator::PortEvent::Opened
                          ? QStringLiteral("opened")
                          : QStringLiteral("closed"));
    }
    return names.join(QLatin1Char(' '));
}

QStringList LinkBench::fieldSnapshot() const
{
    QStringList snapshot;
    for (int i = 0; i < kFieldCount; ++i)
        snapshot << describe(*m_form, FieldId(i));
    // The choices on offer and the upper limit can change while text and value stay the same, so
    // they are recorded separately.
    snapshot << QStringLiteral("low-battery items=") +
                    m_form->items(FieldId::cbbBasLowBat).join(QLatin1Char(','));
    snapshot << QStringLiteral("current-limit maximum=%1").arg(m_form->speBasCurrLim->maxValue());
    return snapshot;
}

QStringList LinkBench::blockSnapshot(char letter) const
{
    QStringList snapshot;
    for (FieldId id : fieldsOfBlock(letter))
        snapshot << describe(*m_form, id);
    return snapshot;
}

bool LinkBench::hasConnectedSet() const
{
    // Fully qualified because the bare name would find this member, which takes no form.
    return torvane::test::hasConnectedSet(*m_form);
}

bool LinkBench::hasDisconnectedSet() const
{
    return torvane::test::hasDisconnectedSet(*m_form);
}

// Builds the frame a write should send: 0x16, the letter, the number of values, the values and a
// checksum. The count travels in one byte, so at most 255 values fit.
QByteArray writeFrame(char letter, const QByteArray &deviceValues)
{
    QByteArray frame;
    frame.append(char(0x16)).append(letter).append(char(deviceValues.size())).append(deviceValues);
    unsigned sum = 0;
    // Starts at 1 because the leading 0x16 is not part of the sum. Letter 0x52 with the values 01
    // 02 gives 52 + 02 + 01 + 02 = 57 in hex, so the frame is 16 52 02 01 02 57. Without quint8,
    // bytes from 0x80 up could count as negative.
    for (int i = 1; i < frame.size(); ++i)
        sum += quint8(frame[i]);
    return frame.append(char(sum & 0xFF));
}

} // namespace torvane::test
