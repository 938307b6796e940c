#pragma once

#include "link/CommPortApi.h"
#include "link/FrameCodec.h"
#include "link/LinkWindow.h"
#include "link/NextOp.h"
#include "settings/FieldAccess.h"
#include "settings/UserFeedback.h"

#include <QByteArray>
#include <vector>

namespace torvane {

// The conversation with the controller: connect handshake, block requests, receive
// dispatch and the follow-up of every reply. Runs on the window's thread only; holds
// no state of its own besides the reply buffer: next_op belongs to the window.
// ECommsError and EConvertError pass to the caller, which reports them.
class LinkControl
{
public:
    LinkControl(NextOp &nextOp, CommPortApi &port, FieldAccess &fields, UserFeedback &feedback,
                LinkWindow &window);

    void btnPortConnectClick();
    void btnPortDisconnectClick();
    void TimerConnectTimer();
    // The block buttons: "READ" or "WRITE" of one page's block, and "Read Flash" or
    // "Write Flash", the chain of all three. Each is obeyed whatever is under way.
    void transferBlock(char letter, Transfer transfer);
    void transferAll(Transfer transfer);
    void CommPortReceiveData(const QByteArray &buffer);
    // The port lost its line and closed itself: reports what was under way and leaves
    // the state Disconnect leaves.
    void CommPortLineLost();

    void SendConnectRequest();
    void SendReadRequest(char letter);
    void SendWriteRequest(char letter);
    void RestartPort();

private:
    void HandleInfoReply();
    // The handlers of a block's read reply and of its write acknowledgement, for each
    // of the three blocks.
    void handleReadReply(char letter);
    void handleWriteAck(char letter);

    // The follow-up of a reply is a short list of steps taken in order; the lists are
    // tables beside the handlers.
    struct Step;
    struct BlockFollowUp;
    static const BlockFollowUp &followUpOf(char letter);
    void send(char letter, Transfer transfer);
    // The block whose reply is followed up, and which way its chain runs.
    struct Reply
    {
        char letter;
        Transfer transfer;
    };
    // session: m_session when the reply was taken; the steps end once it has changed.
    void takeSteps(const std::vector<Step> &steps, Reply reply, quint64 session);
    bool answersOutstandingRequest(char letter) const;

    NextOp &next_op;
    CommPortApi &m_port;
    FieldAccess &m_fields;
    UserFeedback &m_feedback;
    LinkWindow &m_window;
    codec::ReplyBuffer m_buffer{};
    // Block requests handed over and not yet answered, and the letter of the last one.
    int m_outstanding = 0;
    char m_asked = 0;
    // Changes when the link ends (a lost line, Disconnect): what a reply handler still
    // had to do under one of its message boxes is void then.
    quint64 m_session = 0;
};

} // namespace torvane
