#pragma once

#include <QString>

namespace torvane::cli {

// Standard output for results, standard error for messages and the progress line. The
// progress line is drawn only when standard error is a terminal and progress is wanted;
// any message first clears it, so the line never mixes with text.
class Console
{
public:
    explicit Console(bool progressWanted);
    ~Console();
    Console(const Console &) = delete;
    Console &operator=(const Console &) = delete;

    // One line on standard output (a newline is added).
    void out(const QString &line);
    // One line on standard error (a newline is added).
    void message(const QString &line);
    // Replaces the progress line's text ("reading Basic"); an empty text clears it.
    void progress(const QString &stage);

    bool progressShown() const { return m_progressEnabled; }

private:
    void clearProgress();

    bool m_progressEnabled;
    bool m_progressVisible = false;
};

} // namespace torvane::cli
