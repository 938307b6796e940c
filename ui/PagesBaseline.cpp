#include "ui/PagesBaseline.h"

#include "settings/BlockTable.h"

namespace torvane {

namespace {
constexpr char kBlocks[] = {'R', 'S', 'T'};
} // namespace

QString PagesBaseline::shown(FieldId id) const
{
    // The text, and the value beside it: a list's entry and a number as typed.
    return m_fields.text(id) + QLatin1Char('|') + QString::number(m_fields.value(id));
}

void PagesBaseline::takeAll()
{
    for (char letter : kBlocks)
        take(letter);
}

void PagesBaseline::take(char letter)
{
    for (FieldId id : fieldsOfBlock(letter))
        m_taken[id] = shown(id);
}

bool PagesBaseline::changed() const
{
    for (char letter : kBlocks) {
        for (FieldId id : fieldsOfBlock(letter)) {
            const auto taken = m_taken.find(id);
            if (taken == m_taken.end() || taken->second != shown(id))
                return true;
        }
    }
    return false;
}

} // namespace torvane
