#pragma once

#include "settings/FieldAccess.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace torvane {

// The copy of a controller's values made before its first write: a profile like any
// other, so that File > Restore Backup... (or File > Load and Write Flash) puts the values back.

// "Backups" in the user's data folder, the folder the window's own profiles folder is in.
// The command-line tool gets the same folder, although its own program name differs.
QString backupsFolder();

// "<model>-<firmware>-<yyyy-mm-dd-hhmmss>.el" for the controller and the moment, with
// "-<label>" before ".el" when backupLabelPart(label) is not empty. What a file name cannot
// hold on Linux or Windows (a separator, a control, : * ? " < > |, a leading dot, trailing
// dots and blanks) becomes "_"; an empty part becomes "unknown".
QString backupFileName(const QString &model, const QString &firmware, const QDateTime &when,
                       const QString &label = QString());

// A technician's label (a bike, a job) as a part of a file name: ASCII letters, digits,
// "-" and "_" and "." kept, each run of anything else one "_", none at either end, at most
// kBackupLabelLength characters. Empty when nothing is left.
inline constexpr int kBackupLabelLength = 32;
QString backupLabelPart(const QString &label);

// The comment line a backup begins with: the controller's identity, when it was read and
// the label (when there is one), in ASCII, anything else written as \xNN so that it stays
// one line.
QByteArray backupIdentityLine(const FieldAccess &fields, const QDateTime &when,
                              const QString &label = QString());

// Keeps the fields (a controller's values and identity) as a profile in folder, made when
// missing, under backupFileName with the identity line at its top, both with the label. A name
// already taken gets "-2", "-3" ... before ".el": no backup ever replaces another, and each name is
// claimed in one step with the whole file synced (writeNewProfileFile), so that two
// processes at the same moment get a file each. Returns the file's path; throws EWriteError
// (the folder or the file, with the system's reason) or EConvertError, with nothing
// written.
QString saveBackup(const QString &folder, const FieldAccess &fields, const QDateTime &when,
                   const QString &label = QString());

// Whether the profile at path, whose text is bytes, is a backup: a record of what a
// controller held, not a working profile. So it is when it begins with the identity line,
// or lies in folder (the backups folder, none when empty).
bool isBackupFile(const QString &path, const QByteArray &bytes, const QString &folder);

// The lines beneath a write's success message: where the backup is and how to restore it.
QString backupNote(const QString &path);

} // namespace torvane
