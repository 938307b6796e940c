/*
 * Puts the running step and its percentage before the window's own title, which is saved when the
 * first step starts and put back when the step becomes empty.
 */
#include "ui/BusyTitle.h"

#include <QWidget>

namespace torvane {

QString busyTitle(const QString &step, int done, int total, const QString &idleTitle)
{
    // Rounded down: 100% only once every byte is done.
    const QString shown =
        total > 0 ? QStringLiteral("%1 %2%").arg(step).arg(qint64(done) * 100 / total) : step;
    return QStringLiteral("%1 - %2").arg(shown, idleTitle);
}

void BusyTitle::setStep(const QString &step)
{
    if (step.isEmpty()) {
        if (!m_step.isEmpty())
            m_window.setWindowTitle(m_idleTitle);
        m_step.clear();
        // Cleared so that the next operation's first step does not open with this one's
        // percentage.
        m_done = m_total = 0;
        return;
    }
    // Later steps keep the saved title, since the window's title already carries progress text by
    // then.
    if (m_step.isEmpty())
        m_idleTitle = m_window.windowTitle();
    m_step = step;
    show();
}

void BusyTitle::setProgress(int done, int total)
{
    m_done = done;
    m_total = total;
    if (!m_step.isEmpty())
        show();
}

void BusyTitle::show()
{
    m_window.setWindowTitle(busyTitle(m_step, m_done, m_total, m_idleTitle));
}

} // namespace torvane
