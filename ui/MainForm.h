#pragma once

#include "link/LinkClock.h"
#include "link/LinkControl.h"
#include "link/LinkEvents.h"
#include "link/NextOp.h"
#include "link/TComm.h"
#include "profile/ProfileCommands.h"
#include "profile/ProfileWindow.h"
#include "settings/FieldAccess.h"
#include "settings/UserFeedback.h"
#include "ui/BusyTitle.h"
#include "ui/FieldControls.h"
#include "ui/PagesBaseline.h"
#include "ui/RestoreBackup.h"
#include "ui/WindowBackups.h"

#include <QMainWindow>
#include <functional>

class QAction;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QMessageBox;
class QPushButton;
class QTabWidget;
class QTimer;

namespace torvane {
class ClickableLabel;
class LowBatCombo;
class NumberEdit;
class PickList;
class PortList;
class ProfileFileDialog;
class WaitingNote;
} // namespace torvane

// The program's one window. It holds every control, binds their events to the link
// control's verbs and the profile commands, receives the link's events, and is the only
// copy of the parameter values.
class TMainForm : public QMainWindow,
                  public torvane::FieldAccess,
                  public torvane::UserFeedback,
                  public torvane::LinkEvents,
                  public torvane::LinkClock,
                  public torvane::ProfileWindow
{
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    torvane::NextOp next_op = torvane::NextOp::opIdle;
    QString ActiveFile;

    // Replaces the person at the file dialogs when set: gets the prepared dialog and
    // returns the confirmed full path, or a null string for Cancel.
    std::function<QString(QFileDialog &)> fileDialogStandIn;
    // Ends the program after a termination request, with what it cut short (empty when
    // nothing ran): when unset, the note goes to standard error and the program quits
    // with 143 (128 + SIGTERM).
    std::function<void(const QString &note)> terminationEnd;
    // File > Restore Backup... (its chooserStandIn replaces the person at the list).
    torvane::RestoreBackup &restoreBackup() { return m_restoreBackup; }

    // Non-visual components
    QMenuBar *MainMenu = nullptr;
    QMenu *mnFile = nullptr;
    QAction *mnSave = nullptr;
    QAction *mnSaveAs = nullptr;
    QAction *mnLoad = nullptr;
    QAction *mnRestoreBackup = nullptr;
    QAction *mnBackupLabel = nullptr;
    QAction *mnExit = nullptr;
    QMenu *mnHelp = nullptr;
    QAction *mnHelpFile = nullptr;
    QAction *mnConnectionCheck = nullptr;
    QAction *mnAbout = nullptr;
    torvane::TComm CommPort;
    QTimer *TimerConnect = nullptr;
    // Built on first use, by loadFileDialog() and saveFileDialog(): their file-system
    // models would cost every start a good share of its time and memory.
    torvane::ProfileFileDialog *LoadFileDialog = nullptr;
    torvane::ProfileFileDialog *SaveFileDialog = nullptr;
    torvane::ProfileFileDialog &loadFileDialog();
    torvane::ProfileFileDialog &saveFileDialog();

    // Right panel
    QWidget *pGeneral = nullptr;
    torvane::ClickableLabel *imgVelmora = nullptr;
    QGroupBox *gbCommIF = nullptr;
    QLabel *lbCOMPort = nullptr;
    QComboBox *cbbPort = nullptr;
    torvane::ClickableLabel *imgSearchPorts = nullptr;
    QPushButton *btnPortConnect = nullptr;
    QPushButton *btnPortDisconnect = nullptr;
    QGroupBox *gbControllerInfo = nullptr;
    QLabel *lbManufTitle = nullptr, *lbManuf = nullptr;
    QLabel *lbModelTitle = nullptr, *lbModel = nullptr;
    QLabel *lbHWVerTitle = nullptr, *lbHWVer = nullptr;
    QLabel *lbFWVerTitle = nullptr, *lbFWVer = nullptr;
    QLabel *lbNomVoltTitle = nullptr, *lbNomVolt = nullptr;
    QLabel *lbMaxCurrTitle = nullptr, *lbMaxCurr = nullptr;
    QPushButton *btnReadFlash = nullptr;
    QPushButton *btnWriteFlash = nullptr;

    // Pages
    QTabWidget *pctrlProfile = nullptr;
    QWidget *tabGeneral = nullptr;
    QWidget *tabPedalAssist = nullptr;
    QWidget *tabThrottleHandle = nullptr;

    // Basic page
    QLabel *lbBasLowBatProt = nullptr;
    torvane::LowBatCombo *cbbBasLowBat = nullptr;
    QLabel *lbBasCurrLimit = nullptr;
    torvane::NumberEdit *speBasCurrLim = nullptr;
    QLabel *lbBasAssistTitle = nullptr;
    QLabel *lbBasCurrLimTItle = nullptr;
    QLabel *lbBasSpdLimTitle = nullptr;
    QLabel *lbBasAssist0 = nullptr, *lbBasAssist1 = nullptr, *lbBasAssist2 = nullptr,
           *lbBasAssist3 = nullptr, *lbBasAssist4 = nullptr, *lbBasAssist5 = nullptr,
           *lbBasAssist6 = nullptr, *lbBasAssist7 = nullptr, *lbBasAssist8 = nullptr,
           *lbBasAssist9 = nullptr;
    torvane::NumberEdit *speBasAssist0CurrLim = nullptr, *speBasAssist1CurrLim = nullptr,
                        *speBasAssist2CurrLim = nullptr, *speBasAssist3CurrLim = nullptr,
                        *speBasAssist4CurrLim = nullptr, *speBasAssist5CurrLim = nullptr,
                        *speBasAssist6CurrLim = nullptr, *speBasAssist7CurrLim = nullptr,
                        *speBasAssist8CurrLim = nullptr, *speBasAssist9CurrLim = nullptr;
    torvane::NumberEdit *speBasAssist0SpdLim = nullptr, *speBasAssist1SpdLim = nullptr,
                        *speBasAssist2SpdLim = nullptr, *speBasAssist3SpdLim = nullptr,
                        *speBasAssist4SpdLim = nullptr, *speBasAssist5SpdLim = nullptr,
                        *speBasAssist6SpdLim = nullptr, *speBasAssist7SpdLim = nullptr,
                        *speBasAssist8SpdLim = nullptr, *speBasAssist9SpdLim = nullptr;
    QLabel *lbBasSpdMtrType = nullptr;
    torvane::PickList *cbbBasSpdMtrType = nullptr;
    QLabel *lbBasSpdMtrSig = nullptr;
    torvane::NumberEdit *speBasSpdMtrSig = nullptr;
    QLabel *lbBasWheelDiam = nullptr;
    torvane::PickList *cbbBasWheelDiam = nullptr;
    QPushButton *btnBasRead = nullptr;
    QPushButton *btnBasWrite = nullptr;

    // Pedal Assist page
    QLabel *lbPASPedalSensType = nullptr;
    torvane::PickList *cbbPASPedalSensType = nullptr;
    QLabel *lbPASDesigAssist = nullptr;
    torvane::PickList *cbbPASDesigAssist = nullptr;
    QLabel *lbPASSpdLim = nullptr;
    torvane::PickList *cbbPASSpdLim = nullptr;
    QLabel *lbPASStartCurr = nullptr;
    torvane::NumberEdit *spePASStartCurr = nullptr;
    QLabel *lbPASSlowStartMode = nullptr;
    torvane::PickList *cbbPASSlowStartMode = nullptr;
    QLabel *lbPASStartDeg = nullptr;
    torvane::NumberEdit *spePASStartDeg = nullptr;
    QLabel *lbPASWorkMode = nullptr;
    torvane::PickList *cbbPASWorkMode = nullptr;
    QLabel *lbPASStopDelay = nullptr;
    torvane::NumberEdit *spePASStopDelay = nullptr;
    QLabel *lbPASCurrDecay = nullptr;
    torvane::NumberEdit *spePASCurrDecay = nullptr;
    QLabel *lbPASStopDecay = nullptr;
    torvane::NumberEdit *spePASStopDecay = nullptr;
    QLabel *lbPASKeepCurr = nullptr;
    torvane::NumberEdit *spePASKeepCurr = nullptr;
    QPushButton *btnPASRead = nullptr;
    QPushButton *btnPASWrite = nullptr;

    // Throttle Handle page
    QLabel *lbThrStartVolt = nullptr;
    torvane::NumberEdit *speThrStartVolt = nullptr;
    QLabel *lbThrEndVolt = nullptr;
    torvane::NumberEdit *speThrEndVolt = nullptr;
    QLabel *lbThrMode = nullptr;
    torvane::PickList *cbbThrMode = nullptr;
    QLabel *lbThrAsistLevel = nullptr;
    torvane::PickList *cbbThrAssistLvl = nullptr;
    QLabel *lbThrSpdLim = nullptr;
    torvane::PickList *edThrSpeedLim = nullptr;
    QLabel *lbThrStartCurr = nullptr;
    torvane::NumberEdit *speThrStartCurr = nullptr;
    QPushButton *btnThrRead = nullptr;
    QPushButton *btnThrWrite = nullptr;

    // FieldAccess
    int value(torvane::FieldId id) const override;
    void setValue(torvane::FieldId id, int v) override;
    QString text(torvane::FieldId id) const override;
    void setText(torvane::FieldId id, const QString &text) override;
    QStringList items(torvane::FieldId id) const override;
    void setItems(torvane::FieldId id, const QStringList &items) override;
    void setMaxValue(torvane::FieldId id, int maxValue) override;
    void holdDeviceValue(torvane::FieldId id, int deviceValue, const QString &shown) override;
    std::optional<int> heldDeviceValue(torvane::FieldId id) const override;

    // UserFeedback
    using torvane::UserFeedback::showMessage;
    void showMessage(const QString &text, const QString &caption, torvane::MessageIcon icon,
                     const QString &informative) override;
    bool askYesNo(const QString &text, const QString &caption) override;
    bool askBeforeRisk(const QString &text, const QString &caption) override;
    void showPage(int index) override;
    void focusField(torvane::FieldId id) override;

    // LinkEvents: each event of the link becomes the window's buttons, boxes, page and
    // focus (MainFormLink.cpp).
    void on(const torvane::event::Waiting &waiting) override;
    void on(const torvane::event::Connected &connected) override;
    void on(const torvane::event::Disconnected &disconnected) override;
    void on(const torvane::event::Busy &busy) override;
    void on(const torvane::event::Progress &progress) override;
    void on(const torvane::event::Succeeded &succeeded) override;
    void on(const torvane::event::Rejected &rejected) override;
    void on(const torvane::event::Failed &failed) override;
    void on(const torvane::event::Unencodable &unencodable) override;
    void on(const torvane::event::Ended &ended) override;
    void on(const torvane::event::RestoreQuestion &question) override;
    void on(const torvane::event::RestoreEnded &ended) override;

    // LinkClock: the waits run on the window's timers, the connect retry on TimerConnect.
    void wait(int milliseconds, std::function<void()> then) override;
    void startRetry(int milliseconds, std::function<void()> tick) override;
    void stopRetry() override;

    // The text of cbbPort, empty when the list is empty.
    QString pickedPortName() const;
    void setConnectEnabled(bool enabled);      // btnPortConnect
    void setDisconnectEnabled(bool enabled);   // btnPortDisconnect
    void setBlockButtonsEnabled(bool enabled); // the eight block buttons (and Restore Backup)
    // A block operation is under way.
    bool busy() const { return m_link.busy(); }
    // The Controller Info area says it waits for an unanswered controller.
    bool waitingNoteShown() const;
    // Where the copy of a controller's values made before its first write goes
    // (backupsFolder() from the start); empty: no copy. Tests of other things turn it off.
    void setBackupsFolder(const QString &folder);

    // ProfileWindow
    void setSaveEnabled(bool enabled) override;
    void setCaption(const QString &caption) override;
    QString programFolder() const override;
    void runLoadDialog(const QString &initialDir) override;
    void runSaveDialog(const QString &initialDir) override;

public slots:
    void FormShow();
    void FormResize();
    void imgVelmoraClick();
    void imgSearchPortsClick();
    void mnHelpFileClick();
    void mnConnectionCheckClick();
    void mnAboutClick();
    void mnExitClick();

    void btnPortConnectClick();
    void btnPortDisconnectClick();
    // The block buttons, each a transfer of its page's block or of all three.
    void btnReadFlashClick() { transferAll(torvane::Transfer::Read); }
    void btnWriteFlashClick() { transferAll(torvane::Transfer::Write); }
    void btnBasReadClick() { transferBlock('R', torvane::Transfer::Read); }
    void btnPASReadClick() { transferBlock('S', torvane::Transfer::Read); }
    void btnThrReadClick() { transferBlock('T', torvane::Transfer::Read); }
    void btnBasWriteClick() { transferBlock('R', torvane::Transfer::Write); }
    void btnPASWriteClick() { transferBlock('S', torvane::Transfer::Write); }
    void btnThrWriteClick() { transferBlock('T', torvane::Transfer::Write); }
    void CommPortReceiveData(const QByteArray &buffer);
    void CommPortLineLost();
    void TimerConnectTimer();
    // SIGTERM: the block in flight may end, then the program says what was written and
    // quits with 143 (128 + SIGTERM), without questions.
    void terminationRequested();

    void cbbBasLowBatKeyPress(QChar &key);
    void cbbBasLowBatChange();

    void mnSaveClick();
    void mnSaveAsClick();
    void mnLoadClick();
    void mnRestoreBackupClick();
    void mnBackupLabelClick();
    void LoadFileDialogCanClose(const QString &name);
    void SaveFileDialogCanClose(const QString &name);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Exit or the window's close button: asks first while an operation runs.
    void closeEvent(QCloseEvent *event) override;

private:
    void setBusy(bool busy);
    void setClientSize(int width, int height);
    void fillPortList();
    void centreOnScreen();
    void connectEvents();
    void transferBlock(char letter, torvane::Transfer transfer);
    void transferAll(torvane::Transfer transfer);
    // The block buttons follow the link (connected and not busy), and the file commands
    // (Save, Save As, Load) its busy state: the one place that decides both.
    void applyLinkState();
    void operationEnded(const torvane::OperationReport &report);
    // After the identity: values beyond this controller's limits are brought within
    // them, and the technician is told which, from what to what.
    void bringWithinControllerLimits();
    void endAfterTermination(const QString &note);
    // Asks before leaving while an operation runs; false to stay.
    bool leaveDuringOperation();
    // Asks whether to save pages that hold changes neither saved nor written; false to stay.
    bool leaveUnsavedPages();

    torvane::PortList *m_ports = nullptr;
    torvane::WaitingNote *m_waiting = nullptr; // says what an unanswered Connect waits for
    torvane::FieldControls m_fields;
    std::function<void()> m_retryTick; // TimerConnect's: the link's connect retry
    torvane::WindowBackups m_backups;  // before the first write of each connection
    torvane::LinkControl m_link;
    torvane::ProfileCommands m_profile;
    torvane::PagesBaseline m_baseline{*this};
    bool m_fileMatched = false; // a load or Save As just succeeded (it set the caption)
    torvane::RestoreBackup m_restoreBackup;
    bool m_shown = false;
    bool m_blocksAllowed = false; // the connected set's block buttons
    bool m_busy = false;
    torvane::BusyTitle m_busyTitle{*this}; // names the operation under way
    bool m_saveAllowed = false; // a profile is in use, so Save has a file
    bool m_quitWhenEnded = false;
    // The question "... is under way. Leave anyway?" while it is up, and whether the
    // operation's own word came meanwhile (which closes it: leaving is then what is left).
    QMessageBox *m_leaveQuestion = nullptr;
    bool m_leaveQuestionOutrun = false;
};
