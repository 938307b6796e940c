/*
 * Turns one rejection into three UserFeedback calls, the page being shown before the focus goes to
 * a field.
 */
#include "link/RejectionReport.h"

namespace torvane {

void showRejection(const codec::Rejection &rejection, UserFeedback &feedback,
                   const QString &informative)
{
    feedback.showMessage(rejection.message, QStringLiteral("Error"), MessageIcon::Warning,
                         informative);
    feedback.showPage(rejection.page);
    feedback.focusField(rejection.field);
}

} // namespace torvane
