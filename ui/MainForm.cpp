#include "ui/MainForm.h"

#include "link/OperationReport.h"
#include "profile/Backup.h"
#include "settings/ControllerLimits.h"
#include "settings/FieldRules.h"
#include "settings/RunTimeLists.h"
#include "ui/Application.h"
#include "ui/BackupLabelDialog.h"
#include "ui/ClickableLabel.h"
#include "ui/ErrorReport.h"
#include "ui/HelpDocument.h"
#include "ui/LowBatCombo.h"
#include "ui/PageKeys.h"
#include "ui/Pictures.h"
#include "ui/PortList.h"
#include "ui/ProfileFileDialog.h"
#include "ui/ScreenFit.h"
#include "ui/WaitingNote.h"
#include "ui/WindowBuilder.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGroupBox>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

using namespace torvane;

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      CommPort(this),
      m_link(next_op, CommPort, *this, *this,
             // Every write is read back and compared before it counts as done; the last
             // word before a block goes out: nothing beyond the controller's limits.
             LinkPolicies{[this](char letter, const QByteArray &frame) {
                              return writeRefusal(letter, frame, *this);
                          },
                          &m_backups, true},
             this),
      m_profile(ActiveFile, *this, *this, *this), m_restoreBackup(*this, m_link, *this, *this)
{
    loadPictures();
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QString::fromLatin1(kApplicationTitle));
    // The application's icon when it has one, so the pictures are read once.
    setWindowIcon(QApplication::windowIcon().isNull() ? programIcon() : QApplication::windowIcon());
    WindowBuilder(*this, m_fields).build();
    // The list is left alone while a connection is open or an operation runs.
    m_ports = new PortList(
        *cbbPort, [this] { return CommPort.isOpen() || next_op != NextOp::opIdle; }, this);
    m_waiting = new WaitingNote(*gbControllerInfo);
    // The window takes exactly the size of its menu and client area.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    connectEvents();
    setBackupsFolder(backupsFolder());
}

void TMainForm::setBackupsFolder(const QString &folder)
{
    m_backups.folder = folder;
    m_profile.setBackupsFolder(folder);
}

TMainForm::~TMainForm()
{
    // The port goes before the controls its chunks would reach.
    TimerConnect->stop();
    CommPort.StopComm();
}

void TMainForm::connectEvents()
{
    connect(imgVelmora, &ClickableLabel::clicked, this, &TMainForm::imgVelmoraClick);
    connect(imgSearchPorts, &ClickableLabel::clicked, this, &TMainForm::imgSearchPortsClick);
    // The rescan picture is outside the keyboard order; F5 rescans from anywhere.
    auto *rescanKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    rescanKey->setObjectName(QStringLiteral("RescanShortcut"));
    connect(rescanKey, &QShortcut::activated, this, &TMainForm::imgSearchPortsClick);
    bindPageKeys(*this, *pctrlProfile);
    connect(mnHelpFile, &QAction::triggered, this, &TMainForm::mnHelpFileClick);
    connect(mnConnectionCheck, &QAction::triggered, this, &TMainForm::mnConnectionCheckClick);
    connect(mnAbout, &QAction::triggered, this, &TMainForm::mnAboutClick);
    connect(mnExit, &QAction::triggered, this, &TMainForm::mnExitClick);

    connect(btnPortConnect, &QPushButton::clicked, this, &TMainForm::btnPortConnectClick);
    connect(btnPortDisconnect, &QPushButton::clicked, this, &TMainForm::btnPortDisconnectClick);
    connect(btnReadFlash, &QPushButton::clicked, this, &TMainForm::btnReadFlashClick);
    connect(btnWriteFlash, &QPushButton::clicked, this, &TMainForm::btnWriteFlashClick);
    connect(btnBasRead, &QPushButton::clicked, this, &TMainForm::btnBasReadClick);
    connect(btnPASRead, &QPushButton::clicked, this, &TMainForm::btnPASReadClick);
    connect(btnThrRead, &QPushButton::clicked, this, &TMainForm::btnThrReadClick);
    connect(btnBasWrite, &QPushButton::clicked, this, &TMainForm::btnBasWriteClick);
    connect(btnPASWrite, &QPushButton::clicked, this, &TMainForm::btnPASWriteClick);
    connect(btnThrWrite, &QPushButton::clicked, this, &TMainForm::btnThrWriteClick);
    connect(&CommPort, &TComm::ReceiveData, this, &TMainForm::CommPortReceiveData);
    connect(&CommPort, &TComm::lineLost, this, &TMainForm::CommPortLineLost);
    connect(TimerConnect, &QTimer::timeout, this, &TMainForm::TimerConnectTimer);

    connect(cbbBasLowBat, &LowBatCombo::keyTyped, this, &TMainForm::cbbBasLowBatKeyPress);
    connect(cbbBasLowBat, &LowBatCombo::userChanged, this, &TMainForm::cbbBasLowBatChange);

    connect(mnSave, &QAction::triggered, this, &TMainForm::mnSaveClick);
    connect(mnSaveAs, &QAction::triggered, this, &TMainForm::mnSaveAsClick);
    connect(mnLoad, &QAction::triggered, this, &TMainForm::mnLoadClick);
    connect(mnRestoreBackup, &QAction::triggered, this, &TMainForm::mnRestoreBackupClick);
    connect(mnBackupLabel, &QAction::triggered, this, &TMainForm::mnBackupLabelClick);
}

