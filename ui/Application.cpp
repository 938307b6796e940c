#include "ui/Application.h"

#include "link/PortListScan.h"
#include "ui/MainForm.h"
#include "ui/Pictures.h"
#include "ui/TerminationSignal.h"
#include "ui/Theme.h"
#include "ui/WindowFonts.h"

#include <QApplication>

namespace torvane {

namespace {

void nameApplication()
{
    // No display name: Qt would append it to every caption that does not end with it
    // ("Information — KVX ..."). The title is set where it belongs instead: the first
    // caption of the window and the error report's caption.
    QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    QApplication::setApplicationVersion(QString::fromLatin1(TORVANE_VERSION));
}

} // namespace

void startBeforeApplication()
{
    // Named while this is the only thread, so that the scan, which reads the session's
    // port announcements through Qt's lock files, never meets the name being set.
    nameApplication();
    PortListScan::startEarly();
}

void setUpApplication(QApplication &app)
{
    // First, so the pictures decode on another core while the fonts load.
    loadPictures();
    applyLightTheme(app);
    nameApplication();
    loadWindowFonts();
    QApplication::setFont(windowFont());
    QApplication::setWindowIcon(programIcon());
}

int runProgram(int argc, char *argv[])
{
    // The program takes no command line: not even Qt's own options reach the application.
    int programOnly = argc > 0 ? 1 : 0;
    startBeforeApplication();
    QApplication app(programOnly, argv);
    setUpApplication(app);
    TMainForm MainForm;
    TerminationSignal termination;
    QObject::connect(&termination, &TerminationSignal::requested, &MainForm,
                     &TMainForm::terminationRequested);
    MainForm.show();
    return app.exec();
}

} // namespace torvane
