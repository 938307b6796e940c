#include "ui/ScreenFit.h"

#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>

namespace torvane {

namespace {

// Before the window manager has framed the window its frame is unknown; this is a
// generous guess of a title bar and borders, replaced by the real frame once it is seen.
const QMargins kGuessedFrame(5, 31, 5, 5);

// How often the window's place is checked while it settles, how long a move is given
// to take effect before it is asked for again, how many checks in a row must find the
// frame in its place, and how long to wait for a window manager at all (a loaded
// machine may take seconds to frame a window; without a window manager there is none).
constexpr int kTickMs = 50;
constexpr int kMoveGraceMs = 300;
constexpr int kSteadyTicks = 4;
constexpr int kFrameWaitMs = 15000;

} // namespace

ScreenFit &ScreenFit::of(QMainWindow &window)
{
    if (auto *fit = window.findChild<ScreenFit *>(QString(), Qt::FindDirectChildrenOnly))
        return *fit;
    return *new ScreenFit(window);
}

ScreenFit::ScreenFit(QMainWindow &window)
    : QObject(&window), m_window(window), m_frame(kGuessedFrame)
{
    m_settleTick.setInterval(kTickMs);
    connect(&m_settleTick, &QTimer::timeout, this, &ScreenFit::settle);
}

void ScreenFit::place()
{
    if (!m_window.screen())
        return;
    if (!m_scroll)
        m_clientSize = m_window.centralWidget()->size();
    fit();
    moveFrameTo(m_target);
    m_settled = false;
    m_steadyTicks = 0;
    m_sincePlaced.start();
    m_settleTick.start();
}

void ScreenFit::fit()
{
    const QRect available = m_window.screen()->availableGeometry();
    const QSize frame(m_frame.left() + m_frame.right(), m_frame.top() + m_frame.bottom());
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
    m_target = QPoint(qMax(outer.left(), available.left()), qMax(outer.top(), available.top()));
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

void ScreenFit::moveFrameTo(QPoint topLeft)
{
    m_sinceMoved.start();
    if (!m_window.testAttribute(Qt::WA_WState_Created)) {
        // Not yet a window of the window system: the position is taken as the frame's.
        m_window.move(topLeft);
        return;
    }
    // Qt places a shown window by the frame it last recorded, which may still be none;
    // the client area goes exactly where the frame the window system reports puts it.
    const QPoint client = topLeft + QPoint(m_frame.left(), m_frame.top());
    const QPoint recordedFrame = m_window.geometry().topLeft() - m_window.pos();
    m_window.move(client - recordedFrame);
}

void ScreenFit::settle()
{
    const QWindow *handle = m_window.windowHandle();
    const QMargins frame =
        handle && handle->isVisible() && m_window.screen() ? handle->frameMargins() : QMargins();
    if (frame.isNull()) {
        // Not framed yet, or no window manager at all: the guess stays.
        if (m_sincePlaced.elapsed() > kFrameWaitMs)
            finishSettling();
        return;
    }
    if (frame != m_frame) {
        // The real frame, or a new one (on a scaled screen a window may be reframed):
        // the room for the client area and the centred place follow from it.
        m_frame = frame;
        m_steadyTicks = 0;
        fit();
        moveFrameTo(m_target);
        return;
    }
    // Where the window system last reported the window, not where it was asked to go.
    const QPoint at = handle->geometry().topLeft() - QPoint(frame.left(), frame.top());
    if (at != m_target) {
        m_steadyTicks = 0;
        if (m_sinceMoved.elapsed() > kMoveGraceMs)
            moveFrameTo(m_target);
        if (m_sincePlaced.elapsed() > kFrameWaitMs)
            finishSettling();
        return;
    }
    if (++m_steadyTicks >= kSteadyTicks)
        finishSettling();
}

void ScreenFit::finishSettling()
{
    m_settleTick.stop();
    m_settled = true;
}

} // namespace torvane
