#include "ui/ScreenFit.h"

#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

namespace torvane {

namespace {

// Before the window manager has framed the window its frame is unknown; this is a
// generous guess of a title bar and borders, replaced by the real frame once it is seen.
const QSize kGuessedFrame(10, 36);

} // namespace

ScreenFit &ScreenFit::of(QMainWindow &window)
{
    if (auto *fit = window.findChild<ScreenFit *>(QString(), Qt::FindDirectChildrenOnly))
        return *fit;
    return *new ScreenFit(window);
}

ScreenFit::ScreenFit(QMainWindow &window) : QObject(&window), m_window(window)
{
    m_window.installEventFilter(this);
}

QSize ScreenFit::frameExtra() const
{
    const QSize extra = m_window.frameGeometry().size() - m_window.geometry().size();
    return extra.isEmpty() ? kGuessedFrame : extra;
}

void ScreenFit::place()
{
    const QScreen *display = m_window.screen();
    if (!display)
        return;
    if (!m_scroll)
        m_clientSize = m_window.centralWidget()->size();
    m_placed = true;

    const QRect available = display->availableGeometry();
    const QSize frame = frameExtra();
    const int menu = m_window.menuWidget() ? m_window.menuWidget()->sizeHint().height() : 0;
    const QSize room(available.width() - frame.width(), available.height() - frame.height() - menu);

    if (m_clientSize.width() <= room.width() && m_clientSize.height() <= room.height()) {
        // Fits: exactly the window as designed.
        if (m_scroll)
            m_scroll->setFixedSize(m_clientSize);
    } else {
        // One scroll bar may take room that the other direction then lacks.
        const int bar = m_window.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        QSize viewport = m_clientSize.boundedTo(room);
        if (viewport.height() < m_clientSize.height())
            viewport.rwidth() = qMin(room.width(), m_clientSize.width() + bar);
        if (viewport.width() < m_clientSize.width())
            viewport.rheight() = qMin(room.height(), m_clientSize.height() + bar);
        if (viewport.height() < m_clientSize.height())
            viewport.rwidth() = qMin(room.width(), m_clientSize.width() + bar);
        wrapClient(viewport);
    }
    m_window.adjustSize();

    // Centred on the available area, but never above or left of it.
    QRect outer(QPoint(), m_window.size() + frame);
    outer.moveCenter(available.center());
    outer.moveTopLeft(QPoint(qMax(outer.left(), available.left()),
                             qMax(outer.top(), available.top())));
    m_window.move(outer.topLeft());
}

void ScreenFit::wrapClient(QSize viewport)
{
    if (!m_scroll) {
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("ClientScrollArea"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(false);
        scroll->setWidget(m_window.takeCentralWidget());
        m_window.setCentralWidget(scroll);
        m_scroll = scroll;
    }
    m_scroll->setFixedSize(viewport);
}

bool ScreenFit::eventFilter(QObject *watched, QEvent *event)
{
    // The first time the real frame is known, place again with it instead of the guess.
    if (watched == &m_window && m_placed && !m_frameSeen &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        const QSize extra = m_window.frameGeometry().size() - m_window.geometry().size();
        if (!extra.isEmpty()) {
            m_frameSeen = true;
            if (extra != kGuessedFrame)
                place();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace torvane
