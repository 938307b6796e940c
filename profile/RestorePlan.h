#pragma once

#include "profile/ProfileReading.h"
#include "settings/FieldAccess.h"
#include "settings/FieldStore.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace torvane {

// A backup as the restore lists it.
struct BackupEntry
{
    QString path;
    QString model; // of the controller it was read from, as its record says
    QString firmware;
    QDateTime read;         // when it was read (its first line), else when the file was written
    bool sameModel = false; // the connected controller's model and firmware
};

// The backups (".el" files) in folder: those of the connected controller's model and
// firmware first, then the others, each part newest first.
std::vector<BackupEntry> listBackups(const QString &folder, const FieldAccess &connected);

// What a restore of a backup puts into the connected controller.
struct RestorePlan
{
    // The backup's values in fields with the connected controller's identity.
    FieldStore values;
    // The values held from another controller that are not written to this one, each
    // with what it becomes (see releaseHeldValues); empty when it was read from this one.
    QStringList released;
};

// The backup's values exactly, its held values as well when it was read from the
// controller the info labels of connected show.
RestorePlan planRestore(const ProfileReading &backup, const FieldAccess &connected);

} // namespace torvane
