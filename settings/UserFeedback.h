#pragma once

#include "settings/FieldId.h"

#include <QString>

namespace torvane {

enum class MessageIcon
{
    None,
    Information,
    Warning,
    Error,
    Question
};

// What the profile commands and the window's own steps show the user (the link control
// tells events instead). The window shows real modal message boxes (the event loop keeps
// running under them); tests record instead.
class UserFeedback
{
public:
    virtual ~UserFeedback() = default;

    // A modal box with a single OK button. A non-empty informative text stands beneath
    // the text: what the program knows and the user needs, below a message whose wording
    // is fixed.
    virtual void showMessage(const QString &text, const QString &caption, MessageIcon icon,
                             const QString &informative) = 0;
    void showMessage(const QString &text, const QString &caption, MessageIcon icon)
    {
        showMessage(text, caption, icon, QString());
    }

    // A modal box with Yes and No and no icon; true for Yes.
    virtual bool askYesNo(const QString &text, const QString &caption) = 0;
    // The same for a question whose Yes writes, overwrites or leaves what the technician
    // may still need: where a person answers, No is preselected (Enter) and Escape is No.
    virtual bool askBeforeRisk(const QString &text, const QString &caption)
    {
        return askYesNo(text, caption);
    }

    // Makes page 0 ("Basic"), 1 ("Pedal Assist") or 2 ("Throttle Handle") active.
    virtual void showPage(int index) = 0;

    // Gives the keyboard focus to a field's control.
    virtual void focusField(FieldId id) = 0;
};

} // namespace torvane
