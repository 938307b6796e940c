/*
 * Holds the fixed order, size and page of the parameter blocks and works out which fields belong
 * to each. Every query by letter goes through blockOf, a search of one constant table, or the
 * field lists built from it, and an unknown letter ends in a neutral result instead of an error.
 */
#include "settings/BlockTable.h"

#include "settings/FieldTable.h"

#include <array>

namespace torvane {

namespace {

constexpr std::array<BlockDef, 3> kBlocks{{
    {'R', 24, 0}, // Basic
    {'S', 11, 1}, // Pedal Assist
    {'T', 6, 2},  // Throttle Handle
}};

// A block's fields are the ones the field table assigns to it, in FieldId order, which
// is frame order.
std::vector<FieldId> fieldsAssignedTo(char letter)
{
    std::vector<FieldId> fields;
    for (int i = 0; i < kFieldCount; ++i) {
        const FieldDef &def = fieldDef(static_cast<FieldId>(i));
        if (def.block == letter)
            fields.push_back(def.id);
    }
    return fields;
}

} // namespace

std::span<const BlockDef> parameterBlocks()
{
    return kBlocks;
}

const BlockDef *blockOf(char letter)
{
    for (const BlockDef &block : kBlocks) {
        if (block.letter == letter)
            return &block;
    }
    return nullptr;
}

char nextBlockOf(char letter)
{
    const BlockDef *block = blockOf(letter);
    if (block == nullptr || block == &kBlocks.back())
        return 0;
    // The next block is the next table element, so 'R' gives 'S'; the test above stops at 'T'
    // before the pointer could leave the table.
    return (block + 1)->letter;
}

const std::vector<FieldId> &fieldsOfBlock(char letter)
{
    // Built on the first call and kept until the program ends, so returned references stay valid.
    // List positions must match kBlocks, because the lookup below uses the block's offset in that
    // table.
    static const std::array<std::vector<FieldId>, kBlocks.size()> fields = [] {
        std::array<std::vector<FieldId>, kBlocks.size()> lists;
        for (size_t i = 0; i < kBlocks.size(); ++i)
            lists[i] = fieldsAssignedTo(kBlocks[i].letter);
        return lists;
    }();
    static const std::vector<FieldId> none;
    const BlockDef *block = blockOf(letter);
    return block ? fields[size_t(block - kBlocks.data())] : none;
}

int deviceValueCount(char letter)
{
    const BlockDef *block = blockOf(letter);
    return block ? block->valueCount : 0;
}

int pageOfBlock(char letter)
{
    const BlockDef *block = blockOf(letter);
    return block ? block->page : -1;
}

} // namespace torvane
