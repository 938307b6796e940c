// The window on a real X server with a window manager (run by run-under-x.sh): what the
// window system holds and does, which the offscreen platform cannot show. Captions read
// back with xprop, key presses sent with xdotool through XTest to the active window,
// the window's place on small and scaled screens, and the focus after a rejection.

#include "link/CommsError.h"
#include "settings/FieldTable.h"
#include "support/LinkBench.h"
#include "support/MessageBoxWatcher.h"
#include "support/ProfileText.h"
#include "support/TestValues.h"
#include "system/SerialPortList.h"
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
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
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
#include <sys/stat.h>
#include <unistd.h>

using namespace torvane;
using torvane::test::LinkBench;

namespace {

const QString kTitle = QString::fromLatin1(kApplicationTitle);

// How long to wait for the window system to answer: a window mapped, framed or
// activated, a key press arriving. Generous, for a loaded machine; a passing wait ends
// as soon as its condition holds.
constexpr int kWindowSystemMs = 15000;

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

// The numbers of a property of CARDINAL type, as xprop prints them ("NAME = 1, 2, 3").
QList<int> cardinals(const QStringList &xpropArguments)
{
    const QString line = run("xprop", QStringList{"-notype"} + xpropArguments);
    const qsizetype from = line.indexOf(QLatin1String(" = "));
    QList<int> numbers;
    if (from < 0)
        return numbers;
    for (const QString &part : line.mid(from + 3).split(QLatin1Char(',')))
        numbers << part.trimmed().toInt();
    return numbers;
}

// The window manager's frame around a window, as the X server holds it, in device
// pixels: the window's place on the root window and the frame's extents around it. An
// empty rectangle while the window is not framed.
QRect frameOnScreen(WId window)
{
    const QString id = QStringLiteral("0x%1").arg(window, 0, 16);
    const QList<int> extents = cardinals({"-id", id, "_NET_FRAME_EXTENTS"}); // l, r, t, b
    const QString info = run("xwininfo", {"-id", id});
    auto field = [&](const QString &name) {
        const qsizetype at = info.indexOf(name + QLatin1Char(':'));
        return at < 0 ? -1
                      : info.mid(at + name.size() + 1)
                            .section(QLatin1Char('\n'), 0, 0)
                            .trimmed()
                            .toInt();
    };
    if (extents.size() != 4 || field("Width") <= 0)
        return {};
    const QRect client(field("Absolute upper-left X"), field("Absolute upper-left Y"),
                       field("Width"), field("Height"));
    return client.adjusted(-extents[0], -extents[2], extents[1], extents[3]);
}

// The area the window manager leaves for windows (the screen less its panels), in device
// pixels.
QRect workArea()
{
    const QList<int> area = cardinals({"-root", "_NET_WORKAREA"});
    return area.size() >= 4 ? QRect(area[0], area[1], area[2], area[3]) : QRect();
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

// Counts the wheel events that reach a control (its own or passed on by a child).
class WheelCount : public QObject
{
public:
    explicit WheelCount(QWidget &control) : QObject(&control) { control.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel)
            ++count;
        return false;
    }
};

// A real turn of the mouse wheel, one notch down, with the pointer over the control's
// centre (in the X server's pixels).
bool turnWheelOver(QWidget &control)
{
    auto *window = qobject_cast<QMainWindow *>(control.window());
    if (QScrollArea *scroll = window ? ScreenFit::of(*window).scrollArea() : nullptr)
        scroll->ensureWidgetVisible(&control);
    const qreal scale = control.devicePixelRatioF();
    const QPoint centre = control.mapToGlobal(control.rect().center()) * scale;
    // XTest events keep their order: the click comes where the move put the pointer.
    return run("xdotool", {"mousemove", QString::number(centre.x()), QString::number(centre.y()),
                           "click", "5"})
        .isEmpty();
}

// The control has the keyboard focus, itself or through its edit line.
bool holdsFocus(const QWidget *control)
{
    QWidget *focus = QApplication::focusWidget();
    return focus && (focus == control || control->isAncestorOf(focus));
}

// Every field's value and text, to show that something changed none of them.
QStringList fieldValues(const TMainForm &form)
{
    QStringList values;
    for (int i = 0; i < kFieldCount; ++i)
        values << QStringLiteral("%1=%2 %3")
                      .arg(fieldName(FieldId(i)))
                      .arg(form.value(FieldId(i)))
                      .arg(form.text(FieldId(i)));
    values << form.cbbPort->currentText();
    return values;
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
    void wheelChangesOnlyTheFocusedField_data();
    void wheelChangesOnlyTheFocusedField();
    void pageKeysFromAnyControl_data();
    void pageKeysFromAnyControl();
    void loadByKeyboardLeavesNoCompletionList();

    void windowOnScreen();

    void focusAfterRejection();
    void focusAfterFileDialogError_data();
    void focusAfterFileDialogError();
    void pageScreenshots();

private:
    bool activate(QWidget &window);
    // The window active on the page, two ports in its list; the named control, or null.
    QWidget *activeOnPage(const QString &control, int page);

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
    // A loaded machine may take seconds to map, frame and activate a window.
    if (!window.isVisible()) {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window, 20000)) {
            qWarning("the window was not exposed within 20 s");
            return false;
        }
    }
    // Through the window manager, as a click on the window would; asked again now and
    // then in case the request came before the window manager had taken the window on.
    const QString id = QString::number(window.winId());
    QElapsedTimer sinceAsked;
    bool asked = false;
    const bool active = QTest::qWaitFor(
        [&] {
            if (activeWindow() == window.winId() && window.isActiveWindow())
                return true;
            if (!asked || sinceAsked.elapsed() > 1000) {
                run("xdotool", {"windowactivate", id});
                sinceAsked.start();
                asked = true;
            }
            return false;
        },
        20000);
    if (!active)
        qWarning("the window was not active within 20 s (active: %s)",
                 qPrintable(run("xdotool", {"getactivewindow"})));
    return active;
}

