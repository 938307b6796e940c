/*
 * Prepares the settings a command starts from and decides whether a profile may be used at all. A
 * file that cannot be read, is no profile, or has findings without --allow-defaults ends as a
 * CliError with exitBadUsage, so a caller that gets a ProfileReading back may go on with it.
 */
#include "cli/CliError.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "profile/ProfileFile.h"
#include "profile/ProfileReading.h"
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
    // The default profile is optional: without it the fields stay as constructed and filled above.
    if (QFileInfo(defaultProfile).isFile())
        LoadProfile(defaultProfile, fields);
    return fields;
}

ProfileReading requireProfile(const QString &path, bool allowDefaults, Console &console)
{
    // Read as "Load" reads it: a file that is no profile (a folder, a pipe, a device, one
    // too large or unreadable) would otherwise leave the start values to be written.
    const FileRead read = readRegularFile(path);
    if (!read.ok())
        throw CliError(exitBadUsage, profileLoadFailureText(path, read));
    ProfileReading reading = readProfile(read.bytes);
    if (!reading.isProfile)
        throw CliError(exitBadUsage, notAProfileText(path));
    if (reading.findings.empty())
        return reading;

    QStringList lines;
    for (const KeyFinding &finding : reading.findings) {
        // A finding with no line number above 0 shows the path alone: a.el instead of a.el:12.
        const QString where =
            finding.line > 0 ? QStringLiteral("%1:%2").arg(path).arg(finding.line) : path;
        lines.append(QStringLiteral("%1: %2").arg(where, describeFinding(finding)));
    }
    if (!allowDefaults) {
        lines.append(QStringLiteral("The profile was not used: %1 key(s) missing or unusable; "
                                    "nothing was sent. --allow-defaults uses the values listed.")
                         .arg(reading.findings.size()));
        throw CliError(exitBadUsage, lines.join(u'\n'));
    }
    // The command goes on, but the user still sees every finding the refusal would have listed.
    for (const QString &line : lines)
        console.message(line);
    return reading;
}

} // namespace torvane::cli
