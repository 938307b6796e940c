/*
 * Carries device values that the window has no entry for between the fields and a profile, and
 * replaces them when they no longer apply. Everything walks the table of profile keys, and a row
 * number in it links a held value, its field and its fallback. Saving and loading use sections
 * named after the key's own with "Held " in front, while releasing works on the fields alone.
 */
#include "profile/HeldValues.h"

#include "settings/ChangeArrow.h"
#include "settings/ControllerLimits.h"
#include "settings/DeviceValues.h"
#include "settings/FieldCaptions.h"
#include "settings/FieldLimits.h"
#include "settings/FieldTable.h"
#include "settings/IntegerText.h"

namespace torvane {

namespace {

QString heldSection(const ProfileKey &key)
{
    return QStringLiteral("Held ") + QString::fromUtf16(key.section);
}

} // namespace

void writeHeldValues(IniDocument &doc, const FieldAccess &fields)
{
    for (const ProfileKey &key : profileKeys()) {
        const QString section = heldSection(key);
        const QString name = QString::fromUtf16(key.key);
        // An existing key is emptied, but a missing one is not created, so a profile without held
        // values gains no held sections.
        if (const std::optional<int> held = fields.heldDeviceValue(key.field))
            doc.setValue(section, name, QString::number(*held));
        else if (doc.value(section, name))
            doc.setValue(section, name, QString());
    }
}

std::vector<HeldKey> readHeldValues(const IniDocument &doc)
{
    std::vector<HeldKey> held;
    const auto &keys = profileKeys();
    for (int row = 0; row < kProfileKeyCount; ++row) {
        const ProfileKey &key = keys[size_t(row)];
        const std::optional<QString> text =
            doc.value(heldSection(key), QString::fromUtf16(key.key));
        const std::optional<qint32> value = text ? parseInteger(*text) : std::nullopt;
        // The row is kept rather than the field, because applyHeldValues looks the key up in the
        // same table again.
        if (value && *value >= 0 && *value <= 255)
            held.push_back({row, *value});
    }
    return held;
}

int keyValueForHeld(const ProfileKey &key, int value)
{
    const ValueRange range = offeredRange(key.field);
    if (range.holds(value))
        return value;
    // With a range of 10 to 40, a number field turns 50 into 40 and 5 into 10. For a field that
    // offers items the nearest bound is not used; the default is.
    if (!offersItems(key.field))
        return value < range.low ? range.low : range.high;
    return key.defaultValue;
}

void applyHeldValues(const std::vector<HeldKey> &held, FieldAccess &fields)
{
    for (const HeldKey &h : held) {
        const FieldId id = profileKeys()[size_t(h.row)].field;
        fields.holdDeviceValue(id, h.deviceValue, deviceValueText(id, h.deviceValue));
    }
}

HeldFallback keyDefaults()
{
    HeldFallback fallback{};
    for (int row = 0; row < kProfileKeyCount; ++row)
        fallback[size_t(row)] = profileKeys()[size_t(row)].defaultValue;
    return fallback;
}

QStringList releaseHeldValues(FieldAccess &fields, const HeldFallback &fallback)
{
    std::vector<std::pair<FieldId, QString>> released;
    const auto &keys = profileKeys();
    for (int row = 0; row < kProfileKeyCount; ++row) {
        const ProfileKey &key = keys[size_t(row)];
        if (!fields.heldDeviceValue(key.field))
            continue;
        // The text shown now must be saved before the fallback overwrites it, since the report
        // line needs both.
        released.emplace_back(key.field, fields.text(key.field));
        const int value = fallback[size_t(row)];
        if (key.kind == StoredKind::Volts)
            fields.setText(key.field, QString::number(value));
        else
            fields.setValue(key.field, value);
    }
    // Leaving here also skips the limits below, so fields that hold nothing foreign stay
    // untouched.
    if (released.empty())
        return {};
    // This runs after every fallback is in place and before the lines are built, so each line
    // shows the value the field ends up with, not the raw fallback.
    if (const std::optional<ControllerLimits> limits = controllerLimits(fields))
        bringWithinLimits(fields, *limits);
    QStringList lines;
    for (const auto &[id, before] : released) {
        lines.append(QStringLiteral("%1 (%2): %3 %4 %5")
                         .arg(fieldCaptionWithUnit(id), pageCaption(fieldDef(id).page), before,
                              changeArrow(), fields.text(id)));
    }
    return lines;
}

} // namespace torvane
