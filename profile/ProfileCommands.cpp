#include "profile/ProfileCommands.h"

#include "profile/Backup.h"
#include "profile/ProfileFile.h"
#include "profile/WriteError.h"
#include "settings/ControllerLimits.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>

namespace torvane {

namespace {

const QString kCaptionPrefix = QStringLiteral("Torvane Configuration Tool - ");

bool fileExists(const QString &path)
{
    return QFileInfo(path).isFile();
}

QString notFoundText(const QString &path)
{
    return QStringLiteral("File \"%1\" not found!").arg(QDir::toNativeSeparators(path));
}

QString programProfiles(const ProfileWindow &window)
{
    return window.programFolder() + QStringLiteral("Profiles");
}

// Whether this user can create a file in folder: tried for real, since permission bits
// tell nothing of read-only mounts or of the access lists of Windows.
bool canWriteInto(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(folder + QStringLiteral("/.write-test-XXXXXX"));
    return probe.open();
}

} // namespace

ProfileCommands::ProfileCommands(QString &activeFile, FieldAccess &fields, UserFeedback &feedback,
                                 ProfileWindow &window)
    : ActiveFile(activeFile), m_fields(fields), m_feedback(feedback), m_window(window)
{}

void ProfileCommands::mnSaveClick()
{
    if (ActiveFile.isEmpty()) {
        m_window.setSaveEnabled(false);
        return;
    }
    // A backup is the record of what a controller held: what the pages hold now goes to
    // a file of its own, among the profiles.
    if (m_activeIsBackup) {
        m_window.runSaveDialog(profilesFolder());
        return;
    }
    // Anything at the path is saved to, so that what is no profile is refused by name.
    if (QFileInfo::exists(ActiveFile))
        SaveProfile(ActiveFile, m_fields);
    else
        m_feedback.showMessage(notFoundText(ActiveFile), QStringLiteral("File load error"),
                               MessageIcon::Error);
}

void ProfileCommands::mnSaveAsClick()
{
    m_window.runSaveDialog(dialogFolder());
}

void ProfileCommands::mnLoadClick()
{
    m_window.runLoadDialog(dialogFolder());
}

void ProfileCommands::LoadFileDialogCanClose(const QString &name)
{
    if (name.isEmpty())
        return;
    // Read before anything changes: a file that cannot be read leaves the fields, the
    // active file and the caption as they were, instead of loading defaults unasked.
    const FileRead read = readRegularFile(name);
    if (!read.ok()) {
        m_feedback.showMessage(profileLoadFailureText(name, read),
                               QStringLiteral("File load error"), MessageIcon::Error);
        return;
    }
    // A file with none of the profile's sections would load as 42 defaults and be
    // written to a controller as such: it is no profile.
    const ProfileReading reading = readProfile(read.bytes);
    if (!reading.isProfile) {
        m_feedback.showMessage(notAProfileText(name), QStringLiteral("File load error"),
                               MessageIcon::Error);
        return;
    }
    useFile(name, isBackupFile(name, read.bytes, m_backupsFolder));
    applyReading(reading, m_fields);
    m_madeFor = reading.madeFor;
    m_heldOrigin.loaded(reading);
    // Loaded while a controller is connected: what it cannot take is brought within its
    // limits here, and said in the same box.
    std::vector<LimitBreach> changes;
    if (const std::optional<ControllerLimits> limits = controllerLimits(m_fields))
        changes = bringWithinLimits(m_fields, *limits);
    reportFindings(name, reading, changes);
}

bool ProfileCommands::confirmWrite()
{
    if (!m_madeFor)
        return true;
    const QString why = recordMismatch(*m_madeFor, m_fields);
    return why.isEmpty() || m_feedback.askBeforeRisk(why + QStringLiteral(" Write it anyway?"),
                                                     QStringLiteral("Question"));
}

void ProfileCommands::reportFindings(const QString &path, const ProfileReading &reading,
                                     const std::vector<LimitBreach> &changes)
{
    const QStringList lines = describeFindings(reading);
    if (!lines.isEmpty())
        m_feedback.showMessage(QStringLiteral("Not every value of \"%1\" was loaded as written.")
                                   .arg(QDir::toNativeSeparators(path)),
                               QStringLiteral("File load error"), MessageIcon::Warning,
                               lines.join(u'\n'));
    // The file was read as written; the controller's limits changed values after it, which
    // is no error of the file: said as at Connect, in a box of its own.
    if (changes.empty())
        return;
    QStringList changed;
    for (const LimitBreach &change : changes)
        changed.append(describeChange(change));
    m_feedback.showMessage(QStringLiteral("Values brought within the limits of this controller."),
                           QStringLiteral("Information"), MessageIcon::Information,
                           changed.join(u'\n'));
}

void ProfileCommands::SaveFileDialogCanClose(const QString &name)
{
    if (name.isEmpty())
        return;
    const QString target = profileSaveName(name);
    // Nor is a backup replaced by Save As: it would keep its header over other values.
    if (const FileRead old = readRegularFile(target);
        old.ok() && isBackupFile(target, old.bytes, m_backupsFolder)) {
        throw EWriteError(target, QStringLiteral("It is a backup of a controller's values, which "
                                                 "is never replaced; choose another name."));
    }
    // Asked about the file that will really be written: a name in another case, such as
    // "shop.EL", is saved as "shop.EL.el", and that is the file that must not be lost.
    if (fileExists(target) &&
        !m_feedback.askYesNo(QStringLiteral("File already exists. Do you want to replace it?"),
                             QStringLiteral("Question")))
        return;
    // The file in use changes only once it holds the profile: after a failed save, Save
    // must still go to the file the user had. A save the system could not confirm on disk
    // did replace the file, so the window goes on with it, and the report says so.
    try {
        SaveProfile(target, m_fields);
    } catch (const EUnconfirmedWrite &) {
        useFile(target, isBackupFile(target, {}, m_backupsFolder));
        throw;
    }
    useFile(target, isBackupFile(target, {}, m_backupsFolder));
}

void ProfileCommands::useFile(const QString &path, bool backup)
{
    ActiveFile = path;
    m_activeIsBackup = backup;
    m_window.setSaveEnabled(true);
    m_window.setCaption(kCaptionPrefix + QFileInfo(path).fileName() +
                        (backup ? QStringLiteral(" (backup)") : QString()));
}

QString ProfileCommands::profilesFolder() const
{
    const QString program = programProfiles(m_window);
    if (canWriteInto(program))
        return program;
    const QString user = m_window.userProfilesFolder();
    return QDir().mkpath(user) ? user : program;
}

QString ProfileCommands::dialogFolder() const
{
    // The technician who works on a profile looks for its neighbours next to it.
    if (!ActiveFile.isEmpty()) {
        const QFileInfo file(ActiveFile);
        if (file.absoluteDir().exists())
            return file.absolutePath();
    }
    return profilesFolder();
}

void ProfileCommands::LoadDefaultProfile()
{
    const QString name = QStringLiteral("/DefaultProfile.el");
    QString path = programProfiles(m_window) + name;
    if (!canWriteInto(programProfiles(m_window))) {
        const QString own = m_window.userProfilesFolder() + name;
        if (QFileInfo::exists(own))
            path = own;
    }
    const FileRead read = readRegularFile(path);
    // A missing default profile is normal; one that is there but unreadable or no profile
    // is said, and the fields start from their defaults as without one.
    if (read.status == FileRead::Status::Missing) {
        applyProfile(QByteArray(), m_fields);
        return;
    }
    const ProfileReading reading = applyProfile(read.ok() ? read.bytes : QByteArray(), m_fields);
    m_madeFor = reading.madeFor;
    m_heldOrigin.loaded(reading);
    if (!read.ok()) {
        m_feedback.showMessage(profileLoadFailureText(path, read),
                               QStringLiteral("File load error"), MessageIcon::Error);
    } else if (!reading.isProfile) {
        m_feedback.showMessage(notAProfileText(path), QStringLiteral("File load error"),
                               MessageIcon::Error);
    } else {
        reportFindings(path, reading);
    }
}

} // namespace torvane
