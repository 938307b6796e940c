/*
 * Builds the widget for a field from its definition, then reads and sets it through one interface
 * for the different kinds. create() has to come first: it files the widget under its FieldId, and
 * the other methods cast that pointer to find out the kind. A number or the low-battery text read
 * from the controller goes in through holdDeviceValue(), and heldDeviceValue() reports it as long
 * as the field still shows it and nothing has been set since.
 */
#include "ui/FieldControls.h"

#include "settings/DeviceValues.h"
#include "settings/FieldTable.h"
#include "ui/AccessibleTexts.h"
#include "ui/FieldWheel.h"
#include "ui/LowBatCombo.h"
#include "ui/NumberEdit.h"
#include "ui/PickList.h"

#include <QLabel>

namespace torvane {

QWidget *FieldControls::create(FieldId id, QWidget *parent)
{
    const FieldDef &def = fieldDef(id);
    QWidget *control = nullptr;
    switch (def.kind) {
    case FieldKind::Number: {
        auto *edit = new NumberEdit(parent);
        edit->setMinValue(def.minValue);
        edit->setMaxValue(def.maxValue);
        edit->setValue(def.startValue);
        control = edit;
        break;
    }
    case FieldKind::PickList: {
        auto *list = new PickList(parent);
        list->addItems(startItems(id));
        list->applyIndex(def.startValue);
        control = list;
        break;
    }
    case FieldKind::EditableList: {
        auto *list = new LowBatCombo(parent);
        list->setItems(startItems(id));
        // No start value is picked here: setItems() selects nothing, so the edit line of a new
        // field is empty.
        control = list;
        break;
    }
    case FieldKind::Info: {
        auto *label = new QLabel(parent);
        // Controller bytes are shown as they come, never read as markup.
        label->setTextFormat(Qt::PlainText);
        control = label;
        break;
    }
    }
    control->setObjectName(QString::fromLatin1(def.name));
    if (def.kind != FieldKind::Info)
        FieldWheel::guard(*control);
    // A plain pointer: the parent given to create() owns the widget, so the field can be used only
    // while that parent lives.
    m_controls[index(id)] = control;
    keepFieldDescribed(id, control);
    return control;
}

int FieldControls::value(FieldId id) const
{
    if (auto *edit = controlAs<NumberEdit>(id))
        return edit->value();
    if (auto *list = controlAs<PickList>(id))
        return list->value();
    // Reached by the low-battery list, whose index is -1 after setItems() even when its edit line
    // holds a voltage; text() gives its actual value.
    if (auto *list = controlAs<QComboBox>(id))
        return list->currentIndex();
    // Info labels end here, and so do fields not created yet, as casting a null pointer gives
    // null.
    return 0;
}

void FieldControls::setValue(FieldId id, int v)
{
    // A value set by the program is no longer the one read from the controller, so the mark goes
    // first, whichever branch follows.
    m_held[index(id)].reset();
    if (auto *edit = controlAs<NumberEdit>(id)) {
        edit->setValue(v);
    } else if (auto *list = controlAs<PickList>(id)) {
        list->applyIndex(v);
    } else if (auto *lowBat = controlAs<LowBatCombo>(id)) {
        // An index outside the list, such as -1, leaves the typed text as it was.
        if (v >= 0 && v < lowBat->count())
            lowBat->pickItem(v);
    }
}

QString FieldControls::text(FieldId id) const
{
    if (auto *lowBat = controlAs<LowBatCombo>(id))
        return lowBat->text();
    if (auto *list = controlAs<QComboBox>(id))
        return list->currentText();
    if (auto *label = controlAs<QLabel>(id))
        return label->text();
    if (auto *edit = controlAs<NumberEdit>(id))
        return edit->text();
    return {};
}

void FieldControls::setText(FieldId id, const QString &text)
{
    m_held[index(id)].reset();
    if (auto *lowBat = controlAs<LowBatCombo>(id))
        lowBat->setText(text);
    else if (auto *label = controlAs<QLabel>(id)) {
        label->setText(text);
        describeField(id, label);
    }
}

QStringList FieldControls::items(FieldId id) const
{
    QStringList result;
    if (auto *list = controlAs<QComboBox>(id)) {
        for (int i = 0; i < list->count(); ++i)
            result << list->itemText(i);
    }
    return result;
}

void FieldControls::setItems(FieldId id, const QStringList &items)
{
    // The low-battery text stays, and with it the device value it holds: a controller's
    // identity rebuilds the list on every Connect.
    if (auto *lowBat = controlAs<LowBatCombo>(id)) {
        lowBat->setItems(items);
    } else if (auto *list = controlAs<PickList>(id)) {
        m_held[index(id)].reset();
        list->replaceItems(items);
    }
}

void FieldControls::setMaxValue(FieldId id, int maxValue)
{
    if (auto *edit = controlAs<NumberEdit>(id)) {
        edit->setMaxValue(maxValue);
        describeField(id, edit);
    }
}

void FieldControls::holdDeviceValue(FieldId id, int deviceValue, const QString &shown)
{
    // The value goes in as read, even beyond the entry's limits. It is also kept in m_held, so
    // that heldDeviceValue() can later tell it from one the user typed.
    if (auto *edit = controlAs<NumberEdit>(id)) {
        edit->showUnclamped(deviceValue);
        m_held[index(id)] = deviceValue;
    } else if (auto *list = controlAs<PickList>(id)) {
        list->holdDeviceValue(deviceValue, offListItemText(shown));
    } else if (auto *lowBat = controlAs<LowBatCombo>(id)) {
        // Program text raises no userChanged(), so the window's handler, which may pick a list
        // item in place of typed text, does not replace the value.
        lowBat->setText(QString::number(deviceValue));
        m_held[index(id)] = deviceValue;
    }
}

std::optional<int> FieldControls::heldDeviceValue(FieldId id) const
{
    // Numbers and the low-battery text hold the device value as their own value, as it
    // was read; what the user has typed since counts as the user's, and a value beyond
    // the limits that was never read from the controller is not its own.
    if (auto *list = controlAs<PickList>(id))
        return list->heldDeviceValue();
    const std::optional<int> held = m_held[index(id)];
    if (!held)
        return std::nullopt;
    if (auto *edit = controlAs<NumberEdit>(id))
        return edit->value() == *held ? held : std::nullopt;
    // Typing does not clear m_held; the comparison does the work. With 37 held, "38" gives
    // nothing, and typing "37" again makes it the device's value once more. The texts must match
    // exactly, so "037" does not count.
    if (auto *lowBat = controlAs<LowBatCombo>(id))
        return lowBat->text() == QString::number(*held) ? held : std::nullopt;
    return std::nullopt;
}

} // namespace torvane
