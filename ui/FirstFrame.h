#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace torvane {

// Runs some work once, right after a shown window's first frame has been painted, so
// that work which can wait a few milliseconds does not hold up the first sight of the
// window. The work runs inside the handling of the window's first exposure: whoever
// waits for the window to be exposed finds it done. Should the window never be exposed
// (minimised from the start, on a hidden screen), whoever needs the work first calls
// runNow().
class FirstFrame : public QObject
{
public:
    // The window must be shown (have its native window). The object belongs to it.
    FirstFrame(QWidget &window, std::function<void()> work);

    // Runs the work now unless it has run.
    void runNow();
    bool done() const { return !m_work; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_work;
};

} // namespace torvane
