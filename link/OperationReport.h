#pragma once

#include "link/NextOp.h"

#include <QString>

namespace torvane::report {

// The main text of the box that reports a lost line (caption "ERROR", error icon).
QString lineLostText();

// Beneath it: what was under way when the line went, given next_op and the letter of
// the block request still waiting for its answer (0 when none waits). For the chains
// it sorts the three blocks into those done, the one left without an answer and those
// never asked for, since a technician must know what the controller now holds.
QString lineLostDetails(NextOp nextOp, char awaited);

// Beneath a rejection inside "Write Flash": the blocks written before it, the refused
// one and the ones that were not sent.
QString writeFlashRejectionDetails(char refused);

} // namespace torvane::report
