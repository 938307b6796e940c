#pragma once

#include "settings/FieldId.h"

#include <span>
#include <vector>

namespace torvane {

// One of the controller's three parameter blocks.
struct BlockDef
{
    char letter;    // the block's letter in its frames
    int valueCount; // device values in its frames
    int page;       // the page that shows its fields
};

// The three blocks, in the order a "Read Flash" or "Write Flash" chain takes them.
std::span<const BlockDef> parameterBlocks();

// The block of a letter; nullptr for a letter that is no block.
const BlockDef *blockOf(char letter);

// The block a chain takes after this one; 0 after the last and for a letter that is no
// block.
char nextBlockOf(char letter);

// The fields of a block in frame order ('R' lists cbbBasSpdMtrType and speBasSpdMtrSig,
// which share the last device value, one after the other). Empty for any other letter.
const std::vector<FieldId> &fieldsOfBlock(char letter);

// Device values of a block: 'R' 24, 'S' 11, 'T' 6; 0 for any other letter.
int deviceValueCount(char letter);

// 0, 1, 2 for 'R', 'S', 'T'; -1 otherwise.
int pageOfBlock(char letter);

} // namespace torvane