QWidget *tst_WindowSystem::activeOnPage(const QString &control, int page)
{
    TMainForm &f = *m_form;
    if (!activate(f))
        return nullptr;
    f.cbbPort->clear();
    f.cbbPort->addItems({"first", "second"});
    f.cbbPort->setCurrentIndex(0);
    f.pctrlProfile->setCurrentIndex(page);
    return f.findChild<QWidget *>(control);
}

// ---- Captions, as the window system holds them ----

void tst_WindowSystem::mainWindowCaptions()
{
    TMainForm &f = *m_form;
    QVERIFY(activate(f));
    QCOMPARE(windowSystemName(f.winId()), kTitle);

    // After a load the file's name, and nothing appended to it.
    QVERIFY(torvane::test::writeFile(m_temp.filePath("shop.el"),
                                     torvane::test::completeProfile({"Basic/LC=20"})));
    f.fileDialogStandIn = [&](QFileDialog &) { return m_temp.filePath("shop.el"); };
    f.mnLoad->trigger();
    QCOMPARE(f.ActiveFile, m_temp.filePath("shop.el"));
    QTRY_COMPARE_WITH_TIMEOUT(windowSystemName(f.winId()),
                              QStringLiteral("Torvane Configuration Tool - shop.el"),
                              kWindowSystemMs);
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
    QTest::newRow("Backup Label") << "mnBackupLabel"
                                  << "Backup Label";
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
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), f.btnPortDisconnect, kWindowSystemMs);
    QSignalSpy clicked(f.btnPortDisconnect, &QPushButton::clicked);

    QVERIFY(pressKey(key));
    QTRY_COMPARE_WITH_TIMEOUT(clicked.count(), 1, kWindowSystemMs);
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
    QTRY_VERIFY_WITH_TIMEOUT(f.speBasCurrLim->isAncestorOf(QApplication::focusWidget()) ||
                                 QApplication::focusWidget() == f.speBasCurrLim,
                             kWindowSystemMs);

    QVERIFY(pressKey("Return"));
    QVERIFY(pressKey("KP_Enter"));
    QVERIFY(pressKey("5")); // a later key still arrives, so the two before it were handled
    QTRY_COMPARE_WITH_TIMEOUT(f.speBasCurrLim->value(), 185, kWindowSystemMs);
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
    QTRY_VERIFY_WITH_TIMEOUT(f.cbbPort->findText("first") < 0, kWindowSystemMs);
    QCOMPARE(f.cbbPort->count(), found.size());
    QCOMPARE(f.cbbPort->currentIndex(), found.isEmpty() ? -1 : 0);
    QCOMPARE(m_boxes->count(), 0);
}

