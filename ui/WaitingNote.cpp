#include "ui/WaitingNote.h"

#include "ui/WindowFonts.h"

#include <QLabel>
#include <QTimer>

namespace torvane {

WaitingNote::WaitingNote(QWidget &area) : QObject(&area), m_area(area)
{
    m_silence = new QTimer(this);
    m_silence->setSingleShot(true);
    m_silence->setInterval(kSilenceMs);
    connect(m_silence, &QTimer::timeout, this, [this] {
        if (!m_label) {
            // Built on first use: most connections are answered at once.
            m_label = new QLabel(&m_area);
            m_label->setObjectName(QStringLiteral("lbWaiting"));
            m_label->setFont(windowFont());
            m_label->setTextFormat(Qt::PlainText);
            m_label->setWordWrap(true);
            m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // Over the identity rows, which are empty meanwhile, inside the group's frame.
            m_label->setAutoFillBackground(true);
            m_label->setGeometry(8, 20, m_area.width() - 16, m_area.height() - 28);
        }
        m_label->setText(text(m_port));
        m_label->raise();
        m_label->show();
    });
}

void WaitingNote::waitFor(const QString &port)
{
    m_port = port;
    m_silence->start();
}

void WaitingNote::end()
{
    m_silence->stop();
    if (m_label)
        m_label->hide();
}

QString WaitingNote::text(const QString &port)
{
    // The port on a line of its own: the wrap would break a path at its slashes.
    return QStringLiteral("Waiting for the controller on\n%1: no answer yet.\n\n"
                          "Check that the controller is switched on, that the lead is seated "
                          "at both ends, and that this is the lead's port.")
        .arg(port);
}

bool WaitingNote::isShown() const
{
    return m_label && m_label->isVisible();
}

} // namespace torvane
