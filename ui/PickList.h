#pragma once

#include <QComboBox>

namespace torvane {

// A drop-down list with fixed items and no free text. Its value is the selected index.
class PickList : public QComboBox
{
    Q_OBJECT
public:
    explicit PickList(QWidget *parent = nullptr);

    int value() const { return currentIndex(); }
    // The same index changes nothing; 0..count-1 selects; anything else clears (-1).
    void applyIndex(int index);
};

} // namespace torvane
