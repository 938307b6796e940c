#include "ui/LowBatCombo.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace torvane {

LowBatCombo::LowBatCombo(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    // The edit text is the value: Enter must not add it to the items, and no completion
    // may put more into the edit line than the user typed.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);

    // Keys reach the line edit either through the combo box (which holds the focus and
    // hands them on) or directly; watch both ways in.
    installEventFilter(this);
    lineEdit()->installEventFilter(this);

    // textEdited and activated come from the user only, never from program changes.
    connect(lineEdit(), &QLineEdit::textEdited, this, &LowBatCombo::userChanged);
    connect(this, &QComboBox::activated, this, &LowBatCombo::userChanged);
}

QString LowBatCombo::text() const
{
    return lineEdit()->text();
}

void LowBatCombo::setText(const QString &text)
{
    const QSignalBlocker blocker(this);
    lineEdit()->setText(text);
}

void LowBatCombo::setItems(const QStringList &items)
{
    const QSignalBlocker blocker(this);
    // clear() empties the edit line when an item is current, and adding to an empty
    // list selects the first item: keep the text across both.
    const QString kept = lineEdit()->text();
    clear();
    addItems(items);
    setCurrentIndex(-1);
    lineEdit()->setText(kept);
}

void LowBatCombo::pickItem(int index)
{
    if (index < 0 || index >= count())
        return;
    const QSignalBlocker blocker(this);
    setCurrentIndex(index);
    // The index may already be current while the user has typed another text.
    lineEdit()->setText(itemText(index));
}

bool LowBatCombo::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && !m_resending &&
        (watched == this || watched == lineEdit()))
        return filterTypedText(watched, static_cast<QKeyEvent *>(event));
    return QComboBox::eventFilter(watched, event);
}

bool LowBatCombo::filterTypedText(QObject *receiver, QKeyEvent *event)
{
    const QString typed = event->text();
    // Focus moves and Delete are keys, not typed characters.
    const int key = event->key();
    if (typed.isEmpty() || key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Delete)
        return false;

    QString kept;
    for (QChar c : typed) {
        emit keyTyped(c);
        if (!c.isNull())
            kept.append(c);
    }
    if (kept == typed)
        return false;
    if (!kept.isEmpty()) {
        // A handler replaced a character: deliver the replacement instead.
        QKeyEvent replacement(QEvent::KeyPress, key, event->modifiers(), kept,
                              event->isAutoRepeat());
        m_resending = true;
        QCoreApplication::sendEvent(receiver, &replacement);
        m_resending = false;
    }
    return true;
}

} // namespace torvane
