#include "ui/NumberEdit.h"

#include "settings/FieldRules.h"
#include "settings/IntegerText.h"
#include "settings/UserError.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <algorithm>
#include <limits>

namespace torvane {

NumberEdit::NumberEdit(QWidget *parent) : QAbstractSpinBox(parent)
{
    lineEdit()->setText(QStringLiteral("0"));
}

int NumberEdit::minValue() const
{
    return m_minValue;
}

void NumberEdit::setMinValue(int v)
{
    m_minValue = v;
}

int NumberEdit::maxValue() const
{
    return m_maxValue;
}

void NumberEdit::setMaxValue(int v)
{
    m_maxValue = v;
}

int NumberEdit::value() const
{
    // Reading must never fail: what is not a whole number reads as the minimum. The
    // conversion error stays in here.
    try {
        return textToInt(lineEdit()->text());
    } catch (const EConvertError &) {
        return m_minValue;
    }
}

void NumberEdit::setValue(int v)
{
    lineEdit()->setText(QString::number(clampNumber(v, m_minValue, m_maxValue)));
}

void NumberEdit::showUnclamped(int v)
{
    lineEdit()->setText(QString::number(v));
}

void NumberEdit::stepBy(int steps)
{
    const qint64 target = qint64(value()) + steps;
    setValue(int(std::clamp<qint64>(target, std::numeric_limits<int>::min(),
                                    std::numeric_limits<int>::max())));
}

QAbstractSpinBox::StepEnabled NumberEdit::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    return StepUpEnabled | StepDownEnabled;
}

bool NumberEdit::isTypingAccepted(const QString &typed) const
{
    const QString decimalPoint = locale().decimalPoint();
    for (QChar c : typed) {
        const char16_t u = c.unicode();
        // Control characters are editing keys (backspace, Ctrl+V, ...); Qt gives the
        // Delete key the character 0x7F, and Delete must keep working.
        const bool control = (u < 0x20 && u != u'\r' && u != u'\n') || u == 0x7F;
        const bool digit = u >= u'0' && u <= u'9';
        if (!control && !digit && u != u'+' && u != u'-' && !decimalPoint.contains(c))
            return false;
    }
    return true;
}

void NumberEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        stepBy(1);
        event->accept();
        return;
    case Qt::Key_Down:
        stepBy(-1);
        event->accept();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Enter:
    case Qt::Key_Return:
        // Only single steps, and Enter is not an entry key here.
        event->accept();
        return;
    default:
        break;
    }
    if (!isTypingAccepted(event->text())) {
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void NumberEdit::focusOutEvent(QFocusEvent *event)
{
    const int v = value();
    if (clampNumber(v, m_minValue, m_maxValue) != v)
        setValue(v);
    QAbstractSpinBox::focusOutEvent(event);
}

} // namespace torvane
