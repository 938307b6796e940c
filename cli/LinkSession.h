#pragma once

#include "cli/ConsoleFeedback.h"
#include "cli/ConsoleLinkWindow.h"
#include "cli/RecordingPort.h"
#include "link/LinkControl.h"
#include "link/NextOp.h"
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

// The link control driven from the command line: the same handshake, chains, dispatch
// and follow-ups as the window's buttons, on the same serial layer. What the window
// leaves open the tool closes: a reply that does not come within a few seconds, a line
// that is lost, Ctrl+C, each end the operation with a CliError naming the block.
// The port is released when the session ends, whatever ended it.
class LinkSession : public QObject
{
    Q_OBJECT

public:
    static constexpr int kReplyTimeoutMs = 3000;

    LinkSession(FieldAccess &fields, Console &console, InterruptWatch &interrupts);
    ~LinkSession() override;

    // "Connect" until the identity has arrived. Throws CliError: exitPortUnusable when the
    // port cannot be opened, exitNoController when nothing answered within timeoutMs,
    // exitLineLost, exitInterrupted.
    void connectController(const QString &port, int timeoutMs);
    // The same for the workshop loop: false when the port cannot be opened or no
    // controller answered within timeoutMs (0: no limit). Throws only exitInterrupted.
    bool tryConnect(const QString &port, int timeoutMs);

    // "Read Flash" / "Write Flash" to their end. Throw CliError: exitRejected,
    // exitLineLost, exitInterrupted; writeAll exitBadUsage when the fields cannot be
    // encoded (a low-battery text that is no whole number).
    void readAll();
    void writeAll();

    // "Disconnect". Safe to call when closed.
    void close();

    // Waits while the event loop runs (interruptible by Ctrl+C).
    void pause(int milliseconds);

    // The read chain's progress says "verifying" instead of "reading".
    void setVerifying(bool verifying) { m_verifying = verifying; }

    // The device values of the last WriteRequest sent and the last ReadReply taken for
    // a block, in frame order; empty when none.
    QByteArray sentValues(char letter) const;
    QByteArray readValues(char letter) const;
    // Forgets those, for the next controller of a run.
    void forgetValues();

    // The progress line's text while the handshake is repeated ("connecting to PORT"
    // when empty).
    void setConnectStage(const QString &stage) { m_connectStage = stage; }

private:
    enum class Goal
    {
        Connected,
        Read,
        Written
    };

    void run(Goal goal, int handshakeTimeoutMs);
    void onRequest(const QByteArray &frame);
    void onChunk(const QByteArray &chunk);
    void onConnectTimer();
    void onLineLost();
    void checkLine();
    void checkGoal();
    void fail(CliError error);
    void finish();
    QString blockStage(const char *verb, char letter) const;

    FieldAccess &m_fields;
    Console &m_console;
    InterruptWatch &m_interrupts;
    TComm m_comm;
    RecordingPort m_port;
    ConsoleFeedback m_feedback;
    ConsoleLinkWindow m_window;
    NextOp m_nextOp = NextOp::opIdle;
    LinkControl m_link;

    QEventLoop *m_loop = nullptr;
    Goal m_goal = Goal::Connected;
    bool m_reached = false;
    std::unique_ptr<CliError> m_error;
    QTimer m_replyTimer;
    QTimer m_handshakeTimer;
    QString m_stage;
    QString m_connectStage;
    char m_awaited = 0;
    int m_requestsSent = 0;
    bool m_verifying = false;
    bool m_open = false;
    std::map<char, QByteArray> m_sent;
    std::map<char, QByteArray> m_read;
};

} // namespace torvane::cli
