#include "profile/Backup.h"

#include "profile/ProfileFile.h"
#include "profile/WriteError.h"
#include "settings/ProgramName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace torvane {

namespace {

QString fileNamePart(const QString &text)
{
    QString part;
    for (const QChar c : text) {
        const bool control = c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0);
        part += control || QStringLiteral("/\\:*?\"<>|").contains(c) ? QChar(u'_') : c;
    }
    // Windows drops trailing dots and blanks; a leading dot hides the file on Linux.
    while (part.endsWith(u'.') || part.endsWith(u' '))
        part.chop(1);
    if (part.startsWith(u'.'))
        part[0] = u'_';
    return part.isEmpty() ? QStringLiteral("unknown") : part;
}

QByteArray asciiText(const QString &text)
{
    QByteArray out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u < 0x7f)
            out += char(u);
        else
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QChar(u'0')).toLatin1();
    }
    return out;
}

} // namespace

QString backupsFolder()
{
    // AppDataLocation ends in the running program's name; the window's is the one shared.
    QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString program = QCoreApplication::applicationName();
    if (!program.isEmpty() && data.endsWith(u'/' + program))
        data.chop(program.size() + 1);
    return data + u'/' + QString::fromLatin1(kApplicationTitle) + QStringLiteral("/Backups");
}

QString backupFileName(const QString &model, const QString &firmware, const QDateTime &when)
{
    return QStringLiteral("%1-%2-%3.el")
        .arg(fileNamePart(model), fileNamePart(firmware),
             when.toString(QStringLiteral("yyyy-MM-dd-hhmmss")));
}

QByteArray backupIdentityLine(const FieldAccess &fields, const QDateTime &when)
{
    const auto field = [&](const char *name, FieldId id) {
        return QStringLiteral("%1 %2").arg(QLatin1String(name), fields.text(id));
    };
    const QStringList identity{
        field("Manufacturer", FieldId::lbManuf),      field("Model", FieldId::lbModel),
        field("Hardware", FieldId::lbHWVer),          field("Firmware", FieldId::lbFWVer),
        field("Nominal Voltage", FieldId::lbNomVolt), field("Max Current", FieldId::lbMaxCurr)};
    return "; Backup of the controller's values, read " +
           when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1() + ": " +
           asciiText(identity.join(QStringLiteral(", "))) + "\r\n";
}

QString saveBackup(const QString &folder, const FieldAccess &fields, const QDateTime &when)
{
    if (!QDir().mkpath(folder))
        throw EWriteError(folder, QStringLiteral("The folder cannot be made there."));
    const QString name =
        backupFileName(fields.text(FieldId::lbModel), fields.text(FieldId::lbFWVer), when);
    QString path = QDir(folder).filePath(name);
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n) {
        if (n > 999)
            throw EWriteError(path, QStringLiteral("Every name for this moment is taken."));
        path = QDir(folder).filePath(name.chopped(3) + QStringLiteral("-%1.el").arg(n));
    }
    const QByteArray identity = backupIdentityLine(fields, when);
    SaveProfile(path, fields, [&identity](const QString &target, const QByteArray &bytes) {
        writeProfileFile(target, identity + bytes);
    });
    return path;
}

QString backupNote(const QString &path)
{
    return QStringLiteral("The controller's values before this write were backed up to:\n%1\n"
                          "File > Restore Backup... puts them back exactly.")
        .arg(QDir::toNativeSeparators(path));
}

} // namespace torvane
