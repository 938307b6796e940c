// The second baseline of the start-up benchmark: an empty main window in an application
// set up exactly as the program's (look, fonts, pictures, title), shown the same way, so
// that the set-up's share shows apart from the window's.
#include "StartupProbe.h"
#include "ui/Application.h"

#include <QMainWindow>

int main(int argc, char *argv[])
{
    bench::mark("main");
    QApplication app(argc, argv);
    bench::mark("application");
    torvane::setUpApplication(app);
    bench::mark("set-up");
    QMainWindow window;
    bench::mark("window");
    bench::ShownReporter reporter(window);
    window.show();
    bench::mark("show");
    return app.exec();
}
