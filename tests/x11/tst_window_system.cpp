// The window on a real X server with a window manager (run by run-under-x.sh): what the
// window system holds and does, which the offscreen platform cannot show. Captions read
// back with xprop, key presses sent with xdotool through XTest to the active window,
// the window's place on small and scaled screens, and the focus after a rejection.

#include "link/CommsError.h"
#include "link/SerialPortList.h"
#include "settings/FieldTable.h"
#include "support/LinkBench.h"
#include "support/MessageBoxWatcher.h"
#include "support/TestValues.h"
#include "ui/Application.h"
#include "ui/ErrorReport.h"
#include "ui/MainForm.h"
#include "ui/NumberEdit.h"
#include "ui/PickList.h"
#include "ui/ProfileFileDialog.h"
#include "ui/ScreenFit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using namespace torvane;
using torvane::test::LinkBench;

namespace {

const QString kTitle = QString::fromLatin1(kApplicationTitle);

QString programFolder()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QStringLiteral("(%1 failed: %2)")
            .arg(program, QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A window's name as the window system holds it: _NET_WM_NAME, and WM_NAME when it
// differs (both must be the caption).
QString windowSystemName(WId window)
{
    const QString id = QStringLiteral("0x%1").arg(window, 0, 16);
    const QString net = run("xprop", {"-id", id, "-notype", "_NET_WM_NAME"});
    const QString legacy = run("xprop", {"-id", id, "-notype", "WM_NAME"});
    auto value = [](const QString &line) {
        const qsizetype from = line.indexOf(QLatin1String(" = \""));
        return from < 0 ? line : line.mid(from + 4).chopped(1);
    };
    if (value(net) != value(legacy))
        return value(net) + QStringLiteral(" | WM_NAME ") + value(legacy);
    return value(net);
}

// Left, right, top and bottom of the window manager's frame around a window.
QList<int> frameExtents(WId window)
{
    const QString line = run("xprop", {"-id", QStringLiteral("0x%1").arg(window, 0, 16), "-notype",
                                       "_NET_FRAME_EXTENTS"});
    const qsizetype from = line.indexOf(QLatin1String(" = "));
    QList<int> extents;
    if (from < 0)
        return extents;
    for (const QString &part : line.mid(from + 3).split(QLatin1Char(',')))
        extents << part.trimmed().toInt();
    return extents;
}

WId activeWindow()
{
    return run("xdotool", {"getactivewindow"}).toULongLong();
}

// A real key press, from the X server's keyboard to whatever window is active.
bool pressKey(const QString &key)
{
    return run("xdotool", {"key", "--clearmodifiers", key}).isEmpty();
}

// Runs action, which opens one modal window; while that window is up and shown by the
// window system, reads its name there and closes it. Returns the name.
QString captionOfModal(const std::function<void()> &action, QString *informativeText = nullptr)
{
    QString caption = QStringLiteral("(no window)");
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->windowHandle() || !modal->windowHandle()->isExposed())
            return;
        poll.stop();
        caption = windowSystemName(modal->winId());
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            if (informativeText)
                *informativeText = box->informativeText();
            box->done(QMessageBox::Ok);
        } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            dialog->reject();
        }
    });
    poll.start();
    action();
    return caption;
}

} // namespace

class tst_WindowSystem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void mainWindowCaptions();
    void boxCaptions_data();
    void boxCaptions();
    void dialogCaptions_data();
    void dialogCaptions();
    void helpDocumentWithoutViewer();

    void enterAndSpaceClickButtons_data();
    void enterAndSpaceClickButtons();
    void enterInNumberEntryClicksNothing();
    void f5Rescans();

    void windowOnScreen();

    void focusAfterRejection();
    void pageScreenshots();

private:
    bool activate(QWidget &window);

    std::unique_ptr<MessageBoxWatcher> m_boxes;
    std::unique_ptr<TMainForm> m_form;
    QTemporaryDir m_temp;
    bool m_madeProfilesFolder = false;
};

void tst_WindowSystem::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    setUpApplication(*qApp);
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY2(!QFile::exists(programFolder() + "Help.pdf"),
             "a help document beside the test program would be opened");
    QVERIFY(m_temp.isValid());
    m_madeProfilesFolder = QDir(programFolder()).mkdir("Profiles");
    // A window manager frames and activates the windows, as on a desktop.
    QVERIFY2(run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id"),
             "no window manager runs on this display");
}

