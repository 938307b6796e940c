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
    const QFileInfo info(path);
    if (!info.exists())
        throw CliError(exitBadUsage, QStringLiteral("File \"%1\" not found!").arg(path));
    if (!info.isFile())
        throw CliError(exitBadUsage, QStringLiteral("\"%1\" is not a profile file.").arg(path));
    if (!info.isReadable())
        throw CliError(exitBadUsage, QStringLiteral("\"%1\" cannot be read.").arg(path));
}

} // namespace torvane::cli
