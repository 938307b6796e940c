#include "ui/LightStyle.h"

#include <QApplication>
#include <QStyleOption>

namespace torvane {

namespace {

// Draws with a copy of the option that carries the application's palette, when the
// option is of type Option and its palette differs from the application's only in its
// cache key. Returns false when it drew nothing.
template <typename Option, typename Draw>
bool drawWithApplicationPalette(const QStyleOption *option, Draw draw)
{
    const auto *typed = qstyleoption_cast<const Option *>(option);
    if (!typed)
        return false;
    const QPalette application = QApplication::palette();
    if (typed->palette.cacheKey() == application.cacheKey() || typed->palette != application)
        return false;
    Option shared(*typed);
    shared.palette = application;
    shared.palette.setCurrentColorGroup(typed->palette.currentColorGroup());
    draw(&shared);
    return true;
}

} // namespace

void LightStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    if (element == CE_PushButton &&
        drawWithApplicationPalette<QStyleOptionButton>(option, [&](const QStyleOption *o) {
            QProxyStyle::drawControl(element, o, painter, widget);
        }))
        return;
    QProxyStyle::drawControl(element, option, painter, widget);
}

void LightStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                    QPainter *painter, const QWidget *widget) const
{
    const auto draw = [&](const QStyleOption *o) {
        QProxyStyle::drawComplexControl(control, static_cast<const QStyleOptionComplex *>(o),
                                        painter, widget);
    };
    if (control == CC_SpinBox && drawWithApplicationPalette<QStyleOptionSpinBox>(option, draw))
        return;
    if (control == CC_ComboBox && drawWithApplicationPalette<QStyleOptionComboBox>(option, draw))
        return;
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

} // namespace torvane