void tst_WindowSystem::cleanupTestCase()
{
    if (m_madeProfilesFolder)
        QDir(programFolder()).rmdir("Profiles");
}

void tst_WindowSystem::init()
{
    m_boxes = std::make_unique<MessageBoxWatcher>();
    m_form = std::make_unique<TMainForm>();
}

void tst_WindowSystem::cleanup()
{
    m_form.reset();
    m_boxes.reset();
    QFile::remove(programFolder() + "Help.pdf");
}

bool tst_WindowSystem::activate(QWidget &window)
{
    if (!window.isVisible()) {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
    }
    // Through the window manager, as a click on the window would.
    run("xdotool", {"windowactivate", "--sync", QString::number(window.winId())});
    return QTest::qWaitForWindowActive(&window) &&
           QTest::qWaitFor([&] { return activeWindow() == window.winId(); }, 3000);
}

// ---- Captions, as the window system holds them ----

void tst_WindowSystem::mainWindowCaptions()
{
    TMainForm &f = *m_form;
    QVERIFY(activate(f));
    QCOMPARE(windowSystemName(f.winId()), kTitle);

    // After a load the file's name, and nothing appended to it.
    QVERIFY(torvane::test::writeFile(m_temp.filePath("shop.el"), "[Basic]\r\nLC=20\r\n"));
    f.fileDialogStandIn = [&](QFileDialog &) { return m_temp.filePath("shop.el"); };
    f.mnLoad->trigger();
    QCOMPARE(f.ActiveFile, m_temp.filePath("shop.el"));
    QTRY_COMPARE(windowSystemName(f.winId()),
                 QStringLiteral("Torvane Configuration Tool - shop.el"));
}

void tst_WindowSystem::boxCaptions_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");

    // The captions the program's boxes carry; none may gain the title.
    QTest::newRow("success") << "Information" << int(MessageIcon::Information);
    QTest::newRow("rejection") << "Error" << int(MessageIcon::Warning);
    QTest::newRow("link failure") << "ERROR" << int(MessageIcon::Error);
    QTest::newRow("missing profile") << "File load error" << int(MessageIcon::Error);
    QTest::newRow("replace question") << "Question" << int(MessageIcon::Question);
    QTest::newRow("error report") << kTitle << -1;
}

void tst_WindowSystem::boxCaptions()
{
    QFETCH(QString, caption);
    QFETCH(int, icon);
    TMainForm &f = *m_form;
    QVERIFY(activate(f));
    m_boxes->setAnswering(false);

    QString details;
    const QString shown = captionOfModal(
        [&] {
            if (icon < 0) {
                reportErrors([] {
                    throw ECommsError(QStringLiteral("Error opening serial port"),
                                      QStringLiteral("Port: /dev/ttyUSB0"));
                });
            } else if (MessageIcon(icon) == MessageIcon::Question) {
                f.askYesNo(QStringLiteral("Replace?"), caption);
            } else {
                f.showMessage(QStringLiteral("Flash read successful"), caption, MessageIcon(icon));
            }
        },
        &details);
    QCOMPARE(shown, caption);
    QCOMPARE(m_boxes->count(), 1);
    if (icon < 0) {
        QCOMPARE(m_boxes->last().text, QStringLiteral("Error opening serial port."));
        QCOMPARE(details, QStringLiteral("Port: /dev/ttyUSB0"));
    }
}

void tst_WindowSystem::dialogCaptions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Load") << "mnLoad"
                          << "Select profile to load";
    QTest::newRow("Save As") << "mnSaveAs"
                             << "Save profile";
}

void tst_WindowSystem::dialogCaptions()
{
    QFETCH(QString, action);
    QFETCH(QString, caption);
    QVERIFY(activate(*m_form));
    auto *item = m_form->findChild<QAction *>(action);
    QVERIFY(item);
    QCOMPARE(captionOfModal([&] { item->trigger(); }), caption);
    QVERIFY(m_form->ActiveFile.isEmpty());
}

