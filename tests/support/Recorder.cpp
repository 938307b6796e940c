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
    return QStringLiteral("?");
}

QString onOff(bool enabled)
{
    return enabled ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

QString Recorder::messageEntry(const QString &text, const QString &caption, MessageIcon icon,
                               const QString &informative)
{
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

void Recorder::setConnectEnabled(bool enabled)
{
    m_log << QStringLiteral("connect ") + onOff(enabled);
}

void Recorder::setDisconnectEnabled(bool enabled)
{
    m_log << QStringLiteral("disconnect ") + onOff(enabled);
}

void Recorder::setBlockButtonsEnabled(bool enabled)
{
    m_log << QStringLiteral("blocks ") + onOff(enabled);
}

void Recorder::startConnectTimer()
{
    m_log << QStringLiteral("timer start");
}

void Recorder::stopConnectTimer()
{
    m_log << QStringLiteral("timer stop");
}

void Recorder::wait(int milliseconds, std::function<void()> then)
{
    m_log << QStringLiteral("wait %1").arg(milliseconds);
    then();
}

void Recorder::setBusy(bool isBusy, const QString &step)
{
    busy = isBusy;
    busyStep = step;
}

} // namespace torvane::test
