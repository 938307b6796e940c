#include "link/ControllerReadCopy.h"

#include "settings/BlockTable.h"
#include "settings/UserError.h"

namespace torvane {

void ControllerReadCopy::connected(const codec::ReplyBuffer &identity)
{
    m_values = FieldStore();
    m_values.fillRunTimeLists();
    codec::DecodeInfoReply(identity, m_values);
    m_letters.clear();
}

void ControllerReadCopy::read(char letter, const codec::ReplyBuffer &reply)
{
    codec::DecodeReadReply(letter, reply, m_values);
    if (!m_letters.contains(QLatin1Char(letter)))
        m_letters += QLatin1Char(letter);
}

const FieldStore *ControllerReadCopy::unedited(const FieldAccess &pages) const
{
    for (const BlockDef &block : parameterBlocks()) {
        if (!m_letters.contains(QLatin1Char(block.letter)))
            return nullptr;
        // Compared as the write would send them: an edit that would reach the controller
        // changes a byte of its block.
        try {
            if (codec::WriteRequest(block.letter, pages) !=
                codec::WriteRequest(block.letter, m_values))
                return nullptr;
        } catch (const UserError &) {
            return nullptr; // a page that cannot be written is no unedited read
        }
    }
    return &m_values;
}

} // namespace torvane