void tst_WindowSystem::wheelChangesOnlyTheFocusedField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("focused");
    const struct
    {
        const char *kind;
        const char *field;
        int page;
    } fields[] = {
        {"number entry", "speBasCurrLim", 0},    {"number entry", "spePASKeepCurr", 1},
        {"pick list", "cbbBasWheelDiam", 0},     {"pick list", "edThrSpeedLim", 2},
        {"low-battery list", "cbbBasLowBat", 0}, {"port list", "cbbPort", 0},
    };
    for (const auto &row : fields) {
        for (const bool focused : {false, true})
            QTest::addRow("%s %s, %s", row.kind, row.field, focused ? "focused" : "not focused")
                << row.field << row.page << focused;
    }
}

// The wheel over a field changes it only while it has the focus; over any other field
// it changes nothing, and takes no focus.
void tst_WindowSystem::wheelChangesOnlyTheFocusedField()
{
    QFETCH(QString, field);
    QFETCH(int, page);
    QFETCH(bool, focused);
    TMainForm &f = *m_form;
    QWidget *control = activeOnPage(field, page);
    QVERIFY(control);
    QWidget *elsewhere = control == f.cbbPort ? static_cast<QWidget *>(f.btnPortConnect)
                                              : static_cast<QWidget *>(f.cbbPort);
    QWidget *focus = focused ? control : elsewhere;
    focus->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(holdsFocus(focus), kWindowSystemMs);
    const QStringList before = fieldValues(f);
    auto *wheels = new WheelCount(*control);

    QVERIFY(turnWheelOver(*control));
    QTRY_VERIFY_WITH_TIMEOUT(wheels->count > 0, kWindowSystemMs);
    QCoreApplication::processEvents();
    if (focused)
        QVERIFY(fieldValues(f) != before);
    else
        QCOMPARE(fieldValues(f), before);
    QVERIFY(holdsFocus(focus));
    QCOMPARE(m_boxes->count(), 0);
}

void tst_WindowSystem::pageKeysFromAnyControl_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("shown");
    QTest::newRow("pick list, Ctrl+PgDn") << "cbbBasSpdMtrType" << 0 << "ctrl+Next" << 1;
    QTest::newRow("pick list, Ctrl+PgUp") << "cbbPASSpdLim" << 1 << "ctrl+Prior" << 0;
    QTest::newRow("pick list, Ctrl+Tab") << "edThrSpeedLim" << 2 << "ctrl+Tab" << 0;
    QTest::newRow("pick list, Ctrl+Shift+Tab") << "cbbThrMode" << 2 << "ctrl+shift+Tab" << 1;
    QTest::newRow("number entry, Ctrl+PgDn") << "spePASKeepCurr" << 1 << "ctrl+Next" << 2;
    QTest::newRow("number entry, Ctrl+Shift+Tab") << "speBasCurrLim" << 0 << "ctrl+shift+Tab" << 2;
    QTest::newRow("low-battery list, Ctrl+PgDn") << "cbbBasLowBat" << 0 << "ctrl+Next" << 1;
    QTest::newRow("low-battery list, Ctrl+Tab") << "cbbBasLowBat" << 0 << "ctrl+Tab" << 1;
    QTest::newRow("port list, Ctrl+PgUp") << "cbbPort" << 1 << "ctrl+Prior" << 0;
    QTest::newRow("button, Ctrl+Tab") << "btnPortConnect" << 1 << "ctrl+Tab" << 2;
}

// The page keys switch pages from any control and change no value on the way.
void tst_WindowSystem::pageKeysFromAnyControl()
{
    QFETCH(QString, control);
    QFETCH(int, page);
    QFETCH(QString, key);
    QFETCH(int, shown);
    TMainForm &f = *m_form;
    QWidget *widget = activeOnPage(control, page);
    QVERIFY(widget);
    widget->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(holdsFocus(widget), kWindowSystemMs);
    const QStringList before = fieldValues(f);

    QVERIFY(pressKey(key));
    QTRY_COMPARE_WITH_TIMEOUT(f.pctrlProfile->currentIndex(), shown, kWindowSystemMs);
    QCOMPARE(fieldValues(f), before);
    QCOMPARE(m_boxes->count(), 0);
}

