#pragma once

#include <QString>

namespace torvane::test {

// The details a chain's report gives when its block `silent` (0 Basic, 1 Pedal Assist,
// 2 Throttle Handle) got no answer: the blocks before it done, that one asked for or
// sent, the rest never asked for. Written out once, for every test of that report.
inline QString silentChainDetails(bool writing, int silent)
{
    static const char *const reads[] = {
        "Read: none.\nAsked for, no answer: Basic.\nNot asked for: Pedal Assist, Throttle "
        "Handle.",
        "Read: Basic.\nAsked for, no answer: Pedal Assist.\nNot asked for: Throttle Handle.",
        "Read: Basic, Pedal Assist.\nAsked for, no answer: Throttle Handle.\nNot asked for: "
        "none."};
    static const char *const writes[] = {
        "Written: none.\nSent, no answer: Basic.\nNot sent: Pedal Assist, Throttle Handle.",
        "Written: Basic.\nSent, no answer: Pedal Assist.\nNot sent: Throttle Handle.",
        "Written: Basic, Pedal Assist.\nSent, no answer: Throttle Handle.\nNot sent: none."};
    return writing ? QStringLiteral("Write Flash was under way.\n") + writes[silent]
                   : QStringLiteral("Read Flash was under way.\n") + reads[silent];
}

} // namespace torvane::test
