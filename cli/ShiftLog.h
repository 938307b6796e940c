#pragma once

#include "cli/ExitCode.h"
#include "link/WriteVerification.h"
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

// write --log FILE: one JSON line appended per controller written, so that a shift
// leaves a record: when, on which port, which controller, which profile (its name and
// the SHA-256 of its bytes), the backup file (null: none was made), the result, the
// blocks whose values were sent, what changed against the backup and the seconds it took. Each line
// is synced before the next controller is programmed.
class ShiftLog
{
public:
    // No log when path is empty. Throws CliError(exitOutputFailed) when the file cannot
    // be opened for appending, before any controller is touched.
    ShiftLog(const QString &path, const QString &profilePath);

    struct Entry
    {
        QDateTime started;
        QString port;
        const FieldAccess *identity = nullptr;
        ExitCode result = exitSuccess;
        QStringList blocks;
        double seconds = 0;
        QString backup; // the backup made before writing, empty for none
        std::vector<ValueChange> changes; // what the write changed against that backup
    };
    // Throws CliError(exitOutputFailed) when the line cannot be written.
    void append(const Entry &entry);

private:
    QString m_path;
    QString m_profile;
    QString m_profileHash;
    QFile m_file;
};

} // namespace torvane::cli
