// A planted fault for the layering check's own test: the link showing a box in the middle
// of an exchange instead of telling its front end what happened.
#include "settings/UserFeedback.h"

void tellLineLost(torvane::UserFeedback &feedback)
{
    feedback.showMessage(QStringLiteral("Line lost"), QStringLiteral("Error"),
                         torvane::MessageIcon::Error);
}
