// The baseline of the start-up benchmark: the barest Qt program with a window. An
// application, an empty main window, show, nothing else.
#include "StartupProbe.h"

#include <QMainWindow>

int main(int argc, char *argv[])
{
    return bench::runProbe(
        argc, argv, [](QApplication &) {}, [] { return std::make_unique<QMainWindow>(); });
}
