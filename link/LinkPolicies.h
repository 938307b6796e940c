#pragma once

#include "settings/FieldAccess.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace torvane {

// Keeps the controller's values before the first write of a connection.
class BackupKeeper
{
public:
    virtual ~BackupKeeper() = default;

    // Whether a backup is kept now (a front end may turn them off).
    virtual bool keeps() const = 0;
    // Given the controller's three blocks (read into fields of their own, with its
    // identity), saves them and returns the text to show beneath the write's success
    // message. Throws UserError when it cannot, and then nothing is written.
    virtual QString keep(const FieldAccess &controllerValues) = 0;
};

// What a front end decides for every write, given once when the link control is made,
// so that none is forgotten.
struct LinkPolicies
{
    // Asked before each WriteRequest is handed over, with the block's letter and the
    // whole frame; a non-empty text refuses it: nothing is sent, the operation ends
    // Rejected with that text as its word. Empty: every frame passes.
    std::function<QString(char letter, const QByteArray &frame)> writeGate;
    // The backup before the connection's first write; null: none.
    BackupKeeper *backups = nullptr;
    // Whether a write that the controller accepted is read back before it ends: its
    // success message then says the values match and what changed against the backup,
    // and a value read back that differs ends it Rejected, each field named.
    bool readBackAfterWrite = false;
};

} // namespace torvane
