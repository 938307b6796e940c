// The second baseline of the start-up benchmark: an empty main window in an application
// set up exactly as the program's (look, fonts, pictures, title), shown the same way, so
// that the set-up's share shows apart from the window's.
#include "StartupProbe.h"
#include "ui/Application.h"

#include <QMainWindow>

int main(int argc, char *argv[])
{
    return bench::runProbe(argc, argv, torvane::setUpApplication,
                           [] { return std::make_unique<QMainWindow>(); });
}
