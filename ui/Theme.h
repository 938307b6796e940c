#pragma once

class QApplication;
class QPalette;

namespace torvane {

// The program's light look: Qt's Fusion style with our own palette of light slate
// surfaces, dark slate text and emerald accents.
QPalette lightThemePalette();
void applyLightTheme(QApplication &app);

} // namespace torvane
