#pragma once

#include "link/NextOp.h"

#include <cstddef>
#include <vector>

namespace torvane {

// One block request of an operation: its frame out and the controller's reply back.
struct LineStep
{
    char letter;
    Transfer transfer;
};

// The block requests an operation puts on the line, in order: the three blocks read first
// when backupRead (the backup before a write, what a restore asks about), then letters
// each way transfer goes, then, when readBack, the blocks written read again.
std::vector<LineStep> linePlan(Transfer transfer, const std::vector<char> &letters, bool backupRead,
                               bool readBack);

// The bytes an operation has on the line both ways, request frames and the replies
// expected to them, and how many of them are done. The total is fixed by the plan at the
// start; it grows only when a request the plan lacks is handed over (never in a run the
// link control planned itself). Done never exceeds it, and equals it once every planned
// request has been answered.
class LineProgress
{
public:
    // Nothing planned: 0 of 0.
    LineProgress() = default;
    explicit LineProgress(std::vector<LineStep> plan);

    // The request was handed over to the port: its frame is done. Planned requests skipped
    // on the way stay to go.
    void handedOver(char letter, Transfer transfer);
    // The link took a reply as the answer to the request last handed over: the reply
    // counts whole, whatever its length (a reply that is no acknowledgement answers too).
    // Nothing is counted when no request waits for an answer.
    void answered();

    int done() const { return m_done; }
    int total() const { return m_total; }

    // The bytes of one request's frame and of the reply expected to it.
    static int requestBytes(const LineStep &step);
    static int replyBytes(const LineStep &step);

private:
    std::vector<LineStep> m_plan;
    std::size_t m_next = 0; // the first step not handed over yet
    int m_done = 0;
    int m_total = 0;
    int m_replyDue = 0; // the reply of the request last handed over, until it is taken
};

} // namespace torvane
