/*
 * Finds and opens the help document, and shows the boxes for the connection check and the
 * program's details. The boxes run with exec(), so a function that shows one returns only when it
 * is closed, while the window's events go on being handled. Paths are shown with the platform's
 * own separators, and the texts can be selected with the mouse.
 */
#include "ui/HelpDocument.h"

#include "system/ConnectionCheck.h"
#include "ui/Application.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QUrl>

namespace torvane {

QString helpDocumentPath(const QString &programFolder)
{
    // No separator is added, so the folder must end in one, as TMainForm::programFolder() makes
    // it: "/opt/torvane/" gives "/opt/torvane/Help.pdf".
    return programFolder + QStringLiteral("Help.pdf");
}

void openHelpDocument(const QString &programFolder, QWidget *owner)
{
    const QString document = helpDocumentPath(programFolder);
    // Checked before opening, because a missing document and a missing viewer need different
    // advice.
    if (!QFile::exists(document)) {
        // Said, with where it was looked for: F1 that did nothing at all left the user
        // wondering whether the key had reached the program.
        QMessageBox box(QMessageBox::Information, QString::fromLatin1(kApplicationTitle),
                        QStringLiteral("The help document was not found."), QMessageBox::Ok, owner);
        box.setInformativeText(
            QStringLiteral("It was looked for here:\n%1\nThe package and a full build "
                           "(scripts/run.sh) put it beside the program.")
                .arg(QDir::toNativeSeparators(document)));
        box.setTextInteractionFlags(Qt::TextSelectableByMouse);
        box.exec();
        return;
    }
    // fromLocalFile() keeps characters such as "#" part of the path instead of reading them as URL
    // syntax. True means that the desktop took the request, not that a viewer has shown the
    // document.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(document)))
        return;
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kApplicationTitle),
                    QStringLiteral("No program to open the help document was found."),
                    QMessageBox::Ok, owner);
    box.setInformativeText(
        QStringLiteral("Install a viewer for PDF files, or open the document yourself:\n%1")
            .arg(QDir::toNativeSeparators(document)));
    // The path can be selected and copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

void showConnectionCheck(QWidget *owner)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const CheckResult result = runLiveConnectionCheck();
    // Restored before the box opens; otherwise the wait cursor would stay over a box that is
    // waiting for the user.
    QApplication::restoreOverrideCursor();
    // Whether there are findings decides both the icon and the sentence, so the two conditions
    // must stay the same.
    QMessageBox box(result.findings.isEmpty() ? QMessageBox::Information : QMessageBox::Warning,
                    QStringLiteral("Connection check"),
                    result.findings.isEmpty()
                        ? QStringLiteral("Nothing was found that keeps a lead from being listed "
                                         "or opened.")
                        : QStringLiteral("Found what keeps a lead from being listed or opened."),
                    QMessageBox::Ok, owner);
    box.setObjectName(QStringLiteral("ConnectionCheckBox"));
    // The commands can be selected and copied.
    box.setInformativeText(connectionCheckText(result));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

void showAbout(QWidget *owner, const QString &profilesFolder, const QString &backupsFolder)
{
    // The version comes from the application object, so it must have been set there before this
    // box is built.
    QMessageBox box(
        QMessageBox::Information, QStringLiteral("About"),
        QStringLiteral("%1\nVersion %2")
            .arg(QString::fromLatin1(kApplicationTitle), QCoreApplication::applicationVersion()),
        QMessageBox::Ok, owner);
    box.setObjectName(QStringLiteral("AboutBox"));
    QString text = QStringLiteral("Torvane Configuration Tool: configures electric-bicycle motor "
                                  "controllers over their serial programming lead.\n\nProfiles "
                                  "are kept in:\n%1\nThe default profile, DefaultProfile.el, is "
                                  "read from there at every start.")
                       .arg(QDir::toNativeSeparators(profilesFolder));
    // With no backups folder the whole paragraph is left out. It fills in its own %1 before it is
    // appended, so the profiles path already in the text is not searched for place markers again.
    if (!backupsFolder.isEmpty())
        text += QStringLiteral("\n\nBefore the first write to a controller, its values are "
                               "backed up to:\n%1\nTo restore one: File > Restore Backup... "
                               "while the controller is connected.")
                    .arg(QDir::toNativeSeparators(backupsFolder));
    box.setInformativeText(text);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

} // namespace torvane
