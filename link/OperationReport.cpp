/*
 * Turns an OperationReport into the English text of the boxes that end an operation. The short
 * functions give fixed sentences or name one block. details() builds the longer text beneath: it
 * picks a sentence by kind, takes the name from operationName() and, for chains, the sorted blocks
 * from blockLists(), then adds cause and note. Nothing here keeps state or changes the report.
 */
#include "link/OperationReport.h"

#include "settings/BlockTable.h"
#include "settings/FieldTable.h"

#include <QStringList>

namespace torvane::report {

namespace {

QString blockName(char letter)
{
    return pageCaption(pageOfBlock(letter));
}

// "Written: Basic, Pedal Assist." with "none" for an empty list.
QString line(const char *heading, const QStringList &blocks)
{
    // Both texts go in by one arg() call, so a percent sign in a block name is not taken for a
    // placeholder.
    return QStringLiteral("%1: %2.").arg(QLatin1String(heading),
                                         blocks.isEmpty() ? QStringLiteral("none")
                                                          : blocks.join(QStringLiteral(", ")));
}

// The one block of a single READ or WRITE.
char singleBlock(const OperationReport &report)
{
    // A report without blocks gives 0 instead of reading the front of an empty vector, which would
    // be undefined.
    return report.blocks.empty() ? char(0) : report.blocks.front().letter;
}

QString singleWriteOutcome(const OperationReport &report)
{
    // No block at all counts as not sent. SentNoAnswer must stay apart from Refused: the request
    // was handed over, so the controller may have stored the block although no valid reply came.
    switch (report.blocks.empty() ? BlockOutcome::NotSent : report.blocks.front().outcome) {
    case BlockOutcome::NotSent:
        return QStringLiteral("the block was not sent.");
    case BlockOutcome::SentNoAnswer:
        return QStringLiteral("whether the controller stored it is unknown.");
    case BlockOutcome::Done:
        return QStringLiteral("the controller stored the block.");
    case BlockOutcome::Refused:
        return QStringLiteral("the controller did not accept the block.");
    }
    // Reached only by a value outside the enumerators; with no default above, a compiler can warn
    // when a new outcome is left out.
    return {};
}

} // namespace

QString lineLostText()
{
    return QStringLiteral("Connection to controller lost!");
}

QString noAnswerText()
{
    return QStringLiteral("The controller did not answer!");
}

QString refusedCause()
{
    return QStringLiteral("the port refused the request");
}

QString interruptedText()
{
    return QStringLiteral("Operation interrupted!");
}

QString notAcceptedText(char letter)
{
    return QStringLiteral("The controller did not accept the %1 block!").arg(blockName(letter));
}

QString notAcknowledgedText(char letter)
{
    return QStringLiteral("The controller did not acknowledge the %1 block!")
        .arg(blockName(letter));
}

QString answerCause(const QByteArray &reply)
{
    // Limits the bytes shown, not the count: a reply of 20 bytes gives "20 byte(s)", its first 16
    // in hexadecimal and an ellipsis, while one of exactly 16 has no ellipsis.
    constexpr int kShown = 16;
    QString bytes = QString::fromLatin1(reply.left(kShown).toHex(' ').toUpper());
    if (reply.size() > kShown)
        bytes += QStringLiteral(" \u2026");
    return QStringLiteral("the answer was %1 byte(s): %2").arg(reply.size()).arg(bytes);
}

QString backupFailedText()
{
    return QStringLiteral("The backup could not be saved; nothing was written!");
}

QString operationName(const OperationReport &report)
{
    switch (report.kind) {
    case OperationKind::Connect:
        return QStringLiteral("Connect");
    case OperationKind::ReadOne:
        return QStringLiteral("Reading %1").arg(blockName(singleBlock(report)));
    case OperationKind::WriteOne:
        return QStringLiteral("Writing %1").arg(blockName(singleBlock(report)));
    case OperationKind::ReadFlash:
        return QStringLiteral("Read Flash");
    case OperationKind::WriteFlash:
        return QStringLiteral("Write Flash");
    case OperationKind::Verify:
        return QStringLiteral("The read-back");
    case OperationKind::Backup:
        return QStringLiteral("The backup read before writing");
    case OperationKind::Restore:
        return QStringLiteral("Restore");
    }
    return {};
}

QString blockLists(const OperationReport &report)
{
    using enum BlockOutcome;
    // The first and last lists always stand, "none" or not, so that what the controller
    // holds and what it never got are said every time; the middle ones when they hold
    // a block.
    QStringList lines;
    // Leaves the line out when no block has the outcome, where calling line() directly would print
    // "none".
    const auto middle = [&](const char *heading, BlockOutcome outcome) {
        const QStringList blocks = report.blocksWith(outcome);
        if (!blocks.isEmpty())
            lines << line(heading, blocks);
    };
    // Write Flash and Restore take this branch. With the first block accepted, the second
    // unanswered and the third never handed over, the result is three lines: Written, Sent, no
    // answer, and Not sent; Refused is dropped as empty.
    if (report.writes()) {
        lines << line("Written", report.blocksWith(Done));
        middle("Refused", Refused);
        middle("Sent, no answer", SentNoAnswer);
        lines << line("Not sent", report.blocksWith(NotSent));
    } else {
        // The read-back and the backup land here too, although they belong to a write: their
        // outcomes tell what was read, so Done must not appear as written.
        lines << line("Read", report.blocksWith(Done));
        middle("Asked for, no answer", SentNoAnswer);
        lines << line("Not asked for", report.blocksWith(NotSent));
        // The empty list prints as "none".
        if (report.kind == OperationKind::Backup)
            lines << line("Written", {});
    }
    return lines.join(QLatin1Char('\n'));
}

QString details(const OperationReport *report)
{
    // Has to come before the switch, which dereferences the pointer.
    if (report == nullptr)
        return QStringLiteral("No operation was under way.");
    QString text;
    switch (report->kind) {
    case OperationKind::Connect:
        text = report->identified
                   ? QStringLiteral("Connect was under way; the identity had arrived, but the "
                                    "port did not open again after it.")
                   : QStringLiteral("Connect was under way; the controller had not answered.");
        break;
    case OperationKind::ReadOne:
        // Any outcome but Done counts as not read. Both texts keep their %1 for the shared arg()
        // call below.
        text = report->blocksWith(BlockOutcome::Done).isEmpty()
                   ? QStringLiteral("%1 was under way; the block was not read.")
                   : QStringLiteral("%1 was under way; the block was read.");
        text = text.arg(operationName(*report));
        break;
    case OperationKind::WriteOne:
        text = QStringLiteral("%1 was under way; %2")
                   .arg(operationName(*report), singleWriteOutcome(*report));
        break;
    case OperationKind::ReadFlash:
    // The chains, whose blocks can end differently from one another, so each gets the full lists
    // on the lines after its name.
    case OperationKind::WriteFlash:
    case OperationKind::Verify:
    case OperationKind::Backup:
    case OperationKind::Restore:
        text = QStringLiteral("%1 was under way.\n%2")
                   .arg(operationName(*report), blockLists(*report));
        break;
    }
    // Cause and note apply to every kind and are added last, each on a new line and only when not
    // empty, so the text never ends in a bare heading or blank line because of them.
    if (!report->cause.isEmpty())
        text += QStringLiteral("\nCause: %1").arg(report->cause);
    if (!report->note.isEmpty())
        text += QLatin1Char('\n') + report->note;
    return text;
}

} // namespace torvane::report
