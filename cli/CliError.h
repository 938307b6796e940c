#pragma once

#include "cli/ExitCode.h"
#include "cli/WriteOutcome.h"

#include <QString>
#include <exception>
#include <optional>

namespace torvane::cli {

// Ends the command with one line on standard error and its exit code. Thrown where the
// failure is known and caught once, in main, after the port has been released.
class CliError : public std::exception
{
public:
    CliError(ExitCode code, QString message, std::optional<WriteOutcome> outcome = {})
        : m_code(code), m_message(std::move(message)), m_outcome(std::move(outcome))
    {}
    ExitCode code() const noexcept { return m_code; }
    const QString &message() const noexcept { return m_message; }
    // What the write under way had done when it ended, for JSON and the shift log.
    const std::optional<WriteOutcome> &outcome() const noexcept { return m_outcome; }
    void setOutcome(WriteOutcome outcome) { m_outcome = std::move(outcome); }
    const char *what() const noexcept override { return "torvane-cli error"; }

private:
    ExitCode m_code;
    QString m_message;
    std::optional<WriteOutcome> m_outcome;
};

} // namespace torvane::cli
