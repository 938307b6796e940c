#include "cli/LinkSession.h"

#include "cli/CliError.h"
#include "cli/Console.h"
#include "cli/InterruptWatch.h"
#include "link/CommsError.h"
#include "link/FrameViews.h"
#include "settings/BlockTable.h"
#include "settings/FieldCaptions.h"
#include "settings/FieldTable.h"

namespace torvane::cli {

namespace {

// The window's informative text goes beneath the message, indented.
QString withDetails(QString text, const QString &details)
{
    if (!details.isEmpty())
        text += QStringLiteral("\n  ") +
                QString(details).replace(QLatin1Char('\n'), QStringLiteral("\n  "));
    return text;
}

QString withFullStop(QString text)
{
    // As the window's error report shows such texts.
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        text += QLatin1Char('.');
    return text;
}

} // namespace

LinkSession::LinkSession(FieldAccess &fields, Console &console, InterruptWatch &interrupts)
    : m_fields(fields), m_console(console), m_interrupts(interrupts),
      m_port(m_comm, [this](const QByteArray &frame) { onRequest(frame); }), m_feedback(console),
      m_link(m_nextOp, m_port, fields, m_feedback, m_window)
{
    connect(&m_comm, &TComm::ReceiveData, this, &LinkSession::onChunk);
    connect(&m_window, &ConsoleLinkWindow::connectTimerElapsed, this, &LinkSession::onConnectTimer);
    connect(&m_interrupts, &InterruptWatch::interrupt, this,
            [this] { fail(CliError(exitInterrupted, QStringLiteral("Interrupted."))); });

    m_replyTimer.setSingleShot(true);
    m_replyTimer.setInterval(kReplyTimeoutMs);
    connect(&m_replyTimer, &QTimer::timeout, this, [this] {
        checkLine();
        fail(CliError(exitLineLost,
                      QStringLiteral("No reply from the controller while %1 (nothing within "
                                     "%2 s); port closed.")
                          .arg(m_stage)
                          .arg(kReplyTimeoutMs / 1000)));
    });
    m_handshakeTimer.setSingleShot(true);
    connect(&m_comm, &TComm::lineLost, this, &LinkSession::onLineLost);
}

LinkSession::~LinkSession()
{
    close();
}

void LinkSession::connectController(const QString &port, int timeoutMs)
{
    close();
    m_window.setPortName(port);
    m_stage =
        m_connectStage.isEmpty() ? QStringLiteral("connecting to %1").arg(port) : m_connectStage;
    m_console.progress(m_stage);
    try {
        m_link.btnPortConnectClick();
    } catch (const UserError &e) {
        throw CliError(exitPortUnusable,
                       QStringLiteral("%1: %2").arg(port, withFullStop(e.message())));
    }
    m_open = true;
    connect(
        &m_handshakeTimer, &QTimer::timeout, this,
        [this, port, timeoutMs] {
            fail(CliError(exitNoController,
                          QStringLiteral("No controller answered on %1 within %2 s.")
                              .arg(port)
                              .arg(timeoutMs / 1000.0)));
        },
        Qt::SingleShotConnection);
    run(Goal::Connected, timeoutMs);
    m_handshakeTimer.disconnect(this);
}

bool LinkSession::tryConnect(const QString &port, int timeoutMs)
{
    try {
        connectController(port, timeoutMs);
        return true;
    } catch (const CliError &e) {
        close();
        if (e.code() == exitInterrupted)
            throw;
        return false;
    }
}

void LinkSession::readAll()
{
    m_link.transferAll(Transfer::Read);
    run(Goal::Read, 0);
}

void LinkSession::writeAll()
{
    try {
        m_link.transferAll(Transfer::Write);
    } catch (const EConvertError &e) {
        throw CliError(
            exitBadUsage,
            QStringLiteral("The profile cannot be written: %1").arg(withFullStop(e.message())));
    }
    run(Goal::Written, 0);
}

void LinkSession::close()
{
    m_handshakeTimer.stop();
    m_replyTimer.stop();
    if (!m_open)
        return;
    m_link.btnPortDisconnectClick();
    m_open = false;
    m_window.setBlockButtonsEnabled(false);
    m_console.progress({});
}

void LinkSession::pause(int milliseconds)
{
    QEventLoop loop;
    m_loop = &loop;
    m_goal = Goal::Connected;
    m_reached = false;
    QTimer::singleShot(milliseconds, &loop, [this] {
        m_reached = true;
        finish();
    });
    if (m_interrupts.interrupted())
        throw CliError(exitInterrupted, QStringLiteral("Interrupted."));
    loop.exec();
    m_loop = nullptr;
    if (m_error) {
        const CliError error = *m_error;
        m_error.reset();
        throw error;
    }
}

QByteArray LinkSession::sentValues(char letter) const
{
    const auto it = m_sent.find(letter);
    return it == m_sent.end() ? QByteArray() : it->second;
}

void LinkSession::forgetValues()
{
    m_sent.clear();
    m_read.clear();
}

QByteArray LinkSession::readValues(char letter) const
{
    const auto it = m_read.find(letter);
    return it == m_read.end() ? QByteArray() : it->second;
}

void LinkSession::run(Goal goal, int handshakeTimeoutMs)
{
    QEventLoop loop;
    m_loop = &loop;
    m_goal = goal;
    m_reached = false;
    m_error.reset();
    m_feedback.clear();
    if (m_interrupts.interrupted())
        m_error = std::make_unique<CliError>(exitInterrupted, QStringLiteral("Interrupted."));
    // What the first request's hand-off already said.
    checkGoal();
    if (!m_error && !m_reached) {
        if (goal == Goal::Connected && handshakeTimeoutMs > 0)
            m_handshakeTimer.start(handshakeTimeoutMs);
        loop.exec();
    }
    m_loop = nullptr;
    m_handshakeTimer.stop();
    m_replyTimer.stop();
    if (m_error) {
        const CliError error = *m_error;
        m_error.reset();
        close();
        throw error;
    }
}

void LinkSession::onRequest(const QByteArray &frame)
{
    const codec::RequestView request = codec::viewRequest(frame);
    using Kind = codec::RequestView::Kind;
    if (request.kind != Kind::Read && request.kind != Kind::Write)
        return;
    ++m_requestsSent;
    m_awaited = request.letter;
    if (request.kind == Kind::Write) {
        m_sent[request.letter] = request.deviceValues;
        m_stage = blockStage("writing", request.letter);
    } else {
        m_stage = blockStage(m_verifying ? "verifying" : "reading", request.letter);
    }
    m_console.progress(m_stage);
    m_replyTimer.start();
}

QString LinkSession::blockStage(const char *verb, char letter) const
{
    return QStringLiteral("%1 %2").arg(QLatin1String(verb), pageCaption(pageOfBlock(letter)));
}

void LinkSession::onChunk(const QByteArray &chunk)
{
    if (m_loop == nullptr)
        return; // nothing under way: the window would drop it too (next_op is idle)
    const int sentBefore = m_requestsSent;
    const bool reading = isReading(m_nextOp);
    const bool writing = m_nextOp == NextOp::opWriteAll;
    const char awaited = m_awaited;
    if (reading) {
        const QByteArray values = codec::readReplyValues(awaited, chunk);
        if (!values.isEmpty())
            m_read[awaited] = values;
    }
    try {
        m_link.CommPortReceiveData(chunk);
    } catch (const UserError &e) {
        // A restart between two blocks could not reopen the port.
        fail(CliError(exitLineLost, QStringLiteral("The line was lost while %1: %2")
                                        .arg(m_stage, withFullStop(e.message()))));
        return;
    }
    checkGoal();
    if (m_reached || m_error)
        return;
    // Inside "Write Flash" an acknowledgement that neither accepts nor names a field
    // ends the chain without a word; the tool must not wait for a reply that will not
    // come.
    if (writing && m_nextOp == NextOp::opWriteAll && m_requestsSent == sentBefore &&
        !chunk.isEmpty() && chunk.at(0) == awaited &&
        chunk.size() >= codec::RequiredReplyLength(quint8(awaited), true)) {
        fail(CliError(exitRejected, QStringLiteral("The controller did not accept the %1 block.")
                                        .arg(pageCaption(pageOfBlock(awaited)))));
    }
}

void LinkSession::onConnectTimer()
{
    try {
        m_link.TimerConnectTimer();
    } catch (const UserError &e) {
        fail(CliError(exitLineLost, withFullStop(e.message())));
        return;
    }
    checkGoal();
}

void LinkSession::onLineLost()
{
    if (!m_open)
        return;
    try {
        m_link.CommPortLineLost(); // the window's report, and the state Disconnect leaves
    } catch (const UserError &) {
    }
    m_open = false;
    checkGoal();
    // Outside an operation the next one finds the port closed.
}

void LinkSession::checkLine()
{
    if (m_open && !m_comm.isOpen())
        fail(CliError(exitLineLost, QStringLiteral("The line to %1 was lost while %2; port closed.")
                                        .arg(m_window.pickedPortName(), m_stage)));
}

void LinkSession::checkGoal()
{
    if (m_error)
        return;
    if (!m_feedback.lastError().isEmpty()) {
        // A lost line, or a refused hand-off: the port is no longer open.
        fail(CliError(exitLineLost, withDetails(QStringLiteral("%1 (%2, while %3; port closed)")
                                                    .arg(m_feedback.lastError(),
                                                         m_window.pickedPortName(), m_stage),
                                                m_feedback.lastErrorDetails())));
        return;
    }
    if (m_feedback.rejectionComplete()) {
        const ConsoleFeedback::Rejection &r = m_feedback.rejection();
        fail(CliError(exitRejected, withDetails(QStringLiteral("%1 (%2, page %3)")
                                                    .arg(r.message, fieldCaptionWithUnit(*r.field),
                                                         pageCaption(r.page)),
                                                r.details)));
        return;
    }
    switch (m_goal) {
    case Goal::Connected:
        m_reached = m_window.connected();
        break;
    case Goal::Read:
        m_reached = m_feedback.lastInformation() == QLatin1String("Flash read successful");
        break;
    case Goal::Written:
        m_reached = m_feedback.lastInformation() == QLatin1String("Flash write successful");
        break;
    }
    if (m_reached)
        finish();
}

void LinkSession::fail(CliError error)
{
    if (m_loop == nullptr || m_error)
        return;
    m_error = std::make_unique<CliError>(std::move(error));
    finish();
}

void LinkSession::finish()
{
    m_replyTimer.stop();
    m_handshakeTimer.stop();
    m_console.progress({});
    if (m_loop != nullptr)
        m_loop->quit();
}

} // namespace torvane::cli
