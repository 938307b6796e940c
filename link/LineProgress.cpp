/*
 * Plans the block requests of an operation and counts their bytes as the conversation advances.
 * The constructor sums the plan; handedOver then adds a request's frame to the done count and
 * notes its reply as due, and answered adds that reply. The two must therefore alternate, or a
 * reply is left uncounted.
 */
#include "link/LineProgress.h"

#include "link/FrameCodec.h"
#include "settings/BlockTable.h"

#include <algorithm>

namespace torvane {

std::vector<LineStep> linePlan(Transfer transfer, const std::vector<char> &letters, bool backupRead,
                               bool readBack)
{
    std::vector<LineStep> plan;
    if (backupRead) {
        for (const BlockDef &block : parameterBlocks())
            plan.push_back({block.letter, Transfer::Read});
    }
    for (char letter : letters)
        plan.push_back({letter, transfer});
    if (readBack && transfer == Transfer::Write) {
        for (char letter : letters)
            plan.push_back({letter, Transfer::Read});
    }
    return plan;
}

LineProgress::LineProgress(std::vector<LineStep> plan) : m_plan(std::move(plan))
{
    // A lone 'T' write counts 10 bytes out and 2 back, 12 in all; reading it back adds 2 + 8,
    // making 22.
    for (const LineStep &step : m_plan)
        m_total += requestBytes(step) + replyBytes(step);
}

int LineProgress::requestBytes(const LineStep &step)
{
    return step.transfer == Transfer::Read ? int(codec::ReadRequest(step.letter).size())
                                           : codec::WriteRequestLength(step.letter);
}

int LineProgress::replyBytes(const LineStep &step)
{
    return codec::RequiredReplyLength(quint8(step.letter), step.transfer == Transfer::Write);
}

void LineProgress::handedOver(char letter, Transfer transfer)
{
    const auto matches = [&](const LineStep &step) {
        return step.letter == letter && step.transfer == transfer;
    };
    // The search starts after the last step handed over, so a block read for the backup and again
    // for the read-back matches its own step each time.
    const auto from = m_plan.begin() + std::ptrdiff_t(m_next);
    auto step = std::find_if(from, m_plan.end(), matches);
    if (step == m_plan.end()) {
        // Not planned: it goes on the line all the same, and the total says so.
        step = m_plan.insert(from, LineStep{letter, transfer});
        m_total += requestBytes(*step) + replyBytes(*step);
    }
    m_next = std::size_t(step - m_plan.begin()) + 1;
    m_done += requestBytes(*step);
    m_replyDue = replyBytes(*step);
}

void LineProgress::answered()
{
    m_done += m_replyDue;
    // Clearing the due bytes makes a second call add nothing.
    m_replyDue = 0;
}

} // namespace torvane
