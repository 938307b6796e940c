/*
 * Records what became of each block an operation asks for. The constructor lists the letters as
 * NotSent, sent() and answered() move them on, awaited() finds the one still open, and report()
 * hands out a copy closed with an end and a cause. All of them work on the one m_report, whose
 * block order is the order later lists show.
 */
#include "link/Operation.h"

#include "settings/BlockTable.h"
#include "settings/FieldTable.h"

namespace torvane {

bool writes(OperationKind kind)
{
    return kind == OperationKind::WriteOne || kind == OperationKind::WriteFlash ||
           kind == OperationKind::Restore;
}

bool OperationReport::writes() const
{
    // Qualified, because inside the member the plain name finds the member itself, which takes no
    // kind.
    return torvane::writes(kind);
}

bool OperationReport::chain() const
{
    return kind == OperationKind::ReadFlash || kind == OperationKind::WriteFlash ||
           kind == OperationKind::Verify || kind == OperationKind::Backup ||
           kind == OperationKind::Restore;
}

QStringList OperationReport::blocksWith(BlockOutcome outcome) const
{
    QStringList names;
    for (const Block &block : blocks) {
        if (block.outcome == outcome)
            names << pageCaption(pageOfBlock(block.letter));
    }
    return names;
}

Operation::Operation(OperationKind kind, std::vector<char> letters)
{
    m_report.kind = kind;
    // Letters must differ: set() stops at the first match, so a second entry for the same letter
    // would stay NotSent.
    for (char letter : letters)
        m_report.blocks.push_back({letter, BlockOutcome::NotSent});
}

void Operation::set(char letter, BlockOutcome outcome)
{
    for (OperationReport::Block &block : m_report.blocks) {
        if (block.letter == letter) {
            block.outcome = outcome;
            return;
        }
    }
    // A single READ takes whichever block the reply names.
    m_report.blocks.push_back({letter, outcome});
}

void Operation::sent(char letter)
{
    set(letter, BlockOutcome::SentNoAnswer);
}

void Operation::answered(char letter, bool accepted)
{
    // Asked for one block and answered for another, the list is emptied and set() appends the
    // answered one. Without this the first would stay SentNoAnswer and awaited() would go on
    // returning it.
    if (!m_report.chain() && m_report.blocks.size() == 1 && m_report.blocks[0].letter != letter) {
        // A single READ or WRITE takes the reply as the block it names, whichever
        // button was pressed: that block is the one the operation changed.
        m_report.blocks.clear();
    }
    set(letter, accepted ? BlockOutcome::Done : BlockOutcome::Refused);
}

char Operation::awaited() const
{
    for (const OperationReport::Block &block : m_report.blocks) {
        if (block.outcome == BlockOutcome::SentNoAnswer)
            return block.letter;
    }
    return 0;
}

OperationReport Operation::report(OperationEnd end, const QString &cause) const
{
    // A copy, so m_report stays as it was; message, note and the read-back fields leave here at
    // their defaults.
    OperationReport report = m_report;
    report.end = end;
    report.cause = cause;
    return report;
}

} // namespace torvane
