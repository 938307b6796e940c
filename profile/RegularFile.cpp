#include "profile/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

} // namespace torvane
