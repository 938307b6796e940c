#pragma once

#include "link/LinkControl.h"
#include "link/LinkEvents.h"
#include "link/NextOp.h"
#include "link/Operation.h"
#include "link/TComm.h"

#include <QByteArray>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <map>
#include <optional>

namespace torvane::cli {

class CliError;
class Console;
class InterruptWatch;

// The link control driven from the command line: the same handshake, chains, dispatch,
// follow-ups and operation reports as the window's buttons, on the same serial layer.
// It is the link's receiver: each event becomes a line, a progress stage or the
// command's error. Each operation ends with the link control's one report; anything but
// success ends the command with a CliError that names what was under way and lists the
// blocks written, refused, asked for without an answer and not sent. The port is
// released when the session ends, whatever ended it.
class LinkSession : public QObject, private LinkEvents
{
    Q_OBJECT

public:
    static constexpr int kReplyTimeoutMs = Operation::kReplyTimeoutMs;

    // policies: those of the command's writes (none for a command that only reads).
    LinkSession(FieldAccess &fields, Console &console, InterruptWatch &interrupts,
                LinkPolicies policies = {});
    ~LinkSession() override;

    // "Connect" until the identity has arrived. Throws CliError: exitPortUnusable when the
    // port cannot be opened, exitNoController when nothing answered within timeoutMs,
    // exitLineLost, exitInterrupted.
    void connectController(const QString &port, int timeoutMs);
    // The same for the workshop loop: false when the port cannot be opened or no
    // controller answered within timeoutMs (0: no limit). Throws only exitInterrupted.
    bool tryConnect(const QString &port, int timeoutMs);

    // "Read Flash" / "Write Flash" to their end. Throw CliError: exitRejected,
    // exitLineLost (also for no reply within kReplyTimeoutMs), exitInterrupted;
    // writeAll exitBadUsage when the fields cannot be encoded (a low-battery text that
    // is no whole number).
    void readAll();
    void writeAll();

    // The link control's restore of values to its end, with its report. Throws CliError as
    // writeAll does; a read-back that differs is in the report, not thrown.
    RestoreReport restore(const FieldStore &values);

    // "Disconnect". Safe to call when closed.
    void close();

    // Waits while the event loop runs (interruptible by Ctrl+C).
    void pause(int milliseconds);

    // The report the last operation ended with.
    const OperationReport &lastReport() const { return m_lastReport; }

    // The device values of the last WriteRequest sent for a block, in frame order; empty
    // when none.
    QByteArray sentValues(char letter) const;
    // Forgets those, for the next controller of a run.
    void forgetValues();

    // The progress line's text while the handshake is repeated ("connecting to PORT"
    // when empty).
    void setConnectStage(const QString &stage) { m_connectStage = stage; }

private:
    // Runs the event loop until the operation under way ends (or the handshake's
    // time-out, when above 0); throws its CliError.
    void run(int handshakeTimeoutMs);
    void onChunk(const QByteArray &chunk);
    void onLineLost();

    // LinkEvents
    void on(const event::Requested &requested) override;
    void on(const event::Progress &progress) override;
    void on(const event::Succeeded &succeeded) override;
    void on(const event::Rejected &rejected) override;
    void on(const event::Unencodable &unencodable) override;
    void on(const event::Ended &ended) override;
    void on(const event::RestoreEnded &ended) override;

    CliError errorOf(const OperationReport &report) const;
    void fail(CliError error);
    void finish();
    QString blockStage(const char *verb, char letter) const;

    FieldAccess &m_fields;
    Console &m_console;
    InterruptWatch &m_interrupts;
    TComm m_comm;
    QString m_portName;
    NextOp m_nextOp = NextOp::opIdle;
    LinkControl m_link;

    QEventLoop *m_loop = nullptr;
    std::unique_ptr<CliError> m_error;
    QTimer m_handshakeTimer;
    QString m_stage;
    QString m_connectStage;
    OperationReport m_lastReport;
    std::optional<event::Rejected> m_rejection; // the operation's, when the controller refused
    std::optional<RestoreReport> m_restoreReport;
    bool m_open = false;
    std::map<char, QByteArray> m_sent;
};

} // namespace torvane::cli
