#pragma once

#include "link/CommPortApi.h"
#include "link/ControllerReadCopy.h"
#include "link/FrameCodec.h"
#include "link/LineProgress.h"
#include "link/LinkClock.h"
#include "link/LinkEvents.h"
#include "link/LinkPolicies.h"
#include "link/NextOp.h"
#include "link/Operation.h"
#include "link/ReadBack.h"
#include "link/RestoreReport.h"
#include "link/SerialInput.h"
#include "settings/FieldAccess.h"
#include "settings/FieldStore.h"

#include <QByteArray>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace torvane {

// The conversation with the controller: connect handshake, block requests, receive
// dispatch and the follow-up of every reply. Runs on one thread (the window's, or the
// tool's). Its front ends call the verbs below and take what happens as events, each of
// its own type, at their one receiver (LinkEvents); nothing here knows a window. Each
// verb starts one Operation; while a block operation runs no other starts. Each
// operation ends exactly once: in success, a rejection, no answer within the time-out,
// a lost line or an interruption, with one report (event::Ended).
// next_op belongs to the window. EConvertError passes to the caller of a verb, which
// reports it; met while answering the line it is told as event::Unencodable. A port
// that cannot be reopened ends as a lost line.
class LinkControl : private SerialInput
{
public:
    // policies: the write gate, the backup and the read-back, for every write. clock:
    // the waits and the connect retry (null: Qt's timers).
    LinkControl(NextOp &nextOp, CommPortApi &port, FieldAccess &fields, LinkEvents &events,
                LinkPolicies policies, LinkClock *clock = nullptr);

    // Opens port and asks for the controller's identity, again every half second until
    // one answers (event::Waiting, then event::Connected). Throws UserError when the port
    // cannot be opened; nothing else is then changed.
    void connect(const QString &port);
    // Closes the port; a block operation under way ends as interrupted, with its word.
    void disconnect();
    // Reads or writes one block or the chain of all three. Ignored while a block
    // operation runs. write throws EConvertError when the first block's values cannot
    // be put into a frame (the operation then ends Rejected).
    void read(Blocks blocks);
    void write(Blocks blocks);

    // Ends the operation under way at once as interrupted, with its word; the port is
    // left as it is. Does nothing when none runs.
    void interrupt();
    // Lets the block request in flight get its reply (or time out), then ends the
    // operation as interrupted instead of asking for the next block; no word is said,
    // the end is the event::Ended alone. False when none runs.
    bool stopAfterBlock();

    // The block operation under way, null when none (the handshake is not one).
    const Operation *blockOperation() const;
    bool busy() const { return blockOperation() != nullptr; }

    // The port's receive and line-lost events go here; the port's owner connects them
    // once and nothing else calls it.
    SerialInput &serialInput() { return *this; }

    // The pages no longer hold what was read from the controller (a profile was
    // loaded): a write that is still the first of the connection reads it first.
    void pagesReplaced() { m_readCopy.forgetReads(); }
    // Whether the next write keeps a backup first: the backups policy keeps one and
    // nothing has been written or backed up since Connect, whatever the pages hold. The
    // backup reads the three blocks first, unless the pages hold an unedited read of all
    // three from this controller since Connect: those values as read are kept at once.
    bool backupDue() const;

    // Puts a backup's values back into the connected controller exactly: first the three
    // blocks are read into fields of their own (what the controller holds now); with ask,
    // event::RestoreQuestion then tells each value the restore would change (from: now,
    // to: the backup's) and the restore waits, busy, for answerRestore: No ends it with
    // nothing written. What was read is kept as the backup when the connection's first
    // write is to come; then the three blocks are written from values (never from the
    // pages, which stay as they are) and read back as every write is (whatever the
    // read-back policy), compared with values.
    // values carry the connected controller's identity (its limits are theirs); a value
    // beyond them that values does not hold as read refuses the block, as the write gate
    // does. Ends with one event::Ended and, after it, one event::RestoreEnded. Ignored
    // while a block operation runs.
    void restore(const FieldStore &values, bool ask = false);
    // The answer to event::RestoreQuestion. Ignored when no question waits (the restore
    // ended meanwhile: a lost line, Disconnect).
    void answerRestore(bool yes);

    // The reply time-out of each block request; tests shorten it.
    void setReplyTimeout(int milliseconds) { m_replyTimer.setInterval(milliseconds); }

private:
    // SerialInput
    void received(const QByteArray &chunk) override;
    void lineLost() override;
    void dispatch(const QByteArray &buffer);
    // The connect retry's tick: the identity is asked for again.
    void retryConnect();
    void SendConnectRequest();
    void SendReadRequest(char letter);
    void SendWriteRequest(char letter);
    void RestartPort();
    void HandleInfoReply();
    // The handlers of a block's read reply and of its write acknowledgement, for each
    // of the three blocks.
    void handleReadReply(char letter);
    // letter: the block just written; reply: the whole chunk that answered it.
    void handleWriteAck(char letter, const QByteArray &reply);

