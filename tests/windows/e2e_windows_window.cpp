// The window built for Windows, under Wine on an X server, against the Linux controller
// emulator behind a Wine COM port (TORVANE_WINE_COM, e.g. COM5). Not a ctest test: the
// Wine tier starts the emulator the way each function needs and runs that function alone
// (scripts/windows/wine-tier.sh):
//   readAndWrite  the emulator holds a 30 V cut-off (--value R:0:30)
//   saveAndRestore  the same
//   rejection     the emulator refuses Throttle Handle writes (--status T:4)
//   pulledLead    the emulator pulls the lead 300 ms after its second reply, Basic's
//                 (--pull closed:reply:2:300)
//   unheardReplies  the folder's own serial DLL, whose receive events Wine never
//                 delivers: the emulator answers and the window hears nothing
#include "settings/FieldId.h"
#include "support/MessageBoxWatcher.h"
#include "support/WindowButtons.h"
#include "ui/MainForm.h"
#include "ui/RestoreBackup.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace torvane;
using torvane::test::hasConnectedSet;
using torvane::test::hasDisconnectedSet;

class e2e_windows_window : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readAndWrite();
    void saveAndRestore();
    void rejection();
    void pulledLead();
    void unheardReplies();

private:
    void connectController();
    void click(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    QStringList fieldTexts() const;

    QTemporaryDir m_backups;
    std::unique_ptr<MessageBoxWatcher> m_boxes;
    std::unique_ptr<TMainForm> m_form;
};

void e2e_windows_window::init()
{
    const QString port = qEnvironmentVariable("TORVANE_WINE_COM");
    QVERIFY2(!port.isEmpty(), "TORVANE_WINE_COM names no port: run by the Wine tier");
    QVERIFY(m_backups.isValid());
    m_boxes = std::make_unique<MessageBoxWatcher>();
    m_form = std::make_unique<TMainForm>();
    m_form->setBackupsFolder(m_backups.path());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // Wine lists only the ports its registry names; a mapped one opens by name.
    if (m_form->cbbPort->findText(port) < 0)
        m_form->cbbPort->addItem(port);
    m_form->cbbPort->setCurrentIndex(m_form->cbbPort->findText(port));
}

void e2e_windows_window::cleanup()
{
    m_form.reset();
    m_boxes.reset();
}

void e2e_windows_window::connectController()
{
    click(m_form->btnPortConnect);
    QTRY_VERIFY_WITH_TIMEOUT(hasConnectedSet(*m_form), 15000);
    QVERIFY2(m_boxes->count() == 0, qPrintable(m_boxes->last().text));
    // The identity, as the emulator's 48 V, 25 A controller gives it.
    QCOMPARE(m_form->text(FieldId::lbMaxCurr), QStringLiteral("25A"));
    // Connect ends with the port's restart after the identity.
    QTest::qWait(500);
}

// Read Flash shows what the controller holds; what Write Flash sent is read back.
void e2e_windows_window::readAndWrite()
{
    connectController();
    click(m_form->btnReadFlash);
    QVERIFY(m_boxes->waitForCount(1, 20000));
    QCOMPARE(m_boxes->last().text, QStringLiteral("Flash read successful"));
    QCOMPARE(m_form->text(FieldId::cbbBasLowBat), QStringLiteral("30"));

    m_form->setText(FieldId::cbbBasLowBat, QStringLiteral("41"));
    click(m_form->btnWriteFlash);
    QVERIFY(m_boxes->waitForCount(2, 30000));
    QCOMPARE(m_boxes->last().text, QStringLiteral("Flash write successful"));
    // Read, then edited: the first write still keeps a copy of the controller's values.
    QCOMPARE(QDir(m_backups.path()).entryList({QStringLiteral("*.el")}).size(), qsizetype(1));

    m_form->setText(FieldId::cbbBasLowBat, QStringLiteral("38"));
    click(m_form->btnBasRead);
    QVERIFY(m_boxes->waitForCount(3, 20000));
    QCOMPARE(m_form->text(FieldId::cbbBasLowBat), QStringLiteral("41"));
    QVERIFY(hasConnectedSet(*m_form));
}

QStringList e2e_windows_window::fieldTexts() const
{
    QStringList texts;
    for (int i = 0; i < kFieldCount; ++i)
        texts << m_form->text(FieldId(i));
    return texts;
}

