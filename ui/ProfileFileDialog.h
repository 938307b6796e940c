#pragma once

#include <QFileDialog>
#include <functional>

namespace torvane {

// The load and save dialogs: Qt's own (non-native) file dialog, so that the program's
// close check runs with the confirmed name before the dialog closes. The dialog itself
// neither asks before replacing a file nor insists that the file exists: the close
// checks do both.
class ProfileFileDialog : public QFileDialog
{
    Q_OBJECT
public:
    enum class Purpose
    {
        Load, // "LoadFileDialog": an open dialog titled "Select profile to load"
        Save, // "SaveFileDialog": a save dialog titled "Save profile"
    };
    ProfileFileDialog(QWidget *parent, Purpose purpose);

    // Called with the confirmed full path just before the dialog closes. It reports its
    // own errors; the dialog closes after it in any case.
    std::function<void(const QString &)> closeCheck;

    // Shows the dialog modally, starting in initialDir. With a stand-in, the stand-in
    // takes the place of the person: it gets the prepared dialog and returns the name
    // the person would confirm, or a null string for Cancel.
    void run(const QString &initialDir, const std::function<QString(QFileDialog &)> &standIn = {});

    void done(int result) override;

private:
    void runCloseCheck(const QString &name);
};

} // namespace torvane
