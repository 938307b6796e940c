#pragma once

#include <QFont>

namespace torvane {

// The window's fonts: Tahoma at fixed pixel sizes, so the layout does not depend on the
// screen's dpi. Tahoma comes from Debian's fonts-wine files when they are installed;
// otherwise the closest sans serif takes its place. Bold text beside Wine's Tahoma is
// DejaVu Sans Condensed Bold (fonts-dejavu-extra).
void loadWindowFonts();

QFont windowFont(bool bold = false); // 8 pt: 11 px
QFont tabCaptionFont();              // 16 pt: 21 px

} // namespace torvane