// What was read is saved under a Windows path, and Save writes an edit there; after a
// write, File > Restore Backup... answered Yes puts back every value the controller held
// before it.
void e2e_windows_window::saveAndRestore()
{
    connectController();
    click(m_form->btnReadFlash);
    QVERIFY(m_boxes->waitForCount(1, 20000));
    QCOMPARE(m_boxes->last().text, QStringLiteral("Flash read successful"));
    const QStringList held = fieldTexts();

    // Save As names the file (its dialog stood in for), then Save writes the edit to it.
    QTemporaryDir profiles;
    QVERIFY(profiles.isValid());
    const QString profile = profiles.filePath(QStringLiteral("Kunde \u00c4.el"));
    const auto saved = [&profile] {
        QFile file(profile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    m_form->fileDialogStandIn = [&profile](QFileDialog &) { return profile; };
    m_form->mnSaveAs->trigger();
    QCOMPARE(m_form->ActiveFile, profile);
    QVERIFY2(saved().contains("\r\nLBP=30\r\n"), saved().constData());
    m_form->setText(FieldId::cbbBasLowBat, QStringLiteral("41"));
    m_form->mnSave->trigger();
    QVERIFY2(saved().contains("\r\nLBP=41\r\n"), saved().constData());
    QCOMPARE(m_boxes->count(), 1);

    click(m_form->btnWriteFlash);
    QVERIFY(m_boxes->waitForCount(2, 30000));
    QCOMPARE(m_boxes->last().text, QStringLiteral("Flash write successful"));

    QStringList listed;
    m_form->restoreBackup().chooserStandIn = [&listed](const QStringList &entries) {
        listed = entries;
        return 0;
    };
    m_boxes->queueAnswer(QMessageBox::Yes);
    m_form->mnRestoreBackup->trigger();
    QVERIFY(m_boxes->waitForCount(4, 40000));
    QCOMPARE(listed.size(), qsizetype(1));
    // The question names the change back, now -> then.
    const QString question = m_boxes->boxes().at(2).text;
    QVERIFY2(question.contains(QStringLiteral("Low Battery Protection [V] (Basic): 41 \u2192 30")),
             qPrintable(question));
    QCOMPARE(m_boxes->last().text, QStringLiteral("Restore successful"));

    // Read Flash again: the controller holds what it held before the write.
    click(m_form->btnReadFlash);
    QVERIFY(m_boxes->waitForCount(5, 20000));
    QCOMPARE(m_boxes->last().text, QStringLiteral("Flash read successful"));
    QCOMPARE(fieldTexts(), held);
    QVERIFY(hasConnectedSet(*m_form));
}

// The controller refuses Throttle Handle: the field's message and where the chain stopped,
// after the copy of the controller's blocks that a first write keeps.
void e2e_windows_window::rejection()
{
    connectController();
    click(m_form->btnWriteFlash);
    QVERIFY(m_boxes->waitForCount(1, 40000));
    QCOMPARE(m_boxes->last().caption, QStringLiteral("Error"));
    QCOMPARE(m_boxes->last().text, QStringLiteral("Speed Limit error, please reset!"));
    QCOMPARE(m_boxes->last().informative,
             QStringLiteral("Written: Basic, Pedal Assist.\nRefused: Throttle Handle.\nNot "
                            "sent: none."));
    QVERIFY(hasConnectedSet(*m_form));
    // The first write of the connection kept a copy of the controller's blocks first.
    const QStringList copies = QDir(m_backups.path()).entryList({QStringLiteral("*.el")});
    QCOMPARE(copies.size(), qsizetype(1));
    QVERIFY2(copies.first().startsWith(QStringLiteral("M250-V3.4.5.6-")),
             qPrintable(copies.first()));
}

// The lead goes in the middle of Read Flash: one report, and the window disconnected.
void e2e_windows_window::pulledLead()
{
    connectController();
    click(m_form->btnReadFlash);
    QVERIFY(m_boxes->waitForCount(1, 30000));
    QCOMPARE(m_boxes->last().caption, QStringLiteral("ERROR"));
    QCOMPARE(m_boxes->last().text, QStringLiteral("Connection to controller lost!"));
    QVERIFY2(m_boxes->last().informative.contains(QStringLiteral("Read: Basic")),
             qPrintable(m_boxes->last().informative));
    QTRY_VERIFY_WITH_TIMEOUT(hasDisconnectedSet(*m_form), 5000);
    QCOMPARE(m_boxes->count(), 1);
}

// Nothing arrives: Connect goes on asking, says what it waits for in the window, and
// Disconnect ends it at once; no box, no hang.
void e2e_windows_window::unheardReplies()
{
    click(m_form->btnPortConnect);
    QTRY_VERIFY_WITH_TIMEOUT(m_form->waitingNoteShown(), 10000);
    const auto *note = m_form->findChild<QLabel *>(QStringLiteral("lbWaiting"));
    QVERIFY(note);
    QVERIFY2(
        note->text().startsWith(QStringLiteral("Waiting for the controller on\n%1: no answer yet.")
                                    .arg(qEnvironmentVariable("TORVANE_WINE_COM"))),
        qPrintable(note->text()));
    QVERIFY(!hasConnectedSet(*m_form));
    click(m_form->btnPortDisconnect);
    QTRY_VERIFY_WITH_TIMEOUT(hasDisconnectedSet(*m_form), 5000);
    QVERIFY(!m_form->waitingNoteShown());
    QCOMPARE(m_boxes->count(), 0);
}

QTEST_MAIN(e2e_windows_window)
#include "e2e_windows_window.moc"
