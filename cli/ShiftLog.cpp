#include "cli/ShiftLog.h"

#include "cli/CliError.h"
#include "cli/JsonOutput.h"
#include "profile/RegularFile.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace torvane::cli {

namespace {

#ifdef Q_OS_UNIX
// Appends record to the log open at fd on a line of its own, synced; on failure the log
// is cut back to its size before, so that a full disk leaves no fragment for the next
// record to be glued to, and the system's reason is returned.
QString appendRecord(int fd, const QByteArray &record)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return qt_error_string(errno);
    const off_t before = st.st_size;
    // A log that ends in the middle of a line (an editor, a crash of another program)
    // gets the line ended first: each record stays one JSON line.
    QByteArray bytes = record;
    char last = '\n';
    if (before > 0 && ::pread(fd, &last, 1, before - 1) == 1 && last != '\n')
        bytes.prepend('\n');
    int error = 0;
    for (qsizetype done = 0; done < bytes.size() && error == 0;) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EINTR)
            error = errno;
        else if (n == 0)
            error = EIO;
    }
    // The record of a controller outlasts a power loss before the next one.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (error == 0)
        return {};
    if (::ftruncate(fd, before) != 0) {
        // The fragment stays; the next record begins on a line of its own anyway.
    }
    return qt_error_string(error);
}
#else
QString appendRecord(QFile &file, const QByteArray &record)
{
    const qint64 before = file.size();
    QByteArray bytes = record;
    if (before > 0 && file.seek(before - 1) && file.read(1) != "\n")
        bytes.prepend('\n');
    if (file.write(bytes) == bytes.size() && file.flush())
        return {};
    const QString reason = file.errorString();
    file.resize(before);
    return reason;
}
#endif

} // namespace

QString resultName(ExitCode code)
{
    switch (code) {
    case exitSuccess:
        return QStringLiteral("ok");
    case exitDifferent:
        return QStringLiteral("mismatch");
    case exitBadUsage:
        return QStringLiteral("bad-profile");
    case exitNoController:
        return QStringLiteral("no-controller");
    case exitRejected:
        return QStringLiteral("rejected");
    case exitLineLost:
        return QStringLiteral("line-lost");
    case exitInterrupted:
        return QStringLiteral("interrupted");
    case exitPortUnusable:
    case exitOutputFailed:
        break;
    }
    return QStringLiteral("failed");
}

ShiftLog::ShiftLog(const QString &path, const QString &profilePath) : m_path(path), m_file(path)
{
    if (path.isEmpty())
        return;
    if (!profilePath.isEmpty())
        setProfile(profilePath);
    // Read too: whether the log ends in a newline is looked at before each record.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        throw CliError(exitOutputFailed, QStringLiteral("The shift log %1 cannot be written: %2")
                                             .arg(path, m_file.errorString()));
}

void ShiftLog::setProfile(const QString &profilePath)
{
    m_profile = profilePath;
    if (m_path.isEmpty())
        return;
    // The profile as it is on disk now: the record says which text was written.
    const FileRead read = readRegularFile(profilePath);
    m_profileHash = QString::fromLatin1(
        QCryptographicHash::hash(read.bytes, QCryptographicHash::Sha256).toHex());
}

void ShiftLog::append(const Entry &entry)
{
    if (m_path.isEmpty())
        return;
    QJsonObject line{
        {QStringLiteral("time"), entry.started.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("port"), entry.port},
        {QStringLiteral("controller"), identityJson(*entry.identity)},
        {QStringLiteral("profile"), QFileInfo(m_profile).absoluteFilePath()},
        {QStringLiteral("profileSha256"), m_profileHash},
        {QStringLiteral("result"), resultName(entry.result)},
        {QStringLiteral("blocks"), QJsonArray::fromStringList(entry.blocks)},
        {QStringLiteral("seconds"), qRound(entry.seconds * 10) / 10.0},
    };
    addWriteOutcome(line, entry.outcome);
#ifdef Q_OS_UNIX
    const QString failure = appendRecord(m_file.handle(), jsonLine(line) + '\n');
#else
    const QString failure = appendRecord(m_file, jsonLine(line) + '\n');
#endif
    if (!failure.isEmpty())
        throw CliError(
            exitOutputFailed,
            QStringLiteral("The shift log %1 cannot be written: %2").arg(m_path, failure));
}

} // namespace torvane::cli
