#pragma once

#include "settings/UserError.h"

#include <QDir>

namespace torvane {

// The system refused to write a profile file.
class EWriteError : public UserError
{
public:
    explicit EWriteError(const QString &path)
        : UserError(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path)))
    {}
    // With the system's reason, shown beneath the message.
    EWriteError(const QString &path, const QString &reason)
        : UserError(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path)),
                    reason)
    {}
};

} // namespace torvane
