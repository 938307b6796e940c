/*
 * Fills a QPalette from a fixed set of colours and gives it to the application after a style built
 * on Fusion. Each role gets its colour once for all states, and a second pass then changes a few
 * roles for disabled widgets only. Colours shared by several roles stand once, as constants, so a
 * change to one of them reaches all its roles.
 */
#include "ui/Theme.h"

#include "ui/LightStyle.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace torvane {

namespace {

const QColor kSurface(0xe6, 0xeb, 0xf1); // window and button faces: light slate
const QColor kRaised(0xf1, 0xf4, 0xf8);  // button tops, tooltips
const QColor kBase(0xff, 0xff, 0xff);    // entry fields
const QColor kAlternate(0xf4, 0xf6, 0xf9);
const QColor kText(0x1e, 0x29, 0x3b);      // dark slate
const QColor kMutedText(0x94, 0xa3, 0xb8); // disabled text
const QColor kBorderLight(0xff, 0xff, 0xff);
const QColor kBorderMid(0xb8, 0xc2, 0xcf);
const QColor kBorderDark(0x8a, 0x97, 0xa8);
const QColor kShadow(0x4a, 0x55, 0x68);
const QColor kAccent(0x05, 0x96, 0x69); // emerald
const QColor kAccentText(0xff, 0xff, 0xff);
const QColor kLink(0x04, 0x78, 0x57);

} // namespace

QPalette lightThemePalette()
{
    QPalette p;
    p.setColor(QPalette::Window, kSurface);
    p.setColor(QPalette::WindowText, kText);
    p.setColor(QPalette::Base, kBase);
    p.setColor(QPalette::AlternateBase, kAlternate);
    p.setColor(QPalette::ToolTipBase, kRaised);
    p.setColor(QPalette::ToolTipText, kText);
    p.setColor(QPalette::PlaceholderText, kMutedText);
    p.setColor(QPalette::Text, kText);
    p.setColor(QPalette::Button, kRaised);
    p.setColor(QPalette::ButtonText, kText);
    p.setColor(QPalette::BrightText, kAccentText);
    p.setColor(QPalette::Light, kBorderLight);
    // lighter(104) scales the HSV value by 1.04: the blue channel, 241 in kSurface, comes to about
    // 250, between the window colour and the 255 of Light.
    p.setColor(QPalette::Midlight, kSurface.lighter(104));
    p.setColor(QPalette::Mid, kBorderMid);
    p.setColor(QPalette::Dark, kBorderDark);
    p.setColor(QPalette::Shadow, kShadow);
    p.setColor(QPalette::Highlight, kAccent);
    p.setColor(QPalette::HighlightedText, kAccentText);
    p.setColor(QPalette::Link, kLink);
    // darker(120) divides the HSV value by 1.2, so the link's green goes from 120 to 100.
    p.setColor(QPalette::LinkVisited, kLink.darker(120));

    // setColor without a group writes the active, inactive and disabled colours alike, so the
    // disabled ones must follow the calls above; placed earlier, they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, kMutedText);
    p.setColor(QPalette::Disabled, QPalette::Base, kSurface);
    p.setColor(QPalette::Disabled, QPalette::Button, kSurface);
    p.setColor(QPalette::Disabled, QPalette::Highlight, kBorderMid);
    return p;
}

void applyLightTheme(QApplication &app)
{
    // Without Fusion the palette would meet a platform style that ignores it; the
    // program then simply keeps the platform's look.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(new LightStyle(fusion));
    app.setPalette(lightThemePalette());
}

} // namespace torvane
