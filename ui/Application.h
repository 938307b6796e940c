#pragma once

#include "settings/ProgramName.h"

#include <QString>
#include <QStringList>

class QApplication;
class TMainForm;

namespace torvane {

// Gives a fresh application object the program's look, fonts, title and version.
void setUpApplication(QApplication &app);

// What torvane-config prints for --version or --help (its only options), and null for
// any other command line.
QString commandLineAnswer(const QStringList &arguments);

// The profile named on the command line (one argument that is no option), as given, or
// null. A file manager opens a profile this way; anything else is ignored as ever.
QString commandLineProfile(const QStringList &arguments);

// Shows the window; a profile named in arguments then loads as File > Load would load
// it, with Load's boxes for a file that cannot be read or is no profile.
void startWindow(TMainForm &window, const QStringList &arguments);

// The whole program: the application, the window, the event loop. Returns when the
// window has closed.
int runProgram(int argc, char *argv[]);

} // namespace torvane
