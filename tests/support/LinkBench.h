#pragma once

#include "tools/emulator/ControllerEmulator.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

class MessageBoxWatcher;
class QPushButton;
class QSignalSpy;
class TMainForm;

namespace torvane::test {

// The two ends of an end-to-end test: the program's window (shown) and an emulated
// controller on a pseudo-terminal, with a watcher that records and answers every
// message box. The window's link is real: TComm, its serial thread and the line at
// 1200 baud.
class LinkBench
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    LinkBench();
    ~LinkBench();
    LinkBench(const LinkBench &) = delete;
    LinkBench &operator=(const LinkBench &) = delete;

    // Starts the emulator, shows the window and picks the emulator's port (linkPath: see
    // ControllerEmulator::start).
    bool start(const QString &linkPath = {});
    // Stops the emulator and starts a fresh one (a new port), picked in the port list.
    bool replaceEmulator(const QString &linkPath = {});

    TMainForm &form() const { return *m_form; }
    ControllerEmulator &emulator() const { return *m_emulator; }
    MessageBoxWatcher &boxes() const { return *m_boxes; }

    // Adds the name to the port list unless it is there, and selects it.
    void pickPort(const QString &name);
    // A person's click on an enabled button; its handler has run when this returns.
    static void click(QPushButton *button);

    // Presses "Connect" and waits for the connected set and the port's restart after
    // the controller's identity. The emulator's records and the chunk count are cleared
    // before the press and again afterwards.
    bool connectController();

    // Chunks the window has handled (its receive event has returned for each).
    int chunkCount() const;
    bool waitForChunks(int count, int timeoutMs) const;
    void clearRecords();

    QList<QByteArray> frames() const;
    // What crossed the line since the records were cleared, for a failure's message: the
    // requests the emulator received and the size and first byte of each chunk handled.
    QString lineRecord() const;
    // The port events the emulator saw in [from, to], e.g. "closed opened".
    QString portEventsBetween(TimePoint from, TimePoint to = TimePoint::max()) const;

    // Every field's text and value, the low-battery items and the current-limit
    // maximum: taken before and after something that must change none of them.
    QStringList fieldSnapshot() const;
    // The same, for the fields of one block only.
    QStringList blockSnapshot(char letter) const;

    // The connected set: Connect off, Disconnect and the eight block buttons on.
    bool hasConnectedSet() const;
    // The disconnected set: Connect on, Disconnect and the block buttons off.
    bool hasDisconnectedSet() const;

private:
    std::unique_ptr<MessageBoxWatcher> m_boxes;
    std::unique_ptr<ControllerEmulator> m_emulator;
    std::unique_ptr<TMainForm> m_form;
    std::unique_ptr<QSignalSpy> m_chunks;
};

// A write request as the controller must see it: 16, letter, count, values, checksum
// (the sum of everything after the first byte).
QByteArray writeFrame(char letter, const QByteArray &deviceValues);

} // namespace torvane::test
