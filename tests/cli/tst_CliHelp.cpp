// The --help text speaks the words of the system it is for: a Windows technician is
// never sent to Linux's device files, folders and signals, nor a Linux one to Windows'.
#include "cli/CliOptions.h"

#include <QtTest>

using namespace torvane::cli;

class tst_CliHelp : public QObject
{
    Q_OBJECT

private slots:
    void speaksTheSystemsWords_data();
    void speaksTheSystemsWords();
};

void tst_CliHelp::speaksTheSystemsWords_data()
{
    QTest::addColumn<HelpSystem>("system");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    const QStringList linuxWords{"~/.local/share/KVX VOVUD ZMO\nCONTROLLER SOFTWARE/Backups",
                                 "SIGHUP", "brltty", "lock files"};
    const QStringList windowsWords{"%APPDATA%\\KVX VOVUD ZMO\nCONTROLLER SOFTWARE\\Backups", "COM3",
                                   "Ctrl+Break", "closing the console window", "Device Manager"};
    QTest::newRow("Linux") << HelpSystem::Linux << linuxWords << windowsWords;
    QTest::newRow("Windows") << HelpSystem::Windows << windowsWords
                             << (linuxWords + QStringList{"/dev/", "sudo", "dialout"});
}

void tst_CliHelp::speaksTheSystemsWords()
{
    QFETCH(HelpSystem, system);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    const QString text = helpText(system);
    for (const QString &words : present)
        QVERIFY2(text.contains(words), qPrintable(words));
    for (const QString &words : absent)
        QVERIFY2(!text.contains(words), qPrintable(words));
    // A terminal of 80 columns shows each line whole, and help2man keeps the layout.
    for (const QString &line : text.split(QLatin1Char('\n')))
        QVERIFY2(line.size() <= 80, qPrintable(line));
    // Both tell every exit code.
    for (const char *code :
         {"  0 ", "  1 ", "  2 ", "  3 ", "  4 ", "  5 ", "  6 ", "  7 ", "  130 "})
        QVERIFY2(text.contains(QLatin1String(code)), code);
}

QTEST_GUILESS_MAIN(tst_CliHelp)
#include "tst_CliHelp.moc"
