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

// "<model>-<firmware>-<yyyy-mm-dd-hhmmss>.el" for the controller and the moment. What a
// file name cannot hold on Linux or Windows (a separator, a control, : * ? " < > |, a
// leading dot, trailing dots and blanks) becomes "_"; an empty part becomes "unknown".
QString backupFileName(const QString &model, const QString &firmware, const QDateTime &when);

// The comment line a backup begins with: the controller's identity and when it was
// read, in ASCII, anything else written as \xNN so that it stays one line.
QByteArray backupIdentityLine(const FieldAccess &fields, const QDateTime &when);

// Keeps the fields (a controller's values and identity) as a profile in folder, made when
// missing, under backupFileName with the identity line at its top. A name already taken
// gets "-2", "-3" ... before ".el": no backup ever replaces another. Written as Save
// writes a profile, in one synced step. Returns the file's path; throws EWriteError (the
// folder or the file, with the system's reason) or EConvertError, with nothing written.
QString saveBackup(const QString &folder, const FieldAccess &fields, const QDateTime &when);

// The lines beneath a write's success message: where the backup is and how to restore it.
QString backupNote(const QString &path);

} // namespace torvane
