#include "ui/FieldWheel.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace torvane {

void FieldWheel::guard(QWidget &control)
{
    control.setFocusPolicy(Qt::StrongFocus);
    control.installEventFilter(new FieldWheel(&control));
}

bool FieldWheel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    auto *control = static_cast<QWidget *>(watched);
    const QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == control || control->isAncestorOf(focus)))
        return false;
    // Handled here yet not accepted: the wheel goes on to the parents (a scrolled window
    // scrolls) and the field stays as it is.
    event->ignore();
    return true;
}

} // namespace torvane
