#include "ui/ScreenFit.h"

#include <QLayout>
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
    m_frameWatch.setInterval(50);
    connect(&m_frameWatch, &QTimer::timeout, this, &ScreenFit::checkFrame);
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
    // The window's layout keeps it at exactly its menu and client area.
    if (QLayout *layout = m_window.layout()) {
        layout->invalidate();
        layout->activate();
    }

    // Centred on the available area, but never above or left of it. The size is the
    // layout's (menu over client area): the window takes it only once it is laid out.
    const QSize inner = (m_scroll ? m_scroll->size() : m_clientSize) + QSize(0, menu);
    QRect outer(QPoint(), inner + frame);
    outer.moveCenter(available.center());
    outer.moveTopLeft(
        QPoint(qMax(outer.left(), available.left()), qMax(outer.top(), available.top())));
    m_window.move(outer.topLeft());

    // The window manager frames the window some time after it is shown; until then the
    // frame is guessed. Watch for the real frame for a while, and place the window again
    // with it.
    if (!m_frameSeen && !m_frameWatch.isActive()) {
        m_frameChecks = 0;
        m_frameWatch.start();
    }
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

void ScreenFit::checkFrame()
{
    const QSize extra = m_window.frameGeometry().size() - m_window.geometry().size();
    if (!m_frameSeen && !extra.isEmpty()) {
        m_frameSeen = true;
        if (extra != kGuessedFrame)
            place();
    }
    // While the window manager settles the frame (on a scaled screen it may reframe the
    // window more than once), keep the frame's top-left on the available area.
    if (m_frameSeen && m_window.screen()) {
        const QRect available = m_window.screen()->availableGeometry();
        const QRect frame = m_window.frameGeometry();
        const QPoint shift(qMax(0, available.left() - frame.left()),
                           qMax(0, available.top() - frame.top()));
        if (!shift.isNull())
            m_window.move(m_window.pos() + shift);
    }
    // Without a window manager there is no frame at all, and the guess stays.
    if (++m_frameChecks >= 40)
        m_frameWatch.stop();
}

} // namespace torvane
