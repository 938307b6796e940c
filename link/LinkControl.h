#pragma once

#include "link/CommPortApi.h"
#include "link/FrameCodec.h"
#include "link/LinkWindow.h"
#include "settings/FieldAccess.h"
#include "settings/UserFeedback.h"

#include <QByteArray>
#include <vector>

namespace torvane {

enum NextOp : int
{
    opIdle = 0,
    opReadOne = 1,
    opWriteOne = 2,
    opReadAll = 3,
    opWriteAll = 4,
    opConnect = 5,
};

// The conversation with the controller: connect handshake, block requests, receive
// dispatch and the follow-up of every reply. Runs on the window's thread only; holds
// no state of its own besides the reply buffer: next_op belongs to the window.
// ECommsError and EConvertError pass to the caller, which reports them.
class LinkControl
{
public:
    LinkControl(int &nextOp, CommPortApi &port, FieldAccess &fields, UserFeedback &feedback,
                LinkWindow &window);

    void btnPortConnectClick();
    void btnPortDisconnectClick();
    void TimerConnectTimer();
    void btnBasReadClick();
    void btnPASReadClick();
    void btnThrReadClick();
    void btnBasWriteClick();
    void btnPASWriteClick();
    void btnThrWriteClick();
    void btnReadFlashClick();
    void btnWriteFlashClick();
    void CommPortReceiveData(const QByteArray &buffer);

    void SendConnectRequest();
    void SendReadRequest(char letter);
    void SendWriteRequest(char letter);
    void RestartPort();

private:
    void HandleInfoReply();
    void HandleBasicReadReply();
    void HandleBasicWriteAck();
    void HandlePedalAssistReadReply();
    void HandlePedalAssistWriteAck();
    void HandleThrottleReadReply();
    void HandleThrottleWriteAck();

    // The follow-up of a reply is a short list of steps taken in order; the lists are
    // tables beside the handlers.
    struct Step;
    struct BlockFollowUp;
    static const BlockFollowUp &followUpOf(char letter);
    void handleReadReply(char letter);
    void handleWriteAck(char letter);
    void takeSteps(const std::vector<Step> &steps);

    int &next_op;
    CommPortApi &m_port;
    FieldAccess &m_fields;
    UserFeedback &m_feedback;
    LinkWindow &m_window;
    codec::ReplyBuffer m_buffer{};
};

} // namespace torvane
