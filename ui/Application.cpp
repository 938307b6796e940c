#include "ui/Application.h"

#include "ui/MainForm.h"
#include "ui/Pictures.h"
#include "ui/Theme.h"
#include "ui/WindowFonts.h"

#include <QApplication>

namespace torvane {

void setUpApplication(QApplication &app)
{
    // First, so the pictures decode on another core while the fonts load.
    loadPictures();
    applyLightTheme(app);
    // No display name: Qt would append it to every caption that does not end with it
    // ("Information — KVX ..."). The title is set where it belongs instead: the first
    // caption of the window and the error report's caption.
    QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    QApplication::setApplicationVersion(QString::fromLatin1(TORVANE_VERSION));
    loadWindowFonts();
    QApplication::setFont(windowFont());
    QApplication::setWindowIcon(programIcon());
}

int runProgram(int argc, char *argv[])
{
    // The program takes no command line: not even Qt's own options reach the application.
    int programOnly = argc > 0 ? 1 : 0;
    QApplication app(programOnly, argv);
    setUpApplication(app);
    TMainForm MainForm;
    MainForm.show();
    return app.exec();
}

} // namespace torvane
