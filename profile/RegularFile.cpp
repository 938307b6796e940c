#include "profile/RegularFile.h"

#include "profile/LongPath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include <iterator>
#include <string>
#include <string_view>
#include <windows.h>
#endif

namespace torvane {

namespace {

FileRead withStatus(FileRead::Status status, const QString &reason = QString())
{
    FileRead read;
    read.status = status;
    read.reason = reason;
    return read;
}

#ifdef Q_OS_UNIX

FileRead fromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return withStatus(FileRead::Status::Missing);
    case ELOOP:
        return withStatus(FileRead::Status::SymlinkLoop);
    case ENXIO: // what open() says of a socket
        return withStatus(FileRead::Status::Socket);
    default:
        return withStatus(FileRead::Status::Unreadable, qt_error_string(error));
    }
}

// Anything but a regular file of a sane size, named; Ok for a file worth reading.
FileRead fromType(const struct stat &st)
{
    if (S_ISDIR(st.st_mode))
        return withStatus(FileRead::Status::Folder);
    if (S_ISFIFO(st.st_mode))
        return withStatus(FileRead::Status::Pipe);
    if (S_ISSOCK(st.st_mode))
        return withStatus(FileRead::Status::Socket);
    if (!S_ISREG(st.st_mode))
        return withStatus(FileRead::Status::Device);
    if (st.st_size > kMaxProfileBytes)
        return withStatus(FileRead::Status::TooLarge);
    return withStatus(FileRead::Status::Ok);
}

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The temporary files of a save: ".torvane-save-PID-RANDOM.tmp" beside the profile.
// Hidden, and not ending in ".el", so that no file dialog offers one as a profile; the
// process number tells a save that is still running from one that was killed.
constexpr char kTempPrefix[] = ".torvane-save-";
constexpr char kTempSuffix[] = ".tmp";

// Removes the temporary files of saves whose process has gone: a save killed between
// writing and renaming leaves its file, which nothing else would ever remove.
void removeLeftovers(const QString &folder)
{
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QLatin1String(kTempPrefix) + QLatin1Char('*') + QLatin1String(kTempSuffix)},
                      QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QString rest = name.mid(qsizetype(sizeof kTempPrefix) - 1);
        bool ok = false;
        const qint64 pid = rest.left(rest.indexOf(QLatin1Char('-'))).toLongLong(&ok);
        // A process of another user is alive too (EPERM); only "no such process" is gone.
        if (ok && pid > 0 && pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            ::unlink(QFile::encodeName(dir.filePath(name)).constData());
    }
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The path a save replaces: the file at the end of a chain of symbolic links, even one
// that does not exist yet, so that the links stay links.
QString finalTarget(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

// A temporary file's name in folder, unique to this process.
QByteArray temporaryIn(const QString &folder)
{
    return QFile::encodeName(QDir(folder).filePath(
        QStringLiteral("%1%2-%3%4")
            .arg(QLatin1String(kTempPrefix))
            .arg(::getpid())
            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
            .arg(QLatin1String(kTempSuffix))));
}

// A new or renamed entry is part of the folder: until the folder is synced, a power loss
// may undo it. A folder we may not open (write and search rights only) or a file system
// that cannot sync one is left as it is. The system's reason on failure, else empty.
QString syncFolder(const QString &folder)
{
    const int dirFd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        const bool synced = ::fsync(dirFd) == 0 || errno == EINVAL || errno == EROFS;
        const int error = errno;
        ::close(dirFd);
        if (!synced)
            return qt_error_string(error);
    }
    return {};
}

// Writes bytes into the new file fd and syncs it (some file systems, network ones and
// quotas, report a full disk only then); closes fd. The system's reason on failure (the
// caller removes the file), else empty.
QString fillNewFile(int fd, const QByteArray &bytes)
{
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return qt_error_string(error);
    }
    if (::close(fd) != 0)
        return qt_error_string(errno);
    return {};
}

#endif

#ifdef Q_OS_WIN

FileRead fromWinError(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return withStatus(FileRead::Status::Missing);
    case ERROR_CANT_RESOLVE_FILENAME: // symbolic links that lead round in a circle
        return withStatus(FileRead::Status::SymlinkLoop);
    default:
        // A sharing violation among them: another program holds the file open.
        return withStatus(FileRead::Status::Unreadable, qt_error_string(int(error)));
    }
}

