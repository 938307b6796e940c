#pragma once

#include <QString>

class QWidget;

namespace torvane {

// The title of a window whose operation is under way: the step and the share of its
// bytes on the line done, before the title it has otherwise ("Writing Basic 40% -
// Torvane Configuration Tool - bike.el"). Without a total, the step alone.
QString busyTitle(const QString &step, int done, int total, const QString &idleTitle);

// Shows the operation under way in the window's title bar, the one place that names it
// without changing the window's layout, and gives the title back when it ends.
class BusyTitle
{
public:
    explicit BusyTitle(QWidget &window) : m_window(window) {}

    // The step under way ("Writing Basic"); empty when none runs, and the title it had
    // before is back.
    void setStep(const QString &step);
    // The operation's bytes on the line; kept until the step is set when none runs yet.
    void setProgress(int done, int total);

private:
    void show();

    QWidget &m_window;
    QString m_idleTitle;
    QString m_step;
    int m_done = 0;
    int m_total = 0;
};

} // namespace torvane
