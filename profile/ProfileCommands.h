#pragma once

#include "profile/ProfileReading.h"
#include "profile/ProfileWindow.h"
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

private:
    // One box that names every key the profile did not give as written, and why.
    void reportFindings(const QString &path, const ProfileReading &reading);

    // Where the dialogs open: program folder + "Profiles" where the user may write there,
    // else the user's own profiles folder, made when first needed.
    QString profilesFolder() const;

    QString &ActiveFile;
    FieldAccess &m_fields;
    UserFeedback &m_feedback;
    ProfileWindow &m_window;
};

} // namespace torvane
