#include "ui/PickList.h"

#include "settings/FieldRules.h"

namespace torvane {

PickList::PickList(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
}

void PickList::applyIndex(int index)
{
    const int next = pickIndexAfterApply(currentIndex(), index, count());
    if (next != currentIndex())
        setCurrentIndex(next);
}

} // namespace torvane