class Handle
{
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_handle);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// The system maps reserved names (COM1, NUL, also "COM1.el" in any folder) and the
// pipe namespace to devices; those are named before anything is opened, since opening
// a serial port alone changes its lines.
FileRead fromPathName(const std::wstring &native)
{
    wchar_t full[32768];
    const DWORD n = ::GetFullPathNameW(native.c_str(), DWORD(std::size(full)), full, nullptr);
    if (n == 0 || n >= std::size(full))
        return fromWinError(::GetLastError());
    const std::wstring_view path(full, n);
    const auto startsWith = [&path](std::wstring_view prefix) {
        return path.size() >= prefix.size() &&
               ::CompareStringOrdinal(path.data(), int(prefix.size()), prefix.data(),
                                      int(prefix.size()), TRUE) == CSTR_EQUAL;
    };
    if (startsWith(L"\\\\.\\pipe\\"))
        return withStatus(FileRead::Status::Pipe);
    if (startsWith(L"\\\\.\\") || startsWith(L"\\\\?\\GLOBALROOT"))
        return withStatus(FileRead::Status::Device);
    return withStatus(FileRead::Status::Ok);
}

#endif

} // namespace

FileRead readRegularFile(const QString &path)
{
    if (path.isEmpty())
        return withStatus(FileRead::Status::Missing);

#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    // The type first, so that a device is never opened (opening a serial port alone
    // changes its lines) and a pipe never waits for a writer.
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return fromErrno(errno);
    if (FileRead verdict = fromType(st); !verdict.ok())
        return verdict;

    // Without waiting, in case a pipe took the file's place since; then the type again,
    // of what was really opened.
    const Descriptor fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return fromErrno(errno);
    if (::fstat(fd.get(), &st) != 0)
        return fromErrno(errno);
    if (FileRead verdict = fromType(st); !verdict.ok())
        return verdict;

    FileRead read = withStatus(FileRead::Status::Ok);
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fromErrno(errno);
        if (n == 0)
            break;
        read.bytes.append(buffer, qsizetype(n));
        // The file may have grown since it was measured.
        if (read.bytes.size() > kMaxProfileBytes)
            return withStatus(FileRead::Status::TooLarge);
    }
    return read;
#elif defined(Q_OS_WIN)
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    if (FileRead verdict = fromPathName(native); !verdict.ok())
        return verdict;
    // Others may go on reading, writing or replacing the file while it is read; a
    // program that holds it without sharing gives a sharing violation, said with its
    // reason. Backup semantics let a folder open too, so that it is named as one.
    // The long form: a profile deep in a folder tree loads as it saves.
    const std::wstring longPath =
        windowsLongPath(QFileInfo(path).absoluteFilePath()).toStdWString();
    const Handle file(::CreateFileW(longPath.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE)
        return fromWinError(::GetLastError());
    // The type of what was really opened.
    switch (::GetFileType(file.get())) {
    case FILE_TYPE_DISK:
        break;
    case FILE_TYPE_PIPE:
        return withStatus(FileRead::Status::Pipe);
    default:
        return withStatus(FileRead::Status::Device);
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(file.get(), &info))
        return fromWinError(::GetLastError());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return withStatus(FileRead::Status::Folder);
    if (info.nFileSizeHigh != 0 || qint64(info.nFileSizeLow) > kMaxProfileBytes)
        return withStatus(FileRead::Status::TooLarge);

    FileRead read = withStatus(FileRead::Status::Ok);
    char buffer[16384];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr))
            return fromWinError(::GetLastError());
        if (n == 0)
            break;
        read.bytes.append(buffer, qsizetype(n));
        if (read.bytes.size() > kMaxProfileBytes)
            return withStatus(FileRead::Status::TooLarge);
    }
    return read;
