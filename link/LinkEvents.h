#pragma once

#include "link/NextOp.h"
#include "link/Operation.h"
#include "link/RestoreReport.h"
#include "settings/FieldId.h"
#include "settings/ValueChanges.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

namespace torvane {

// What the link control tells its one receiver, each as a value of its own type. The
// window turns each into its buttons, boxes, page and focus; the command-line tool into
// its lines and exit codes. Events are delivered at once, in the order they happen, on
// the thread the link control runs on.
namespace event {

// Connect opened the port and asks for the controller's identity until one answers.
struct Waiting
{
    QString port;
    QDateTime since;
};

// The controller's identity arrived (its texts are on the identity fields as well).
struct Connected
{
    QString manufacturer;
    QString model;
    QString hardware;
    QString firmware;
    QString voltage;
    QString maxCurrent;
};

// The port is closed: Disconnect, or a lost line. Nothing may be sent until Connect.
struct Disconnected
{
};

// A block operation began (step names it: "Write Flash") or ended (busy false): no
// other may start meanwhile.
struct Busy
{
    bool busy = false;
    QString step;
};

// A block request was handed to the port: which operation, which block, which way, and
// the device values it carries (a write's; empty for a read).
struct Requested
{
    OperationKind operation;
    char block;
    Transfer transfer;
    QByteArray values;
};

// The operation under way's bytes on the line both ways (requests handed over, replies
// taken; the backup read and the read-back included), done of total: once when it
// begins, then at each request and reply. The handshake has none; the step it belongs to
// is the last Busy's.
struct Progress
{
    int done = 0;
    int total = 0;
};

// The fixed success message of a read or a write ("Basic flash read successful"), with
// what stands beneath it (held values, the read-back, the backup kept), or empty.
struct Succeeded
{
    OperationKind operation;
    QString text;
    QString details;
};

// The controller refused a written value: the message, the block lists beneath it (a
// chain's), and the field's page and the field to show.
struct Rejected
{
    char block;
    int page;
    FieldId field;
    QString message;
    QString details;
};

// The error that ended an operation or the link, with the details beneath it: said
// after the operation's Ended.
struct Failed
{
    QString text;
    QString details;
};

// A value on the pages cannot be put into a frame: the write ended before that block
// was sent.
struct Unencodable
{
    QString message;
    QString details;
};

// An operation ended, exactly once, with its one report.
struct Ended
{
    OperationReport report;
};

// A restore read what the controller holds now: each value writing the backup would
// change (from: now, to: the backup's). The restore waits, busy, for
// LinkControl::answerRestore.
struct RestoreQuestion
{
    std::vector<ValueChange> changes;
};

// A restore ended (after its operation's Ended).
struct RestoreEnded
{
    RestoreReport report;
};

} // namespace event

// The one receiver of the link control's events. Each has a handler that does nothing,
// so a receiver takes only what it shows.
class LinkEvents
{
public:
    virtual ~LinkEvents() = default;

    virtual void on(const event::Waiting &) {}
    virtual void on(const event::Connected &) {}
    virtual void on(const event::Disconnected &) {}
    virtual void on(const event::Busy &) {}
    virtual void on(const event::Requested &) {}
    virtual void on(const event::Progress &) {}
    virtual void on(const event::Succeeded &) {}
    virtual void on(const event::Rejected &) {}
    virtual void on(const event::Failed &) {}
    virtual void on(const event::Unencodable &) {}
    virtual void on(const event::Ended &) {}
    virtual void on(const event::RestoreQuestion &) {}
    virtual void on(const event::RestoreEnded &) {}
};

} // namespace torvane