ProfileFileDialog &TMainForm::loadFileDialog()
{
    if (!LoadFileDialog) {
        LoadFileDialog = new ProfileFileDialog(this, ProfileFileDialog::Purpose::Load);
        LoadFileDialog->closeCheck = [this](const QString &name) { LoadFileDialogCanClose(name); };
    }
    return *LoadFileDialog;
}

ProfileFileDialog &TMainForm::saveFileDialog()
{
    if (!SaveFileDialog) {
        SaveFileDialog = new ProfileFileDialog(this, ProfileFileDialog::Purpose::Save);
        SaveFileDialog->closeCheck = [this](const QString &name) { SaveFileDialogCanClose(name); };
    }
    return *SaveFileDialog;
}

// ---- Window events ----

void TMainForm::showEvent(QShowEvent *event)
{
    // Only the first showing prepares the window; restoring from minimised does not.
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        FormShow();
    }
    QMainWindow::showEvent(event);
}

void TMainForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TMainForm::FormShow()
{
    reportErrors([&] {
        TimerConnect->stop();
        setClientSize(678, 586);
        ActiveFile.clear();
        setSaveEnabled(false);
        next_op = NextOp::opIdle;
        m_ports->fillAfterFirstFrame(*this);
        btnPortConnect->setEnabled(true);
        btnPortDisconnect->setEnabled(false);
        pctrlProfile->setCurrentIndex(0);
        setItems(FieldId::cbbBasWheelDiam, wheelDiameterItems());
        setItems(FieldId::cbbBasSpdMtrType, speedMeterTypeItems());
        setBlockButtonsEnabled(false);
        m_profile.LoadDefaultProfile();
        m_baseline.takeAll();
    });
    centreOnScreen();
    cbbPort->setFocus();
    // From now on a lead plugged in or pulled shows in the list without a rescan.
    m_ports->watch();
}

void TMainForm::FormResize() {}

void TMainForm::imgVelmoraClick() {}

void TMainForm::imgSearchPortsClick()
{
    reportErrors([&] { fillPortList(); });
}

void TMainForm::mnHelpFileClick()
{
    openHelpDocument(programFolder(), this);
}

void TMainForm::mnConnectionCheckClick()
{
    showConnectionCheck(this);
}

void TMainForm::mnAboutClick()
{
    showAbout(this, m_profile.profilesFolder(), m_backups.folder);
}

