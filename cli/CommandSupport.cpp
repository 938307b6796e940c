#include "cli/CliError.h"
#include "cli/Commands.h"
#include "profile/ProfileFile.h"
#include "settings/FieldStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace torvane::cli {

FieldStore startFields()
{
    FieldStore fields;
    fields.fillRunTimeLists();
    const QString defaultProfile = QDir(QCoreApplication::applicationDirPath())
                                       .filePath(QStringLiteral("Profiles/DefaultProfile.el"));
    if (QFileInfo(defaultProfile).isFile())
        LoadProfile(defaultProfile, fields);
    return fields;
}

void requireProfile(const QString &path)
{
    // Read as "Load" reads it: a file that is no profile (a folder, a pipe, a device, one
    // too large or unreadable) would otherwise leave the start values to be written.
    const FileRead read = readRegularFile(path);
    if (!read.ok())
        throw CliError(exitBadUsage, profileLoadFailureText(path, read));
}

} // namespace torvane::cli
