#pragma once

#include "link/LinkPolicies.h"

#include <QString>

namespace torvane {

// The window's copy of a controller's values before the first write of its connection:
// into the backups folder, named with the label the technician gave for it.
class WindowBackups : public BackupKeeper
{
public:
    QString folder; // empty: none kept (tests of other things turn them off)
    QString label;  // for the next backup only (File > Backup Label...)

    bool keeps() const override { return !folder.isEmpty(); }
    QString keep(const FieldAccess &controllerValues) override;
};

} // namespace torvane
