#pragma once

#include "settings/FieldId.h"

class QApplication;
class QComboBox;
class QMessageBox;
class QPushButton;
class QWidget;

namespace torvane {

// The names and descriptions a screen reader says for the window's controls. The name is
// the caption (a field's label without its unit, a button's text, "Model: M250" for an
// identity label); the description adds the unit, the value and the range or the list.

// Describes a field's control now and again whenever its value or items change. A number's
// range changes without a signal: describeField() again after setting it.
void keepFieldDescribed(FieldId id, QWidget *control);
void describeField(FieldId id, QWidget *control);

// A list that is no field (the port list), kept described under this caption.
void keepListDescribed(QComboBox *list, const QString &caption);

void describeButton(QPushButton *button);

// Every message box the application shows reads its text and informative text.
void describeMessageBoxes(QApplication &app);
void describeMessageBox(QMessageBox &box);

} // namespace torvane
