#pragma once

#include "link/WriteVerification.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace torvane {

// What an operation is: the handshake, one block read or written, one of the two
// chains, the read-back of the blocks a write put, the read of all three blocks kept as
// a backup before the first write of a connection, or a restore: the three blocks of a
// backup written (and then read back as any write).
enum class OperationKind
{
    Connect,
    ReadOne,
    WriteOne,
    ReadFlash,
    WriteFlash,
    Verify,
    Backup,
    Restore
};

// Whether an operation of the kind writes to the controller.
bool writes(OperationKind kind);

// What became of one block an operation asks for.
enum class BlockOutcome
{
    NotSent,      // never handed over
    SentNoAnswer, // handed over; no valid reply (yet)
    Done,         // read, or written and accepted
    Refused       // the controller did not accept it
};

// How an operation ended; each ends exactly once.
enum class OperationEnd
{
    Done,
    Rejected,
    NoAnswer,
    LineLost,
    Interrupted
};

// The one report an operation ends with: both front ends show it, neither builds its own.
struct OperationReport
{
    struct Block
    {
        char letter;
        BlockOutcome outcome;
    };

    OperationKind kind = OperationKind::Connect;
    OperationEnd end = OperationEnd::Done;
    std::vector<Block> blocks; // in the order the operation asks for them
    QString cause;             // a lost line's reason ("Error opening serial port"), or empty
    QString message;           // the text of the end's box ("Connection to controller
                               // lost!"), empty when the end shows none of its own
    bool identified = false;   // Connect: the controller's identity had arrived
    QString note;              // beneath the lists: what the read-back found, the backup

    // A write read back: every value that differs from the one sent (empty when all
    // match), and what changed against the backup taken before it (none when no backup
    // was at hand).
    bool readBack = false;
    std::vector<Mismatch> mismatches;
    std::optional<std::vector<ValueChange>> changes;

    bool writes() const;
    bool chain() const;
    // The block pages' names ("Basic", ...) with that outcome, in the operation's order.
    QStringList blocksWith(BlockOutcome outcome) const;
};

// One operation under way: the blocks it asks for and what came back for each. The link
// control drives it; it holds no timer and sends nothing itself.
class Operation
{
public:
    // No valid reply within this time ends a block request.
    static constexpr int kReplyTimeoutMs = 3000;

    Operation(OperationKind kind, std::vector<char> letters);

    OperationKind kind() const { return m_report.kind; }
    bool writes() const { return m_report.writes(); }
    bool chain() const { return m_report.chain(); }

    // The request for the block was handed over.
    void sent(char letter);
    // Its reply: accepted (a read is always) or refused.
    void answered(char letter, bool accepted);
    // The letter of the block request waiting for its reply, 0 when none waits.
    char awaited() const;
    // Connect: the identity arrived; what is left is the port's restart after it.
    void identified() { m_report.identified = true; }

    OperationReport report(OperationEnd end, const QString &cause = QString()) const;

private:
    void set(char letter, BlockOutcome outcome);

    OperationReport m_report;
};

} // namespace torvane
