#include "profile/Backup.h"

#include "profile/ProfileFile.h"
#include "profile/WriteError.h"
#include "settings/FileLocations.h"

#include <QDir>
#include <QFileInfo>

namespace torvane {

namespace {

constexpr char kIdentityStart[] = "; Backup of the controller's values";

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
    return currentFileLocations().backups;
}

QString backupFileName(const QString &model, const QString &firmware, const QDateTime &when,
                       const QString &label)
{
    const QString part = backupLabelPart(label);
    return QStringLiteral("%1-%2-%3%4.el")
        .arg(fileNamePart(model), fileNamePart(firmware),
             when.toString(QStringLiteral("yyyy-MM-dd-hhmmss")),
             part.isEmpty() ? QString() : u'-' + part);
}

QString backupLabelPart(const QString &label)
{
    QString part;
    for (const QChar c : label) {
        const char16_t u = c.unicode();
        const bool safe = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                          (u >= u'0' && u <= u'9') || u == u'-' || u == u'_' || u == u'.';
        if (safe)
            part += c;
        else if (!part.endsWith(u'_'))
            part += u'_';
    }
    // A leading dot would hide the file, a trailing one Windows drops; a dash or "_" at
    // either end only blurs where the label begins.
    const auto edge = [](QChar c) { return c == u'_' || c == u'.' || c == u'-'; };
    while (!part.isEmpty() && edge(part.front()))
        part.remove(0, 1);
    part.truncate(kBackupLabelLength);
    while (!part.isEmpty() && edge(part.back()))
        part.chop(1);
    return part;
}

QByteArray backupIdentityLine(const FieldAccess &fields, const QDateTime &when,
                              const QString &label)
{
    const auto field = [&](const char *name, FieldId id) {
        return QStringLiteral("%1 %2").arg(QLatin1String(name), fields.text(id));
    };
    QStringList identity{
        field("Manufacturer", FieldId::lbManuf),      field("Model", FieldId::lbModel),
        field("Hardware", FieldId::lbHWVer),          field("Firmware", FieldId::lbFWVer),
        field("Nominal Voltage", FieldId::lbNomVolt), field("Max Current", FieldId::lbMaxCurr)};
    if (!label.trimmed().isEmpty())
        identity << QStringLiteral("Label %1").arg(label.trimmed());
    return QByteArray(kIdentityStart) + ", read " +
           when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1() + ": " +
           asciiText(identity.join(QStringLiteral(", "))) + "\r\n";
}

QString saveBackup(const QString &folder, const FieldAccess &fields, const QDateTime &when,
                   const QString &label)
{
    if (!QDir().mkpath(folder))
        throw EWriteError(folder, QStringLiteral("The folder cannot be made there."));
    // A new profile: there is no earlier file whose other lines would be kept.
    QByteArray profile;
    SaveProfile(QString(), fields,
                [&profile](const QString &, const QByteArray &bytes) { profile = bytes; });
    const QByteArray bytes = backupIdentityLine(fields, when, label) + profile;
    const QString name =
        backupFileName(fields.text(FieldId::lbModel), fields.text(FieldId::lbFWVer), when, label);
    // Each name is claimed in one step: two writes at the same moment into one folder
    // (two controllers, two tools) get a file each.
    QString path = QDir(folder).filePath(name);
    for (int n = 2; !writeNewProfileFile(path, bytes); ++n) {
        if (n > 999)
            throw EWriteError(path, QStringLiteral("Every name for this moment is taken."));
        path = QDir(folder).filePath(name.chopped(3) + QStringLiteral("-%1.el").arg(n));
    }
    return path;
}

bool isBackupFile(const QString &path, const QByteArray &bytes, const QString &folder)
{
    if (bytes.startsWith(kIdentityStart))
        return true;
    if (folder.isEmpty())
        return false;
    // Compared as the system finds them, so that a link or another spelling of the folder
    // is the folder too.
    const QString inside = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    return !inside.isEmpty() && inside == QFileInfo(folder).canonicalFilePath();
}

QString backupNote(const QString &path)
{
    return QStringLiteral("The controller's values before this write were backed up to:\n%1\n"
                          "File > Restore Backup... puts them back exactly.")
        .arg(QDir::toNativeSeparators(path));
}

} // namespace torvane
