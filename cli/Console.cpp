#include "cli/Console.h"

#include <cstdio>
#include <unistd.h>

namespace torvane::cli {

Console::Console(bool progressWanted)
    : m_progressEnabled(progressWanted && ::isatty(STDERR_FILENO) == 1)
{}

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