void TMainForm::mnExitClick()
{
    close();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // One question at most: leaving an operation already said what it leaves behind.
    const bool running = m_link.busy() && !m_quitWhenEnded;
    if (running ? !leaveDuringOperation() : !leaveUnsavedPages()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool TMainForm::leaveUnsavedPages()
{
    if (!m_baseline.changed())
        return true;
    QMessageBox question(QMessageBox::NoIcon, QStringLiteral("Confirm"),
                         QStringLiteral("The pages hold changes that are neither saved nor "
                                        "written. Save them before leaving?"),
                         QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    question.setDefaultButton(QMessageBox::Cancel);
    question.setEscapeButton(QMessageBox::Cancel);
    switch (question.exec()) {
    case QMessageBox::Discard:
        return true;
    case QMessageBox::Save:
        if (ActiveFile.isEmpty())
            mnSaveAsClick();
        else
            mnSaveClick();
        // A cancelled dialog or a failed save keeps the window.
        return !m_baseline.changed();
    default:
        return false;
    }
}

bool TMainForm::leaveDuringOperation()
{
    while (m_link.busy() && !m_quitWhenEnded) {
        // The operation goes on while the question is up; it may end meanwhile.
        const QString running =
            report::operationName(m_link.blockOperation()->report(OperationEnd::Done));
        QMessageBox question(QMessageBox::NoIcon, QStringLiteral("Confirm"),
                             QStringLiteral("%1 is under way. Leave anyway?").arg(running),
                             QMessageBox::Yes | QMessageBox::No, this);
        question.setDefaultButton(QMessageBox::No);
        question.setEscapeButton(QMessageBox::No);
        m_leaveQuestion = &question;
        m_leaveQuestionOutrun = false;
        const bool leave = question.exec() == QMessageBox::Yes;
        m_leaveQuestion = nullptr;
        // The operation's word closed the question: once the operation is over, leaving
        // is what the technician asked for; one still running is asked about again.
        if (m_leaveQuestionOutrun)
            continue;
        if (!leave)
            return false;
        // Leaving: what was written is said by the operation's interrupted report.
        m_link.interrupt();
        break;
    }
    return true;
}

void TMainForm::terminationRequested()
{
    if (m_quitWhenEnded)
        return;
    m_quitWhenEnded = true;
    if (!m_link.stopAfterBlock())
        endAfterTermination(QString());
}

void TMainForm::operationEnded(const OperationReport &report)
{
    if (report.kind == OperationKind::Connect)
        m_waiting->end();
    // The blocks read or written match the controller now.
    if (report.kind != OperationKind::Connect && report.kind != OperationKind::Backup) {
        for (const OperationReport::Block &block : report.blocks) {
            if (block.outcome == BlockOutcome::Done)
                m_baseline.take(block.letter);
        }
    }
    if (report.kind == OperationKind::Connect && report.end == OperationEnd::Done)
        bringWithinControllerLimits();
    // What a read put on the pages is the connected controller's.
    const bool read =
        report.kind == OperationKind::ReadOne || report.kind == OperationKind::ReadFlash;
    if (read && !report.blocksWith(BlockOutcome::Done).isEmpty())
        m_profile.heldOrigin().read(*this);
    if (m_quitWhenEnded)
        endAfterTermination(QStringLiteral("Terminated: %1").arg(report::details(&report)));
}

void TMainForm::endAfterTermination(const QString &note)
{
    if (terminationEnd) {
        terminationEnd(note);
        return;
    }
    if (!note.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(note));
    QCoreApplication::exit(143);
}

void TMainForm::setClientSize(int width, int height)
{
    QWidget *client = centralWidget();
    client->setFixedSize(width, height);
    pctrlProfile->resize(pctrlProfile->width(), height);
    pGeneral->resize(pGeneral->width(), height);
    layout()->activate();
}

void TMainForm::fillPortList()
{
    // A rescan lists afresh, unless the first show's list was still to be made.
    if (!m_ports->fillIfWaiting())
        m_ports->fill(serialPortEntries(), PortListFill::Rescan);
}

void TMainForm::centreOnScreen()
{
    // Centred; on a screen too small for it, scrolled instead of cut off.
    ScreenFit::of(*this).place();
}

// ---- Link control ----

void TMainForm::btnPortConnectClick()
{
    m_ports->fillIfWaiting();
    reportErrors([&] { m_link.connect(pickedPortName()); });
    // The port that opened is the one to offer at the next start.
    if (CommPort.isOpen())
        m_ports->remember(pickedPortName());
}
void TMainForm::btnPortDisconnectClick()
{
    m_waiting->end();
    reportErrors([&] { m_link.disconnect(); });
}
bool TMainForm::waitingNoteShown() const
{
    return m_waiting->isShown();
}
void TMainForm::transferBlock(char letter, Transfer transfer)
{
    // A profile made for another controller is written only once the technician agreed.
    if (transfer == Transfer::Write && !m_profile.confirmWrite())
        return;
    reportErrors([&] {
        if (transfer == Transfer::Read)
            m_link.read(Blocks::one(letter));
        else
            m_link.write(Blocks::one(letter));
    });
}
void TMainForm::transferAll(Transfer transfer)
{
    if (transfer == Transfer::Write && !m_profile.confirmWrite())
        return;
    reportErrors([&] {
        if (transfer == Transfer::Read)
            m_link.read(Blocks::all());
        else
            m_link.write(Blocks::all());
    });
}
void TMainForm::CommPortReceiveData(const QByteArray &buffer)
{
    reportErrors([&] { m_link.serialInput().received(buffer); });
}
void TMainForm::CommPortLineLost()
{
    reportErrors([&] { m_link.serialInput().lineLost(); });
}
void TMainForm::TimerConnectTimer()
{
    if (m_retryTick)
        reportErrors([&] { m_retryTick(); });
}

void TMainForm::bringWithinControllerLimits()
{
    std::vector<LimitBreach> changes;
    if (const std::optional<ControllerLimits> limits = controllerLimits(*this))
        changes = bringWithinLimits(*this, *limits);
    // Values held as another controller held them are never written to this one.
    const QStringList released = m_profile.heldOrigin().releaseForeign(*this);
    if (released.isEmpty() && changes.empty())
        return;
    QStringList lines = released;
    if (!released.isEmpty() && !changes.empty())
        lines.append(QStringLiteral("Brought within the limits of this controller:"));
    for (const LimitBreach &change : changes)
        lines.append(describeChange(change));
    const QString text =
        released.isEmpty()
            ? QStringLiteral("Values brought within the limits of this controller.")
            : QStringLiteral("The pages held values as another controller held them; they are "
                             "not written to this one and now show:");
    // Told once the connection's own steps are over, in one box.
    QTimer::singleShot(0, this, [this, text, lines] {
        showMessage(text, QStringLiteral("Information"), MessageIcon::Information,
                    lines.join(u'\n'));
    });
}

// ---- Low-battery entry ----

void TMainForm::cbbBasLowBatKeyPress(QChar &key)
{
    if (!lowBatteryKeyAccepted(key))
        key = QChar();
}

void TMainForm::cbbBasLowBatChange()
{
    reportErrors([&] {
        const auto pick = lowBatteryClampPick(cbbBasLowBat->text(), items(FieldId::cbbBasLowBat));
        if (pick)
            cbbBasLowBat->pickItem(*pick);
    });
}

// ---- Profiles ----

void TMainForm::mnSaveClick()
{
    if (m_busy)
        return; // reached without its menu item, which is off meanwhile
    const bool there = !ActiveFile.isEmpty() && QFileInfo::exists(ActiveFile);
    bool saved = false;
    reportErrors([&] {
        m_profile.mnSaveClick();
        saved = there;
    });
    if (saved)
        m_baseline.takeAll();
}
void TMainForm::mnSaveAsClick()
{
    if (m_busy)
        return; // reached without its menu item, which is off meanwhile
    reportErrors([&] { m_profile.mnSaveAsClick(); });
}
void TMainForm::mnLoadClick()
{
    if (m_busy)
        return; // reached without its menu item, which is off meanwhile
    reportErrors([&] { m_profile.mnLoadClick(); });
}
void TMainForm::mnRestoreBackupClick()
{
    // The menu is disabled meanwhile, but a shortcut or a queued trigger may still come.
    if (!m_blocksAllowed || m_busy)
        return;
    reportErrors([&] { m_restoreBackup.run(m_backups.folder); });
}

void TMainForm::mnBackupLabelClick()
{
    if (const std::optional<QString> label = askBackupLabel(this, m_backups.label))
        m_backups.label = *label;
}
void TMainForm::LoadFileDialogCanClose(const QString &name)
{
    m_fileMatched = false;
    reportErrors([&] { m_profile.LoadFileDialogCanClose(name); });
    if (m_fileMatched)
        m_baseline.takeAll();
    // Loaded while connected: held values of another controller are not for this one.
    if (m_blocksAllowed)
        bringWithinControllerLimits();
    // What was read from the controller may be gone from the pages now.
    m_link.pagesReplaced();
}
void TMainForm::SaveFileDialogCanClose(const QString &name)
{
    m_fileMatched = false;
    reportErrors([&] { m_profile.SaveFileDialogCanClose(name); });
    if (m_fileMatched)
        m_baseline.takeAll();
}

// ---- FieldAccess ----

int TMainForm::value(FieldId id) const
{
    return m_fields.value(id);
}
void TMainForm::setValue(FieldId id, int v)
{
    m_fields.setValue(id, v);
}
QString TMainForm::text(FieldId id) const
{
    return m_fields.text(id);
}
void TMainForm::setText(FieldId id, const QString &text)
{
    m_fields.setText(id, text);
}
QStringList TMainForm::items(FieldId id) const
{
    return m_fields.items(id);
}
void TMainForm::setItems(FieldId id, const QStringList &items)
{
    m_fields.setItems(id, items);
}
void TMainForm::setMaxValue(FieldId id, int maxValue)
{
    m_fields.setMaxValue(id, maxValue);
}

void TMainForm::holdDeviceValue(FieldId id, int deviceValue, const QString &shown)
{
    m_fields.holdDeviceValue(id, deviceValue, shown);
}

std::optional<int> TMainForm::heldDeviceValue(FieldId id) const
{
    return m_fields.heldDeviceValue(id);
}

// ---- UserFeedback ----

namespace {

QMessageBox::Icon boxIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void TMainForm::showMessage(const QString &text, const QString &caption, MessageIcon icon,
                            const QString &informative)
{
    // The operation speaks while the technician is asked whether to leave it: its word
    // takes the question's place instead of opening over it.
    if (m_leaveQuestion && !m_leaveQuestionOutrun) {
        m_leaveQuestionOutrun = true;
        m_leaveQuestion->done(QMessageBox::No);
    }
    QWidget *owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this;
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Ok, owner);
    box.setInformativeText(informative);
    box.exec();
}

namespace {

bool askYesNoOver(QWidget *window, const QString &text, const QString &caption,
                  QMessageBox::StandardButton preselected)
{
    // Over the save dialog when it asks from its close check.
    QWidget *owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : window;
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(preselected);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

bool TMainForm::askYesNo(const QString &text, const QString &caption)
{
    return askYesNoOver(this, text, caption, QMessageBox::Yes);
}

bool TMainForm::askBeforeRisk(const QString &text, const QString &caption)
{
    return askYesNoOver(this, text, caption, QMessageBox::No);
}

void TMainForm::showPage(int index)
{
    pctrlProfile->setCurrentIndex(index);
}

void TMainForm::focusField(FieldId id)
{
    m_fields.control(id)->setFocus();
}

// ---- ProfileWindow ----

void TMainForm::setSaveEnabled(bool enabled)
{
    m_saveAllowed = enabled;
    applyLinkState();
}
void TMainForm::setCaption(const QString &caption)
{
    // Only a load or a save that succeeded names the file in the caption.
    m_fileMatched = true;
    setWindowTitle(caption);
}

QString TMainForm::programFolder() const
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

void TMainForm::runLoadDialog(const QString &initialDir)
{
    loadFileDialog().run(initialDir, fileDialogStandIn);
}

void TMainForm::runSaveDialog(const QString &initialDir)
{
    saveFileDialog().run(initialDir, fileDialogStandIn);
}
