#include "profile/WindowsFileReplace.h"

#include "profile/LongPath.h"
#include "profile/RegularFile.h"
#include "profile/WriteError.h"

#include <QFileInfo>
#include <QUuid>
#include <string>
#include <windows.h>

namespace torvane {

namespace {

[[noreturn]] void fail(const QString &path, DWORD error)
{
    throw EWriteError(path, qt_error_string(int(error)));
}

// Writes bytes to a new file beside path and moves it there with moveFlags; on failure the
// new file is removed. The system's error, ERROR_SUCCESS when moved.
DWORD moveNewCopy(const QString &path, const QByteArray &bytes, DWORD moveFlags)
{
    // What a killed save of this file left, a minute old or more.
    removeStaleSaveCopies(path);
    // In the long form, so that a path the 260 characters hold but not with the
    // temporary name's suffix still saves.
    const QString longPath = windowsLongPath(QFileInfo(path).absoluteFilePath());
    const std::wstring target = longPath.toStdWString();
    // In the target's own folder, so that the move is a rename on one volume.
    const std::wstring temporary =
        (longPath + QStringLiteral(".%1.tmp").arg(QUuid::createUuid().toString(QUuid::Id128)))
            .toStdWString();

    HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ::GetLastError();

    DWORD error = ERROR_SUCCESS;
    qsizetype done = 0;
    while (error == ERROR_SUCCESS && done < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = DWORD(std::min<qsizetype>(bytes.size() - done, 1 << 20));
        if (!::WriteFile(file, bytes.constData() + done, chunk, &written, nullptr))
            error = ::GetLastError();
        else if (written == 0)
            error = ERROR_WRITE_FAULT;
        done += written;
    }
    // A full disk or a lost network share may show only here.
    if (error == ERROR_SUCCESS && !::FlushFileBuffers(file))
        error = ::GetLastError();
    if (!::CloseHandle(file) && error == ERROR_SUCCESS)
        error = ::GetLastError();
    if (error == ERROR_SUCCESS && !::MoveFileExW(temporary.c_str(), target.c_str(), moveFlags))
        error = ::GetLastError();
    if (error != ERROR_SUCCESS)
        ::DeleteFileW(temporary.c_str());
    return error;
}

} // namespace

void replaceFileWindows(const QString &path, const QByteArray &bytes)
{
    const DWORD error =
        moveNewCopy(path, bytes, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (error != ERROR_SUCCESS)
        fail(path, error);
}

bool createNewFileWindows(const QString &path, const QByteArray &bytes)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken, in one step.
    const DWORD error = moveNewCopy(path, bytes, MOVEFILE_WRITE_THROUGH);
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return false;
    if (error != ERROR_SUCCESS)
        fail(path, error);
    return true;
}

} // namespace torvane
