#include "cli/ConsoleFeedback.h"

#include "cli/Console.h"

namespace torvane::cli {

void ConsoleFeedback::showMessage(const QString &text, const QString &, MessageIcon icon,
                                  const QString &informative)
{
    switch (icon) {
    case MessageIcon::Information:
        m_information = text;
        m_console.note(text);
        // What the controller holds beyond its lists is said even when quiet.
        if (!informative.isEmpty() && m_informativeAsNote)
            m_console.note(informative);
        else if (!informative.isEmpty())
            m_console.message(informative);
        break;
    case MessageIcon::Warning:
        // A rejection: its page and field follow before the report is complete.
        m_rejection = Rejection{text, informative, -1, std::nullopt};
        break;
    case MessageIcon::Error:
    case MessageIcon::None:
    case MessageIcon::Question:
        m_error = text;
        m_errorDetails = informative;
        break;
    }
}

bool ConsoleFeedback::askYesNo(const QString &, const QString &)
{
    return false;
}

void ConsoleFeedback::showPage(int index)
{
    m_rejection.page = index;
}

void ConsoleFeedback::focusField(FieldId id)
{
    m_rejection.field = id;
}

void ConsoleFeedback::clear()
{
    m_information.clear();
    m_error.clear();
    m_errorDetails.clear();
    m_rejection = Rejection{};
}

} // namespace torvane::cli
