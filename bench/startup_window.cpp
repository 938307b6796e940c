// The program's start as the start-up benchmark sees it: the same steps as the program
// (the application, its set-up, the main window with the default profile beside the
// executable), reporting once the window is shown instead of running on.
#include "StartupProbe.h"
#include "ui/Application.h"
#include "ui/MainForm.h"

int main(int argc, char *argv[])
{
    return bench::runProbe(argc, argv, torvane::setUpApplication,
                           [] { return std::make_unique<TMainForm>(); });
}
