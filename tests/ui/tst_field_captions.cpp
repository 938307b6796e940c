// The command-line tool names parameters by their labels on the window; the texts it
// takes from the field table must be the labels the window really shows.
#include "settings/FieldCaptions.h"
#include "settings/FieldTable.h"
#include "ui/Application.h"
#include "ui/MainForm.h"

#include <QApplication>
#include <QLabel>
#include <QSet>
#include <QTest>

using namespace torvane;

class tst_FieldCaptions : public QObject
{
    Q_OBJECT

private slots:
    void captionsAreTheWindowsLabels();
};

void tst_FieldCaptions::captionsAreTheWindowsLabels()
{
    setUpApplication(*qApp);
    TMainForm form;
    QSet<QString> labels;
    for (const QLabel *label : form.findChildren<QLabel *>())
        labels.insert(label->text());

    for (int i = 0; i < kFieldCount; ++i) {
        const auto id = FieldId(i);
        const QString text = fieldLabelText(id);
        const int n = i - int(FieldId::speBasAssist0CurrLim);
        if (n >= 0 && n < 20) {
            // An assist level's field: its row label and its column's title.
            QVERIFY2(labels.contains(QStringLiteral("Assist %1:").arg(n % 10)), qPrintable(text));
            const QString column = text.section(QLatin1Char(' '), 2);
            QVERIFY2(labels.contains(column), qPrintable(column));
            continue;
        }
        QVERIFY2(labels.contains(text), qPrintable(fieldName(id) + ": '" + text + "'"));
    }
}

QTEST_MAIN(tst_FieldCaptions)
#include "tst_field_captions.moc"
