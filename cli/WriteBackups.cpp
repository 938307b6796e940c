#include "cli/WriteBackups.h"

#include "cli/Console.h"
#include "profile/Backup.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace torvane::cli {

WriteBackups::WriteBackups(const CliOptions &options, Console &console)
    : m_folder(!options.backup               ? QString()
               : options.backupDir.isEmpty() ? backupsFolder()
                                             : options.backupDir),
      m_label(options.label), m_console(console)
{}

QString WriteBackups::keep(const FieldAccess &controllerValues)
{
    m_made =
        QFileInfo(saveBackup(m_folder, controllerValues, QDateTime::currentDateTime(), m_label))
            .absoluteFilePath();
    // Said at once, on a line of its own: a write that fails later leaves it as well.
    m_console.note(QStringLiteral("Backup of the controller's values: %1")
                       .arg(QDir::toNativeSeparators(m_made)));
    return QString();
}

} // namespace torvane::cli
