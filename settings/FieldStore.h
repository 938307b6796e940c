#pragma once

#include "settings/FieldAccess.h"

#include <QString>
#include <QStringList>
#include <array>

namespace torvane {

// Every field as a plain value, for a front end without a window (and for the tests
// and fuzzers). It follows the rules of the window's controls exactly, through the same
// functions: number fields clamp to the range in force when set and read back what was
// set, pick lists apply indexes, the low-battery list keeps its text when its items
// change, setMaxValue sets no value again.
class FieldStore : public FieldAccess
{
public:
    // The state of a freshly created window: start values and start items.
    FieldStore();

    // What the window does when first shown: fills the wheel-diameter and speed-meter
    // lists, nothing selected.
    void fillRunTimeLists();

    int value(FieldId id) const override;
    void setValue(FieldId id, int v) override;
    QString text(FieldId id) const override;
    void setText(FieldId id, const QString &text) override;
    QStringList items(FieldId id) const override;
    void setItems(FieldId id, const QStringList &items) override;
    void setMaxValue(FieldId id, int maxValue) override;
    void holdDeviceValue(FieldId id, int deviceValue, const QString &shown) override;
    std::optional<int> heldDeviceValue(FieldId id) const override;

    int minValue(FieldId id) const;
    int maxValue(FieldId id) const;

    // A number field holding a value that was never clamped, as when the user has typed
    // it and the entry still has the focus.
    void typeNumber(FieldId id, int v);
    // The entry loses the focus: a value outside the range in force is set again.
    void leaveNumber(FieldId id);

    // Every value, text, item and range the same.
    bool operator==(const FieldStore &other) const { return m_fields == other.m_fields; }

private:
    struct Field
    {
        int value = 0; // number: value; lists: selected index, -1 for none
        int minValue = 0;
        int maxValue = 0;
        QString text; // editable list and info labels
        QStringList items;
        std::optional<int> held; // a device value shown as it is (holdDeviceValue)
        QString heldText;        // what a pick list's extra item shows for it
        bool operator==(const Field &) const = default;
    };

    Field &at(FieldId id) { return m_fields[size_t(static_cast<int>(id))]; }
    const Field &at(FieldId id) const { return m_fields[size_t(static_cast<int>(id))]; }

    std::array<Field, kFieldCount> m_fields;
};

} // namespace torvane
