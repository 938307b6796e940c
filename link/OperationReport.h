#pragma once

#include "link/Operation.h"

#include <QString>

namespace torvane::report {

// The main texts of the boxes that end an operation other than by success (caption
// "ERROR", error icon); what was under way goes beneath, from details().
QString lineLostText();    // the line went (the port closed itself, or could not reopen)
QString noAnswerText();    // no valid reply within the time-out
QString interruptedText(); // Disconnect, Exit or a termination request ended it
// The cause beneath a lost line found when a request could not be handed to the port.
QString refusedCause();
// A write acknowledgement whose code neither accepts the block nor names a field.
QString notAcceptedText(char letter);
// A write answered by something that is no acknowledgement of that block.
QString notAcknowledgedText(char letter);
// That answer, for the cause beneath: "26 bytes: 52 18 28 …" (the first 16 bytes in
// hexadecimal), "nothing" when empty.
QString answerCause(const QByteArray &reply);
// The backup read before a write was done, but its file could not be kept.
QString backupFailedText();

// "Write Flash", "Writing Basic", "Connect", ...: what was under way.
QString operationName(const OperationReport &report);

// The informative text beneath an end report: what was under way and, for the chains,
// the blocks sorted by what came back, since a technician must know what the
// controller now holds. A null report: no operation was under way.
QString details(const OperationReport *report);

// The chain's lists alone, one per line:
//   writes: "Written: ", "Refused: ", "Sent, no answer: ", "Not sent: "
//   reads:  "Read: ", "Asked for, no answer: ", "Not asked for: "
// The first and the last always ("none" when empty), the others when not empty. The
// backup read before a write ends with "Written: none.": the write had not begun.
QString blockLists(const OperationReport &report);

} // namespace torvane::report
