#pragma once

#include "link/FrameCodec.h"
#include "settings/UserFeedback.h"

#include <QString>

namespace torvane {

// Tells the user which value the controller refused: the message (caption "Error",
// warning icon, informative text beneath it), then, once the modal box is closed, the
// field's page and the focus on the field.
void showRejection(const codec::Rejection &rejection, UserFeedback &feedback,
                   const QString &informative = QString());

} // namespace torvane
