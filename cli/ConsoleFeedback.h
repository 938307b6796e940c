#pragma once

#include "settings/UserFeedback.h"

#include <QString>
#include <optional>

namespace torvane::cli {

class Console;

// The link control's message boxes as lines. What the window would show in an
// information box is printed at once with the same text; errors and rejections are
// kept for the session, which ends the command with them.
class ConsoleFeedback : public UserFeedback
{
public:
    explicit ConsoleFeedback(Console &console) : m_console(console) {}

    using UserFeedback::showMessage;
    // The informative text (what the window shows beneath the text) is kept with an
    // error or a rejection, for the session to print after it.
    void showMessage(const QString &text, const QString &caption, MessageIcon icon,
                     const QString &informative) override;
    // The link control asks nothing; no question is ever answered Yes.
    bool askYesNo(const QString &text, const QString &caption) override;
    void showPage(int index) override;
    void focusField(FieldId id) override;

    struct Rejection
    {
        QString message;
        QString details; // the informative text, empty when none
        int page = -1;
        std::optional<FieldId> field;
    };

    // The last information text ("Flash read successful"), empty when none came.
    const QString &lastInformation() const { return m_information; }
    // The last link error ("Cannot send to controller!"), empty when none came.
    const QString &lastError() const { return m_error; }
    // The informative text of that error, empty when none.
    const QString &lastErrorDetails() const { return m_errorDetails; }
    // Complete once the field has been focused, as the window's report ends.
    bool rejectionComplete() const { return m_rejection.field.has_value(); }
    const Rejection &rejection() const { return m_rejection; }

    void clear();
    // Whether the informative text beneath a success message is a note (quiet under -q)
    // rather than a message said always.
    void setInformativeAsNote(bool asNote) { m_informativeAsNote = asNote; }

private:
    Console &m_console;
    QString m_information;
    QString m_error;
    bool m_informativeAsNote = false;
    QString m_errorDetails;
    Rejection m_rejection;
};

} // namespace torvane::cli
