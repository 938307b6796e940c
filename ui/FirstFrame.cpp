#include "ui/FirstFrame.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace torvane {

FirstFrame::FirstFrame(QWidget &window, std::function<void()> work)
    : QObject(&window), m_work(std::move(work))
{
    if (QWindow *native = window.windowHandle())
        native->installEventFilter(this);
}

void FirstFrame::runNow()
{
    if (!m_work)
        return;
    // Taken first: the work may show a box whose event loop brings the next exposure.
    const std::function<void()> work = std::move(m_work);
    m_work = nullptr;
    if (QObject *native = parent() ? static_cast<QWidget *>(parent())->windowHandle() : nullptr)
        native->removeEventFilter(this);
    work();
}

bool FirstFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Expose || !m_work)
        return false;
    // The window paints its widgets while it handles the exposure; the work follows at
    // once, before anyone can see the exposure handled. Handled here, so not again.
    watched->event(event);
    if (static_cast<QWindow *>(watched)->isExposed())
        runNow();
    return true;
}

} // namespace torvane
