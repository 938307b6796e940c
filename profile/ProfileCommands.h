#pragma once

#include "profile/HeldOrigin.h"
#include "profile/ProfileReading.h"
#include "profile/ProfileWindow.h"
#include "settings/ControllerLimits.h"
#include "settings/FieldAccess.h"
#include "settings/UserFeedback.h"

#include <QString>

namespace torvane {

// The File menu: Save, Save As, Load, their dialogs' close checks, and the default
// profile at start. activeFile is the window's ActiveFile. SaveProfile's errors
// (EConvertError, EWriteError) pass to the caller, which reports them.
class ProfileCommands
{
public:
    ProfileCommands(QString &activeFile, FieldAccess &fields, UserFeedback &feedback,
                    ProfileWindow &window);

    void mnSaveClick();
    void mnSaveAsClick();
    void mnLoadClick();
    void LoadFileDialogCanClose(const QString &name);
    void SaveFileDialogCanClose(const QString &name);

    // The last step of the window's start: DefaultProfile.el from the profiles folder
    // (see profilesFolder), or from the program's when the user's has none.
    void LoadDefaultProfile();

    // Where profiles are kept: program folder + "Profiles" where the user may write
    // there, else the user's own profiles folder, made when first needed.
    QString profilesFolder() const;

    // Where the Load and Save As dialogs open: the folder of the profile in use while it
    // exists, else profilesFolder().
    QString dialogFolder() const;

    // The folder the backups are kept in (empty: none): a profile loaded from it is a
    // backup, never saved over (see isBackupFile).
    void setBackupsFolder(const QString &folder) { m_backupsFolder = folder; }

    // Before a write to the connected controller: true when the profile last loaded says
    // it was made for a controller this one fits, or says nothing; otherwise asks, and
    // true only for Yes.
    bool confirmWrite();

    // Whose the values held on the pages are; a load sets it, the window's reads too.
    HeldOrigin &heldOrigin() { return m_heldOrigin; }

private:
    // One box that names every key the profile did not give as written, and why.
    // The values a connected controller's limits changed (changes) are named there too.
    void reportFindings(const QString &path, const ProfileReading &reading,
                        const std::vector<LimitBreach> &changes = {});

    QString &ActiveFile;
    FieldAccess &m_fields;
    UserFeedback &m_feedback;
    ProfileWindow &m_window;
    // The profile in use from now on, and whether it is a backup, shown in the caption.
    void useFile(const QString &path, bool backup);

    std::optional<ControllerRecord> m_madeFor; // of the profile last loaded
    HeldOrigin m_heldOrigin;
    QString m_backupsFolder;
    bool m_activeIsBackup = false; // ActiveFile is a backup: Save goes to Save As
};

} // namespace torvane
