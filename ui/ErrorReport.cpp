#include "ui/ErrorReport.h"

#include <QApplication>
#include <QMessageBox>

namespace torvane {

QString errorReportText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showErrorReport(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                    errorReportText(message), QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

} // namespace torvane
