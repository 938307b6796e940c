// A third baseline of the start-up benchmark: the bare Qt window at the program's client
// size with one line of text in Qt's default font. Beside the bare window it shows what
// any window that draws text pays (the system's font configuration, one font, a frame
// buffer of that size) before the program's own work begins.
#include "StartupProbe.h"

#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    return bench::runProbe(
        argc, argv, [](QApplication &) {},
        [] {
            auto window = std::make_unique<QMainWindow>();
            auto *text = new QLabel(QStringLiteral("Basic"), window.get());
            text->setFixedSize(678, 586);
            window->setCentralWidget(text);
            return window;
        });
}
