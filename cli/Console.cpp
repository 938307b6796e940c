#include "cli/Console.h"

#include "cli/TerminalText.h"

#include <algorithm>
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

#ifdef Q_OS_WIN
// The console behind standard output or error, or null for a pipe, a file or NUL: only
// a console has a mode.
HANDLE consoleBehind(bool output)
{
    const HANDLE handle = ::GetStdHandle(output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !handle || !::GetConsoleMode(handle, &mode))
        return nullptr;
    return handle;
}

// A console is given the text in UTF-16, which it shows whatever its code page; UTF-8
// bytes it would read in its code page ("Ã„" or "├ä" for "Ä"). The system's error code,
// or 0 when everything was written.
DWORD writeToConsole(HANDLE console, const QString &text)
{
    const auto *data = reinterpret_cast<const wchar_t *>(text.utf16());
    qsizetype left = text.size();
    while (left > 0) {
        DWORD written = 0;
        auto chunk = DWORD(std::min<qsizetype>(left, 8192));
        // A character of two UTF-16 units goes whole into one call.
        if (chunk < left && QChar::isHighSurrogate(char16_t(data[chunk - 1])))
            --chunk;
        if (!::WriteConsoleW(console, data, chunk, &written, nullptr))
            return ::GetLastError();
        if (written == 0)
            return ERROR_WRITE_FAULT;
        data += written;
        left -= qsizetype(written);
    }
    return 0;
}
#endif

// Writes UTF-8 text to standard output or error: the system's reason when it could not,
// otherwise nothing.
QString writeStream(bool output, const QByteArray &bytes)
{
    std::FILE *file = output ? stdout : stderr;
#ifdef Q_OS_WIN
    if (const HANDLE console = consoleBehind(output)) {
        std::fflush(file);
        const DWORD error = writeToConsole(console, QString::fromUtf8(bytes));
        return error ? qt_error_string(int(error)) : QString();
    }
#endif
    // Pipes and files get the UTF-8 bytes as they are.
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file) == size_t(bytes.size()) &&
        std::fflush(file) == 0)
        return {};
    const QString reason = qt_error_string(errno);
    // So that the next line's failure is seen as its own.
    std::clearerr(file);
    return reason;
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
#elif defined(Q_OS_WIN)
    return consoleBehind(true) != nullptr;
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
    const char *name = output ? "standard output" : "standard error";
    QString failure;
    if (g_closed[output ? 1 : 2]) {
        failure = QStringLiteral("%1 is closed").arg(QLatin1String(name));
    } else if (const QString reason = writeStream(output, bytes); !reason.isEmpty()) {
        failure = QStringLiteral("%1 could not be written: %2").arg(QLatin1String(name), reason);
    }
    if (!failure.isEmpty() && m_failure.isEmpty())
        m_failure = failure;
}

} // namespace torvane::cli
