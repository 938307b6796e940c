#include "profile/ProfileFile.h"

#include "profile/IniDocument.h"
#include "profile/ProfileKeys.h"
#include "profile/WriteError.h"
#include "settings/IntegerText.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace torvane {

namespace {

std::optional<QByteArray> readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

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

void LoadProfile(const QString &path, FieldAccess &fields)
{
    const IniDocument doc = IniDocument::fromBytes(readWholeFile(path).value_or(QByteArray()));
    for (const ProfileKey &row : profileKeys()) {
        int value = row.defaultValue;
        const std::optional<QString> text =
            doc.value(QString::fromUtf16(row.section), QString::fromUtf16(row.key));
        if (text) {
            if (const std::optional<qint32> parsed = parseInteger(*text))
                value = *parsed;
        }
        if (row.kind == StoredKind::Volts)
            fields.setText(row.field, QString::number(value));
        else
            fields.setValue(row.field, value);
    }
}

void SaveProfile(const QString &path, const FieldAccess &fields)
{
    SaveProfile(path, fields, writeProfileFile);
}

void SaveProfile(const QString &path, const FieldAccess &fields, const ProfileWriter &writer)
{
    const qint32 lowBattery = textToInt(fields.text(FieldId::cbbBasLowBat));

    IniDocument doc;
    if (QFileInfo::exists(path)) {
        const std::optional<QByteArray> bytes = readWholeFile(path);
        // Writing without the old content would drop the user's other lines.
        if (!bytes)
            throw EWriteError(path);
        doc = IniDocument::fromBytes(*bytes);
    }
    for (const ProfileKey &row : profileKeys()) {
        const int value = row.kind == StoredKind::Volts ? lowBattery : fields.value(row.field);
        doc.setValue(QString::fromUtf16(row.section), QString::fromUtf16(row.key),
                     QString::number(value));
    }
    writer(path, doc.toBytes());
}

void writeProfileFile(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    if (info.exists() && !isWritableFile(info))
        throw EWriteError(path);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EWriteError(path);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        throw EWriteError(path);
    }
    if (!file.commit())
        throw EWriteError(path);
}

} // namespace torvane
