#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <functional>

// Watches every QMessageBox the program opens while it lives: records its caption,
// text, informative text, icon and buttons the moment it is shown, then presses one of its buttons,
// so a test runs modal boxes without a person. The box is answered from its own event loop (a
// queued press), just as a person would answer it.
//
// Answers: queued answers are used first, one per box in order; after them every box
// gets the standing answer (OK by default). When a box lacks the chosen button, its
// escape button is pressed (No for Yes/No, OK for a single OK).
class MessageBoxWatcher : public QObject
{
    Q_OBJECT
public:
    struct Box
    {
        QString caption;
        QString text;
        QString informative; // the informative text beneath the text
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton answer = QMessageBox::NoButton; // the button pressed
        // What Enter and Escape press, as the box settled them once shown.
        QMessageBox::StandardButton preselected = QMessageBox::NoButton;
        QMessageBox::StandardButton escape = QMessageBox::NoButton;
    };

    explicit MessageBoxWatcher(QObject *parent = nullptr);
    ~MessageBoxWatcher() override;

    void setStandingAnswer(QMessageBox::StandardButton button);
    void queueAnswer(QMessageBox::StandardButton button);

    // Called while the box is up, before it is answered: lets a test look at the
    // program's state at that moment.
    void setOnShown(std::function<void(const Box &)> onShown);

    // When false, boxes are recorded but left open for the test to close.
    void setAnswering(bool answering);

    QList<Box> boxes() const { return m_boxes; }
    int count() const { return int(m_boxes.size()); }
    Box last() const { return m_boxes.isEmpty() ? Box{} : m_boxes.last(); }
    void clear() { m_boxes.clear(); }

    // Runs the event loop until count boxes have been seen in all, or the time is up.
    bool waitForCount(int count, int timeoutMs = 5000) const;

signals:
    void boxShown(const QString &caption, const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void record(QMessageBox *box);
    QMessageBox::StandardButton nextAnswer();

    QList<Box> m_boxes;
    QList<QMessageBox::StandardButton> m_queued;
    QMessageBox::StandardButton m_standing = QMessageBox::Ok;
    std::function<void(const Box &)> m_onShown;
    bool m_answering = true;
};