    // The follow-up of a reply is a short list of steps taken in order; the lists are
    // tables beside the handlers.
    struct Step;
    struct BlockFollowUp;
    static const BlockFollowUp &followUpOf(char letter);
    void transfer(Blocks blocks, Transfer transfer);
    void transferAll(Transfer transfer);
    // The letters of the three blocks in chain order.
    static std::vector<char> chainLetters();
    void start(OperationKind kind, NextOp op, std::vector<char> letters);
    // The backup read, then the write of letters (kind WriteOne or WriteFlash).
    void startBackup(OperationKind writeKind, std::vector<char> letters);
    // The backup read is done: keep it, then begin the write it came before.
    void keepBackupThenWrite();
    // The write was accepted: read its blocks back, then compare.
    void readBackWritten();
    void concludeReadBack();
    void send(char letter, Transfer transfer);
    void handOver(const QByteArray &frame, char letter);
    // The block whose reply is followed up, which way its chain runs, and how the
    // operation ends when its Idle step comes.
    struct Reply
    {
        char letter;
        Transfer transfer;
        OperationEnd end = OperationEnd::Done;
        QString endText; // the end's word (event::Failed), empty for none
    };
    // session: m_session when the reply was taken; the steps end once it has changed.
    void takeSteps(const std::vector<Step> &steps, const Reply &reply, quint64 session);
    bool answersOutstandingRequest(char letter) const;
    void replyTimedOut();
    // The state Disconnect leaves, without a word.
    void dropLink();
    // The line is gone: the state Disconnect leaves, then the end with text as its word.
    void loseLine(const QString &text, const QString &cause = QString());
    // Ends the operation under way: idle, event::Ended, then event::Failed with text
    // (none when text is empty or the program is stopping).
    void finish(OperationEnd end, const QString &text = QString(), const QString &cause = QString(),
                const ReadBack::Result *readBack = nullptr, const QString &note = QString());

    // The bytes the operation a button or a restore starts will put on the line, from
    // what it is going to send and read (LinkProgress.cpp).
    void planProgress(Transfer transfer, const std::vector<char> &letters);
    void reportProgress() const;

    // The restore's steps (LinkRestore.cpp).
    // The fields a write request is built from: the restore's values or the pages.
    const FieldAccess &writeSource() const;
    // The last word before a write request of the restore; nothing outside one.
    std::optional<QString> restoreRefusal(char letter, const QByteArray &frame) const;
    // At an operation's end: the restore's first read done asks, keeps the backup when
    // due and starts the write (true: the operation goes on).
    bool continueRestore(OperationEnd end);
    // After the end's event: the restore's own, and its state goes.
    void endRestore(const OperationReport &report);

    NextOp &next_op;
    CommPortApi &m_port;
    FieldAccess &m_fields;
    LinkEvents &m_events;
    LinkPolicies m_policies;
    std::unique_ptr<LinkClock> m_ownClock; // when none was given
    LinkClock &m_clock;
    codec::ReplyBuffer m_buffer{};
    std::optional<Operation> m_op;
    // Changes when an operation starts or ends: a wait that was for another one is void.
    quint64 m_opSerial = 0;
    // Changes when the link ends (a lost line, Disconnect): what a reply handler still
    // had to do while a receiver held one of its events is void then.
    quint64 m_session = 0;
    QTimer m_replyTimer;
    bool m_stopping = false;

    // The backup before the first write of a connection.
    codec::ReplyBuffer m_identityReply{};     // the connection's identity, for the backup's fields
    std::optional<FieldStore> m_backupValues; // what the backup read gives, never the pages
    struct PendingWrite
    {
        OperationKind kind;
        std::vector<char> letters;
    };
    std::optional<PendingWrite> m_afterBackup;
    ControllerReadCopy m_readCopy; // what the reads since Connect gave
    bool m_backupKept = false;
    bool m_wroteSinceConnect = false;
    QString m_successNote; // beneath the write's success message

    // The restore under way: what is written, whether the technician is still to be
    // asked, is being asked, and whether the answer was No.
    struct RestoreState
    {
        FieldStore values;
        bool ask = false;
        bool asking = false;
        bool declined = false;
    };
    std::optional<RestoreState> m_restore;
    QString m_backupNote; // the connection's backup, named when a read-back differs

    LineProgress m_progress;

    // The read-back at the end of a write.
    ReadBack m_readBack;
    std::optional<Operation> m_writtenOp; // the write whose blocks are being read back
    QString m_writeSuccessText;           // its success message, shown once they match
};

} // namespace torvane
