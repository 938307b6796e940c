#include "link/LinkControl.h"

#include "link/OperationReport.h"
#include "link/RejectionReport.h"
#include "settings/BlockTable.h"
#include "settings/DeviceValues.h"

namespace torvane {

using enum NextOp;

namespace {

constexpr quint32 kBaudRate = 1200;
constexpr int kConnectWaitMs = 80;
constexpr int kBlockWaitMs = 50;

const QString kErrorCaption = QStringLiteral("ERROR");
const QString kInfoCaption = QStringLiteral("Information");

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
// order inside a list is deliberate: message boxes run the event loop, so a reply that
// arrives while one is up sees next_op and the port exactly as the steps before it left
// them. A write chain whose block is not accepted ends with no steps at all.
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

LinkControl::LinkControl(NextOp &nextOp, CommPortApi &port, FieldAccess &fields,
                         UserFeedback &feedback, LinkWindow &window)
    : next_op(nextOp), m_port(port), m_fields(fields), m_feedback(feedback), m_window(window)
{}

void LinkControl::btnPortConnectClick()
{
    m_port.setCommName(m_window.pickedPortName());
    m_port.setBaudRate(kBaudRate);
    m_port.StartComm(); // a failure ends the click here and reaches the error report
    m_outstanding = 0;
    m_window.stopConnectTimer();
    m_window.setDisconnectEnabled(true);
    m_window.setConnectEnabled(false);
    next_op = opConnect;
    SendConnectRequest();
}

void LinkControl::btnPortDisconnectClick()
{
    ++m_session;
    m_outstanding = 0;
    m_window.stopConnectTimer();
    m_port.StopComm();
    m_window.setConnectEnabled(true);
    m_window.setDisconnectEnabled(false);
    m_window.setBlockButtonsEnabled(false);
}

void LinkControl::TimerConnectTimer()
{
    m_window.stopConnectTimer();
    SendConnectRequest();
}

void LinkControl::transferBlock(char letter, Transfer transfer)
{
    next_op = nextOpOf(transfer, false);
    send(letter, transfer);
}

void LinkControl::transferAll(Transfer transfer)
{
    next_op = nextOpOf(transfer, true);
    send(parameterBlocks().front().letter, transfer);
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
    m_window.wait(kConnectWaitMs);
    const QByteArray frame = codec::ConnectRequest();
    if (!m_port.WriteCommData(frame.constData(), static_cast<quint16>(frame.size()))) {
        // The timer stays stopped: a refused hand-off ends the retry.
        m_feedback.showMessage(QStringLiteral("Cannot connect to controller!"), kErrorCaption,
                               MessageIcon::Error);
        return;
    }
    m_window.wait(kConnectWaitMs);
    m_window.startConnectTimer();
}

void LinkControl::SendReadRequest(char letter)
{
    m_window.wait(kBlockWaitMs);
    const QByteArray frame = codec::ReadRequest(letter);
    if (!m_port.WriteCommData(frame.constData(), static_cast<quint16>(frame.size()))) {
        m_feedback.showMessage(QStringLiteral("Communication error!"), kErrorCaption,
                               MessageIcon::Error);
        return;
    }
    ++m_outstanding;
    m_asked = letter;
}

void LinkControl::SendWriteRequest(char letter)
{
    // Built before the wait: a field that cannot be encoded throws and nothing is sent.
    const QByteArray frame = codec::WriteRequest(letter, m_fields);
    m_window.wait(kBlockWaitMs);
    if (!m_port.WriteCommData(frame.constData(), static_cast<quint16>(frame.size()))) {
        m_feedback.showMessage(QStringLiteral("Cannot send to controller!"), kErrorCaption,
                               MessageIcon::Error);
        return;
    }
    ++m_outstanding;
    m_asked = letter;
}

void LinkControl::RestartPort()
{
    m_port.StopComm();
    m_port.StartComm();
}

void LinkControl::CommPortReceiveData(const QByteArray &buffer)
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
    if (buffer.size() < codec::RequiredReplyLength(first, isWriting(next_op)))
        return;
    if (block && !answersOutstandingRequest(letter))
        return;
    if (block)
        --m_outstanding;
    codec::CopyChunk(buffer, m_buffer);
    if (info)
        HandleInfoReply();
    else if (isReading(next_op))
        handleReadReply(letter);
    else
        handleWriteAck(letter);
}

// A reply answers at most one request: a controller that sends a reply twice must not
// make a chain ask for its next block twice, or a single write report success twice.
// So a block reply is taken only while a block request waits for its answer, and it
// uses that request up. Within a single READ or WRITE the letter is not compared (a
// reply is decoded as the block it names, whichever button was pressed); within a
// chain it must be the letter last asked for, because the copy of the previous
// block's reply arrives after the next block has been asked for. Anything else is
// dropped like a reply under the wrong next_op.
bool LinkControl::answersOutstandingRequest(char letter) const
{
    if (m_outstanding <= 0)
        return false;
    return !isChain(next_op) || letter == m_asked;
}

void LinkControl::CommPortLineLost()
{
    const QString details = report::lineLostDetails(next_op, m_outstanding > 0 ? m_asked : char(0));
    btnPortDisconnectClick();
    m_feedback.showMessage(report::lineLostText(), kErrorCaption, MessageIcon::Error, details);
}

void LinkControl::HandleInfoReply()
{
    m_window.stopConnectTimer();
    codec::DecodeInfoReply(m_buffer, m_fields);
    m_window.setDisconnectEnabled(true);
    m_window.setBlockButtonsEnabled(true);
    next_op = opIdle;
    RestartPort();
}

void LinkControl::handleReadReply(char letter)
{
    codec::DecodeReadReply(letter, m_buffer, m_fields);
    const BlockFollowUp &followUp = followUpOf(letter);
    takeSteps(next_op == opReadAll ? followUp.readAll : followUp.readOne, {letter, Transfer::Read},
              m_session);
}

void LinkControl::handleWriteAck(char letter)
{
    // The row is the one of the moment the reply arrived; the rejection report below is
    // modal, and whatever is handled under it must not pick a different row.
    const bool chain = next_op == opWriteAll;
    const quint64 session = m_session;
    // The rejection report, if any, comes before any other step. Within Write Flash it
    // also says which blocks the controller now holds from this chain.
    const codec::WriteAckVerdict verdict = codec::HandleWriteAck(letter, m_buffer);
    if (verdict.rejection)
        showRejection(*verdict.rejection, m_feedback,
                      chain ? report::writeFlashRejectionDetails(letter) : QString());
    const BlockFollowUp &followUp = followUpOf(letter);
    const bool accepted = verdict.outcome == codec::AckOutcome::Accepted;
    if (chain) {
        if (accepted)
            takeSteps(followUp.writeAllAccepted, {letter, Transfer::Write}, session);
        return; // otherwise the chain ends where it is
    }
    takeSteps(accepted ? followUp.writeOneAccepted : followUp.writeOneOther,
              {letter, Transfer::Write}, session);
}

void LinkControl::takeSteps(const std::vector<Step> &steps, Reply reply, quint64 session)
{
    for (const Step &step : steps) {
        // The line went while one of this reply's boxes was up, and that was reported:
        // no restart may reopen the port behind the disconnected buttons.
        if (session != m_session)
            return;
        switch (step.kind) {
        case Step::Restart:
            RestartPort(); // a failure skips the steps after it
            break;
        case Step::Idle:
            // Replies still due are dropped under opIdle; a new button counts afresh.
            next_op = opIdle;
            m_outstanding = 0;
            break;
        case Step::Inform: {
            // A read names, beneath its fixed text, each value no entry stands for.
            const QString letters =
                next_op == opReadAll ? QStringLiteral("RST") : QString(QChar(reply.letter));
            m_feedback.showMessage(
                QString::fromLatin1(step.text), kInfoCaption, MessageIcon::Information,
                reply.transfer == Transfer::Read ? heldDeviceValueReport(letters, m_fields)
                                                 : QString());
            break;
        }
        case Step::SendNext:
            send(nextBlockOf(reply.letter), reply.transfer);
            break;
        }
    }
}

} // namespace torvane
