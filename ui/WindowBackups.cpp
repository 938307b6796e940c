#include "ui/WindowBackups.h"

#include "profile/Backup.h"

#include <QDateTime>

namespace torvane {

QString WindowBackups::keep(const FieldAccess &controllerValues)
{
    const QString path = saveBackup(folder, controllerValues, QDateTime::currentDateTime(), label);
    // A label names one bike: the next connection's backup is another's.
    label.clear();
    return backupNote(path);
}

} // namespace torvane
