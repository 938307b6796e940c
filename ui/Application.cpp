#include "ui/Application.h"

#include "ui/AccessibleTexts.h"
#include "ui/MainForm.h"
#include "ui/Pictures.h"
#include "ui/TerminationSignal.h"
#include "ui/Theme.h"
#include "ui/WindowFonts.h"

#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>
#include <cstdio>

#ifdef Q_OS_WIN
// clang-format off
#include <windows.h> // before shellapi.h, which needs it
#include <shellapi.h>
// clang-format on
#endif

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

// The command line as typed. On Windows argv holds only what the ANSI code page can say,
// so a profile's name comes from the system's own wide command line there.
QStringList programArguments(int argc, char *argv[])
{
    QStringList arguments;
#ifdef Q_OS_WIN
    int count = 0;
    if (LPWSTR *wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i)
            arguments << QString::fromWCharArray(wide[i]);
        ::LocalFree(wide);
        return arguments;
    }
#endif
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

void setUpApplication(QApplication &app)
{
    // First, so the pictures decode on another core while the fonts load.
    loadPictures();
    applyLightTheme(app);
    nameApplication();
    loadWindowFonts();
    QApplication::setFont(windowFont());
    QApplication::setWindowIcon(programIcon());
    describeMessageBoxes(app);
}

QString commandLineAnswer(const QStringList &arguments)
{
    if (arguments.size() != 2)
        return {};
    const QString &option = arguments.at(1);
    if (option == QLatin1String("--version") || option == QLatin1String("-v"))
        return QStringLiteral("torvane-config %1\n").arg(QLatin1String(TORVANE_VERSION));
    if (option == QLatin1String("--help") || option == QLatin1String("-h"))
        return QStringLiteral(
            "Usage: torvane-config [PROFILE | --help | --version]\n"
            "The Torvane Configuration Tool's window: connects to an electric-bicycle motor\n"
            "controller over its serial programming lead, reads and writes its settings and\n"
            "keeps them in .el profiles. A PROFILE given is loaded as File > Load would.\n"
            "It takes no other options.\n"
            "\n"
            "  -h, --help     This text.\n"
            "  -v, --version  The version.\n"
            "\n"
            "The manual is Help.pdf beside the program (F1 in the window). From a terminal\n"
            "and in scripts, torvane-cli does the same work: torvane-cli --help.\n");
    return {};
}

QString commandLineProfile(const QStringList &arguments)
{
    if (arguments.size() != 2 || arguments.at(1).isEmpty() || arguments.at(1).startsWith(u'-'))
        return {};
    return arguments.at(1);
}

void startWindow(TMainForm &window, const QStringList &arguments)
{
    window.show();
    const QString given = commandLineProfile(arguments);
    if (given.isNull())
        return;
    // Absolute, so that Save later writes where it was read from whatever the folder.
    const QString path = QFileInfo(given).absoluteFilePath();
    // Once the window is up, so that Load's boxes have their window behind them.
    QTimer::singleShot(0, &window, [&window, path] { window.LoadFileDialogCanClose(path); });
}

int runProgram(int argc, char *argv[])
{
    // --version and --help answer on the terminal and end before any window or display.
    const QStringList arguments = programArguments(argc, argv);
    if (const QString answer = commandLineAnswer(arguments); !answer.isNull()) {
        std::fputs(answer.toLocal8Bit().constData(), stdout);
        return 0;
    }

    // Otherwise the program takes no command line but a profile to load: not even Qt's
    // own options reach the application.
    int programOnly = argc > 0 ? 1 : 0;
    QApplication app(programOnly, argv);
    setUpApplication(app);
    TMainForm MainForm;
    TerminationSignal termination;
    QObject::connect(&termination, &TerminationSignal::requested, &MainForm,
                     &TMainForm::terminationRequested);
    startWindow(MainForm, arguments);
    return app.exec();
}

} // namespace torvane
