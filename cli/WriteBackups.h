#pragma once

#include "cli/CliOptions.h"
#include "link/LinkPolicies.h"

#include <QString>

namespace torvane::cli {

class Console;

// write's copy of each controller's values before they are overwritten: the link control
// reads the three blocks first and this keeps them in the backups folder (or --backup-dir),
// says where on the console, and remembers the file for the shift log. None with
// --no-backup.
class WriteBackups : public BackupKeeper
{
public:
    WriteBackups(const CliOptions &options, Console &console);

    bool keeps() const override { return !m_folder.isEmpty(); }
    QString keep(const FieldAccess &controllerValues) override;

    // The backup made for the controller being programmed; empty when none was.
    const QString &made() const { return m_made; }
    // Before the next controller.
    void forget() { m_made.clear(); }

private:
    QString m_folder; // empty: no backups
    QString m_label;  // --label, for every backup of the run
    Console &m_console;
    QString m_made;
};

} // namespace torvane::cli
