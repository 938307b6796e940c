#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace torvane {

// File > Backup Label...: asks for the label (a bike, a job) the next backup gets in its
// name and first line, showing the one set now. The text as typed, trimmed (empty: no
// label); nothing for Cancel.
std::optional<QString> askBackupLabel(QWidget *owner, const QString &current);

} // namespace torvane
