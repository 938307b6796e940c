#pragma once

#include <QString>
#include <QStringList>

namespace torvane::cli {

// Called first in main: a standard stream the caller closed (`>&-`) is taken by
// /dev/null, so that no file or port the tool opens later gets its number and receives
// what was meant for the stream; writes to such a stream still count as failed.
void reserveStandardStreams();

// Standard output for results, standard error for messages and the progress line. The
// progress line is drawn only when standard error is a terminal and progress is wanted;
// any message first clears it, so the line never mixes with text. Every write is
// checked: the first that fails (a closed stream, a full disk) is kept, for the tool to
// end with an error instead of success. Control characters are printed escaped.
class Console
{
public:
    Console() = default;
    ~Console();
    Console(const Console &) = delete;
    Console &operator=(const Console &) = delete;

    void setProgressWanted(bool wanted);
    // Quiet (-q): no progress line and no notes; results and errors only.
    void setQuiet(bool quiet);

    // One line on standard output (a newline is added).
    void out(const QString &line);
    // One line on standard output of fields apart by real tabs, for `cut -f`: a tab or
    // other control character within a field is escaped like any other.
    void outFields(const QStringList &fields);
    // One line on standard error (a newline is added): an error, or what to do about one.
    void message(const QString &line);
    // One line on standard error that says how things went ("Flash write successful",
    // "Saved to …"); not printed when quiet.
    void note(const QString &line);
    // Replaces the progress line's text ("reading Basic..."), with the operation's bytes on
    // the line when total is above 0 ("writing Pedal Assist  53/165 bytes"); an empty
    // stage clears it.
    void progress(const QString &stage, int done = 0, int total = 0);

    bool progressShown() const { return m_progressEnabled; }
    // Standard output is a terminal (a person reads it), not a file or a pipe.
    bool outputIsTerminal() const;

    // What went wrong with the first write that failed ("standard output could not be
    // written: No space left on device"); empty while every write succeeded.
    const QString &failure() const { return m_failure; }

private:
    enum class Stream
    {
        Output,
        Error
    };
    void write(Stream stream, const QByteArray &bytes);
    void clearProgress();

    bool m_progressEnabled = false;
    bool m_quiet = false;
    bool m_progressVisible = false;
    QString m_failure;
};

} // namespace torvane::cli
