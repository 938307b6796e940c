#pragma once

#include <QObject>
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

private:
    explicit ScreenFit(QMainWindow &window);
    QSize frameExtra() const;
    void wrapClient(QSize viewport);
    void checkFrame();

    QMainWindow &m_window;
    QScrollArea *m_scroll = nullptr;
    QSize m_clientSize;
    bool m_placed = false;
    bool m_frameSeen = false;
    QTimer m_frameWatch;
    int m_frameChecks = 0;
};

} // namespace torvane
