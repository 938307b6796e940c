#pragma once

#include <QIcon>
#include <QPixmap>

namespace torvane {

// The pictures built into the program (ui/pictures.qrc, made by tools/make-pictures.cpp):
// ":/pictures/icon-<size>.png", ":/pictures/logo.png", ":/pictures/rescan.png".
// Registers them and starts decoding all of them on a thread of their own; the first
// picture() waits for that.
void loadPictures();

// One of those pictures, by file name ("logo.png"); a null pixmap when there is none.
QPixmap picture(const QString &fileName);

// The program icon in all its sizes, 16 to 256 px.
QIcon programIcon();

} // namespace torvane
