#pragma once

#include <QObject>

class QWidget;

namespace torvane {

// The mouse wheel changes a field only while the field has the keyboard focus: the
// wheel over any other field scrolls on past it, as over a label, and changes nothing.
// A field no longer takes the focus from the wheel either, only from a click or Tab.
class FieldWheel : public QObject
{
    Q_OBJECT
public:
    // Guards the control, a number entry or a list; owned by it.
    static void guard(QWidget &control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

} // namespace torvane
