#pragma once

#include "link/LinkWindow.h"
#include "settings/UserFeedback.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace torvane::test {

// Stands in for the window's message boxes, pages, focus, buttons, timer and waits. Each
// call is appended to a log shared with the other recorders, in order:
//   "message <caption>/<icon>: <text>" (with " | <informative text>" when there is one), "ask
//   <caption>: <text>", "page <index>", "focus <FieldId as a number>", "connect on|off",
//   "disconnect on|off", "blocks on|off", "timer start", "timer stop", "wait <ms>".
// Waits are logged, never slept: what follows a wait runs at once. The busy state is
// kept, not logged.
class Recorder : public UserFeedback, public LinkWindow
{
public:
    explicit Recorder(QStringList &log) : m_log(log) {}

    static QString messageEntry(const QString &text, const QString &caption, MessageIcon icon,
                                const QString &informative = QString());
    static QString focusEntry(FieldId id);

    // Runs after a message is logged, while the "box" is up: what it does is handled
    // nested inside the caller, as under a real modal box.
    std::function<void(const QString &text)> onMessage;

    QString portName;       // what pickedPortName() gives
    bool answerYes = false; // what askYesNo() gives

    using UserFeedback::showMessage;
    void showMessage(const QString &text, const QString &caption, MessageIcon icon,
                     const QString &informative) override;
    bool askYesNo(const QString &text, const QString &caption) override;
    void showPage(int index) override;
    void focusField(FieldId id) override;

    QString pickedPortName() const override { return portName; }
    void setConnectEnabled(bool enabled) override;
    void setDisconnectEnabled(bool enabled) override;
    void setBlockButtonsEnabled(bool enabled) override;
    void startConnectTimer() override;
    void stopConnectTimer() override;
    void wait(int milliseconds, std::function<void()> then) override;
    void setBusy(bool busy, const QString &step) override;

    bool busy = false;
    QString busyStep;

private:
    QStringList &m_log;
};

} // namespace torvane::test
