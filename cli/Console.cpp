#include "cli/Console.h"

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#else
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

} // namespace

Console::Console(bool progressWanted) : m_progressEnabled(progressWanted && stderrIsTerminal()) {}

Console::~Console()
{
    clearProgress();
}

void Console::out(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Console::message(const QString &line)
{
    clearProgress();
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void Console::progress(const QString &stage)
{
    if (!m_progressEnabled)
        return;
    if (stage.isEmpty()) {
        clearProgress();
        return;
    }
    // Carriage return and erase-line: the stage replaces the one before on one line.
    const QByteArray bytes = "\r\x1b[K" + stage.toUtf8() + "...";
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    m_progressVisible = true;
}

void Console::clearProgress()
{
    if (!m_progressVisible)
        return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    m_progressVisible = false;
}

} // namespace torvane::cli
