// The restore of a backup: LinkControl's steps that write given values instead of the
// pages', read them back and compare. Kept apart from the buttons' operations.
#include "link/LinkControl.h"
#include "settings/BlockTable.h"
#include "settings/ControllerLimits.h"

namespace torvane {

void LinkControl::restore(const FieldStore &values, RestoreConfirm confirm)
{
    if (busy())
        return;
    m_restore = RestoreState{values, std::move(confirm), false, std::nullopt, {}, {}};
    try {
        // What the controller holds now is read in any case: it is what the question
        // shows, and the backup when one is due.
        startBackup(OperationKind::Restore, chainLetters());
    } catch (...) {
        m_restore.reset();
        throw;
    }
}

const FieldAccess &LinkControl::writeSource() const
{
    if (m_restore)
        return m_restore->values;
    return m_fields;
}

std::optional<QString> LinkControl::restoreRefusal(char letter, const QByteArray &frame) const
{
    if (!m_restore)
        return std::nullopt;
    return writeRefusal(letter, frame, m_restore->values);
}

FieldAccess &LinkControl::readTarget()
{
    if (m_op && m_op->kind() == OperationKind::Backup)
        return *m_backupValues;
    if (m_op && m_op->kind() == OperationKind::RestoreCheck && m_restore && m_restore->readBack)
        return *m_restore->readBack;
    return m_fields;
}

bool LinkControl::continueRestore(OperationEnd end)
{
    if (!m_restore || !m_op || end != OperationEnd::Done || m_stopping)
        return false;
    switch (m_op->kind()) {
    case OperationKind::Backup: {
        if (m_restore->confirm) {
            const quint64 serial = m_opSerial;
            const bool yes =
                m_restore->confirm(deviceValueChanges(*m_backupValues, m_restore->values));
            if (serial != m_opSerial)
                return true; // the operation ended while the question was up
            if (!yes) {
                m_restore->declined = true;
                finish(OperationEnd::Interrupted);
                return true;
            }
        }
        // The first write of the connection keeps what was just read; no second read.
        if (m_keeper && !m_backupKept && !m_wroteSinceConnect)
            return false; // keepBackupThenWrite
        m_afterBackup.reset();
        m_backupValues.reset();
        start(OperationKind::Restore, nextOpOf(Transfer::Write, true), chainLetters());
        send(parameterBlocks().front().letter, Transfer::Write);
        return true;
    }
    case OperationKind::Restore:
        // What comes back goes into fields of their own, with the same identity and so
        // the same low-battery list, so that the comparison is of device values alone.
        m_restore->backupNote = m_successNote;
        m_restore->readBack.emplace();
        m_restore->readBack->fillRunTimeLists();
        codec::DecodeInfoReply(m_identityReply, *m_restore->readBack);
        start(OperationKind::RestoreCheck, nextOpOf(Transfer::Read, true), chainLetters());
        send(parameterBlocks().front().letter, Transfer::Read);
        return true;
    case OperationKind::RestoreCheck:
        if (m_restore->readBack)
            m_restore->differences = deviceValueChanges(m_restore->values, *m_restore->readBack);
        return false;
    default:
        return false;
    }
}

void LinkControl::endRestore(const OperationReport &report)
{
    if (!m_restore)
        return;
    RestoreReport result{report, std::move(m_restore->differences), m_restore->backupNote,
                         m_restore->declined};
    if (result.backupNote.isEmpty())
        result.backupNote = m_successNote;
    m_restore.reset();
    if (m_restoreEnded)
        m_restoreEnded(result);
}

bool LinkControl::silentSuccess() const
{
    if (!m_op)
        return false;
    const OperationKind kind = m_op->kind();
    return kind == OperationKind::Backup || kind == OperationKind::Restore ||
           kind == OperationKind::RestoreCheck;
}

} // namespace torvane
