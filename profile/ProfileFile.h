#pragma once

#include "profile/ProfileReading.h"
#include "profile/RegularFile.h"
#include "settings/FieldAccess.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace torvane {

// Reads the profile at path into the fields, key by key in table order, as
// readProfile reads it: a missing key or an unusable value gives the key's default,
// and so does every key when there is no file at path. A file that is there but cannot
// be read as a profile (see readRegularFile) changes no field. Returns what reading
// gave; reading, when given, receives what the keys gave.
FileRead LoadProfile(const QString &path, FieldAccess &fields, ProfileReading *reading = nullptr);

// Why a file that was to be replaced could not be read first, for beneath a refused
// save: the system's reason ("File name too long"), or what stands there instead of a
// profile ("The file there is a folder, not a profile.").
QString fileReadFailureReason(const FileRead &read);

// Why the profile at path was not loaded, in the form of the not-found message
// ("File \"path\" not found!" for a missing file).
QString profileLoadFailureText(const QString &path, const FileRead &read);

// The 42 values of a profile's text into the fields, as LoadProfile does; returns what
// the keys gave.
ProfileReading applyProfile(const QByteArray &bytes, FieldAccess &fields);

// The file a save to name writes: name itself when it ends in ".el" (in small letters),
// else name with ".el" added ("shop" and "shop.EL" become "shop.el" and "shop.EL.el").
QString profileSaveName(const QString &name);

// Writes the 42 values of the fields to the profile at path, keeping every other line
// of an existing file. The low-battery text is converted first, so a text that is no
// whole number throws EConvertError with nothing written. An existing file that cannot
// be read as a profile, a text that would grow past kMaxProfileBytes (Load would refuse
// it) and any refused write throw EWriteError and leave the file as it was.
void SaveProfile(const QString &path, const FieldAccess &fields);

// Replaces the whole file at path with bytes in one step, or throws EWriteError.
using ProfileWriter = std::function<void(const QString &path, const QByteArray &bytes)>;

// SaveProfile with its final write handed to writer.
void SaveProfile(const QString &path, const FieldAccess &fields, const ProfileWriter &writer);

// The writer SaveProfile uses: replaceFile, so a crash, a power loss or a full disk
// never leaves half a profile. A read-only file is refused here, since the rename would
// replace it anyway. EWriteError's details give the system's reason; EUnconfirmedWrite
// (an EWriteError) says that the file was replaced but its folder's sync failed.
void writeProfileFile(const QString &path, const QByteArray &bytes);

// Writes bytes to a new file at path, never over anything there, in one step that of two
// processes only one wins (createNewFile, on Windows createNewFileWindows). False, with
// nothing written, when the name is taken; EWriteError with the system's reason else.
bool writeNewProfileFile(const QString &path, const QByteArray &bytes);

} // namespace torvane
