#include "link/LinkControl.h"

#include "link/CommsError.h"
#include "link/FrameViews.h"
#include "link/OperationReport.h"
#include "settings/BlockTable.h"
#include "settings/DeviceValues.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>

namespace torvane {

using enum NextOp;

namespace {

constexpr quint32 kBaudRate = 1200;
constexpr int kConnectWaitMs = 80;
constexpr int kBlockWaitMs = 50;
// The identity is asked for again this long after the last request went unanswered.
constexpr int kConnectRetryMs = 500;

} // namespace

struct LinkControl::Step
{
    enum Kind
    {
        Restart,
        Idle,
        Inform,
        SendNext // the request for the chain's next block, in the chain's direction
    };
    Kind kind;
    const char *text = nullptr; // Inform: the success message
};

// What follows each reply of a block, by the operation under way and the verdict. The
// order inside a list is deliberate: a receiver may hold an event under a modal box,
// which runs the event loop, so a reply that arrives meanwhile sees next_op and the port
// exactly as the steps before it left them. A write chain whose block is not accepted
// ends there, without a restart.
struct LinkControl::BlockFollowUp
{
    char letter;
    std::vector<Step> readOne;
    std::vector<Step> readAll;
    std::vector<Step> writeOneAccepted;
    std::vector<Step> writeOneOther; // rejected (after its report), or a code naming nothing
    std::vector<Step> writeAllAccepted;
};

const LinkControl::BlockFollowUp &LinkControl::followUpOf(char letter)
{
    const Step restart{Step::Restart};
    const Step idle{Step::Idle};
    const Step sendNext{Step::SendNext};
    const auto inform = [](const char *text) { return Step{Step::Inform, text}; };

    static const BlockFollowUp table[] = {
        {'R',
         {restart, idle, inform("Basic flash read successful")},
         {restart, sendNext},
         {inform("Basic flash write successful"), idle, restart},
         {idle, restart},
         {restart, sendNext}},
        {'S',
         {restart, idle, inform("Pedal Assist flash read successful")},
         {restart, sendNext},
         {idle, restart, inform("Pedal Assist flash write successful")},
         {idle, restart},
         {restart, sendNext}},
        {'T',
         {restart, inform("Throttle Handle flash read successful"), idle},
         {restart, inform("Flash read successful"), idle},
         {restart, inform("Throttle Handle flash write successful"), idle},
         // A single throttle write that is not accepted ends as the other blocks' do, so
         // the link is not left in opWriteOne with nothing more to come.
         {idle, restart},
         {restart, inform("Flash write successful"), idle}},
    };
    for (const BlockFollowUp &row : table) {
        if (row.letter == letter)
            return row;
    }
    return table[0]; // not reached: the dispatcher passes only 'R', 'S' and 'T'
}

LinkControl::LinkControl(NextOp &nextOp, CommPortApi &port, FieldAccess &fields, LinkEvents &events,
                         LinkPolicies policies, LinkClock *clock)
    : next_op(nextOp), m_port(port), m_fields(fields), m_events(events),
      m_policies(std::move(policies)),
      m_ownClock(clock ? nullptr : std::make_unique<EventLoopClock>()),
      m_clock(clock ? *clock : *m_ownClock)
{
    m_replyTimer.setSingleShot(true);
    m_replyTimer.setInterval(Operation::kReplyTimeoutMs);
    QObject::connect(&m_replyTimer, &QTimer::timeout, [this] { replyTimedOut(); });
}

const Operation *LinkControl::blockOperation() const
{
    if (!m_op || m_op->kind() == OperationKind::Connect)
        return nullptr;
    return &*m_op;
}

void LinkControl::connect(const QString &portName)
{
    // A new connection, perhaps to another controller: nothing of it is kept yet.
    m_readCopy.forgetReads();
    m_backupKept = false;
    m_wroteSinceConnect = false;
    m_backupNote.clear();
    m_port.setCommName(portName);
    m_port.setBaudRate(kBaudRate);
    m_port.StartComm(); // a failure ends the verb here and reaches the caller
    m_clock.stopRetry();
    start(OperationKind::Connect, opConnect, {});
    m_events.on(event::Waiting{portName, QDateTime::currentDateTime()});
    SendConnectRequest();
}

void LinkControl::disconnect()
{
    const bool block = busy();
    dropLink();
    // A handshake given up needs no word; a block operation cut short does.
    finish(OperationEnd::Interrupted, block ? report::interruptedText() : QString());
}

void LinkControl::dropLink()
{
    ++m_session;
    m_replyTimer.stop();
    m_clock.stopRetry();
    m_port.StopComm();
    m_events.on(event::Disconnected{});
}

void LinkControl::retryConnect()
{
    m_clock.stopRetry();
    SendConnectRequest();
}

void LinkControl::start(OperationKind kind, NextOp op, std::vector<char> letters)
{
    m_op.emplace(kind, std::move(letters));
    ++m_opSerial;
    m_successNote.clear();
    if (kind == OperationKind::WriteOne || kind == OperationKind::WriteFlash ||
        kind == OperationKind::Restore)
        m_readBack.beginWrite();
    next_op = op;
    if (kind != OperationKind::Connect)
        m_events.on(event::Busy{true, report::operationName(m_op->report(OperationEnd::Done))});
}

void LinkControl::read(Blocks blocks)
{
    transfer(blocks, Transfer::Read);
}

void LinkControl::write(Blocks blocks)
{
    transfer(blocks, Transfer::Write);
}

void LinkControl::transfer(Blocks blocks, Transfer transfer)
{
    if (busy())
        return; // one operation at a time
    if (blocks.chain()) {
        transferAll(transfer);
        return;
    }
    const char letter = blocks.letter;
    planProgress(transfer, {letter});
    if (transfer == Transfer::Write && backupDue()) {
        startBackup(OperationKind::WriteOne, {letter});
        return;
    }
    start(transfer == Transfer::Read ? OperationKind::ReadOne : OperationKind::WriteOne,
          nextOpOf(transfer, false), {letter});
    send(letter, transfer);
}

std::vector<char> LinkControl::chainLetters()
{
    std::vector<char> letters;
    for (const BlockDef &block : parameterBlocks())
        letters.push_back(block.letter);
    return letters;
}

void LinkControl::transferAll(Transfer transfer)
{
    planProgress(transfer, chainLetters());
    if (transfer == Transfer::Write && backupDue()) {
        startBackup(OperationKind::WriteFlash, chainLetters());
        return;
    }
    start(transfer == Transfer::Read ? OperationKind::ReadFlash : OperationKind::WriteFlash,
          nextOpOf(transfer, true), chainLetters());
    send(parameterBlocks().front().letter, transfer);
}

bool LinkControl::backupDue() const
{
    return m_policies.backups && m_policies.backups->keeps() && !m_backupKept &&
           !m_wroteSinceConnect;
}

void LinkControl::startBackup(OperationKind writeKind, std::vector<char> letters)
{
    // A value that cannot be written is said now, not after the read.
    for (char letter : letters)
        codec::WriteRequest(letter, writeSource());
    // The controller's values go into fields of their own: the pages keep what the
    // technician chose, and that is what is written afterwards.
    m_backupValues.emplace();
    m_backupValues->fillRunTimeLists();
    codec::DecodeInfoReply(m_identityReply, *m_backupValues);
    m_afterBackup = PendingWrite{writeKind, std::move(letters)};
    start(OperationKind::Backup, opReadAll, chainLetters());
    // The pages hold the controller's values unedited: those as read are the backup, and
    // the line is spared three reads.
    // A restore reads in any case: its question shows what the controller holds now.
    const FieldStore *asRead = m_restore ? nullptr : m_readCopy.unedited(m_fields);
    if (asRead != nullptr) {
        m_backupValues = *asRead;
        for (char letter : chainLetters()) {
            m_op->sent(letter);
            m_op->answered(letter, true);
        }
        keepBackupThenWrite();
        return;
    }
    send(parameterBlocks().front().letter, Transfer::Read);
}

void LinkControl::keepBackupThenWrite()
{
    if (m_stopping) {
        finish(OperationEnd::Interrupted);
        return;
    }
    QString note;
    try {
        if (m_policies.backups)
            note = m_policies.backups->keep(*m_backupValues);
    } catch (const UserError &e) {
        finish(OperationEnd::Rejected, report::backupFailedText(),
               e.details().isEmpty() ? e.message()
                                     : e.message() + QStringLiteral(": ") + e.details());
        return;
    }
    m_backupKept = true;
    m_backupNote = note;
    const PendingWrite write = *m_afterBackup;
    m_afterBackup.reset();
    // One operation follows the other without a moment idle between them.
    start(write.kind, nextOpOf(Transfer::Write, write.kind != OperationKind::WriteOne),
          write.letters);
    m_readBack.keepBackup(std::move(*m_backupValues));
    m_backupValues.reset();
    m_successNote = note;
    send(write.letters.front(), Transfer::Write);
}

void LinkControl::send(char letter, Transfer transfer)
{
    if (transfer == Transfer::Read)
        SendReadRequest(letter);
    else
        SendWriteRequest(letter);
}

void LinkControl::SendConnectRequest()
{
    // The waits run on timers: everything goes on meanwhile, and a wait whose
    // operation has ended (an answer, Disconnect) sends nothing.
    const quint64 serial = m_opSerial;
    m_clock.wait(kConnectWaitMs, [this, serial] {
        if (serial != m_opSerial)
            return;
        const QByteArray frame = codec::ConnectRequest();
        if (!m_port.WriteCommData(frame.constData(), static_cast<quint16>(frame.size()))) {
            loseLine(report::lineLostText(), report::refusedCause());
            return;
        }
        m_clock.wait(kConnectWaitMs, [this, serial] {
            if (serial == m_opSerial)
                m_clock.startRetry(kConnectRetryMs, [this] { retryConnect(); });
        });
    });
}

void LinkControl::SendReadRequest(char letter)
{
    const quint64 serial = m_opSerial;
    m_clock.wait(kBlockWaitMs, [this, serial, letter] {
        if (serial != m_opSerial)
            return;
        if (m_stopping) {
            finish(OperationEnd::Interrupted);
            return;
        }
        handOver(codec::ReadRequest(letter), letter);
    });
}

void LinkControl::SendWriteRequest(char letter)
{
    // Built before the wait: a field that cannot be encoded throws and nothing is sent.
    QByteArray frame;
    try {
        frame = codec::WriteRequest(letter, writeSource());
    } catch (const UserError &) {
        finish(OperationEnd::Rejected); // the caller's error report says why
        throw;
    }
    if (const std::optional<QString> refusal = restoreRefusal(letter, frame)) {
        if (!refusal->isEmpty()) {
            finish(OperationEnd::Rejected, *refusal);
            return;
        }
    } else if (m_policies.writeGate) {
        const QString refusal = m_policies.writeGate(letter, frame);
        if (!refusal.isEmpty()) {
            finish(OperationEnd::Rejected, refusal);
            return;
        }
    }
    const quint64 serial = m_opSerial;
    m_clock.wait(kBlockWaitMs, [this, serial, letter, frame] {
        if (serial != m_opSerial)
            return;
        if (m_stopping) {
            finish(OperationEnd::Interrupted);
            return;
        }
        handOver(frame, letter);
    });
}

void LinkControl::handOver(const QByteArray &frame, char letter)
{
    // A port that refuses the hand-off has lost its line: no later request can pass.
    if (!m_port.WriteCommData(frame.constData(), static_cast<quint16>(frame.size()))) {
        loseLine(report::lineLostText(), report::refusedCause());
        return;
    }
    if (m_op) {
        m_op->sent(letter);
        if (m_op->writes()) {
            m_wroteSinceConnect = true;
            m_readBack.written(letter, frame);
        }
        m_progress.handedOver(letter, m_op->writes() ? Transfer::Write : Transfer::Read);
        const codec::RequestView request = codec::viewRequest(frame);
        m_events.on(event::Requested{m_op->kind(), letter,
                                     m_op->writes() ? Transfer::Write : Transfer::Read,
                                     request.deviceValues});
        reportProgress();
    }
    m_replyTimer.start();
}

void LinkControl::replyTimedOut()
{
    if (m_op && m_op->awaited() != 0)
        finish(OperationEnd::NoAnswer, report::noAnswerText());
}

void LinkControl::RestartPort()
{
    m_port.StopComm();
    try {
        m_port.StartComm();
    } catch (const ECommsError &e) {
        loseLine(report::lineLostText(), e.message());
    }
}

void LinkControl::received(const QByteArray &chunk)
{
    // The input comes from the event loop: a value met on the pages that cannot be put
    // into the chain's next frame is told, never thrown there.
    try {
        dispatch(chunk);
    } catch (const UserError &e) {
        m_events.on(event::Unencodable{e.message(), e.details()});
    }
}

void LinkControl::dispatch(const QByteArray &buffer)
{
    // Routed by the chunk's own first byte: an empty chunk must not be taken for
    // whatever an earlier chunk left at the start of the reply buffer.
    if (buffer.isEmpty())
        return;
    const auto first = static_cast<quint8>(buffer.at(0));
    const char letter = char(first);
    const bool info = first == 'Q' && next_op == opConnect;
    const bool block = blockOf(letter) != nullptr && (isReading(next_op) || isWriting(next_op));
    if (!info && !block)
        return;
    // A reply too short for what it is taken for would be decoded from positions that
    // hold no received byte, and those values could later be written to the controller.
    // A write's answer is judged whole instead: anything but its acknowledgement ends it.
    const bool writeAck = block && isWriting(next_op);
    if (!writeAck && buffer.size() < codec::RequiredReplyLength(first, false))
        return;
    if (block && !answersOutstandingRequest(letter))
        return;
    if (block) {
        m_replyTimer.stop();
        m_progress.answered();
        reportProgress();
    }
    codec::CopyChunk(buffer, m_buffer);
    if (info)
        HandleInfoReply();
    else if (isReading(next_op))
        handleReadReply(letter);
    else
        handleWriteAck(m_op->awaited(), buffer);
}

// A reply answers at most one request: a controller that sends a reply twice must not
// make a chain ask for its next block twice, or a single write report success twice.
// So a block reply is taken only while a block request waits for its answer, and it
// uses that request up. Within a single READ or WRITE the letter is not compared (a
// reply is decoded as the block it names, whichever verb asked); within a
// chain it must be the letter last asked for, because the copy of the previous
// block's reply arrives after the next block has been asked for. Anything else is
// dropped like a reply under the wrong next_op.
bool LinkControl::answersOutstandingRequest(char letter) const
{
    if (!m_op || m_op->awaited() == 0)
        return false;
    return !m_op->chain() || letter == m_op->awaited();
}

void LinkControl::lineLost()
{
    loseLine(report::lineLostText());
}

void LinkControl::loseLine(const QString &text, const QString &cause)
{
    dropLink();
    if (m_op) {
        finish(OperationEnd::LineLost, text, cause);
        return;
    }
    if (m_stopping)
        return;
    QString details = report::details(nullptr);
    if (!cause.isEmpty())
        details += QStringLiteral("\nCause: %1").arg(cause);
    m_events.on(event::Failed{text, details});
}

void LinkControl::interrupt()
{
    finish(OperationEnd::Interrupted, busy() ? report::interruptedText() : QString());
}

bool LinkControl::stopAfterBlock()
{
    if (!busy())
        return false;
    m_stopping = true;
    return true;
}

void LinkControl::finish(OperationEnd end, const QString &text, const QString &cause,
                         const ReadBack::Result *readBack, const QString &note)
{
    if (!m_op)
        return;
    if (continueRestore(end))
        return;
    if (m_op->kind() == OperationKind::Backup && end == OperationEnd::Done) {
        keepBackupThenWrite();
        return;
    }
    QString endNote = note;
    if (m_op->kind() == OperationKind::Verify && m_writtenOp) {
        if (end == OperationEnd::Done) {
            concludeReadBack();
            return;
        }
        // The read-back did not end: the report is the write's, every block accepted.
        m_op = std::move(m_writtenOp);
        m_writtenOp.reset();
        endNote = QStringLiteral("The blocks written were being read back; whether the "
                                 "controller kept them is unknown.");
    }
    m_afterBackup.reset();
    m_backupValues.reset();
    OperationReport report = m_op->report(end, cause);
    report.message = text;
    report.note = endNote;
    if (readBack) {
        report.readBack = true;
        report.mismatches = readBack->mismatches;
        report.changes = readBack->changes;
    }
    m_op.reset();
    ++m_opSerial;
    m_replyTimer.stop();
    next_op = opIdle;
    if (report.kind != OperationKind::Connect)
        m_events.on(event::Busy{false, QString()});
    m_events.on(event::Ended{report});
    endRestore(report);
    if (!text.isEmpty() && !m_stopping)
        m_events.on(event::Failed{text, report::details(&report)});
}

void LinkControl::readBackWritten()
{
    const QString letters = m_readBack.writtenLetters();
    std::vector<char> blocks;
    for (const QChar letter : letters)
        blocks.push_back(char(letter.unicode()));
    m_writtenOp = std::move(m_op);
    m_op.reset();
    m_readBack.beginReading(m_identityReply);
    const QString backupNote = m_successNote;
    start(OperationKind::Verify, blocks.size() == 1 ? opReadOne : opReadAll, blocks);
    m_successNote = backupNote;
    send(blocks.front(), Transfer::Read);
}

void LinkControl::concludeReadBack()
{
    const ReadBack::Result result = m_readBack.compare(writeSource());
    m_op = std::move(m_writtenOp);
    m_writtenOp.reset();
    // A restore's success is said by its front end, from its RestoreReport.
    const bool restore = m_restore.has_value();
    if (result.mismatches.empty()) {
        QString note = readBackNote(result.changes);
        if (!m_successNote.isEmpty())
            note += QLatin1Char('\n') + m_successNote;
        const QString text = m_writeSuccessText;
        const OperationKind kind = m_op->kind();
        const quint64 session = m_session;
        finish(OperationEnd::Done, {}, {}, &result);
        if (session == m_session && !m_stopping && !restore)
            m_events.on(event::Succeeded{kind, text, note});
        return;
    }
    QStringList lines;
    for (const Mismatch &mismatch : result.mismatches)
        lines << describeMismatch(mismatch);
    // The backup names itself and how to put it back.
    if (!m_backupNote.isEmpty())
        lines << m_backupNote;
    finish(OperationEnd::Rejected, readBackDiffersText(), {}, &result, lines.join(u'\n'));
}

void LinkControl::HandleInfoReply()
{
    m_clock.stopRetry();
    codec::DecodeInfoReply(m_buffer, m_fields);
    m_identityReply = m_buffer;
    m_readCopy.connected(m_buffer);
    m_events.on(event::Connected{m_fields.text(FieldId::lbManuf), m_fields.text(FieldId::lbModel),
                                 m_fields.text(FieldId::lbHWVer), m_fields.text(FieldId::lbFWVer),
                                 m_fields.text(FieldId::lbNomVolt),
                                 m_fields.text(FieldId::lbMaxCurr)});
    next_op = opIdle;
    // The handshake ends once the port is open again after the identity: a reopen that
    // fails ends it as a lost line, never as a connection over a closed port.
    if (m_op)
        m_op->identified();
    const quint64 session = m_session;
    RestartPort();
    if (session == m_session)
        finish(OperationEnd::Done);
}

void LinkControl::handleReadReply(char letter)
{
    if (m_op->kind() == OperationKind::Backup) {
        codec::DecodeReadReply(letter, m_buffer, *m_backupValues);
    } else if (m_writtenOp) {
        m_readBack.read(letter, m_buffer);
    } else {
        codec::DecodeReadReply(letter, m_buffer, m_fields);
        m_readCopy.read(letter, m_buffer);
    }
    m_op->answered(letter, true);
    const BlockFollowUp &followUp = followUpOf(letter);
    takeSteps(next_op == opReadOne ? followUp.readOne : followUp.readAll,
              {letter, Transfer::Read, OperationEnd::Done, {}}, m_session);
}

void LinkControl::handleWriteAck(char letter, const QByteArray &reply)
{
    // The row is the one of the moment the reply arrived; the rejection report below is
    // modal, and whatever is handled under it must not pick a different row.
    const bool chain = next_op == opWriteAll;
    const quint64 session = m_session;
    const codec::WriteAckVerdict verdict = codec::HandleWriteAck(letter, reply);
    if (verdict.outcome == codec::AckOutcome::NotAnAck) {
        // Whether the controller stored the block is unknown: it stays "sent, no answer".
        finish(OperationEnd::Rejected, report::notAcknowledgedText(letter),
               report::answerCause(reply));
        return;
    }
    const bool accepted = verdict.outcome == codec::AckOutcome::Accepted;
    m_op->answered(letter, accepted);
    // The rejection report, if any, comes before any other step. Within Write Flash it
    // also says which blocks the controller now holds from this chain.
    if (verdict.rejection && !m_stopping)
        m_events.on(event::Rejected{
            letter, verdict.rejection->page, verdict.rejection->field, verdict.rejection->message,
            chain ? report::blockLists(m_op->report(OperationEnd::Rejected)) : QString()});
    if (session != m_session)
        return; // the line went while the report was up, and that was reported
    // A code that neither accepts the block nor names a field still ends in a word.
    const QString notAccepted =
        accepted || verdict.rejection ? QString() : report::notAcceptedText(letter);
    const BlockFollowUp &followUp = followUpOf(letter);
    if (chain) {
        if (accepted)
            takeSteps(followUp.writeAllAccepted, {letter, Transfer::Write, OperationEnd::Done, {}},
                      session);
        else
            finish(OperationEnd::Rejected, notAccepted); // the chain ends where it is
        return;
    }
    takeSteps(accepted ? followUp.writeOneAccepted : followUp.writeOneOther,
              {letter, Transfer::Write, accepted ? OperationEnd::Done : OperationEnd::Rejected,
               notAccepted},
              session);
}

void LinkControl::takeSteps(const std::vector<Step> &steps, const Reply &reply, quint64 session)
{
    // An accepted write's last block: its blocks are read back after the steps, and its
    // success message waits for them.
    // A restore is always read back: that is how it knows the backup went in whole.
    const bool readBack =
        (m_policies.readBackAfterWrite || m_restore) && !m_stopping && m_op && m_op->writes() &&
        reply.end == OperationEnd::Done &&
        std::any_of(steps.begin(), steps.end(), [](const Step &s) { return s.kind == Step::Idle; });
    // The backup read and the read-back are steps of a write: the write's message comes
    // at its end, whichever step ends them.
    const bool stepOfWrite =
        m_writtenOp.has_value() || (m_op && m_op->kind() == OperationKind::Backup);
    const OperationKind kind = m_op ? m_op->kind() : OperationKind::Connect;
    for (const Step &step : steps) {
        if (readBack && (step.kind == Step::Idle || step.kind == Step::Inform)) {
            if (step.kind == Step::Inform)
                m_writeSuccessText = QString::fromLatin1(step.text);
            continue;
        }
        // The line went while one of this reply's events was held, and that was
        // reported: no restart may reopen the port after the link ended.
        if (session != m_session)
            return;
        switch (step.kind) {
        case Step::Restart:
            RestartPort(); // a failure ends the link, and so the steps after it
            break;
        case Step::Idle:
            finish(reply.end, reply.endText);
            break;
        case Step::Inform: {
            // A restore's result is its front end's to show.
            if (m_stopping || stepOfWrite || m_restore)
                break;
            // A read names, beneath its fixed text, each value no entry stands for.
            const QString letters =
                next_op == opReadAll ? QStringLiteral("RST") : QString(QChar(reply.letter));
            m_events.on(event::Succeeded{kind, QString::fromLatin1(step.text),
                                         reply.transfer == Transfer::Read
                                             ? heldDeviceValueReport(letters, m_fields)
                                             : m_successNote});
            break;
        }
        case Step::SendNext:
            send(nextBlockOf(reply.letter), reply.transfer);
            break;
        }
    }
    if (readBack && session == m_session && m_op)
        readBackWritten();
}

} // namespace torvane