#else
    const QFileInfo info(path);
    if (!info.exists())
        return withStatus(FileRead::Status::Missing);
    if (info.isDir())
        return withStatus(FileRead::Status::Folder);
    if (!info.isFile())
        return withStatus(FileRead::Status::Device);
    if (info.size() > kMaxProfileBytes)
        return withStatus(FileRead::Status::TooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return withStatus(FileRead::Status::Unreadable, file.errorString());
    FileRead read = withStatus(FileRead::Status::Ok);
    read.bytes = file.read(kMaxProfileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return withStatus(FileRead::Status::Unreadable, file.errorString());
    if (read.bytes.size() > kMaxProfileBytes)
        return withStatus(FileRead::Status::TooLarge);
    return read;
#endif
}

void removeStaleSaveCopies(const QString &path)
{
    const QFileInfo target(path);
    const QRegularExpression ours(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(target.fileName()) +
                                            QStringLiteral("\\.[0-9a-f]{32}\\.tmp")),
        QRegularExpression::CaseInsensitiveOption);
    const QDateTime limit = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QFileInfoList entries =
        target.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !ours.match(entry.fileName()).hasMatch() ||
            entry.lastModified().toUTC() > limit)
            continue;
        QFile::remove(entry.filePath());
    }
}

QString replaceFile(const QString &path, const QByteArray &bytes, bool *replaced)
{
    if (replaced != nullptr)
        *replaced = false;
#ifdef Q_OS_UNIX
    const QString target = finalTarget(path);
    const QString folder = QFileInfo(target).absolutePath();
    removeLeftovers(folder);

    const QByteArray native = QFile::encodeName(target);
    struct stat old;
    const bool replacing = ::stat(native.constData(), &old) == 0;
    const QByteArray temp = temporaryIn(folder);
    // A new profile gets the mode every new file of the user gets; a replaced one its
    // own, set below once the owner is.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          replacing ? 0600 : 0666);
    if (fd < 0)
        return qt_error_string(errno);
    const auto failed = [&](int error) {
        ::close(fd);
        ::unlink(temp.constData());
        return qt_error_string(error);
    };
    if (replacing) {
        // Another user's profile stays theirs when we may give it away (the
        // administrator may); else at least its group, when we are in it.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, uid_t(-1), old.st_gid) != 0) {
            // Neither: the profile becomes ours, as any new file of ours is.
        }
        if (::fchmod(fd, old.st_mode & 0777) != 0)
            return failed(errno);
    }
    if (const QString reason = fillNewFile(fd, bytes); !reason.isEmpty()) {
        ::unlink(temp.constData());
        return reason;
    }
    if (::rename(temp.constData(), native.constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        return qt_error_string(error);
    }
    if (replaced != nullptr)
        *replaced = true;
    // Until the folder is synced, a power loss may bring the old profile back.
    return syncFolder(folder);
#else
    // Unbuffered, so that a refused write fails here where it is seen: a buffered one
    // fails only inside commit(), which in Qt 6.4 then renames the short temporary file
    // over the profile all the same.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    if (file.write(bytes) != bytes.size() || file.error() != QFileDevice::NoError) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    if (replaced != nullptr)
        *replaced = true;
    return {};
#endif
}

#ifndef Q_OS_WIN
QString createNewFile(const QString &path, const QByteArray &bytes, bool &taken)
{
    taken = false;
#ifdef Q_OS_UNIX
    const QString folder = QFileInfo(path).absolutePath();
    removeLeftovers(folder);
    const QByteArray native = QFile::encodeName(path);
    // Written whole beside it first, then given its name by link(2), which never replaces
    // anything: of two processes that claim one name, one gets it and the other EEXIST.
    const QByteArray temp = temporaryIn(folder);
    const int fd =
        ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return qt_error_string(errno);
    if (const QString reason = fillNewFile(fd, bytes); !reason.isEmpty()) {
        ::unlink(temp.constData());
        return reason;
    }
    const bool linked = ::link(temp.constData(), native.constData()) == 0;
    const int error = errno;
    ::unlink(temp.constData());
    if (!linked && error == EEXIST) {
        taken = true;
        return {};
    }
    if (!linked && error != EPERM && error != EOPNOTSUPP && error != ENOSYS)
        return qt_error_string(error);
    if (!linked) {
        // A file system without hard links (a memory stick's): the name is claimed by
        // O_EXCL itself and the bytes written into it there.
        const int own =
            ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (own < 0 && errno == EEXIST) {
            taken = true;
            return {};
        }
        if (own < 0)
            return qt_error_string(errno);
        if (const QString reason = fillNewFile(own, bytes); !reason.isEmpty()) {
            ::unlink(native.constData());
            return reason;
        }
    }
    return syncFolder(folder);
#else
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        taken = QFileInfo::exists(path) || QFileInfo(path).isSymLink();
        return taken ? QString() : file.errorString();
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.remove();
        return reason;
    }
    return {};
#endif
}
#endif

} // namespace torvane
