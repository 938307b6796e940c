#pragma once

#include <QLabel>

namespace torvane {

// A picture that reacts to a left click, as the rescan icon and the logo do.
class ClickableLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace torvane
