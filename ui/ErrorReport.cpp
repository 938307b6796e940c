/*
 * Completes the text of an error report and shows it in a modal box, returning once the box is
 * closed.
 */
#include "ui/ErrorReport.h"

#include "ui/Application.h"

#include <QApplication>
#include <QMessageBox>

namespace torvane {

QString errorReportText(const QString &message)
{
    // back() needs a character, hence the empty check first. "Port busy" gains a full stop; "Port
    // busy!" stays, as "!" sorts before ".".
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showErrorReport(const QString &message, const QString &details)
{
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle),
                    errorReportText(message), QMessageBox::Ok, QApplication::activeWindow());
    box.setInformativeText(details);
    box.exec();
}

} // namespace torvane
