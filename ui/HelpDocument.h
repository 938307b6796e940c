#pragma once

#include <QString>

class QWidget;

namespace torvane {

// The help document beside the program.
QString helpDocumentPath(const QString &programFolder);

// Opens the document in the user's viewer for PDF files. A missing document, or one
// that no program can open: a box over owner says so and gives its path.
void openHelpDocument(const QString &programFolder, QWidget *owner);

// Help > Connection check...: what keeps a lead from being listed or opened, as
// torvane-cli ports --check tells it.
void showConnectionCheck(QWidget *owner);

// Help > About: the program's name and version, where profiles are kept, and where the
// backups made before a write are (none when backupsFolder is empty) and how to restore one.
void showAbout(QWidget *owner, const QString &profilesFolder, const QString &backupsFolder);

} // namespace torvane
