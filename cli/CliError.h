#pragma once

#include "cli/ExitCode.h"

#include <QString>
#include <exception>

namespace torvane::cli {

// Ends the command with one line on standard error and its exit code. Thrown where the
// failure is known and caught once, in main, after the port has been released.
class CliError : public std::exception
{
public:
    CliError(ExitCode code, QString message) : m_code(code), m_message(std::move(message)) {}
    ExitCode code() const noexcept { return m_code; }
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return "torvane-cli error"; }

private:
    ExitCode m_code;
    QString m_message;
};

} // namespace torvane::cli