// Ctrl+L, a name typed, Enter: the profile loads and nothing of the dialog stays on the
// screen, so the next Ctrl+L opens the dialog again.
void tst_WindowSystem::loadByKeyboardLeavesNoCompletionList()
{
    const QString name = m_temp.filePath("shop.el");
    QVERIFY(torvane::test::writeFile(name, torvane::test::completeProfile({"Basic/LC=17"})));
    QVERIFY(
        torvane::test::writeFile(m_temp.filePath("shop2.el"), torvane::test::completeProfile({})));
    TMainForm &f = *m_form;
    QVERIFY(activate(f));
    f.speBasCurrLim->setFocus();

    // Typed into the real dialog as a person types, once it is up, so that it offers its
    // completions for the name; Enter once the whole name is in.
    QTimer typer;
    typer.setInterval(50);
    bool typed = false;
    connect(&typer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isActiveWindow())
            return;
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!typed) {
            typed = true;
            run("xdotool", {"type", "--delay", "20", name});
        } else if (edit && edit->text() == name) {
            typer.stop();
            pressKey("Return");
        }
    });
    typer.start();
    QVERIFY(pressKey("ctrl+l"));
    QTRY_COMPARE_WITH_TIMEOUT(f.ActiveFile, name, kWindowSystemMs);
    QCOMPARE(f.speBasCurrLim->value(), 17);
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), kWindowSystemMs);
    QTest::qWait(300); // a list that would stay has had its turn to show
    for (QWidget *top : QApplication::topLevelWidgets())
        QVERIFY2(!top->isVisible() || top == &f, qPrintable(top->metaObject()->className()));

    QStringList dialogs;
    f.fileDialogStandIn = [&](QFileDialog &opened) {
        dialogs << opened.objectName();
        return QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), f.winId(), kWindowSystemMs);
    QVERIFY(pressKey("ctrl+l"));
    QTRY_COMPARE_WITH_TIMEOUT(dialogs, QStringList{"LoadFileDialog"}, kWindowSystemMs);
}

// ---- Small and scaled screens ----

void tst_WindowSystem::windowOnScreen()
{
    TMainForm &f = *m_form;
    QVERIFY(activate(f));
    // Once the window manager has framed the window and the program has placed it, the
    // X server's own record of the frame must agree.
    QTRY_VERIFY_WITH_TIMEOUT(ScreenFit::of(f).isSettled(), 20000);
    const QRect available = workArea();
    QRect frame;
    QTRY_VERIFY_WITH_TIMEOUT(!(frame = frameOnScreen(f.winId())).isEmpty(), kWindowSystemMs);
    qInfo("screen %dx%d at scale %.2f, work area %d,%d %dx%d, frame %d,%d %dx%d (device pixels)",
          f.screen()->geometry().width(), f.screen()->geometry().height(), f.devicePixelRatioF(),
          available.x(), available.y(), available.width(), available.height(), frame.x(), frame.y(),
          frame.width(), frame.height());
    QVERIFY(!available.isEmpty());

    // The title bar, the menu and the client area's top-left are on the screen.
    QVERIFY(available.contains(frame.topLeft()));
    QScrollArea *scroll = ScreenFit::of(f).scrollArea();
    QWidget *client = scroll ? scroll->widget() : f.centralWidget();
    QCOMPARE(client->size(), QSize(678, 586));

    // The window as designed, with its frame, in the window's own (scaled) pixels.
    const qreal scale = f.devicePixelRatioF();
    const QSize frameExtra = (frame.size() - f.geometry().size() * scale) / scale;
    const QSize designed = QSize(678, 586) + QSize(0, f.menuBar()->height()) + frameExtra;
    const QSize room = available.size() / scale;
    if (designed.width() <= room.width() && designed.height() <= room.height()) {
        // It fits: exactly as designed, centred to the pixel (twice the centre, so that
        // an odd size does not round).
        QVERIFY(!scroll);
        QVERIFY2(qAbs(2 * frame.x() + frame.width() - 2 * available.x() - available.width()) <= 2,
                 "not centred across");
        QVERIFY2(qAbs(2 * frame.y() + frame.height() - 2 * available.y() - available.height()) <= 2,
                 "not centred down");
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
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), f.btnWriteFlash, kWindowSystemMs);
    QVERIFY(pressKey("Return"));
    QVERIFY(bench.boxes().waitForCount(1, 10000));
    QCOMPARE(bench.boxes().last().text, QStringLiteral("Speed Limit error, please reset!"));
    // Beneath it, where the chain stopped.
    QCOMPARE(bench.boxes().last().informative,
             QStringLiteral("Written: Basic.\nRefused: Pedal Assist.\nNot sent: Throttle Handle."));

    // Once the box has gone, the window is active again, on the page of the rejected
    // field, with the keyboard focus really in it.
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), f.winId(), kWindowSystemMs);
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), f.windowHandle(), kWindowSystemMs);
    QCOMPARE(f.pctrlProfile->currentIndex(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(f.cbbPASSpdLim),
                              kWindowSystemMs);
}