void tst_WindowSystem::helpDocumentWithoutViewer()
{
    QVERIFY(activate(*m_form));
    const QString document = programFolder() + "Help.pdf";
    QVERIFY(torvane::test::writeFile(document, "%PDF-1.4\n"));
    m_boxes->setAnswering(false);
    // A handler without that slot: the open request fails, as with no viewer set up.
    QObject noViewer;
    QDesktopServices::setUrlHandler("file", &noViewer, "noSuchSlot");
    QString details;
    const QString caption = captionOfModal(
        [&] {
            pressKey("F1");
            // Until the box has come and gone (a loaded machine may take its time).
            if (!QTest::qWaitFor([&] { return m_boxes->count() > 0; }, 15000))
                qWarning("no box within 15 s");
        },
        &details);
    QDesktopServices::unsetUrlHandler("file");

    QCOMPARE(caption, kTitle);
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->last().text,
             QStringLiteral("No program to open the help document was found."));
    QVERIFY2(details.endsWith("\n" + document), qPrintable(details));
}

// ---- The keyboard, with real key events ----

void tst_WindowSystem::enterAndSpaceClickButtons_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("Enter") << "Return";
    QTest::newRow("keypad Enter") << "KP_Enter";
    QTest::newRow("Space") << "space";
}

void tst_WindowSystem::enterAndSpaceClickButtons()
{
    QFETCH(QString, key);
    TMainForm &f = *m_form;
    QVERIFY(activate(f));
    // Disconnect, because clicking it while disconnected changes nothing but buttons.
    f.setDisconnectEnabled(true);
    f.btnPortDisconnect->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), f.btnPortDisconnect);
    QSignalSpy clicked(f.btnPortDisconnect, &QPushButton::clicked);

    QVERIFY(pressKey(key));
    QTRY_COMPARE(clicked.count(), 1);
    QVERIFY(!f.btnPortDisconnect->isEnabled());
    QCOMPARE(m_boxes->count(), 0);
}

void tst_WindowSystem::enterInNumberEntryClicksNothing()
{
    TMainForm &f = *m_form;
    QVERIFY(activate(f));
    f.setDisconnectEnabled(true);
    f.setBlockButtonsEnabled(true);
    QList<std::shared_ptr<QSignalSpy>> spies;
    for (QPushButton *button : f.findChildren<QPushButton *>())
        spies << std::make_shared<QSignalSpy>(button, &QPushButton::clicked);
    f.speBasCurrLim->setValue(18);
    f.speBasCurrLim->setFocus();
    QTRY_VERIFY(f.speBasCurrLim->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == f.speBasCurrLim);

    QVERIFY(pressKey("Return"));
    QVERIFY(pressKey("KP_Enter"));
    QVERIFY(pressKey("5")); // a later key still arrives, so the two before it were handled
    QTRY_COMPARE(f.speBasCurrLim->value(), 185);
    for (const auto &spy : spies)
        QCOMPARE(spy->count(), 0);
    QCOMPARE(m_boxes->count(), 0);
}

void tst_WindowSystem::f5Rescans()
{
    TMainForm &f = *m_form;
    QVERIFY(activate(f));
    f.cbbPort->clear();
    f.cbbPort->addItems({"first", "second"});
    f.cbbPort->setCurrentIndex(1);
    // From deep inside a page.
    f.pctrlProfile->setCurrentIndex(1);
    f.spePASKeepCurr->setFocus();

    QVERIFY(pressKey("F5"));
    const QStringList found = GetSerialPortList();
    QTRY_VERIFY(f.cbbPort->findText("first") < 0);
    QCOMPARE(f.cbbPort->count(), found.size());
    QCOMPARE(f.cbbPort->currentIndex(), found.isEmpty() ? -1 : 0);
    QCOMPARE(m_boxes->count(), 0);
}

// ---- Small and scaled screens ----

