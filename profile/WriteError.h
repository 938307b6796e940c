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

protected:
    EWriteError(const QString &message, const QString &details, bool) : UserError(message, details)
    {}
};

// The profile was written and has replaced the file at path, but the system could not
// confirm that the replacement is on disk (the folder's sync failed): a power loss now
// may still bring the old file back. Caught as an EWriteError where that is all that
// matters; a save that tells the user says that the profile was saved.
class EUnconfirmedWrite : public EWriteError
{
public:
    EUnconfirmedWrite(const QString &path, const QString &details)
        : EWriteError(QStringLiteral("The profile was saved to %1, but the system could not "
                                     "confirm that it is on disk")
                          .arg(QDir::toNativeSeparators(path)),
                      details, true)
    {}
};

} // namespace torvane
