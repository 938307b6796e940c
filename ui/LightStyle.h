#pragma once

#include <QProxyStyle>

namespace torvane {

// Fusion, drawing spin boxes, combo boxes and push buttons with the application's
// palette whenever the widget's palette has the same colours.
//
// Fusion keeps each frame it draws in the pixmap cache under a key that includes the
// palette's cache key. Once the application has a palette of its own, Qt gives every
// widget a copy with a key of its own, so no two widgets ever share a cached frame and
// the first paint draws each of the window's dozens of entries from scratch. Drawing
// with the one application palette lets equal frames be drawn once; the colours, and
// so every pixel, stay the same.
class LightStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget = nullptr) const override;
};

} // namespace torvane
