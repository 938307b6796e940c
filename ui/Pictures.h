#pragma once

#include <QIcon>

namespace torvane {

// The pictures built into the program (ui/pictures.qrc, made by tools/make-pictures.cpp):
// ":/pictures/icon-<size>.png", ":/pictures/logo.png", ":/pictures/rescan.png".
void loadPictures();

// The program icon in all its sizes, 16 to 256 px.
QIcon programIcon();

} // namespace torvane
