/*
 * Takes a backup from the user's pick to the controller and puts the link's question and result
 * before the user. run() lists, reads and plans, then hands the values to the link; the link's
 * question comes back through ask(), whose answer returns by answerRestore(), and the outcome goes
 * to showReport(). The picked path and the released names are kept in members between run() and
 * that question, so run() has to come first.
 */
#include "ui/RestoreBackup.h"

#include "profile/ProfileFile.h"
#include "profile/ProfileReading.h"
#include "profile/RegularFile.h"
#include "profile/RestorePlan.h"
#include "settings/ChangeArrow.h"

#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QTimer>

namespace torvane {

RestoreBackup::RestoreBackup(QWidget &owner, LinkControl &link, FieldAccess &fields,
                             UserFeedback &feedback)
    : m_owner(owner), m_link(link), m_fields(fields), m_feedback(feedback)
{}

void RestoreBackup::run(const QString &folder)
{
    const std::vector<BackupEntry> entries = listBackups(folder, m_fields);
    if (entries.empty()) {
        m_feedback.showMessage(
            QStringLiteral("There is no backup in \"%1\".").arg(QDir::toNativeSeparators(folder)),
            QStringLiteral("Restore Backup"), MessageIcon::Information);
        return;
    }
    QStringList texts;
    // One text for each entry, in the same order, so that a position in texts is also a position
    // in entries.
    for (const BackupEntry &entry : entries) {
        QString text = QStringLiteral("%1  (read %2)")
                           .arg(QFileInfo(entry.path).fileName(),
                                entry.read.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        if (!entry.sameModel)
            text += QStringLiteral(", another model or firmware");
        texts.append(text);
    }
    const int picked = choose(texts);
    if (picked < 0 || picked >= int(entries.size()))
        return;
    const QString path = entries[size_t(picked)].path;
    const FileRead read = readRegularFile(path);
    const ProfileReading reading = readProfile(read.bytes);
    // The reading is made even from a failed read, so read.ok() picks the message: a file that
    // could not be read is not called "not a profile".
    if (!read.ok() || !reading.isProfile) {
        m_feedback.showMessage(read.ok() ? notAProfileText(path)
                                         : profileLoadFailureText(path, read),
                               QStringLiteral("File load error"), MessageIcon::Error);
        return;
    }
    const RestorePlan plan = planRestore(reading, m_fields);
    // Both are set before the link starts, because ask() gets only the changes and takes the rest
    // of its question from here.
    m_path = path;
    m_released = plan.released;
    m_link.restore(plan.values, true);
}

void RestoreBackup::ask(const std::vector<ValueChange> &changes)
{
    // The zero timer lets the link's event handler return before the modal question opens. The
    // changes are captured by copy since the reference may be gone by then, and with the window as
    // context nothing is asked once it is destroyed.
    QTimer::singleShot(0, &m_owner, [this, changes] {
        m_link.answerRestore(confirm(m_path, m_released, changes));
    });
}

int RestoreBackup::choose(const QStringList &entries)
{
    if (chooserStandIn)
        return chooserStandIn(entries);
    bool ok = false;
    const QString item = QInputDialog::getItem(
        &m_owner, QStringLiteral("Restore Backup"),
        QStringLiteral("Backups of the connected controller first, newest first:"), entries, 0,
        false, &ok);
    return ok ? int(entries.indexOf(item)) : -1;
}

bool RestoreBackup::confirm(const QString &path, const QStringList &released,
                            const std::vector<ValueChange> &changes)
{
    QStringList lines;
    if (changes.empty())
        lines.append(QStringLiteral("The controller holds these values already; no value "
                                    "changes."));
    else
        lines.append(QStringLiteral("What the restore changes (now %1 then):").arg(changeArrow()));
    for (const ValueChange &change : changes)
        lines.append(describeValueChange(change));
    if (!released.isEmpty()) {
        lines.append(QStringLiteral("The backup was read from another controller; the values it "
                                    "holds as that one held them are not written to this one:"));
        lines.append(released);
    }
    // The two-argument arg() fills both places in one pass, so a "%2" within a file name stays as
    // it is.
    return m_feedback.askYesNo(QStringLiteral("Restore \"%1\" into the connected controller?\n\n%2")
                                   .arg(QFileInfo(path).fileName(), lines.join(u'\n')),
                               QStringLiteral("Question"));
}

void RestoreBackup::showReport(const RestoreReport &report)
{
    // The user has just answered No, so no box follows.
    if (report.declined)
        return;
    if (report.restored()) {
        m_feedback.showMessage(QStringLiteral("Restore successful"), QStringLiteral("Information"),
                               MessageIcon::Information,
                               QStringLiteral("Every value read back is the one written.") +
                                   (report.backupNote.isEmpty()
                                        ? QString()
                                        : QStringLiteral("\n") + report.backupNote));
        return;
    }
    // Otherwise the link's own box has said what ended it, a value read back that differs
    // named as after any write.
}

} // namespace torvane
