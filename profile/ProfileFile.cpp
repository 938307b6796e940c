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
    // The system's words beneath the message (a name too long, no permission; on Windows
    // most often another program that holds the file without sharing it), or what stands
    // at the path instead of a profile.
    else if (old.status != FileRead::Status::Missing)
        throw EWriteError(path, fileReadFailureReason(old));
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
    bool replaced = false;
    if (const QString reason = replaceFile(path, bytes, &replaced); !reason.isEmpty()) {
        if (replaced)
            throw EUnconfirmedWrite(path, reason);
        throw EWriteError(path, reason);
    }
#endif
}

namespace {

// What stands at a path instead of a profile ("is a folder, not a profile"), or that it
// cannot be read and why.
QString whyNotRead(const FileRead &read)
{
    switch (read.status) {
    case FileRead::Status::Ok:
    case FileRead::Status::Missing:
        break;
    case FileRead::Status::Folder:
        return QStringLiteral("is a folder, not a profile");
    case FileRead::Status::Pipe:
        return QStringLiteral("is a named pipe, not a profile");
    case FileRead::Status::Device:
        return QStringLiteral("is a device, not a profile");
    case FileRead::Status::Socket:
        return QStringLiteral("is a socket, not a profile");
    case FileRead::Status::SymlinkLoop:
        return QStringLiteral("is a loop of symbolic links, not a profile");
    case FileRead::Status::TooLarge:
        return QStringLiteral("is too large for a profile (over 1 MiB)");
    case FileRead::Status::Unreadable:
        return QStringLiteral("cannot be read (%1)").arg(read.reason);
    }
    return {};
}

} // namespace

QString fileReadFailureReason(const FileRead &read)
{
    if (read.status == FileRead::Status::Unreadable)
        return read.reason;
    const QString why = whyNotRead(read);
    return why.isEmpty() ? QString() : QStringLiteral("The file there ") + why + u'.';
}

bool writeNewProfileFile(const QString &path, const QByteArray &bytes)
{
#ifdef Q_OS_WIN
    return createNewFileWindows(path, bytes);
#else
    bool taken = false;
    if (const QString reason = createNewFile(path, bytes, taken); !reason.isEmpty())
        throw EWriteError(path, reason);
    return !taken;
#endif
}

QString profileLoadFailureText(const QString &path, const FileRead &read)
{
    const QString why = whyNotRead(read);
    if (why.isEmpty())
        return QStringLiteral("File \"%1\" not found!").arg(QDir::toNativeSeparators(path));
    return QStringLiteral("File \"%1\" %2!").arg(QDir::toNativeSeparators(path), why);
}

} // namespace torvane
