// The restore of a backup: LinkControl's steps that read the controller, ask, and write
// given values instead of the pages'. The read-back after it is every write's (ReadBack).
#include "link/LinkControl.h"
#include "settings/BlockTable.h"
#include "settings/ControllerLimits.h"

namespace torvane {

void LinkControl::restore(const FieldStore &values, bool ask)
{
    if (busy())
        return;
    m_restore = RestoreState{values, ask, false, false};
    planProgress(Transfer::Write, chainLetters());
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

bool LinkControl::continueRestore(OperationEnd end)
{
    if (!m_restore || !m_op || m_op->kind() != OperationKind::Backup || end != OperationEnd::Done ||
        m_stopping)
        return false;
    if (m_restore->ask) {
        // The question is the receiver's to put, after this returns; the read stays the
        // operation under way until the answer comes.
        m_restore->ask = false;
        m_restore->asking = true;
        m_events.on(event::RestoreQuestion{deviceValueChanges(*m_backupValues, m_restore->values)});
        return true;
    }
    // The first write of the connection keeps what was just read; no second read.
    if (backupDue())
        return false; // keepBackupThenWrite
    m_afterBackup.reset();
    start(OperationKind::Restore, nextOpOf(Transfer::Write, true), chainLetters());
    // What was read tells, as for a write, what the restore changed.
    m_readBack.keepBackup(std::move(*m_backupValues));
    m_backupValues.reset();
    send(parameterBlocks().front().letter, Transfer::Write);
    return true;
}

void LinkControl::answerRestore(bool yes)
{
    if (!m_restore || !m_restore->asking || !m_op)
        return;
    m_restore->asking = false;
    if (!yes) {
        m_restore->declined = true;
        finish(OperationEnd::Interrupted);
        return;
    }
    // The read is done: what follows it now follows as if no question had been put.
    finish(OperationEnd::Done);
}

void LinkControl::endRestore(const OperationReport &report)
{
    if (!m_restore)
        return;
    // The backup made before it, if one was, is the write's success note.
    const RestoreReport result{report, m_successNote, m_restore->declined};
    m_restore.reset();
    m_events.on(event::RestoreEnded{result});
}

} // namespace torvane
