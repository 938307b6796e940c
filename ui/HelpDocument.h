#pragma once

#include <QString>

class QWidget;

namespace torvane {

// The help document beside the program.
QString helpDocumentPath(const QString &programFolder);

// Opens the document in the user's viewer for PDF files. A missing document: nothing
// happens. A document that no program can open: a box over owner says so and gives its
// path, so the user can open it by hand.
void openHelpDocument(const QString &programFolder, QWidget *owner);

} // namespace torvane
