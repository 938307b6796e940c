// A third baseline of the start-up benchmark: the bare Qt window at the program's client
// size with one line of text in Qt's default font. Beside the bare window it shows what
// any window that draws text pays (the system's font configuration, one font, a frame
// buffer of that size) before the program's own work begins.
#include "StartupProbe.h"

#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    bench::mark("main");
    QApplication app(argc, argv);
    bench::mark("application");
    bench::mark("set-up");
    QMainWindow window;
    auto *text = new QLabel(QStringLiteral("Basic"), &window);
    text->setFixedSize(678, 586);
    window.setCentralWidget(text);
    bench::mark("window");
    bench::ShownReporter reporter(window);
    window.show();
    bench::mark("show");
    return app.exec();
}
