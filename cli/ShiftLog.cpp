#include "cli/ShiftLog.h"

#include "cli/CliError.h"
#include "cli/JsonOutput.h"
#include "profile/RegularFile.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace torvane::cli {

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

ShiftLog::ShiftLog(const QString &path, const QString &profilePath)
    : m_path(path), m_profile(profilePath), m_file(path)
{
    if (path.isEmpty())
        return;
    // The profile as it is on disk now: the record says which text was written.
    const FileRead read = readRegularFile(profilePath);
    m_profileHash = QString::fromLatin1(
        QCryptographicHash::hash(read.bytes, QCryptographicHash::Sha256).toHex());
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw CliError(exitOutputFailed, QStringLiteral("The shift log %1 cannot be written: %2")
                                             .arg(path, m_file.errorString()));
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
        {QStringLiteral("backup"),
         entry.backup.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(entry.backup)},
        {QStringLiteral("result"), resultName(entry.result)},
        {QStringLiteral("blocks"), QJsonArray::fromStringList(entry.blocks)},
        {QStringLiteral("changes"), changesJson(entry.changes)},
        {QStringLiteral("seconds"), qRound(entry.seconds * 10) / 10.0},
    };
    const QByteArray bytes = jsonLine(line) + '\n';
    bool written = m_file.write(bytes) == bytes.size();
#ifdef Q_OS_UNIX
    // The record of a controller outlasts a power loss before the next one.
    written = written && ::fsync(m_file.handle()) == 0;
#endif
    if (!written)
        throw CliError(exitOutputFailed, QStringLiteral("The shift log %1 cannot be written: %2")
                                             .arg(m_path, m_file.errorString()));
}

} // namespace torvane::cli