void tst_WindowSystem::focusAfterFileDialogError_data()
{
    QTest::addColumn<QString>("keys");    // that open the dialog
    QTest::addColumn<QString>("name");    // typed into the dialog, in the test's folder
    QTest::addColumn<QString>("prepare"); // what lies there
    QTest::newRow("Load of a named pipe") << "ctrl+l"
                                          << "pipe.el"
                                          << "fifo";
    QTest::newRow("Load without permission") << "ctrl+l"
                                             << "locked.el"
                                             << "unreadable";
    QTest::newRow("Save As into a missing folder") << "alt+f a"
                                                   << "missing/shop.el"
                                                   << "";
}

// After an error box raised from a file dialog's close check, the dialog and the box
// are gone and the keyboard is the main window's again: its shortcuts work at once.
void tst_WindowSystem::focusAfterFileDialogError()
{
    QFETCH(QString, keys);
    QFETCH(QString, name);
    QFETCH(QString, prepare);
    const QString path = m_temp.filePath(name);
    if (prepare == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    if (prepare == "unreadable") {
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        QVERIFY(torvane::test::writeFile(path, "[Basic]\r\n"));
        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    }

    TMainForm &f = *m_form;
    QVERIFY(activate(f));
    f.speBasCurrLim->setFocus();
    // Typed into the real dialog, as a person would, once it is up.
    QTimer typer;
    typer.setInterval(50);
    connect(&typer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isActiveWindow())
            return;
        typer.stop();
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        edit->setText(path);
        pressKey("Return");
    });
    // The box is answered as a person answers it: once the window manager has made it
    // the active window, by a real key press.
    m_boxes->setAnswering(false);
    QTimer answerer;
    answerer.setInterval(50);
    connect(&answerer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isActiveWindow() || activeWindow() != box->winId())
            return;
        answerer.stop();
        pressKey("Return");
    });
    typer.start();
    answerer.start();
    for (const QString &key : keys.split(' '))
        QVERIFY(pressKey(key));
    QVERIFY(m_boxes->waitForCount(1, 20000));
    QCOMPARE(m_boxes->last().icon, QMessageBox::Critical);

    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), kWindowSystemMs);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), f.winId(), kWindowSystemMs);
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), f.windowHandle(), kWindowSystemMs);
    QVERIFY(QApplication::focusWidget());
    // The keyboard reaches the window: Ctrl+L opens the load dialog again.
    QStringList dialogs;
    f.fileDialogStandIn = [&](QFileDialog &dialog) {
        dialogs << dialog.objectName();
        return QString();
    };
    QVERIFY(pressKey("ctrl+l"));
    QTRY_COMPARE_WITH_TIMEOUT(dialogs, QStringList{"LoadFileDialog"}, kWindowSystemMs);
    QVERIFY(f.ActiveFile.isEmpty());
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
        QCoreApplication::sendPostedEvents(); // the shown page's layout
        QVERIFY(f.grab().save(QDir(folder).filePath(files[page])));
    }
}

QTEST_MAIN(tst_WindowSystem)
#include "tst_window_system.moc"
