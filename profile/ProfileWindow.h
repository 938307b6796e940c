#pragma once

#include <QString>

namespace torvane {

// The parts of the window the File menu commands drive besides the fields and the
// user feedback.
class ProfileWindow
{
public:
    virtual ~ProfileWindow() = default;

    virtual void setSaveEnabled(bool enabled) = 0; // mnSave
    virtual void setCaption(const QString &caption) = 0;

    // The folder of the program's executable, with its trailing separator.
    virtual QString programFolder() const = 0;

    // The user's own profiles folder, used where the program's "Profiles" folder is not
    // writable for the user: the per-user application data folder + "/Profiles".
    virtual QString userProfilesFolder() const;

    // Show the load or save dialog starting in initialDir. When the user confirms a
    // name, the window calls ProfileCommands::LoadFileDialogCanClose or
    // SaveFileDialogCanClose with its full path before the dialog closes.
    virtual void runLoadDialog(const QString &initialDir) = 0;
    virtual void runSaveDialog(const QString &initialDir) = 0;
};

} // namespace torvane
