#include "ui/HelpDocument.h"

#include "ui/Application.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QUrl>

namespace torvane {

QString helpDocumentPath(const QString &programFolder)
{
    return programFolder + QStringLiteral("Help.pdf");
}

void openHelpDocument(const QString &programFolder, QWidget *owner)
{
    const QString document = helpDocumentPath(programFolder);
    if (!QFile::exists(document))
        return;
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

} // namespace torvane
