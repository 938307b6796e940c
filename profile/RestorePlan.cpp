/*
 * Lists the backups in a folder for a connected controller and works out what restoring one would
 * put into it. listBackups reads each candidate file, keeps those that parse as profiles and
 * orders them; planRestore takes one parsed reading and builds a fresh FieldStore from it. Both
 * only read the connected fields, so the result is a plan for the caller to carry out.
 */
#include "profile/RestorePlan.h"

#include "profile/RegularFile.h"
#include "settings/BlockCodec.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace torvane {

namespace {

// "; Backup of the controller's values, read 2026-12-16 09:05:07: ..." gives its moment.
QDateTime readMoment(const QByteArray &bytes)
{
    static const QByteArray kMark = "values, read ";
    const qsizetype end = bytes.indexOf('\n');
    const QByteArray first = bytes.left(end < 0 ? bytes.size() : end);
    const qsizetype at = first.indexOf(kMark);
    // Without the leading ';' or the mark the result is an invalid QDateTime, and listBackups
    // falls back to the file's modification time. The 19 characters taken below are the length of
    // "2026-12-16 09:05:07".
    if (!first.startsWith(';') || at < 0)
        return {};
    return QDateTime::fromString(QString::fromLatin1(first.mid(at + kMark.size(), 19)),
                                 QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

const FieldId kIdentity[] = {FieldId::lbManuf, FieldId::lbModel,   FieldId::lbHWVer,
                             FieldId::lbFWVer, FieldId::lbNomVolt, FieldId::lbMaxCurr};

} // namespace

std::vector<BackupEntry> listBackups(const QString &folder, const FieldAccess &connected)
{
    std::vector<BackupEntry> entries;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.el")}, QDir::Files | QDir::Readable);
    for (const QFileInfo &file : files) {
        const FileRead read = readRegularFile(file.absoluteFilePath());
        if (!read.ok())
            continue;
        const ProfileReading reading = readProfile(read.bytes);
        if (!reading.isProfile)
            continue;
        BackupEntry entry{file.absoluteFilePath(), {}, {}, readMoment(read.bytes), false};
        if (!entry.read.isValid())
            entry.read = file.lastModified();
        if (reading.madeFor) {
            entry.model = reading.madeFor->model;
            entry.firmware = reading.madeFor->firmware;
        }
        entry.sameModel = entry.model == connected.text(FieldId::lbModel) &&
                          entry.firmware == connected.text(FieldId::lbFWVer);
        entries.push_back(entry);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const BackupEntry &a, const BackupEntry &b) {
                         if (a.sameModel != b.sameModel)
                             return a.sameModel;
                         if (a.read != b.read)
                             return a.read > b.read;
                         // '-' (45) sorts below '.' (46), so in this descending order "a.el" comes
                         // before "a-2.el".
                         return a.path > b.path; // "-2" after the first of the same second
                     });
    return entries;
}

RestorePlan planRestore(const ProfileReading &backup, const FieldAccess &connected)
{
    RestorePlan plan;
    plan.values.fillRunTimeLists();
    for (FieldId id : kIdentity)
        plan.values.setText(id, connected.text(id));
    // Low-battery codes are looked up among the field's items, so the list for the connected
    // nominal voltage has to exist before the backup's values are applied.
    rebuildLowBatItems(connected.text(FieldId::lbNomVolt), plan.values);
    applyReading(backup, plan.values);
    // A backup with no record of its controller counts as read from another one, so its held
    // values are released too.
    if (!backup.held.empty() &&
        !(backup.madeFor && isRecordedController(*backup.madeFor, connected)))
        plan.released = releaseHeldValues(plan.values, backup.values);
    return plan;
}

} // namespace torvane
