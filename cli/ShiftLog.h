#pragma once

#include "cli/ExitCode.h"
#include "cli/WriteOutcome.h"
#include "settings/FieldAccess.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <vector>

namespace torvane::cli {

// The word for how a controller's programming ended: "ok", "mismatch", "rejected",
// "line-lost", "no-controller", "interrupted", "bad-profile" or "failed".
QString resultName(ExitCode code);

// write and restore --log FILE: one JSON line appended per controller written, so that a shift
// leaves a record: when, on which port, which controller, which profile (its name and
// the SHA-256 of its bytes), the result, the blocks whose values were sent, the seconds
// it took, and the write's outcome (addWriteOutcome: the blocks by what came back, the
// field refused, the backup file or null). Each line is synced before the next
// controller is programmed. Each record begins on a line of its own, and one the disk
// cannot take whole is taken back: the log never holds half a record.
class ShiftLog
{
public:
    // No log when path is empty. Throws CliError(exitOutputFailed) when the file cannot
    // be opened for appending, before any controller is touched.
    ShiftLog(const QString &path, const QString &profilePath);
    // The profile the records name, when it is known only once connected (restore's
    // newest backup).
    void setProfile(const QString &profilePath);

    struct Entry
    {
        QDateTime started;
        QString port;
        const FieldAccess *identity = nullptr;
        ExitCode result = exitSuccess;
        QStringList blocks;
        double seconds = 0;
        WriteOutcome outcome;
    };
    // Throws CliError(exitOutputFailed), with the system's reason, when the line cannot
    // be written; the log is then as it was before.
    void append(const Entry &entry);

private:
    QString m_path;
    QString m_profile;
    QString m_profileHash;
    QFile m_file;
};

} // namespace torvane::cli
