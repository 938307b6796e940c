#pragma once

#include "settings/FieldId.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace torvane {

// The one narrow way into the window's fields. The window implements it over its
// controls, so it stays the only copy of the values; tests implement it over plain
// values. Every call runs on the window's thread. None of these raises a change
// event of the window: only the user's own typing or picking does.
class FieldAccess
{
public:
    virtual ~FieldAccess() = default;

    // Number field: the typed text as a whole number, or MinValue when it is none.
    // Pick list: the selected index, -1 when nothing is selected.
    virtual int value(FieldId id) const = 0;

    // Number field: shows v clamped by the field's rule. Pick list: applies the index
    // (the same index changes nothing; outside 0..count-1 clears the selection).
    // Editable list: picks item v (its text goes to the edit line); outside the items
    // nothing changes.
    virtual void setValue(FieldId id, int v) = 0;

    // Editable list: the edit line. Pick list: the shown item's text, empty for none.
    // Info field: the label's text.
    virtual QString text(FieldId id) const = 0;

    // Editable list: the edit line's text. Info field: the label's text.
    virtual void setText(FieldId id, const QString &text) = 0;

    // List items. setItems replaces them and selects nothing; the editable list keeps
    // its edit line's text and the device value it holds (holdDeviceValue).
    virtual QStringList items(FieldId id) const = 0;
    virtual void setItems(FieldId id, const QStringList &items) = 0;

    // Number field's MaxValue; the value is not set again.
    virtual void setMaxValue(FieldId id, int maxValue) = 0;

    // A device value read from the controller that the field cannot show as it is (no
    // item stands for it, or a number beyond the range), held unchanged until the field
    // is set again, so that what is shown, saved and written is what the controller
    // holds. Number field: shows the number unclamped. Pick list: selects an extra item
    // whose text is offListItemText(shown); its value is -1 meanwhile. Editable list:
    // its edit text becomes the number.
    virtual void holdDeviceValue(FieldId id, int deviceValue, const QString &shown) = 0;
    // The device value the field holds that way, or nothing.
    virtual std::optional<int> heldDeviceValue(FieldId id) const = 0;
};

} // namespace torvane
