#include "cli/Console.h"

#include "cli/TerminalText.h"

#include <cerrno>
#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace torvane::cli {

namespace {

// Whether standard error is a terminal that understands the progress line's controls.
bool stderrIsTerminal()
{
#ifdef Q_OS_WIN
    // Only a console has a mode (isatty() holds for NUL too). The line's terminal
    // controls need the console's virtual terminal mode, which Windows 10 and 11 have.
    const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode))
        return false;
    ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    return true;
#else
    return ::isatty(STDERR_FILENO) == 1;
#endif
}

// Standard output and error as the tool found them: closed by the caller or not.
bool g_closed[3] = {false, false, false};

} // namespace

void reserveStandardStreams()
{
#ifdef Q_OS_UNIX
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        g_closed[fd] = true;
        const int taken = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (taken >= 0 && taken != fd) {
            ::dup2(taken, fd);
            ::close(taken);
        }
    }
#endif
}

Console::~Console()
{
    clearProgress();
}

void Console::setProgressWanted(bool wanted)
{
    m_progressEnabled = wanted && !g_closed[2] && stderrIsTerminal();
}

bool Console::outputIsTerminal() const
{
#ifdef Q_OS_UNIX
    return !g_closed[STDOUT_FILENO] && ::isatty(STDOUT_FILENO) == 1;
#else
    return false;
#endif
}

void Console::setQuiet(bool quiet)
{
    m_quiet = quiet;
    if (quiet)
        setProgressWanted(false);
}

void Console::note(const QString &line)
{
    if (!m_quiet)
        message(line);
}

void Console::out(const QString &line)
{
    write(Stream::Output, escapedLine(line).toUtf8() + '\n');
}

void Console::outFields(const QStringList &fields)
{
    QStringList shown;
    for (const QString &field : fields)
        shown << escapedText(field);
    write(Stream::Output, shown.join(QLatin1Char('\t')).toUtf8() + '\n');
}

void Console::message(const QString &line)
{
    clearProgress();
    write(Stream::Error, escapedLine(line).toUtf8() + '\n');
}

void Console::progress(const QString &stage, int done, int total)
{
    if (!m_progressEnabled)
        return;
    if (stage.isEmpty()) {
        clearProgress();
        return;
    }
    const QByteArray counted =
        total > 0 ? QStringLiteral("  %1/%2 bytes").arg(done).arg(total).toUtf8() : "...";
    // Carriage return and erase-line: the stage replaces the one before on one line.
    write(Stream::Error, "\r\x1b[K" + escapedText(stage).toUtf8() + counted);
    m_progressVisible = true;
}

void Console::clearProgress()
{
    if (!m_progressVisible)
        return;
    m_progressVisible = false;
    write(Stream::Error, "\r\x1b[K");
}

void Console::write(Stream stream, const QByteArray &bytes)
{
    const bool output = stream == Stream::Output;
    std::FILE *file = output ? stdout : stderr;
    const char *name = output ? "standard output" : "standard error";
    QString failure;
    if (g_closed[output ? 1 : 2]) {
        failure = QStringLiteral("%1 is closed").arg(QLatin1String(name));
    } else {
        errno = 0;
        const bool written =
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file) == size_t(bytes.size()) &&
            std::fflush(file) == 0;
        if (!written) {
            failure = QStringLiteral("%1 could not be written: %2")
                          .arg(QLatin1String(name), qt_error_string(errno));
            // So that the next line's failure is seen as its own.
            std::clearerr(file);
        }
    }
    if (!failure.isEmpty() && m_failure.isEmpty())
        m_failure = failure;
}

} // namespace torvane::cli