void tst_WindowSystem::windowOnScreen()
{
    TMainForm &f = *m_form;
    QVERIFY(activate(f));
    // The frame as the window manager drew it (Qt's own record of it can lag behind
    // while the window is reframed).
    QList<int> extents;
    QTRY_VERIFY_WITH_TIMEOUT((extents = frameExtents(f.winId())).size() == 4, 10000);
    QTest::qWait(300);
    extents = frameExtents(f.winId());
    // The window system counts device pixels; the window, scaled ones.
    for (int &extent : extents)
        extent = qRound(extent / f.devicePixelRatioF());
    const QRect available = f.screen()->availableGeometry();
    const QRect frame = f.geometry().adjusted(-extents[0], -extents[2], extents[1], extents[3]);
    qInfo("screen %dx%d, available %d,%d %dx%d, frame %d,%d %dx%d", f.screen()->geometry().width(),
          f.screen()->geometry().height(), available.x(), available.y(), available.width(),
          available.height(), frame.x(), frame.y(), frame.width(), frame.height());

    // The title bar, the menu and the client area's top-left are on the screen.
    QVERIFY(available.contains(frame.topLeft()));
    QScrollArea *scroll = ScreenFit::of(f).scrollArea();
    QWidget *client = scroll ? scroll->widget() : f.centralWidget();
    QCOMPARE(client->size(), QSize(678, 586));

    const QSize designed =
        QSize(678, 586) + QSize(0, f.menuBar()->height()) + (frame.size() - f.geometry().size());
    if (designed.width() <= available.width() && designed.height() <= available.height()) {
        // It fits: exactly as designed, centred.
        QVERIFY(!scroll);
        QVERIFY(qAbs(frame.center().x() - available.center().x()) <= 1);
        QVERIFY(qAbs(frame.center().y() - available.center().y()) <= 1);
        return;
    }

    // It does not fit: the whole frame is on the screen, and scrolling reaches every
    // control.
    QVERIFY(scroll);
    QVERIFY2(available.contains(frame), "the frame reaches past the screen");
    QWidget *viewport = scroll->viewport();
    QScrollBar *across = scroll->horizontalScrollBar();
    QScrollBar *down = scroll->verticalScrollBar();
    QCOMPARE(down->maximum(), qMax(0, client->height() - viewport->height()));
    QCOMPARE(across->maximum(), qMax(0, client->width() - viewport->width()));
    for (int page = 0; page < 3; ++page) {
        f.pctrlProfile->setCurrentIndex(page);
        for (QWidget *control : client->findChildren<QWidget *>()) {
            if (!control->isVisibleTo(client) || control->objectName().isEmpty() ||
                control->width() > viewport->width() || control->height() > viewport->height())
                continue;
            const QPoint at = control->mapTo(client, QPoint());
            across->setValue(at.x());
            down->setValue(at.y());
            const QRect shown(control->mapTo(viewport, QPoint()), control->size());
            QVERIFY2(viewport->rect().contains(shown), qPrintable(control->objectName()));
        }
    }
}

// ---- The focus after a rejection ----

void tst_WindowSystem::focusAfterRejection()
{
    m_form.reset();
    LinkBench bench;
    QVERIFY(bench.start());
    TMainForm &f = bench.form();
    QVERIFY(activate(f));
    QVERIFY(bench.connectController());
    bench.emulator().forceStatus('S', 2); // the speed limit

    f.btnWriteFlash->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), f.btnWriteFlash);
    QVERIFY(pressKey("Return"));
    QVERIFY(bench.boxes().waitForCount(1, 10000));
    QCOMPARE(bench.boxes().last().text, QStringLiteral("Speed Limit error, please reset!"));

    // Once the box has gone, the window is active again, on the page of the rejected
    // field, with the keyboard focus really in it.
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), f.winId(), 5000);
    QTRY_COMPARE(QGuiApplication::focusWindow(), f.windowHandle());
    QCOMPARE(f.pctrlProfile->currentIndex(), 1);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f.cbbPASSpdLim));
}

// ---- Pictures of the pages for the documentation ----

void tst_WindowSystem::pageScreenshots()
{
    // Only on request (scripts/screenshots.sh): one PNG per page, with the values and the
    // identity a controller gave.
    const QString folder = qEnvironmentVariable("TORVANE_SCREENSHOT_DIR");
    if (folder.isEmpty())
        QSKIP("TORVANE_SCREENSHOT_DIR not set");
    QVERIFY(QDir().mkpath(folder));
    m_form.reset();
    LinkBench bench;
    QVERIFY(bench.start());
    TMainForm &f = bench.form();
    QVERIFY(activate(f));
    QVERIFY(bench.connectController());
    LinkBench::click(f.btnReadFlash);
    QVERIFY(bench.boxes().waitForCount(1, 15000));
    QCOMPARE(bench.boxes().last().text, QStringLiteral("Flash read successful"));
    f.cbbPort->setFocus();

    const char *const files[] = {"basic.png", "pedal-assist.png", "throttle-handle.png"};
    for (int page = 0; page < 3; ++page) {
        f.pctrlProfile->setCurrentIndex(page);
        QTest::qWait(100);
        QVERIFY(f.grab().save(QDir(folder).filePath(files[page])));
    }
}

QTEST_MAIN(tst_WindowSystem)
#include "tst_window_system.moc"
