/*
 * Turns the link control's asynchronous, event-driven operations into blocking calls that return
 * or throw a CliError. A public call starts an operation on m_link, then run() spins a local event
 * loop. Meanwhile serial bytes go in through onChunk() and the link answers through the on()
 * handlers, which set the stage text, collect results and end the loop through finish() or fail().
 * m_loop marks that a wait is under way, m_error carries the failure out of the handlers, and
 * m_open says whether there is a connection to release. After a failure run() closes the session,
 * so connectController() must come before the next operation.
 */
#include "cli/LinkSession.h"

#include "cli/CliError.h"
#include "cli/Console.h"
#include "cli/InterruptWatch.h"
#include "link/CommsError.h"
#include "link/OperationReport.h"
#include "settings/BlockTable.h"
#include "settings/FieldCaptions.h"
#include "settings/FieldTable.h"

#include <QStringList>

namespace torvane::cli {

namespace {

// The window's informative text goes beneath the message, indented.
QString withDetails(QString text, const QString &details)
{
    // The replacement indents follow-on lines too: details of "a\nb" come out as two lines beneath
    // the text, each two spaces in.
    if (!details.isEmpty())
        text += QStringLiteral("\n  ") +
                QString(details).replace(QLatin1Char('\n'), QStringLiteral("\n  "));
    return text;
}

// Only a last character that sorts above '.' gets the stop. Letters and digits do, so "Error 5"
// becomes "Error 5.", while a text ending in '.' or ')' stays as it is.
QString withFullStop(QString text)
{
    // As the window's error report shows such texts.
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        text += QLatin1Char('.');
    return text;
}

} // namespace

// m_link is given m_nextOp and m_comm, so both must stay declared before it in the class: members
// are built in declaration order and destroyed in reverse.
LinkSession::LinkSession(FieldAccess &fields, Console &console, InterruptWatch &interrupts,
                         LinkPolicies policies)
    : m_fields(fields), m_console(console), m_interrupts(interrupts),
      m_link(m_nextOp, m_comm, fields, *this, std::move(policies))
{
    connect(&m_comm, &TComm::ReceiveData, this, &LinkSession::onChunk);
    connect(&m_interrupts, &InterruptWatch::interrupt, this, [this] {
        // A block operation ends with its lists; anything else with the bare word.
        if (m_link.busy())
            m_link.interrupt();
        else
            fail(CliError(exitInterrupted, QStringLiteral("Interrupted.")));
    });
    m_handshakeTimer.setSingleShot(true);
    connect(&m_comm, &TComm::lineLost, this, &LinkSession::onLineLost);
}

// Runs during stack unwinding as well, so a command that leaves by an exception still disconnects.
LinkSession::~LinkSession()
{
    close();
}

void LinkSession::connectController(const QString &port, int timeoutMs)
{
    // Lets one session be connected again and again, as the repeat loop does; an earlier
    // connection is ended first.
    close();
    m_portName = port;
    m_stage =
        m_connectStage.isEmpty() ? QStringLiteral("connecting to %1").arg(port) : m_connectStage;
    m_console.progress(m_stage);
    try {
        m_link.connect(port);
    } catch (const UserError &e) {
        // The reason and the remedy beneath, as the window's box shows them.
        throw CliError(exitPortUnusable,
                       withDetails(QStringLiteral("%1: %2").arg(port, withFullStop(e.message())),
                                   e.details()));
    }
    // Set only once the port has opened, so that close() does not disconnect a link that never
    // came up.
    m_open = true;
    // The limit is shown in seconds with its fraction: 1500 ms reads "1.5 s". With a timeoutMs of
    // 0, run() never starts the timer and the wait has no limit.
    connect(
        &m_handshakeTimer, &QTimer::timeout, this,
        [this, port, timeoutMs] {
            fail(CliError(exitNoController,
                          QStringLiteral("No controller answered on %1 within %2 s.")
                              .arg(port)
                              .arg(timeoutMs / 1000.0)));
        },
        Qt::SingleShotConnection);
    run(timeoutMs);
    // After a handshake that succeeded the timer has not fired, so its single-shot connection is
    // still there. Left in place, it would report this call's port and limit when a later connect
    // timed out.
    m_handshakeTimer.disconnect(this);
}

bool LinkSession::tryConnect(const QString &port, int timeoutMs)
{
    try {
        connectController(port, timeoutMs);
        return true;
    } catch (const CliError &e) {
        close();
        // An interrupt must end the caller's retry loop, so it is passed on; other failures just
        // mean "not yet".
        if (e.code() == exitInterrupted)
            throw;
        return false;
    }
}

void LinkSession::readAll()
{
    m_link.read(Blocks::all());
    // 0 leaves the handshake timer off; silence during a chain ends it through the report, as
    // OperationEnd::NoAnswer.
    run(0);
}

void LinkSession::writeAll()
{
    // Catches what fails to encode while the chain is being started. A block that fails later,
    // inside the event loop, arrives as event::Unencodable and gets the same message and exit
    // code.
    try {
        m_link.write(Blocks::all());
    } catch (const EConvertError &e) {
        throw CliError(
            exitBadUsage,
            QStringLiteral("The profile cannot be written: %1").arg(withFullStop(e.message())));
    }
    run(0);
}

RestoreReport LinkSession::restore(const FieldStore &values)
{
    // Without this, a restore that sends no RestoreEnded would return the report of the one
    // before; now it returns an empty one.
    m_restoreReport.reset();
    try {
        m_link.restore(values);
    } catch (const EConvertError &e) {
        throw CliError(
            exitBadUsage,
            QStringLiteral("The backup cannot be written: %1").arg(withFullStop(e.message())));
    }
    run(0);
    return m_restoreReport.value_or(RestoreReport{});
}

// The timer is stopped even when nothing is open. m_open turns a second call, or one after a lost
// line, into a no-op.
void LinkSession::close()
{
    m_handshakeTimer.stop();
    if (!m_open)
        return;
    m_link.disconnect();
    m_open = false;
    m_console.progress({});
}

void LinkSession::pause(int milliseconds)
{
    QEventLoop loop;
    m_loop = &loop;
    // With the loop as context, the timer's call is dropped if an interrupt ends the pause early
    // and the loop is destroyed.
    QTimer::singleShot(milliseconds, &loop, [this] { finish(); });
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
}

// Called right after an operation was started on m_link. It clears the error and rejection of the
// operation before, waits, and throws what fail() stored.
void LinkSession::run(int handshakeTimeoutMs)
{
    QEventLoop loop;
    m_loop = &loop;
    m_error.reset();
    m_rejection.reset();
    // Ctrl+C may have come before this loop existed, when the signal's handler had no loop to end.
    // If m_link.interrupt() already reports the end, that error with its block lists stands, since
    // fail() keeps the first.
    if (m_interrupts.interrupted()) {
        m_link.interrupt();
        fail(CliError(exitInterrupted, QStringLiteral("Interrupted.")));
    }
    // A quit() before exec() has no effect, so the loop must not be entered once an error is
    // stored or when nothing is under way; it would then wait for an end that has already passed.
    if (!m_error && (m_link.busy() || m_nextOp == NextOp::opConnect)) {
        if (handshakeTimeoutMs > 0)
            m_handshakeTimer.start(handshakeTimeoutMs);
        loop.exec();
    }
    m_loop = nullptr;
    m_handshakeTimer.stop();
    if (m_error) {
        // Copied out so that m_error is empty again before close() and the throw; a stale error
        // would make fail() ignore the next one.
        const CliError error = *m_error;
        m_error.reset();
        close();
        throw error;
    }
}

void LinkSession::on(const event::Requested &requested)
{
    if (requested.transfer == Transfer::Write) {
        // A later write of the same block replaces the entry, so sentValues() gives the last
        // request's values, whether or not it was answered.
        m_sent[requested.block] = requested.values;
        m_stage = blockStage("writing", requested.block);
    } else {
        m_stage = blockStage(requested.operation == OperationKind::Backup   ? "backing up"
                             : requested.operation == OperationKind::Verify ? "verifying"
                                                                            : "reading",
                             requested.block);
    }
}

void LinkSession::on(const event::Progress &progress)
{
    // The line is drawn from the first request on, with the stage that request set.
    if (progress.done > 0)
        m_console.progress(m_stage, progress.done, progress.total);
}

void LinkSession::on(const event::Succeeded &succeeded)
{
    m_console.note(succeeded.text);
    if (succeeded.details.isEmpty())
        return;
    // A write's success and what its read-back found are notes, quiet under -q; what a
    // read found beyond the lists is said always.
    if (writes(succeeded.operation))
        m_console.note(succeeded.details);
    else
        m_console.message(succeeded.details);
}

void LinkSession::on(const event::Rejected &rejected)
{
    // Kept until the operation's Ended event, where on(Ended) and errorOf() take the field and
    // page from it; it must therefore arrive first.
    m_rejection = rejected;
}

void LinkSession::on(const event::Unencodable &unencodable)
{
    // The next block of the chain could not be encoded.
    fail(CliError(exitBadUsage, QStringLiteral("The profile cannot be written: %1")
                                    .arg(withFullStop(unencodable.message))));
}

void LinkSession::on(const event::RestoreEnded &ended)
{
    m_restoreReport = ended.report;
}

QString LinkSession::blockStage(const char *verb, char letter) const
{
    return QStringLiteral("%1 %2").arg(QLatin1String(verb), pageCaption(pageOfBlock(letter)));
}

void LinkSession::onChunk(const QByteArray &chunk)
{
    // Also passes chunks on during pause(), which sets m_loop as well.
    if (m_loop == nullptr)
        return; // nothing under way: the window would drop it too (next_op is idle)
    m_link.serialInput().received(chunk);
}

void LinkSession::onLineLost()
{
    if (!m_open)
        return;
    // Cleared before the link is told, so that the close() in run() does not disconnect a line
    // that is already gone.
    m_open = false;
    // The operation under way ends with its report; outside one, the next finds the
    // port closed and ends the same way.
    m_link.serialInput().lineLost();
}

void LinkSession::on(const event::Ended &ended)
{
    const OperationReport &report = ended.report;
    // Stored before the outcome is judged, so lastReport() also describes an operation that
    // failed.
    m_lastReport = report;
    // Values read back that differ are the write command's to name, field by field.
    if (report.end == OperationEnd::Done || !report.mismatches.empty()) {
        finish();
        return;
    }
    CliError error = errorOf(report);
    if (report.kind == OperationKind::Backup) {
        // Read, not kept: the write had not begun.
        WriteOutcome outcome;
        // Blocks the backup did read are listed as not sent too, because the outcome tells of the
        // write.
        for (const OperationReport::Block &block : report.blocks)
            outcome.notSent << pageCaption(pageOfBlock(block.letter));
        error.setOutcome(outcome);
    } else if (report.writes()) {
        using enum BlockOutcome;
        // The refused field is named only when the refusal is what ended the operation. The last
        // two members stay empty here.
        error.setOutcome({report.blocksWith(Done),
                          report.blocksWith(Refused),
                          report.blocksWith(SentNoAnswer),
                          report.blocksWith(NotSent),
                          report.end == OperationEnd::Rejected && m_rejection
                              ? std::optional<FieldId>(m_rejection->field)
                              : std::nullopt,
                          {},
                          {}});
    }
    fail(std::move(error));
}

// Builds the message from the report plus m_stage, which still names the last block requested, and
// m_rejection. on(Ended) does not call it for Done.
CliError LinkSession::errorOf(const OperationReport &ended) const
{
    const QString port = m_portName;
    // The same lists for every failure: what the controller now holds from this chain.
    const QString lists =
        ended.kind == OperationKind::Connect ? QString() : report::blockLists(ended);
    switch (ended.end) {
    case OperationEnd::Done:
        break;
    case OperationEnd::Rejected:
        if (ended.kind == OperationKind::Backup) {
            // Read, but not kept: nothing was written.
            return CliError(
                exitOutputFailed,
                withDetails(QStringLiteral("%1 %2").arg(ended.message, withFullStop(ended.cause)),
                            lists));
        }
        // With a Rejected event the message names field and page; without one, only the report's
        // own message and cause are left to show.
        if (m_rejection) {
            const event::Rejected &r = *m_rejection;
            return CliError(
                exitRejected,
                withDetails(QStringLiteral("%1 (%2, page %3)")
                                .arg(r.message, fieldCaptionWithUnit(r.field), pageCaption(r.page)),
                            lists));
        }
        return CliError(exitRejected,
                        withDetails(ended.message,
                                    ended.cause.isEmpty()
                                        ? lists
                                        : lists + QStringLiteral("\nCause: %1.").arg(ended.cause)));
    case OperationEnd::NoAnswer:
        return CliError(exitLineLost,
                        withDetails(QStringLiteral("No reply from the controller while %1 "
                                                   "(nothing within %2 s); port closed.")
                                        .arg(m_stage)
                                        .arg(kReplyTimeoutMs / 1000),
                                    lists));
    case OperationEnd::LineLost: {
        // The fixed text stands alone, as the window's box has it; where, the lists and
        // the cause go beneath.
        QStringList details{QStringLiteral("%1, while %2; port closed.").arg(port, m_stage)};
        if (!lists.isEmpty())
            details << lists;
        if (ended.identified)
            details << QStringLiteral("The identity had arrived; the port did not open again "
                                      "after it.");
        if (!ended.cause.isEmpty())
            details << QStringLiteral("Cause: %1").arg(withFullStop(ended.cause));
        return CliError(exitLineLost, withDetails(ended.message, details.join(u'\n')));
    }
    case OperationEnd::Interrupted:
        return CliError(exitInterrupted, withDetails(QStringLiteral("Interrupted."), lists));
    }
    return CliError(exitLineLost, ended.message);
}

// The first error wins, so a follow-up failure cannot hide the cause. Outside a wait there is
// nobody to throw to, and the error is dropped.
void LinkSession::fail(CliError error)
{
    if (m_loop == nullptr || m_error)
        return;
    m_error = std::make_unique<CliError>(std::move(error));
    finish();
}

// quit() only asks the loop to end; run() or pause() goes on once exec() has returned, so handlers
// may still do work after calling this.
void LinkSession::finish()
{
    m_handshakeTimer.stop();
    m_console.progress({});
    if (m_loop != nullptr)
        m_loop->quit();
}

} // namespace torvane::cli
