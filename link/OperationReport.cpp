#include "link/OperationReport.h"

#include "settings/BlockTable.h"
#include "settings/FieldTable.h"

#include <QStringList>

namespace torvane::report {

using enum NextOp;

namespace {

QString blockName(char letter)
{
    return pageCaption(pageOfBlock(letter));
}

// "Written: Basic, Pedal Assist." with "none" for an empty list.
QString line(const char *heading, const QStringList &blocks)
{
    return QStringLiteral("%1: %2.").arg(QLatin1String(heading),
                                         blocks.isEmpty() ? QStringLiteral("none")
                                                          : blocks.join(QStringLiteral(", ")));
}

// The chain's blocks before, at and after the given one, as three lines.
QString chainLines(char at, const char *before, const char *current, const char *after)
{
    QStringList done;
    QStringList open;
    QStringList rest;
    bool reached = false;
    for (const BlockDef &block : parameterBlocks()) {
        const char letter = block.letter;
        if (letter == at) {
            open << blockName(letter);
            reached = true;
        } else {
            (reached ? rest : done) << blockName(letter);
        }
    }
    return QStringList{line(before, done), line(current, open), line(after, rest)}.join(
        QLatin1Char('\n'));
}

} // namespace

QString lineLostText()
{
    return QStringLiteral("Connection to controller lost!");
}

QString lineLostDetails(NextOp nextOp, char awaited)
{
    if (nextOp == opConnect)
        return QStringLiteral("Connect was under way; the controller had not answered.");
    if (awaited == 0)
        return QStringLiteral("No operation was under way.");
    const QString block = blockName(awaited);
    switch (nextOp) {
    case opReadOne:
        return QStringLiteral("Reading %1 was under way; the block was not read.").arg(block);
    case opWriteOne:
        return QStringLiteral("Writing %1 was under way; whether the controller stored it "
                              "is unknown.")
            .arg(block);
    case opReadAll:
        return QStringLiteral("Read Flash was under way.\n") +
               chainLines(awaited, "Read", "Asked for, no answer", "Not asked for");
    case opWriteAll:
        return QStringLiteral("Write Flash was under way.\n") +
               chainLines(awaited, "Written", "Sent, no answer", "Not sent");
    default:
        return QStringLiteral("No operation was under way.");
    }
}

QString writeFlashRejectionDetails(char refused)
{
    return chainLines(refused, "Written", "Refused", "Not sent");
}

} // namespace torvane::report
