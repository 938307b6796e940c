/*
 * Asks in a modal input box that starts with the current label. Cancel gives nullopt, while
 * accepted text that is empty or only blanks gives an empty string, which stands for no label.
 */
#include "ui/BackupLabelDialog.h"

#include <QInputDialog>

namespace torvane {

std::optional<QString> askBackupLabel(QWidget *owner, const QString &current)
{
    QInputDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("BackupLabelDialog"));
    dialog.setWindowTitle(QStringLiteral("Backup Label"));
    dialog.setLabelText(QStringLiteral("A label for the next backup (a bike or a job), put into "
                                       "its file name and first line.\nEmpty for none:"));
    dialog.setTextValue(current);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue().trimmed();
}

} // namespace torvane
