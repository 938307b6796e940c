#pragma once

#include "settings/FieldAccess.h"

#include <QWidget>
#include <array>
#include <optional>

namespace torvane {

// The window's field controls by FieldId: creates each with its start settings and
// reads and sets them by the field kinds' rules. The controls hold the values; this
// keeps nothing but the pointers.
class FieldControls : public FieldAccess
{
public:
    // The control of a field, named after it, with its range, items and start value:
    // a NumberEdit, PickList, LowBatCombo or (info field) a fixed-width QLabel.
    QWidget *create(FieldId id, QWidget *parent);

    QWidget *control(FieldId id) const { return m_controls[index(id)]; }
    template <typename Control> Control *controlAs(FieldId id) const
    {
        return qobject_cast<Control *>(control(id));
    }

    int value(FieldId id) const override;
    void setValue(FieldId id, int v) override;
    QString text(FieldId id) const override;
    void setText(FieldId id, const QString &text) override;
    QStringList items(FieldId id) const override;
    void setItems(FieldId id, const QStringList &items) override;
    void setMaxValue(FieldId id, int maxValue) override;
    void holdDeviceValue(FieldId id, int deviceValue, const QString &shown) override;
    std::optional<int> heldDeviceValue(FieldId id) const override;

private:
    static std::size_t index(FieldId id) { return static_cast<std::size_t>(id); }

    std::array<QWidget *, kFieldCount> m_controls{};
    // The device value a number or the low-battery entry holds as read, until set again.
    std::array<std::optional<int>, kFieldCount> m_held{};
};

} // namespace torvane
