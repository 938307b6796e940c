#pragma once

#include <QComboBox>

class QKeyEvent;

namespace torvane {

// The editable low-battery list: a list of voltages plus an edit line whose text is
// the value. Only the user's typing or picking raises userChanged(); texts and items
// set by the program raise nothing. Clearing the items keeps the edit line's text.
class LowBatCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit LowBatCombo(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);       // no change event
    void setItems(const QStringList &items); // keeps the edit text, selects nothing
    void pickItem(int index);                // puts the item's text in the edit line

signals:
    // Raised for every character the user types, before it is entered. A handler sets
    // key to QChar() to drop it (the window's cbbBasLowBatKeyPress).
    void keyTyped(QChar &key);
    // The user typed in the edit line or picked an item (the window's cbbBasLowBatChange).
    void userChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool filterTypedText(QObject *receiver, QKeyEvent *event);

    bool m_resending = false;
};

} // namespace torvane
