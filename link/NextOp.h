#pragma once

namespace torvane {

// The operation under way, which decides what a reply is taken for. The window holds it
// (next_op) and the link control changes it; the numbers are the states' fixed codes.
enum class NextOp : int
{
    opIdle = 0,
    opReadOne = 1,
    opWriteOne = 2,
    opReadAll = 3,
    opWriteAll = 4,
    opConnect = 5,
};

// Which way a block button moves the values.
enum class Transfer
{
    Read,
    Write
};

// What a read or a write covers: one block, or the chain of all three in order.
struct Blocks
{
    char letter = 0; // 0: the chain

    static constexpr Blocks all() { return {}; }
    static constexpr Blocks one(char letter) { return {letter}; }
    constexpr bool chain() const { return letter == 0; }
};

// The state a block button sets: one block alone or the whole chain.
constexpr NextOp nextOpOf(Transfer transfer, bool chain)
{
    if (transfer == Transfer::Read)
        return chain ? NextOp::opReadAll : NextOp::opReadOne;
    return chain ? NextOp::opWriteAll : NextOp::opWriteOne;
}

constexpr bool isReading(NextOp op)
{
    return op == NextOp::opReadOne || op == NextOp::opReadAll;
}
constexpr bool isWriting(NextOp op)
{
    return op == NextOp::opWriteOne || op == NextOp::opWriteAll;
}
constexpr bool isChain(NextOp op)
{
    return op == NextOp::opReadAll || op == NextOp::opWriteAll;
}

} // namespace torvane
