#pragma once

#include "link/LinkClock.h"
#include "link/LinkEvents.h"
#include "settings/UserFeedback.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace torvane::test {

// Stands in for the window: its message boxes, pages and focus, the link control's
// events and its clock. Each call is appended to a log shared with the other recorders,
// in order:
//   "message <caption>/<icon>: <text>" (with " | <informative text>" when there is one), "ask
//   <caption>: <text>", "page <index>", "focus <FieldId as a number>", "waiting <port>",
//   "connected", "disconnected", "unencodable <message>", "restore question <number of
//   changes>", "timer start", "timer stop", "wait <ms>".
// The link's words are logged as the window shows them: a success as an Information box,
// a refused value as its Error/Warning box, page and focus, a failure as an ERROR box.
// Waits are logged, never slept: what follows a wait runs at once; the connect retry
// ticks when tickRetry() is called. The busy state is kept, not logged.
class Recorder : public UserFeedback, public LinkEvents, public LinkClock
{
public:
    explicit Recorder(QStringList &log) : m_log(log) {}

    static QString messageEntry(const QString &text, const QString &caption, MessageIcon icon,
                                const QString &informative = QString());
    static QString focusEntry(FieldId id);

    // Runs after a message is logged, while the "box" is up: what it does is handled
    // nested inside the caller, as under a real modal box.
    std::function<void(const QString &text)> onMessage;
    // Each operation's end and each restore's end, when set.
    std::function<void(const OperationReport &report)> onEnded;
    std::function<void(const RestoreReport &report)> onRestoreEnded;

    bool answerYes = false; // what askYesNo() gives

    using UserFeedback::showMessage;
    void showMessage(const QString &text, const QString &caption, MessageIcon icon,
                     const QString &informative) override;
    bool askYesNo(const QString &text, const QString &caption) override;
    void showPage(int index) override;
    void focusField(FieldId id) override;

    void on(const event::Waiting &waiting) override;
    void on(const event::Connected &connected) override;
    void on(const event::Disconnected &disconnected) override;
    void on(const event::Busy &busy) override;
    void on(const event::Succeeded &succeeded) override;
    void on(const event::Rejected &rejected) override;
    void on(const event::Failed &failed) override;
    void on(const event::Unencodable &unencodable) override;
    void on(const event::Ended &ended) override;
    void on(const event::RestoreQuestion &question) override;
    void on(const event::RestoreEnded &ended) override;

    void wait(int milliseconds, std::function<void()> then) override;
    void startRetry(int milliseconds, std::function<void()> tick) override;
    void stopRetry() override;
    // The connect retry's time has come (as TimerConnect's tick in the window).
    void tickRetry();

    bool busy = false;
    QString busyStep;

private:
    QStringList &m_log;
    std::function<void()> m_retryTick;
};

} // namespace torvane::test
