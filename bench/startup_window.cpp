// The program's start as the start-up benchmark sees it: the same steps as the program
// (application, its set-up, the main window with the default profile beside the
// executable), reporting once the window is shown instead of running on.
#include "StartupProbe.h"
#include "ui/Application.h"
#include "ui/MainForm.h"

int main(int argc, char *argv[])
{
    bench::mark("main");
    QApplication app(argc, argv);
    bench::mark("application");
    torvane::setUpApplication(app);
    bench::mark("set-up");
    TMainForm MainForm;
    bench::mark("window");
    bench::ShownReporter reporter(MainForm);
    MainForm.show();
    bench::mark("show");
    return app.exec();
}
