#pragma once

#include "settings/FieldId.h"

#include <span>

namespace torvane::codec {

// A field the controller can reject, and what the user is told about it.
struct RejectableField
{
    FieldId field;
    const char *message; // plain ASCII
};

// The rejection codes of a block's WriteAck, indexed by status code. There is one per
// device value of the block, so the code that follows the last one means acceptance.
// Empty for a letter that is no block.
std::span<const RejectableField> writeAckTable(char letter);

} // namespace torvane::codec
