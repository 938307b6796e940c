// The restore of a backup: LinkControl's steps that write given values instead of the
// pages', read them back and compare. Kept apart from the buttons' operations.
#include "link/LinkControl.h"
#include "settings/BlockTable.h"
#include "settings/ControllerLimits.h"

namespace torvane {

namespace {

std::vector<char> allBlocks()
{
    std::vector<char> letters;
    for (const BlockDef &block : parameterBlocks())
        letters.push_back(block.letter);
    return letters;
}

} // namespace

void LinkControl::restore(const FieldStore &values)
{
    if (busy())
        return;
    m_restore = RestoreState{values, std::nullopt, {}, {}};
    try {
        if (backupDue()) {
            startBackup(OperationKind::Restore, allBlocks());
            return;
        }
        start(OperationKind::Restore, nextOpOf(Transfer::Write, true), allBlocks());
        send(parameterBlocks().front().letter, Transfer::Write);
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
    if (!m_restore || !m_op || end != OperationEnd::Done)
        return false;
    if (m_op->kind() == OperationKind::Restore) {
        if (m_stopping)
            return false;
        // What comes back goes into fields of their own, with the same identity and so
        // the same low-battery list, so that the comparison is of device values alone.
        m_restore->backupNote = m_successNote;
        m_restore->readBack.emplace();
        m_restore->readBack->fillRunTimeLists();
        codec::DecodeInfoReply(m_identityReply, *m_restore->readBack);
        start(OperationKind::RestoreCheck, nextOpOf(Transfer::Read, true), allBlocks());
        send(parameterBlocks().front().letter, Transfer::Read);
        return true;
    }
    if (m_op->kind() == OperationKind::RestoreCheck && m_restore->readBack)
        m_restore->differences = deviceValueChanges(m_restore->values, *m_restore->readBack);
    return false;
}

void LinkControl::endRestore(const OperationReport &report)
{
    if (!m_restore)
        return;
    RestoreReport result{report, std::move(m_restore->differences), m_restore->backupNote};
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
