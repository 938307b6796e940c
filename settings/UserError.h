#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace torvane {

// An error that ends the current action and reaches the program's one top-level error
// report, which shows message() to the user. Never thrown across a Qt signal or the
// event loop: the window catches it at the handler's entry.
//
// details() is what the program knows beyond the fixed message (which port, the
// system's reason, what the user can do); the report shows it beneath the message.
class UserError : public std::exception
{
public:
    explicit UserError(QString message, QString details = {})
        : m_message(std::move(message)), m_details(std::move(details)), m_utf8(m_message.toUtf8())
    {}
    const QString &message() const noexcept { return m_message; }
    const QString &details() const noexcept { return m_details; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QString m_details;
    QByteArray m_utf8;
};

// A text that is not a whole number where one is needed.
class EConvertError : public UserError
{
public:
    explicit EConvertError(const QString &text)
        : UserError(QStringLiteral("'%1' is not a valid integer value").arg(text))
    {}
};

} // namespace torvane
