#pragma once

#include <QElapsedTimer>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QTimer>

class QMainWindow;
class QScrollArea;

namespace torvane {

// Keeps the fixed-size window reachable on a small or scaled screen. Where the window
// with its frame fits the screen's available area, it is only centred there. Where it
// does not, its client area goes into a scroll area as large as the screen allows, and
// the frame's top-left is placed on the available area, so the title bar, the menu and
// every control stay within reach.
//
// The window manager frames the window some time after it is shown, and only then are
// the frame's size and the window's real place known. Until the frame stands where it
// belongs, the window is watched and moved there with the frame the window system
// reports.
class ScreenFit : public QObject
{
    Q_OBJECT
public:
    // The one ScreenFit of a window, made on first use.
    static ScreenFit &of(QMainWindow &window);

    // Sizes and places the window; call when its client size is final, before or after
    // it is shown.
    void place();

    // The scroll area around the client area, or null while the window fits.
    QScrollArea *scrollArea() const { return m_scroll; }

    // True once the window manager's frame is known and stands where it belongs (or,
    // with no window manager, once the time for one to frame the window has passed).
    bool isSettled() const { return m_settled; }

private:
    explicit ScreenFit(QMainWindow &window);
    void fit();
    void wrapClient(QSize viewport);
    void moveFrameTo(QPoint topLeft);
    void settle();
    void finishSettling();

    QMainWindow &m_window;
    QScrollArea *m_scroll = nullptr;
    QSize m_clientSize;
    QMargins m_frame; // the window manager's frame, or a guess until it is known
    QPoint m_target;  // where the frame's top-left belongs
    QTimer m_settleTick;
    QElapsedTimer m_sincePlaced;
    QElapsedTimer m_sinceMoved;
    int m_steadyTicks = 0;
    bool m_settled = false;
};

} // namespace torvane
