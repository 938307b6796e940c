#pragma once

#include <QAbstractSpinBox>

namespace torvane {

// A whole-number entry with arrows. Unlike QSpinBox it keeps what the user typed until
// focus leaves, shows a value unchanged when MinValue equals MaxValue, and accepts a
// maximum below the minimum (as after a controller reports a maximum current of 0).
class NumberEdit : public QAbstractSpinBox
{
    Q_OBJECT
public:
    explicit NumberEdit(QWidget *parent = nullptr);

    int minValue() const;
    void setMinValue(int v);
    int maxValue() const;
    void setMaxValue(int v); // the value is not set again

    // The typed text as a whole number, or minValue() when it is none. Never clamps.
    int value() const;
    // Shows v clamped: below min gives min, then above max gives max; unchanged when
    // min equals max.
    void setValue(int v);
    // Shows v as it is, as if typed: a controller's value beyond the range.
    void showUnclamped(int v);

    // Arrow keys and spin buttons: the value plus steps, set (and so clamped).
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool isTypingAccepted(const QString &typed) const;

    int m_minValue = 0;
    int m_maxValue = 0;
};

} // namespace torvane
