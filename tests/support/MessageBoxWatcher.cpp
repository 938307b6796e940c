#include "support/MessageBoxWatcher.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

MessageBoxWatcher::MessageBoxWatcher(QObject *parent) : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

MessageBoxWatcher::~MessageBoxWatcher()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void MessageBoxWatcher::setStandingAnswer(QMessageBox::StandardButton button)
{
    m_standing = button;
}

void MessageBoxWatcher::queueAnswer(QMessageBox::StandardButton button)
{
    m_queued.append(button);
}

void MessageBoxWatcher::setOnShown(std::function<void(const Box &)> onShown)
{
    m_onShown = std::move(onShown);
}

void MessageBoxWatcher::setAnswering(bool answering)
{
    m_answering = answering;
}

bool MessageBoxWatcher::waitForCount(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return int(m_boxes.size()) >= count; }, timeoutMs);
}

bool MessageBoxWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // Only the program's own show counts; the window system's later Show of the same
    // box (spontaneous) must not record it twice.
    if (event->type() == QEvent::Show && !event->spontaneous()) {
        if (auto *box = qobject_cast<QMessageBox *>(watched))
            record(box);
    }
    return QObject::eventFilter(watched, event);
}

QMessageBox::StandardButton MessageBoxWatcher::nextAnswer()
{
    return m_queued.isEmpty() ? m_standing : m_queued.takeFirst();
}

void MessageBoxWatcher::record(QMessageBox *box)
{
    Box seen;
    seen.caption = box->windowTitle();
    seen.text = box->text();
    seen.informative = box->informativeText();
    seen.icon = box->icon();
    seen.buttons = box->standardButtons();
    const qsizetype index = m_boxes.size();
    m_boxes.append(seen);
    QPointer<MessageBoxWatcher> self(this);
    // Read from the box's own event loop, once it has settled its default and escape
    // buttons.
    QTimer::singleShot(0, box, [self, box, index] {
        if (!self || index >= self->m_boxes.size())
            return;
        self->m_boxes[index].preselected = box->standardButton(box->defaultButton());
        self->m_boxes[index].escape = box->standardButton(box->escapeButton());
    });
    if (m_answering) {
        const QMessageBox::StandardButton wanted = nextAnswer();
        // Pressed from the box's own event loop: pressing it now, before exec() has
        // started that loop, would leave exec() waiting for ever. By then the box has
        // also settled its buttons and its escape button.
        QTimer::singleShot(0, box, [self, box, index, wanted] {
            QAbstractButton *button = box->button(wanted);
            if (!button)
                button = box->escapeButton();
            const QMessageBox::StandardButton pressed =
                button ? box->standardButton(button) : QMessageBox::NoButton;
            if (self && index < self->m_boxes.size())
                self->m_boxes[index].answer = pressed;
            if (button)
                button->click();
            else
                box->reject();
        });
    }
    if (m_onShown)
        m_onShown(seen);
    emit boxShown(seen.caption, seen.text);
}
