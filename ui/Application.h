#pragma once

#include "settings/ProgramName.h"

#include <QString>
#include <QStringList>

class QApplication;

namespace torvane {

// Gives a fresh application object the program's look, fonts, title and version.
void setUpApplication(QApplication &app);

// What torvane-config prints for --version or --help (its only options), and null for
// any other command line, which is ignored as ever.
QString commandLineAnswer(const QStringList &arguments);

// The whole program: the application, the window, the event loop. Returns when the
// window has closed.
int runProgram(int argc, char *argv[]);

} // namespace torvane
