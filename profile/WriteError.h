#pragma once

#include "settings/UserError.h"

#include <QDir>

namespace torvane {

// The system refused to write a profile file; details, when known, say why.
class EWriteError : public UserError
{
public:
    explicit EWriteError(const QString &path, const QString &details = {})
        : UserError(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path)),
                    details)
    {}
};

} // namespace torvane
