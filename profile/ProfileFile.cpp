#include "profile/ProfileFile.h"

#include "profile/ControllerRecord.h"
#include "profile/HeldValues.h"
#include "profile/IniDocument.h"
#include "profile/ProfileKeys.h"
#include "profile/RegularFile.h"
#ifdef Q_OS_WIN
#include "profile/WindowsFileReplace.h"
#endif
#include "profile/WriteError.h"
#include "settings/DeviceValues.h"
#include "settings/IntegerText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace torvane {

namespace {

// The administrator may write anything, but a file that nobody may write is read-only
// for this program too.
bool isWritableFile(const QFileInfo &info)
{
    // The mode bits, not WriteUser, which tells what this process may do.
    constexpr QFile::Permissions anyWrite =
        QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return info.isFile() && info.isWritable() && (info.permissions() & anyWrite);
}

} // namespace

FileRead LoadProfile(const QString &path, FieldAccess &fields, ProfileReading *reading)
{
    FileRead read = readRegularFile(path);
    if (read.ok() || read.status == FileRead::Status::Missing) {
        ProfileReading gave = applyProfile(read.bytes, fields);
        if (reading != nullptr)
            *reading = std::move(gave);
    }
    return read;
}

ProfileReading applyProfile(const QByteArray &bytes, FieldAccess &fields)
{
    ProfileReading reading = readProfile(bytes);
    applyReading(reading, fields);
    return reading;
}

QString profileSaveName(const QString &name)
{
    // The extension is the text from the last "." after the last folder separator.
    const qsizetype separator =
        std::max(name.lastIndexOf(u'/'), name.lastIndexOf(QDir::separator()));
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot > separator ? name.mid(dot) : QString();
    return extension == QLatin1String(".el") ? name : name + QLatin1String(".el");
}

void SaveProfile(const QString &path, const FieldAccess &fields)
{
    SaveProfile(path, fields, writeProfileFile);
}

void SaveProfile(const QString &path, const FieldAccess &fields, const ProfileWriter &writer)
{
    const qint32 lowBattery = textToInt(fields.text(FieldId::cbbBasLowBat));

    IniDocument doc;
    const FileRead old = readRegularFile(path);
    if (old.ok())
        doc = IniDocument::fromBytes(old.bytes);
    // Writing without the old content would drop the user's other lines, and what is
    // no regular file of profile size is no profile to replace.
    else if (old.status != FileRead::Status::Missing) {
#ifdef Q_OS_WIN
        // Most often another program holds the file without sharing it: said, with the
        // system's words, beneath the message.
        if (old.status == FileRead::Status::Unreadable)
            throw EWriteError(path, old.reason);
#endif
        throw EWriteError(path);
    }
    for (const ProfileKey &row : profileKeys()) {
        int value = row.kind == StoredKind::Volts ? lowBattery : fields.value(row.field);
        // A controller's value no entry stands for is kept exactly in the held sections;
        // the key gets what a reader that skips them can load.
        if (const std::optional<int> held = fields.heldDeviceValue(row.field)) {
            if (row.kind == StoredKind::ItemIndex)
                value = indexForDeviceValue(row.field, *held).value_or(-1);
            value = keyValueForHeld(row, value);
        }
        doc.setValue(QString::fromUtf16(row.section), QString::fromUtf16(row.key),
                     QString::number(value));
    }
    writeHeldValues(doc, fields);
    // Which controller these values were read from or made for, once one has answered.
    if (const std::optional<ControllerRecord> record = recordOf(fields))
        writeRecord(doc, *record);
    const QByteArray bytes = doc.toBytes();
    // Load takes no larger file: a save past it would leave a profile that no longer loads.
    if (bytes.size() > kMaxProfileBytes) {
        throw EWriteError(path, QStringLiteral("The profile would grow to %1 bytes, over the 1 MiB "
                                               "(%2 bytes) a profile may have; it was left as it "
                                               "was.")
                                    .arg(bytes.size())
                                    .arg(kMaxProfileBytes));
    }
    writer(path, bytes);
}

void writeProfileFile(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    if (info.exists() && !isWritableFile(info))
        throw EWriteError(path);
#ifdef Q_OS_WIN
    // QSaveFile's commit neither writes the move through nor says why it failed.
    replaceFileWindows(path, bytes);
#else
    if (const QString reason = replaceFile(path, bytes); !reason.isEmpty())
        throw EWriteError(path, reason);
#endif
}

QString profileLoadFailureText(const QString &path, const FileRead &read)
{
    QString why;
    switch (read.status) {
    case FileRead::Status::Ok:
    case FileRead::Status::Missing:
        return QStringLiteral("File \"%1\" not found!").arg(QDir::toNativeSeparators(path));
    case FileRead::Status::Folder:
        why = QStringLiteral("is a folder, not a profile");
        break;
    case FileRead::Status::Pipe:
        why = QStringLiteral("is a named pipe, not a profile");
        break;
    case FileRead::Status::Device:
        why = QStringLiteral("is a device, not a profile");
        break;
    case FileRead::Status::Socket:
        why = QStringLiteral("is a socket, not a profile");
        break;
    case FileRead::Status::SymlinkLoop:
        why = QStringLiteral("is a loop of symbolic links, not a profile");
        break;
    case FileRead::Status::TooLarge:
        why = QStringLiteral("is too large for a profile (over 1 MiB)");
        break;
    case FileRead::Status::Unreadable:
        why = QStringLiteral("cannot be read (%1)").arg(read.reason);
        break;
    }
    return QStringLiteral("File \"%1\" %2!").arg(QDir::toNativeSeparators(path), why);
}

} // namespace torvane
