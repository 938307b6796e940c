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
};

} // namespace torvane
