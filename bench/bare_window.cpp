// The baseline of the start-up benchmark: the barest Qt program with a window. An
// application, an empty main window, show, nothing else.
#include "StartupProbe.h"

#include <QMainWindow>

int main(int argc, char *argv[])
{
    bench::mark("main");
    QApplication app(argc, argv);
    bench::mark("application");
    bench::mark("set-up");
    QMainWindow window;
    bench::mark("window");
    bench::ShownReporter reporter(window);
    window.show();
    bench::mark("show");
    return app.exec();
}
