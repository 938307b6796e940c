#include "profile/WindowsFileReplace.h"

#include "profile/RegularFile.h"
#include "profile/WriteError.h"

#include <QDir>
#include <QUuid>
#include <string>
#include <windows.h>

namespace torvane {

namespace {

[[noreturn]] void fail(const QString &path, DWORD error)
{
    throw EWriteError(path, qt_error_string(int(error)));
}

} // namespace

void replaceFileWindows(const QString &path, const QByteArray &bytes)
{
    // What a killed save of this file left, a minute old or more.
    removeStaleSaveCopies(path);
    const QString nativePath = QDir::toNativeSeparators(path);
    const std::wstring target = nativePath.toStdWString();
    // In the target's own folder, so that the move is a rename on one volume.
    const std::wstring temporary =
        (nativePath + QStringLiteral(".%1.tmp").arg(QUuid::createUuid().toString(QUuid::Id128)))
            .toStdWString();

    HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        fail(path, ::GetLastError());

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
    if (error == ERROR_SUCCESS &&
        !::MoveFileExW(temporary.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = ::GetLastError();
    if (error != ERROR_SUCCESS) {
        ::DeleteFileW(temporary.c_str());
        fail(path, error);
    }
}

} // namespace torvane
