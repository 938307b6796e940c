#pragma once

#include <QComboBox>
#include <optional>

namespace torvane {

// A drop-down list with fixed items and no free text. Its value is the selected index.
class PickList : public QComboBox
{
    Q_OBJECT
public:
    explicit PickList(QWidget *parent = nullptr);

    // -1 while the extra item of a held device value is shown.
    int value() const { return m_held ? -1 : currentIndex(); }
    // The same index changes nothing; 0..count-1 selects; anything else clears (-1).
    void applyIndex(int index);

    // Shows a device value no item stands for as an extra last item with this text,
    // selected. The item goes again once another index is applied or picked, or the
    // items are replaced.
    void holdDeviceValue(int deviceValue, const QString &text);
    std::optional<int> heldDeviceValue() const { return m_held; }
    // Replaces the items; nothing is selected.
    void replaceItems(const QStringList &items);

private:
    void dropHeldItem();

    std::optional<int> m_held;
};

} // namespace torvane
