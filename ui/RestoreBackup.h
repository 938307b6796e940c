#pragma once

#include "link/LinkControl.h"
#include "settings/FieldAccess.h"
#include "settings/UserFeedback.h"

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace torvane {

// File > Restore Backup...: the backups of the connected controller to pick from, the
// question with what the restore would change, the link's restore and its report. The
// restore itself is the link control's; this only asks and shows.
class RestoreBackup
{
public:
    RestoreBackup(QWidget &owner, LinkControl &link, FieldAccess &fields, UserFeedback &feedback);

    // Lists the backups in folder (the connected controller's model and firmware first,
    // newest first) and restores the one picked.
    void run(const QString &folder);

    // Replaces the person at the list when set: gets the entries' texts and returns the
    // index picked, -1 for Cancel.
    std::function<int(const QStringList &entries)> chooserStandIn;

    // The link read the controller and asks: the question is shown once the link has
    // returned, and its answer goes back to the link.
    void ask(const std::vector<ValueChange> &changes);
    // The restore ended: its success, when it is one (the link has told anything else).
    void showReport(const RestoreReport &report);

private:
    int choose(const QStringList &entries);
    bool confirm(const QString &path, const QStringList &released,
                 const std::vector<ValueChange> &changes);

    QWidget &m_owner;
    LinkControl &m_link;
    FieldAccess &m_fields;
    UserFeedback &m_feedback;
    // The backup being restored, and the values it holds as another controller held them.
    QString m_path;
    QStringList m_released;
};

} // namespace torvane
