#include "ui/PickList.h"

#include "settings/FieldRules.h"

#include <QSignalBlocker>

namespace torvane {

PickList::PickList(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    // The user picked a real item: the held value is no longer what the list shows.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_held && index != count() - 1)
            dropHeldItem();
    });
}

void PickList::applyIndex(int index)
{
    const int current = value();
    if (m_held) {
        // The index is applied to the list as it was before: from no selection.
        dropHeldItem();
        setCurrentIndex(-1);
    }
    const int next = pickIndexAfterApply(current, index, count());
    if (next != currentIndex())
        setCurrentIndex(next);
}

void PickList::holdDeviceValue(int deviceValue, const QString &text)
{
    if (m_held)
        dropHeldItem();
    addItem(text);
    m_held = deviceValue;
    setCurrentIndex(count() - 1);
}

void PickList::replaceItems(const QStringList &items)
{
    m_held.reset();
    clear();
    addItems(items);
    setCurrentIndex(-1);
}

void PickList::dropHeldItem()
{
    const int extra = count() - 1;
    m_held.reset();
    const QSignalBlocker quiet(this);
    const int current = currentIndex();
    removeItem(extra);
    if (current == extra)
        setCurrentIndex(-1);
}

} // namespace torvane
