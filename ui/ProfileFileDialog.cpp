#include "ui/ProfileFileDialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>

namespace torvane {

ProfileFileDialog::ProfileFileDialog(QWidget *parent, Purpose purpose)
    : QFileDialog(parent, purpose == Purpose::Load ? QStringLiteral("Select profile to load")
                                                   : QStringLiteral("Save profile"))
{
    setObjectName(purpose == Purpose::Load ? QStringLiteral("LoadFileDialog")
                                           : QStringLiteral("SaveFileDialog"));
    setAcceptMode(purpose == Purpose::Load ? AcceptOpen : AcceptSave);
    setFileMode(AnyFile);
    setOptions(DontUseNativeDialog | DontConfirmOverwrite);
    setNameFilter(QStringLiteral("Torvane Configuration Tool Profile (*.el)"));
    setDefaultSuffix(QStringLiteral("el"));
}

void ProfileFileDialog::run(const QString &initialDir,
                            const std::function<QString(QFileDialog &)> &standIn)
{
    setDirectory(initialDir);
    if (standIn) {
        const QString name = standIn(*this);
        if (!name.isNull())
            runCloseCheck(name);
        return;
    }
    exec();
    // A box raised from the close check stands over the dialog; once both are gone the
    // window manager may leave the keyboard with neither, and the window's shortcuts
    // would not work until a click. The window asks for it back.
    if (QWidget *owner = parentWidget(); owner && owner->isVisible())
        owner->window()->activateWindow();
}

void ProfileFileDialog::done(int result)
{
    // done(Accepted) is the moment the dialog has a confirmed name and is about to
    // close; typing a folder name and Enter only changes the folder and never gets here.
    // The name's completion list is a window of its own: Enter with it open accepts the
    // dialog but leaves the list on the screen, where it takes the next keys (Ctrl+L).
    if (auto *name = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        name && name->completer())
        name->completer()->popup()->hide();
    if (result == Accepted)
        runCloseCheck(selectedFiles().value(0));
    QFileDialog::done(result);
}

void ProfileFileDialog::runCloseCheck(const QString &name)
{
    if (closeCheck)
        closeCheck(name);
}

} // namespace torvane
