#include "Recorder.h"

namespace torvane::test {

namespace {

QString iconName(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::None:
        return QStringLiteral("None");
    case MessageIcon::Information:
        return QStringLiteral("Information");
    case MessageIcon::Warning:
        return QStringLiteral("Warning");
    case MessageIcon::Error:
        return QStringLiteral("Error");
    case MessageIcon::Question:
        return QStringLiteral("Question");
    }
    // Reached only by a value outside the enumerators above; without a default label the compiler
    // can still warn when a new icon is not handled.
    return QStringLiteral("?");
}

} // namespace

QString Recorder::messageEntry(const QString &text, const QString &caption, MessageIcon icon,
                               const QString &informative)
{
    // One arg() call fills all three places at once, so a "%1" inside a caption or text stays as
    // it is.
    QString entry = QStringLiteral("message %1/%2: %3").arg(caption, iconName(icon), text);
    if (!informative.isEmpty())
        entry += QStringLiteral(" | ") + informative;
    return entry;
}

QString Recorder::focusEntry(FieldId id)
{
    return QStringLiteral("focus %1").arg(static_cast<int>(id));
}

void Recorder::showMessage(const QString &text, const QString &caption, MessageIcon icon,
                           const QString &informative)
{
    m_log << messageEntry(text, caption, icon, informative);
    if (onMessage)
        onMessage(text);
}

bool Recorder::askYesNo(const QString &text, const QString &caption)
{
    m_log << QStringLiteral("ask %1: %2").arg(caption, text);
    return answerYes;
}

void Recorder::showPage(int index)
{
    m_log << QStringLiteral("page %1").arg(index);
}

void Recorder::focusField(FieldId id)
{
    m_log << focusEntry(id);
}

void Recorder::on(const event::Waiting &waiting)
{
    m_log << QStringLiteral("waiting ") + waiting.port;
}

void Recorder::on(const event::Connected &)
{
    m_log << QStringLiteral("connected");
}

void Recorder::on(const event::Disconnected &)
{
    m_log << QStringLiteral("disconnected");
}

void Recorder::on(const event::Busy &isBusy)
{
    busy = isBusy.busy;
    busyStep = isBusy.step;
}

void Recorder::on(const event::Succeeded &succeeded)
{
    showMessage(succeeded.text, QStringLiteral("Information"), MessageIcon::Information,
                succeeded.details);
}

void Recorder::on(const event::Rejected &rejected)
{
    showMessage(rejected.message, QStringLiteral("Error"), MessageIcon::Warning, rejected.details);
    showPage(rejected.page);
    focusField(rejected.field);
}

void Recorder::on(const event::Failed &failed)
{
    showMessage(failed.text, QStringLiteral("ERROR"), MessageIcon::Error, failed.details);
}

void Recorder::on(const event::Unencodable &unencodable)
{
    m_log << QStringLiteral("unencodable ") + unencodable.message;
}

void Recorder::on(const event::Ended &ended)
{
    if (onEnded)
        onEnded(ended.report);
}

void Recorder::on(const event::RestoreQuestion &question)
{
    m_log << QStringLiteral("restore question %1").arg(question.changes.size());
}

void Recorder::on(const event::RestoreEnded &ended)
{
    if (onRestoreEnded)
        onRestoreEnded(ended.report);
}

void Recorder::startRetry(int, std::function<void()> tick)
{
    // The interval is not used, and a second start replaces the tick held from the first.
    m_retryTick = std::move(tick);
    m_log << QStringLiteral("timer start");
}

void Recorder::stopRetry()
{
    // The held tick is kept, so tickRetry() after a stop still calls it.
    m_log << QStringLiteral("timer stop");
}

void Recorder::tickRetry()
{
    // Does nothing until startRetry() has handed over a tick.
    if (m_retryTick)
        m_retryTick();
}

void Recorder::wait(int milliseconds, std::function<void()> then)
{
    m_log << QStringLiteral("wait %1").arg(milliseconds);
    then();
}

} // namespace torvane::test
