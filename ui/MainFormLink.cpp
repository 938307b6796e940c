// The window as the link control's receiver: each event becomes exactly the buttons,
// boxes, page and focus the window has always shown for it, in the order they come.
#include "ui/ErrorReport.h"
#include "ui/MainForm.h"
#include "ui/RestoreBackup.h"
#include "ui/WaitingNote.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

using namespace torvane;

namespace {

const QString kErrorCaption = QStringLiteral("ERROR");
const QString kInfoCaption = QStringLiteral("Information");

} // namespace

QString TMainForm::pickedPortName() const
{
    return cbbPort->currentText();
}

void TMainForm::setConnectEnabled(bool enabled)
{
    btnPortConnect->setEnabled(enabled);
}

void TMainForm::setDisconnectEnabled(bool enabled)
{
    btnPortDisconnect->setEnabled(enabled);
}

void TMainForm::on(const event::Waiting &waiting)
{
    setDisconnectEnabled(true);
    setConnectEnabled(false);
    m_waiting->waitFor(waiting.port);
}

void TMainForm::on(const event::Connected &)
{
    setDisconnectEnabled(true);
    setBlockButtonsEnabled(true);
}

void TMainForm::on(const event::Disconnected &)
{
    setConnectEnabled(true);
    setDisconnectEnabled(false);
    setBlockButtonsEnabled(false);
}

void TMainForm::on(const event::Busy &busy)
{
    setBusy(busy.busy);
    // The title bar names the step: the window has no status line to name it in without
    // changing its layout.
    m_busyTitle.setStep(busy.busy ? busy.step : QString());
}

void TMainForm::on(const event::Progress &progress)
{
    m_busyTitle.setProgress(progress.done, progress.total);
}

void TMainForm::on(const event::Succeeded &succeeded)
{
    showMessage(succeeded.text, kInfoCaption, MessageIcon::Information, succeeded.details);
}

void TMainForm::on(const event::Rejected &rejected)
{
    // The message first; once it is closed, the field's page and the field itself.
    showMessage(rejected.message, QStringLiteral("Error"), MessageIcon::Warning, rejected.details);
    showPage(rejected.page);
    focusField(rejected.field);
}

void TMainForm::on(const event::Failed &failed)
{
    showMessage(failed.text, kErrorCaption, MessageIcon::Error, failed.details);
}

void TMainForm::on(const event::Unencodable &unencodable)
{
    showErrorReport(unencodable.message, unencodable.details);
}

void TMainForm::on(const event::Ended &ended)
{
    operationEnded(ended.report);
}

void TMainForm::on(const event::RestoreQuestion &question)
{
    m_restoreBackup.ask(question.changes);
}

void TMainForm::on(const event::RestoreEnded &ended)
{
    m_restoreBackup.showReport(ended.report);
}

void TMainForm::wait(int milliseconds, std::function<void()> then)
{
    QTimer::singleShot(milliseconds, this, std::move(then));
}

void TMainForm::startRetry(int milliseconds, std::function<void()> tick)
{
    m_retryTick = std::move(tick);
    TimerConnect->start(milliseconds);
}

void TMainForm::stopRetry()
{
    TimerConnect->stop();
}

void TMainForm::setBlockButtonsEnabled(bool enabled)
{
    m_blocksAllowed = enabled;
    applyLinkState();
}

void TMainForm::setBusy(bool busy)
{
    m_busy = busy;
    // The window's own cursor: a box shown meanwhile keeps the arrow.
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
    applyLinkState();
}

void TMainForm::applyLinkState()
{
    for (QPushButton *button : {btnBasRead, btnBasWrite, btnPASRead, btnPASWrite, btnThrRead,
                                btnThrWrite, btnReadFlash, btnWriteFlash})
        button->setEnabled(m_blocksAllowed && !m_busy);
    // A file command during an operation would save pages half read, or load values under
    // a write: none is offered (their shortcuts go with them) until the operation ends.
    for (QAction *fileCommand : {mnSaveAs, mnLoad})
        fileCommand->setEnabled(!m_busy);
    mnSave->setEnabled(m_saveAllowed && !m_busy);
    mnRestoreBackup->setEnabled(m_blocksAllowed && !m_busy);
}
