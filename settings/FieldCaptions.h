#pragma once

#include "settings/FieldId.h"

#include <QString>

namespace torvane {

// What the window's label beside a parameter field says, for front ends that name the
// field in text (the command-line tool's tables and messages). The assist levels' fields
// have a row label ("Assist 3:") and a column title ("Current Limit [%]"); their text is
// the two joined: "Assist 3 Current Limit [%]". Empty for the info labels.
QString fieldLabelText(FieldId id);

// The label text without the trailing ":" and blanks and without its unit:
// "Current Limit" for "Current Limit [A]:".
QString fieldCaption(FieldId id);

// The unit between square brackets in the label text ("A", "%", "x10ms"), empty when the
// label names none.
QString fieldUnit(FieldId id);

// The caption with its unit as the window shows them together: "Current Limit [A]".
QString fieldCaptionWithUnit(FieldId id);

} // namespace torvane
