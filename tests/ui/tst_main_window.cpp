// The main window on its own: start-up state, controls and their places, keyboard,
// menu shortcuts, the window's own commands and the one error report. The controller
// emulators here only offer ports for the port list and see the port's release; the
// conversation with a controller is tested end to end elsewhere.

#include "link/CommsError.h"
#include "settings/FieldTable.h"
#include "support/MessageBoxWatcher.h"
#include "support/ProfileText.h"
#include "support/TestValues.h"
#include "support/WindowButtons.h"
#include "system/PortAnnouncement.h"
#include "system/SerialPortList.h"
#include "tools/emulator/ControllerEmulator.h"
#include "ui/Application.h"
#include "ui/ClickableLabel.h"
#include "ui/ErrorReport.h"
#include "ui/LowBatCombo.h"
#include "ui/MainForm.h"
#include "ui/NumberEdit.h"
#include "ui/PickList.h"
#include "ui/ProfileFileDialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace torvane;
using enum NextOp;
using torvane::test::blockButtons;

namespace {

// The bare title stands for a window with no profile loaded; it is also the caption expected on
// the error report and on the box for a missing PDF viewer. Once a file is loaded or saved the
// tests expect the file's name after it instead, as in "Torvane Configuration Tool - given.el".
const QString kTitle = QString::fromLatin1(kApplicationTitle);

// Ends in a slash, so callers append a bare name such as "Help.pdf" or "Profiles". It needs the
// application object to exist, so it must not be used to initialise anything at namespace scope.
QString programFolder()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

// Receives the documents the program asks the desktop to open.
class DocumentOpener : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this slot by its name as text, "open", in helpFile(). Renaming it, or
    // moving it out of the slots, would still compile and would make the open request fail at run
    // time.
    void open(const QUrl &url) { opened.append(url); }
};

// Text as the font engine draws it: black on white.
QImage drawn(const QFont &font, const QString &text)
{
    // The image leaves 4 pixels free on each side and 2 above and below, so strokes that overhang
    // their advance width are not cut off. One byte a pixel lets ink() read the grey values
    // straight from the scan lines.
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 8, metrics.height() + 4,
                 QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // drawText() takes the y of the baseline, not of the top edge, hence the ascent added to the 2
    // pixels of margin.
    painter.drawText(4, 2 + metrics.ascent(), text);
    return image;
}

// How much black the text puts down.
qint64 ink(const QImage &image)
{
    // Each pixel adds 255 less its grey: white adds 0, black 255, a smoothed edge something
    // between, so heavier strokes give a larger sum even at the same outline. The inner loop ends
    // at width() and not at the line's byte count, because QImage pads its lines to multiples of
    // four bytes.
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            sum += 255 - line[x];
    }
    return sum;
}

// The widest run of blank columns between the first and the last inked one.
int widestGap(const QImage &image)
{
    // One flag for each column. A column counts as inked as soon as one pixel is darker than 224,
    // so the faintest smoothing beside a stroke still counts as blank; the inner loop stops at the
    // first such pixel.
    QList<bool> inked;
    for (int x = 0; x < image.width(); ++x) {
        bool any = false;
        for (int y = 0; y < image.height() && !any; ++y)
            any = image.pixelColor(x, y).lightness() < 224;
        inked << any;
    }
    // Searching from the first to the last inked column leaves the margins out. With no ink at all
    // indexOf() gives -1, the loop's x >= 0 fails at once and the result is 0.
    const qsizetype first = inked.indexOf(true);
    const qsizetype last = inked.lastIndexOf(true);
    int widest = 0, run = 0;
    for (qsizetype x = first; x >= 0 && x <= last; ++x) {
        // An inked column sets the run back to nothing, a blank one lengthens it. Columns inked,
        // blank, blank, inked, blank, inked give runs of 0, 1, 2, 0, 1, 0 and so a widest gap of
        // 2.
        run = inked[x] ? 0 : run + 1;
        widest = qMax(widest, run);
    }
    return widest;
}

// The numbers are the "kind" column of errorReportBox_data(): 0 is a serial port error with
// details, 1 a conversion error on an empty text, the rest a plain standard exception. The details
// reach the exception for kind 0 alone, so rows of another kind must expect an empty informative
// text.
void throwError(int kind, const QString &details = {})
{
    switch (kind) {
    case 0:
        throw ECommsError(QStringLiteral("Error opening serial port"), details);
    case 1:
        throw EConvertError(QString());
    default:
        throw std::runtime_error("bad thing!");
    }
}

} // namespace

// Qt Test runs initTestCase() once and init() and cleanup() around each data row, so every row
// gets a fresh window and a fresh box watcher. The emulators and their announcements live for the
// whole run: a test that adds one, or sets a fault on one, has to put that back before it ends.
// Many rows use the control's object name as their tag, which the test reads back with
// currentDataTag(), so a row's name there is input and not just a label.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startUpState();
    void startValuesWithoutDefaultProfile_data();
    void startValuesWithoutDefaultProfile();
    void portListAsFound();
    void controlsFoundByName_data();
    void controlsFoundByName();
    void placesAndSizes_data();
    void placesAndSizes();
    void fonts_data();
    void fonts();
    void boldIsVisible_data();
    void boldIsVisible();
    void tooltipsOnlyWhereGiven_data();
    void tooltipsOnlyWhereGiven();
    void keyboardOrder_data();
    void keyboardOrder();

    void menuShortcuts_data();
    void menuShortcuts();
    void commandLine_data();
    void commandLine();
    void profileOnCommandLine_data();
    void profileOnCommandLine();
    void helpFile_data();
    void helpFile();
    void rescanChangesOnlyThePortList();
    void exitEndsAtOnce_data();
    void exitEndsAtOnce();
    void onlyTheFirstShowPreparesTheWindow();
    void exitWithUnsavedPages_data();
    void exitWithUnsavedPages();

    void errorReportText_data();
    void errorReportText();
    void errorReportBox_data();
    void errorReportBox();
    void handlerErrorsReachTheReport();

    void fileDialogStandIn_data();
    void fileDialogStandIn();
    void realDialogRunsCloseCheck();
    void backupIsNeverSavedOver_data();
    void backupIsNeverSavedOver();
    void lowBatteryTyping_data();
    void lowBatteryTyping();
    void fieldAccessOverControls();
    void userFeedbackBoxes_data();
    void userFeedbackBoxes();

private:
    void activate();
    QWidget *named(const char *name) const;

    // The watcher exists before the window is built and goes after it, in init() and cleanup(), so
    // that boxes raised while the window starts or ends can still be counted.
    std::unique_ptr<TMainForm> m_form;
    std::unique_ptr<MessageBoxWatcher> m_boxes;
    // Nothing is put in this folder. It supplies handlerErrorsReachTheReport() with a port path
    // that is certain not to exist.
    QTemporaryDir m_temp;
    // True when this run created the folder itself. mkdir() returns false for a folder that is
    // already there, and such a folder is then left alone by cleanupTestCase().
    bool m_madeProfilesFolder = false;
    // Ports for the port list on any machine: emulators announced in a runtime folder of
    // this test's own, so no other program's announcements reach the list.
    QTemporaryDir m_runtime;
    // Both lists grow and shrink together, so one index means the same emulator in each. Declared
    // after the runtime folder, they are also destroyed before it, the announcements first.
    std::vector<std::unique_ptr<ControllerEmulator>> m_emulators;
    std::vector<std::unique_ptr<PortAnnouncement>> m_announcements;
    bool announceEmulator();
};

void tst_MainWindow::initTestCase()
{
    // Comes before the first window is built, so that the window meets the application in the
    // state this sets up.
    setUpApplication(*qApp);
    // A test closes windows; the test program must go on.
    QApplication::setQuitOnLastWindowClosed(false);
    // The start values test expects 10 in most number fields. A default profile lying here would
    // be loaded instead, and the failures would point at the window rather than at a stray file.
    QVERIFY2(!QFile::exists(programFolder() + "Profiles/DefaultProfile.el"),
             "a default profile beside the test program would change the start values");
    // This check also lets cleanup() delete Help.pdf without a second thought: a document found
    // there later can only have been written by helpFile().
    QVERIFY2(!QFile::exists(programFolder() + "Help.pdf"),
             "a help document beside the test program would be opened");
    QVERIFY(m_temp.isValid());
    // The dialogs start in the profiles folder beside the program, which must exist for
    // a dialog to show it.
    m_madeProfilesFolder = QDir(programFolder()).mkdir("Profiles");

    // Every run starts as the program's first start: no port remembered from a run
    // before, whose emulator may have had the name this run's gets.
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("torvane"),
              QStringLiteral("torvane-config"))
        .clear();

    QVERIFY(m_runtime.isValid());
    // Read, write and search for the owner and nobody else, mode 0700, which is what the XDG Base
    // Directory specification asks of a runtime folder.
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Set before the first announcement and before any window fills its port list, so that
    // announcing and listing look in the same folder.
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    // Two emulators are the fixed stock of the run. portListAsFound() looks for exactly these at
    // the end of the list, and exitEndsAtOnce() connects to the first.
    QVERIFY(announceEmulator());
    QVERIFY(announceEmulator());
}

// Starts an emulator and announces its port. Both objects are held locally until both steps have
// worked; on a failure they are destroyed on return and the two lists stay the same length.
bool tst_MainWindow::announceEmulator()
{
    auto emulator = std::make_unique<ControllerEmulator>();
    if (!emulator->start())
        return false;
    // The port's name is asked for only after start() has succeeded, and before the emulator is
    // moved into the list.
    auto announcement = std::make_unique<PortAnnouncement>(emulator->portName());
    if (!announcement->isActive())
        return false;
    m_emulators.push_back(std::move(emulator));
    m_announcements.push_back(std::move(announcement));
    return true;
}

void tst_MainWindow::cleanupTestCase()
{
    // Announcements go first, so that no port is still on offer while the emulator behind it is
    // already gone.
    m_announcements.clear();
    m_emulators.clear();
    if (m_madeProfilesFolder)
        QDir(programFolder()).rmdir("Profiles");
}

void tst_MainWindow::init()
{
    // The watcher has to be there before the constructor runs: startUpState() counts the boxes
    // raised since this point and expects none.
    m_boxes = std::make_unique<MessageBoxWatcher>();
    m_form = std::make_unique<TMainForm>();
    m_form->show();
    // Tests start from an exposed window, not merely from a shown one, so what the window does on
    // its way to the screen is behind them.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void tst_MainWindow::cleanup()
{
    // The window may be gone already: exitEndsAtOnce() releases it itself, and resetting an empty
    // pointer does nothing. Qt Test calls this after a failed row too, so Help.pdf does not leak
    // into the next one.
    m_form.reset();
    m_boxes.reset();
    QFile::remove(programFolder() + "Help.pdf");
}

// QApplication::focusWidget() is null as long as no window of the program is active, so tests that
// send keys to the focus, or compare it, call this first.
void tst_MainWindow::activate()
{
    m_form->activateWindow();
    QApplication::setActiveWindow(m_form.get());
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

// Finds widgets only, at any depth below the window, and gives null for an unknown name; callers
// check the result before using it. Actions, timers and the serial port are no widgets and need a
// search for their own type.
QWidget *tst_MainWindow::named(const char *name) const
{
    return m_form->findChild<QWidget *>(QString::fromLatin1(name));
}

// ---- Start-up ----

void tst_MainWindow::startUpState()
{
    TMainForm &f = *m_form;
    QCOMPARE(f.windowTitle(), kTitle);
    // The two halves fill the central area without a gap: the tabs are 417 wide, the panel starts
    // at 417 and is 261 wide, together 678, and both have the full height of 586.
    QCOMPARE(f.centralWidget()->size(), QSize(678, 586));
    QCOMPARE(f.pctrlProfile->geometry(), QRect(0, 0, 417, 586));
    QCOMPARE(f.pGeneral->geometry(), QRect(417, 0, 261, 586));
    // Fixed size, minimisable, never maximised.
    QCOMPARE(f.minimumSize(), f.maximumSize());
    QVERIFY(!(f.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    // The pictures, decoded off the window's thread, exactly as their files hold them.
    const QList<QSize> iconSizes{{16, 16}, {24, 24}, {32, 32},   {48, 48},
                                 {64, 64}, {72, 72}, {128, 128}, {256, 256}};
    QCOMPARE(f.windowIcon().availableSizes(), iconSizes);
    const std::pair<QLabel *, const char *> pictures[] = {
        {f.imgVelmora, ":/pictures/logo.png"}, {f.imgSearchPorts, ":/pictures/rescan.png"}};
    // QImage's comparison also takes the pixel format into account, and a pixmap may hold its
    // picture in another format than the decoded file. Both sides are brought to one format, so
    // that only the pixels decide.
    for (const auto &[shown, file] : pictures) {
        QCOMPARE(
            shown->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
            QImage(QString::fromLatin1(file)).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }

    QCOMPARE(f.next_op, opIdle);
    QVERIFY(f.ActiveFile.isEmpty());
    QVERIFY(!f.TimerConnect->isActive());
    QCOMPARE(f.TimerConnect->interval(), 500);

    QVERIFY(f.btnPortConnect->isEnabled());
    // The block buttons and Disconnect make sense with a controller only, so they start disabled
    // together while Connect is enabled. keyboardOrder() has to enable them by hand for that
    // reason.
    const QList<QPushButton *> offButtons = blockButtons(f) << f.btnPortDisconnect;
    for (QPushButton *off : offButtons)
        QVERIFY2(!off->isEnabled(), qPrintable(off->objectName()));
    QVERIFY(!f.mnSave->isEnabled());
    QVERIFY(!f.mnRestoreBackup->isEnabled()); // no controller yet
    for (QAction *on : {f.mnSaveAs, f.mnLoad, f.mnExit, f.mnHelpFile})
        QVERIFY2(on->isEnabled(), qPrintable(on->objectName()));

    QCOMPARE(f.pctrlProfile->currentIndex(), 0);
    QCOMPARE(f.pctrlProfile->tabText(0), QStringLiteral("Basic"));
    QCOMPARE(f.pctrlProfile->tabText(1), QStringLiteral("Pedal Assist"));
    QCOMPARE(f.pctrlProfile->tabText(2), QStringLiteral("Throttle Handle"));
    for (QLabel *info : {f.lbManuf, f.lbModel, f.lbHWVer, f.lbFWVer, f.lbNomVolt, f.lbMaxCurr})
        QVERIFY2(info->text().isEmpty(), qPrintable(info->objectName()));

    // The run-time lists, filled before the profile picked from them.
    QCOMPARE(f.cbbBasWheelDiam->count(), 16);
    // The items are not a plain run of numbers: "700C" sits at index 12 and pushes "28" to 13, so
    // a size cannot be worked out from its index. The spelling and the order are both part of the
    // check.
    QCOMPARE(f.cbbBasWheelDiam->itemText(0), QStringLiteral("16"));
    QCOMPARE(f.cbbBasWheelDiam->itemText(12), QStringLiteral("700C"));
    QCOMPARE(f.cbbBasWheelDiam->itemText(13), QStringLiteral("28"));
    QCOMPARE(f.cbbBasSpdMtrType->count(), 3);
    QCOMPARE(f.cbbBasSpdMtrType->itemText(2), QStringLiteral("By Motor Phase"));

    QCOMPARE(f.focusWidget(), f.cbbPort);
    QCOMPARE(m_boxes->count(), 0);
}

// One row for each parameter field, its expectation chosen by the field's kind. The first word
// says which property to compare: "text 26" the text shown, "index 0" the position in the list, a
// bare "10" the number.
void tst_MainWindow::startValuesWithoutDefaultProfile_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("expected"); // number, index or text as shown

    for (int i = 0; i < kParameterFieldCount; ++i) {
        const auto id = FieldId(i);
        QString expected;
        switch (fieldDef(id).kind) {
        case FieldKind::Number:
            // Every number's key defaults to 10; current decay only reaches 8.
            expected = id == FieldId::spePASCurrDecay ? "8" : "10";
            break;
        case FieldKind::PickList:
            expected = id == FieldId::cbbBasWheelDiam ? "text 26" : "index 0";
            break;
        case FieldKind::EditableList:
            expected = "text 10";
            break;
        case FieldKind::Info:
            break;
        }
        QTest::newRow(fieldDef(id).name) << i << expected;
    }
}

void tst_MainWindow::startValuesWithoutDefaultProfile()
{
    QFETCH(int, field);
    QFETCH(QString, expected);
    const auto id = FieldId(field);
    QString shown;
    // The same prefix is put before the value read from the window, so a single string comparison
    // covers the three forms and a failure shows which property was meant.
    if (expected.startsWith("text "))
        shown = "text " + m_form->text(id);
    else if (expected.startsWith("index "))
        shown = "index " + QString::number(m_form->value(id));
    else
        shown = QString::number(m_form->value(id));
    QCOMPARE(shown, expected);
    QVERIFY(m_form->ActiveFile.isEmpty());
}

void tst_MainWindow::portListAsFound()
{
    // The list is asked for again and compared entry by entry, so the window must show the ports
    // in the order found, with neither filtering nor sorting of its own.
    const QStringList found = GetSerialPortList();
    QStringList shown;
    for (int i = 0; i < m_form->cbbPort->count(); ++i)
        shown << m_form->cbbPort->itemText(i);
    QCOMPARE(shown, found);
    // The system's ports, then the two announced emulators'.
    QVERIFY(shown.size() >= 2);
    const QStringList announced{m_emulators[0]->portName(), m_emulators[1]->portName()};
    // The last two entries are compared as sets, because nothing here fixes which emulator is
    // listed first. The size check above keeps end() - 2 within the list.
    QCOMPARE(QSet<QString>(shown.end() - 2, shown.end()),
             QSet<QString>(announced.begin(), announced.end()));
    QCOMPARE(m_form->cbbPort->currentIndex(), 0);
    QCOMPARE(m_form->pickedPortName(), found.first());
}

// ---- Controls ----

void tst_MainWindow::controlsFoundByName_data()
{
    QTest::addColumn<QString>("className");

    // Indexed by the numeric value of FieldKind, so the entries must stay in that enumeration's
    // order: number, pick list, editable list, info. A kind added to the enumeration needs an
    // entry here, or the index runs past the array.
    const char *const kindClass[] = {"torvane::NumberEdit", "torvane::PickList",
                                     "torvane::LowBatCombo", "QLabel"};
    for (int i = 0; i < kFieldCount; ++i) {
        const FieldDef &def = fieldDef(FieldId(i));
        QTest::newRow(def.name) << QString::fromLatin1(kindClass[int(def.kind)]);
    }
    // Names are matched letter for letter, unusual capitals included, as in "lbBasCurrLimTItle".
    // The class may be a base of the real one, which is how the two file dialogs can be listed as
    // plain QFileDialog.
    const struct
    {
        const char *name;
        const char *className;
    } others[] = {
        {"MainMenu", "QMenuBar"},
        {"mnFile", "QMenu"},
        {"mnHelp", "QMenu"},
        {"mnSave", "QAction"},
        {"mnSaveAs", "QAction"},
        {"mnLoad", "QAction"},
        {"mnRestoreBackup", "QAction"},
        {"mnBackupLabel", "QAction"},
        {"mnExit", "QAction"},
        {"mnHelpFile", "QAction"},
        {"CommPort", "torvane::TComm"},
        {"TimerConnect", "QTimer"},
        {"LoadFileDialog", "QFileDialog"},
        {"SaveFileDialog", "QFileDialog"},
        {"pGeneral", "QWidget"},
        {"imgVelmora", "QLabel"},
        {"imgSearchPorts", "QLabel"},
        {"gbCommIF", "QGroupBox"},
        {"gbControllerInfo", "QGroupBox"},
        {"lbCOMPort", "QLabel"},
        {"cbbPort", "QComboBox"},
        {"btnPortConnect", "QPushButton"},
        {"btnPortDisconnect", "QPushButton"},
        {"btnReadFlash", "QPushButton"},
        {"btnWriteFlash", "QPushButton"},
        {"lbManufTitle", "QLabel"},
        {"lbMaxCurrTitle", "QLabel"},
        {"pctrlProfile", "QTabWidget"},
        {"tabGeneral", "QWidget"},
        {"tabPedalAssist", "QWidget"},
        {"tabThrottleHandle", "QWidget"},
        {"lbBasLowBatProt", "QLabel"},
        {"lbBasCurrLimTItle", "QLabel"},
        {"lbBasAssist0", "QLabel"},
        {"lbBasAssist9", "QLabel"},
        {"lbBasWheelDiam", "QLabel"},
        {"lbPASWorkMode", "QLabel"},
        {"lbPASKeepCurr", "QLabel"},
        {"lbThrAsistLevel", "QLabel"},
        {"lbThrStartCurr", "QLabel"},
        {"btnBasRead", "QPushButton"},
        {"btnBasWrite", "QPushButton"},
        {"btnPASRead", "QPushButton"},
        {"btnPASWrite", "QPushButton"},
        {"btnThrRead", "QPushButton"},
        {"btnThrWrite", "QPushButton"},
    };
    for (const auto &other : others)
        QTest::newRow(other.name) << QString::fromLatin1(other.className);
}

void tst_MainWindow::controlsFoundByName()
{
    QFETCH(QString, className);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    if (name.endsWith("FileDialog")) {
        // Built on first use, and then the window's under its name.
        QVERIFY2(!m_form->findChild<QObject *>(name), "built before its first use");
        name == "LoadFileDialog" ? m_form->loadFileDialog() : m_form->saveFileDialog();
    }
    // Searches for any QObject and not for widgets, since the list also names actions, the timer
    // and the serial port.
    QObject *found = m_form->findChild<QObject *>(name);
    QVERIFY2(found, "no child of that name");
    // inherits() walks up the class chain. On a mismatch the message names the class really found.
    QVERIFY2(found->inherits(className.toLatin1().constData()), found->metaObject()->className());
}

void tst_MainWindow::placesAndSizes_data()
{
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("mayGrow"); // a label widened to show its whole text

    // Positions are relative to the control's parent, so equal numbers on different pages do not
    // collide: the Read buttons of Basic and Throttle Handle are both at 85, 502. The last
    // argument marks labels whose width and height may exceed the given size.
    auto row = [](const char *name, int x, int y, int w, int h, bool label = false) {
        QTest::newRow(name) << QRect(x, y, w, h) << label;
    };
    row("imgVelmora", 12, 8, 237, 203);
    row("gbCommIF", 12, 220, 237, 93);
    row("gbControllerInfo", 12, 320, 237, 201);
    row("btnReadFlash", 20, 538, 100, 25);
    row("btnWriteFlash", 141, 538, 100, 25);
    row("lbCOMPort", 12, 26, 50, 13, true);
    row("cbbPort", 81, 22, 120, 21);
    row("imgSearchPorts", 208, 24, 16, 16);
    row("btnPortConnect", 12, 58, 100, 25);
    row("btnPortDisconnect", 124, 58, 100, 25);
    row("lbManufTitle", 12, 24, 69, 13, true);
    row("lbManuf", 107, 24, 110, 13);
    row("lbMaxCurrTitle", 12, 174, 65, 13, true);
    row("lbMaxCurr", 107, 174, 110, 13);
    row("lbBasLowBatProt", 12, 16, 131, 13, true);
    row("cbbBasLowBat", 147, 12, 100, 21);
    row("speBasCurrLim", 147, 42, 100, 22);
    row("lbBasSpdLimTitle", 283, 80, 92, 13, true);
    row("lbBasAssist9", 12, 376, 41, 13, true);
    row("speBasAssist0CurrLim", 147, 102, 100, 22);
    row("speBasAssist9SpdLim", 283, 372, 100, 22);
    row("cbbBasSpdMtrType", 147, 402, 150, 21);
    row("speBasSpdMtrSig", 147, 432, 100, 22);
    row("lbBasWheelDiam", 12, 466, 113, 13, true);
    row("cbbBasWheelDiam", 147, 462, 100, 21);
    row("btnBasRead", 85, 502, 89, 25);
    row("btnBasWrite", 235, 502, 89, 25);
    row("lbPASWorkMode", 12, 196, 221, 13, true);
    row("cbbPASWorkMode", 245, 192, 148, 21);
    row("spePASKeepCurr", 245, 312, 148, 22);
    row("btnPASWrite", 235, 502, 89, 25);
    row("lbThrEndVolt", 12, 45, 113, 13, true);
    row("edThrSpeedLim", 147, 132, 148, 21);
    row("speThrStartCurr", 147, 162, 148, 22);
    row("btnThrRead", 85, 502, 89, 25);
}

void tst_MainWindow::placesAndSizes()
{
    QFETCH(QRect, geometry);
    QFETCH(bool, mayGrow);
    QWidget *control = named(QTest::currentDataTag());
    QVERIFY(control);
    QCOMPARE(control->pos(), geometry.topLeft());
    if (!mayGrow) {
        QCOMPARE(control->size(), geometry.size());
        return;
    }
    // Its whole text fits, whatever font stands in for Tahoma, and it grows no further.
    const QSize text = control->sizeHint();
    // The expected size is the larger of the given one and the text's own, taken for width and
    // height separately. With 50 x 13 given, a hint of 61 x 14 demands 61 x 14, and a hint of 40 x
    // 12 leaves 50 x 13.
    QCOMPARE(control->size(), geometry.size().expandedTo(text));
}

void tst_MainWindow::fonts_data()
{
    // Sizes are in pixels, so they do not depend on the screen's resolution. A font set in points
    // reports -1 here and fails the row.
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");

    QTest::newRow("tab captions") << 21 << false;
    QTest::newRow("gbCommIF") << 11 << true;
    QTest::newRow("gbControllerInfo") << 11 << true;
    QTest::newRow("cbbPort") << 11 << true;
    QTest::newRow("lbCOMPort") << 11 << false;
    QTest::newRow("lbNomVoltTitle") << 11 << false;
    QTest::newRow("lbNomVolt") << 11 << false;
    QTest::newRow("btnPortDisconnect") << 11 << true;
    QTest::newRow("btnWriteFlash") << 11 << true;
    QTest::newRow("btnThrWrite") << 11 << true;
    QTest::newRow("lbBasAssistTitle") << 11 << true;
    QTest::newRow("lbBasCurrLimTItle") << 11 << true;
    QTest::newRow("lbBasAssist3") << 11 << false;
    QTest::newRow("cbbBasLowBat") << 11 << false;
    QTest::newRow("spePASStopDecay") << 11 << false;
    QTest::newRow("lbThrMode") << 11 << false;
}

void tst_MainWindow::fonts()
{
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    const QByteArray tag = QTest::currentDataTag();
    // The tab bar belongs to the tab widget and has no name in the table, so this one tag is
    // translated by hand; the other tags are object names.
    QWidget *control = tag == "tab captions" ? m_form->pctrlProfile->tabBar() : named(tag);
    QVERIFY(control);
    QCOMPARE(control->font().pixelSize(), pixelSize);
    QCOMPARE(control->font().bold(), bold);
}

void tst_MainWindow::boldIsVisible_data()
{
    QTest::addColumn<QString>("sample");

    QTest::newRow("gbCommIF") << "Communication Interface";
    QTest::newRow("cbbPort") << "/dev/ttyS0";
    QTest::newRow("btnPortConnect") << "Connect";
    QTest::newRow("btnWriteFlash") << "Write Flash";
    QTest::newRow("lbBasCurrLimTItle") << "Current Limit [%]";
}

void tst_MainWindow::boldIsVisible()
{
    QFETCH(QString, sample);
    QWidget *control = named(QTest::currentDataTag());
    QVERIFY(control);
    // A copy of the control's own font with the weight taken off, so that family and size are the
    // same and the difference in ink comes from the weight alone.
    QFont regular = control->font();
    regular.setBold(false);

    // Clearly heavier than the regular text beside it...
    const qint64 boldInk = ink(drawn(control->font(), sample));
    const qint64 regularInk = ink(drawn(regular, sample));
    // At least a quarter more ink, written with whole numbers: a regular text of 40000 needs a
    // bold one of 50000 or more. This notices a font set to bold that the font engine still draws
    // in the regular weight, which fonts() would not see.
    QVERIFY2(boldInk * 100 >= regularInk * 125,
             qPrintable(QStringLiteral("bold %1, regular %2").arg(boldInk).arg(regularInk)));
    // ...and without holes inside words ("/ dev/ ttyS0", "[% ]").
    const QString word = sample.split(' ').constLast();
    const int gap = widestGap(drawn(control->font(), word));
    QVERIFY2(gap <= 2, qPrintable(QStringLiteral("%1 blank columns in %2").arg(gap).arg(word)));
}

void tst_MainWindow::tooltipsOnlyWhereGiven_data()
{
    QTest::addColumn<QString>("tip");

    // The given text first, the key beneath it.
    QTest::newRow("imgSearchPorts") << "Click to rescan for available COM ports\nor press F5";
    QTest::newRow("btnPortConnect") << "Connect to selected COM port";
    QTest::newRow("btnPortDisconnect") << "";
    QTest::newRow("btnReadFlash") << "Read all settings from controller";
    QTest::newRow("btnWriteFlash") << "Write all settings to controller";
    QTest::newRow("btnBasRead") << "Read only the general settings from controller";
    QTest::newRow("btnBasWrite") << "Read only the general settings to controller";
    QTest::newRow("btnPASRead") << "Read only the pedal assist settings from controller";
    QTest::newRow("btnPASWrite") << "Read only the pedal assist settings to controller";
    QTest::newRow("btnThrRead") << "Read only the throttle handle settings from controller";
    QTest::newRow("btnThrWrite") << "Write only the throttle handle settings to controller";
    QTest::newRow("cbbPort") << "";
    QTest::newRow("imgVelmora") << "";
    QTest::newRow("speBasCurrLim") << "";
    QTest::newRow("pctrlProfile") << "";
}

void tst_MainWindow::tooltipsOnlyWhereGiven()
{
    QFETCH(QString, tip);
    QWidget *control = named(QTest::currentDataTag());
    QVERIFY(control);
    // The whole text is compared, line break included. Rows with an empty text prove that the
    // control has no tip at all.
    QCOMPARE(control->toolTip(), tip);
}

void tst_MainWindow::keyboardOrder_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("order");

    // These controls come first on every page, so each row starts with them. "cbbPort" is repeated
    // at the end of each list, which makes the test follow the focus once round until it is back
    // where it began.
    const QStringList panel{"cbbPort",      "btnPortConnect", "btnPortDisconnect",
                            "btnReadFlash", "btnWriteFlash",  "pctrlProfile"};
    QStringList basic{"cbbBasLowBat", "cbbBasSpdMtrType", "cbbBasWheelDiam", "btnBasRead",
                      "btnBasWrite",  "speBasCurrLim",    "speBasSpdMtrSig"};
    // Two loops and not one: the focus goes down the whole current column first, levels 0 to 9,
    // and then down the speed column, instead of moving across each row.
    for (int n = 0; n < 10; ++n)
        basic << QStringLiteral("speBasAssist%1CurrLim").arg(n);
    for (int n = 0; n < 10; ++n)
        basic << QStringLiteral("speBasAssist%1SpdLim").arg(n);
    QTest::newRow("Basic") << 0 << panel + basic + QStringList{"cbbPort"};
    QTest::newRow("Pedal Assist") << 1
                                  << panel +
                                         QStringList{"cbbPASPedalSensType", "cbbPASDesigAssist",
                                                     "cbbPASSpdLim",        "cbbPASSlowStartMode",
                                                     "cbbPASWorkMode",      "btnPASRead",
                                                     "btnPASWrite",         "spePASStartCurr",
                                                     "spePASStartDeg",      "spePASStopDelay",
                                                     "spePASCurrDecay",     "spePASStopDecay",
                                                     "spePASKeepCurr",      "cbbPort"};
    QTest::newRow("Throttle Handle")
        << 2 << panel + QStringList{"cbbThrMode",    "cbbThrAssistLvl", "edThrSpeedLim",
                                    "btnThrRead",    "btnThrWrite",     "speThrStartVolt",
                                    "speThrEndVolt", "speThrStartCurr", "cbbPort"};
}

void tst_MainWindow::keyboardOrder()
{
    QFETCH(int, page);
    QFETCH(QStringList, order);

    // Every button enabled, so that none is skipped.
    m_form->setDisconnectEnabled(true);
    m_form->setBlockButtonsEnabled(true);
    m_form->pctrlProfile->setCurrentIndex(page);
    activate();
    m_form->cbbPort->setFocus();

    // Climbs from the widget with the focus to the first ancestor that the row's list names. A
    // control missing from the list therefore shows up as "(none)", or as a listed parent, in the
    // comparison.
    auto focusedName = [&] {
        // The named control that holds the focus (its inner edit or tab bar may have it).
        for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
            if (order.contains(w->objectName()))
                return w->objectName();
        }
        return QStringLiteral("(none)");
    };
    QStringList visited{focusedName()};
    // One key press fewer than there are entries, since the first is where the focus starts. For
    // Basic that is 6 + 27 + 1 = 34 entries and 33 presses.
    for (qsizetype i = 1; i < order.size(); ++i) {
        // The receiver is looked up again for each press, because the press before it moved the
        // focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << focusedName();
    }
    QCOMPARE(visited, order);
}

// ---- Menu and the window's own commands ----

void tst_MainWindow::menuShortcuts_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("runs");

    QTest::newRow("Ctrl+L loads") << QKeySequence(Qt::CTRL | Qt::Key_L) << "mnLoad" << true;
    QTest::newRow("F1 opens help") << QKeySequence(Qt::Key_F1) << "mnHelpFile" << true;
    QTest::newRow("Alt+X exits") << QKeySequence(Qt::ALT | Qt::Key_X) << "mnExit" << true;
    QTest::newRow("Ctrl+S while Save is off")
        << QKeySequence(Qt::CTRL | Qt::Key_S) << "mnSave" << false;
}

void tst_MainWindow::menuShortcuts()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, action);
    QFETCH(bool, runs);

    QStringList dialogs;
    // Stands in for the real file dialog, whose modal loop would hold the test. The null text
    // means Cancel, so Ctrl+L is seen to reach the dialog and loads nothing.
    m_form->fileDialogStandIn = [&](QFileDialog &dialog) {
        dialogs << dialog.objectName();
        return QString(); // Cancel
    };
    auto *item = m_form->findChild<QAction *>(action);
    QVERIFY(item);
    QSignalSpy chosen(item, &QAction::triggered);
    activate();
    // From deep inside a page: the shortcuts work wherever the focus is.
    m_form->speBasAssist5SpdLim->setFocus();
    QTest::keySequence(QApplication::focusWidget(), keys);

    // Each command is recognised by its own effect as well as by the signal: Load asks for its
    // dialog, Exit hides the window, Help raises a box. The disabled Save must leave all of these
    // untouched.
    QCOMPARE(chosen.count(), runs ? 1 : 0);
    QCOMPARE(dialogs, action == "mnLoad" ? QStringList{"LoadFileDialog"} : QStringList{});
    QCOMPARE(m_form->isVisible(), action != "mnExit");
    // F1 without a help document beside the test program says so.
    QCOMPARE(m_boxes->count(), action == "mnHelpFile" ? 1 : 0);
}

void tst_MainWindow::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("startsWith"); // null: the window starts, the rest ignored
    QTest::newRow("--version") << QStringList{"torvane-config", "--version"}
                               << "torvane-config " TORVANE_VERSION "\n";
    QTest::newRow("-v") << QStringList{"torvane-config", "-v"}
                        << "torvane-config " TORVANE_VERSION "\n";
    QTest::newRow("--help") << QStringList{"torvane-config", "--help"}
                            << "Usage: torvane-config [PROFILE | --help | --version]\n";
    QTest::newRow("no arguments") << QStringList{"torvane-config"} << QString();
    QTest::newRow("anything else") << QStringList{"torvane-config", "shop.el"} << QString();
    QTest::newRow("more than one")
        << QStringList{"torvane-config", "--help", "--version"} << QString();
}

void tst_MainWindow::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, startsWith);
    const QString answer = commandLineAnswer(arguments);
    // For the rows where the window is to start, this line decides: a null answer means that the
    // program goes on. The comparison below cannot fail for them, since every text starts with the
    // null one; it matters for the rows with an expected beginning.
    QCOMPARE(answer.isNull(), startsWith.isNull());
    QVERIFY2(answer.startsWith(startsWith), qPrintable(answer));
}

// A profile named on the command line (a file manager's "open with") loads as File >
// Load would, with Load's boxes; anything but one plain name changes nothing.
void tst_MainWindow::profileOnCommandLine_data()
{
    QTest::addColumn<QString>("argument");   // "{dir}" is a folder of the test's own
    QTest::addColumn<QByteArray>("content"); // written to the argument's file unless null
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("boxText"); // "{path}" is the argument's absolute path

    const QByteArray profile = torvane::test::completeProfile({"Basic/LC=7"});
    // The name has spaces and a letter outside ASCII, so the path has to come through whole.
    // Current Limit is 7 in the file and 10 in a window without a profile, which is how the test
    // tells loaded from not loaded.
    QTest::newRow("a profile") << "{dir}/Shop Profil Ä.el" << profile << true << QString();
    QTest::newRow("a file that does not exist")
        << "{dir}/Kunde.el" << QByteArray() << false << "File \"{path}\" not found!";
    QTest::newRow("no profile")
        << "{dir}/notes.el" << QByteArray("shopping list\r\n") << false
        << "File \"{path}\" holds none of the sections of a profile (Basic, Pedal Assist, "
           "Throttle Handle)!";
    QTest::newRow("an option") << "-platform" << QByteArray() << false << QString();
}

void tst_MainWindow::profileOnCommandLine()
{
    QFETCH(QString, argument);
    QFETCH(QByteArray, content);
    QFETCH(bool, loads);
    QFETCH(QString, boxText);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    argument.replace("{dir}", dir.path());
    const QString path = QFileInfo(argument).absoluteFilePath();
    if (!content.isNull())
        QVERIFY(torvane::test::writeFile(path, content));

    // Takes the place of the window from init(), which has been shown already: startWindow() is to
    // be run on a window that has not started yet. The watcher stays, so its count is cleared.
    m_form = std::make_unique<TMainForm>();
    m_boxes->clear();
    startWindow(*m_form, {"torvane-config", argument});
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    if (!boxText.isEmpty()) {
        QVERIFY(m_boxes->waitForCount(1));
        QCOMPARE(m_boxes->last().caption, QStringLiteral("File load error"));
        // The replacement also changes boxText itself. That does no harm to the last check,
        // because a text that was not empty stays so.
        QCOMPARE(m_boxes->last().text, boxText.replace("{path}", QDir::toNativeSeparators(path)));
    }
    QTest::qWait(50); // the queued load, where no box shows its end
    QCOMPARE(m_form->ActiveFile, loads ? path : QString());
    QCOMPARE(m_form->value(FieldId::speBasCurrLim) == 7, loads);
    if (boxText.isEmpty())
        QCOMPARE(m_boxes->count(), 0);
}

void tst_MainWindow::helpFile_data()
{
    QTest::addColumn<bool>("documentPresent");
    QTest::addColumn<bool>("viewerPresent");
    QTest::newRow("Help.pdf beside the program") << true << true;
    QTest::newRow("no Help.pdf") << false << true;
    QTest::newRow("no Help.pdf, no viewer") << false << false;
    QTest::newRow("no program opens Help.pdf") << true << false;
}

void tst_MainWindow::helpFile()
{
    QFETCH(bool, documentPresent);
    QFETCH(bool, viewerPresent);
    const QString document = programFolder() + "Help.pdf";
    // The document only has to exist. The handler set below takes the request, so no real viewer
    // is started and the content does not matter.
    if (documentPresent)
        QVERIFY(torvane::test::writeFile(document, "%PDF-1.4\n"));

    // A handler whose slot does not exist makes the desktop's open request fail, as it
    // does where no program is set up for PDF files.
    DocumentOpener opener;
    QDesktopServices::setUrlHandler("file", &opener, viewerPresent ? "open" : "noSuchSlot");
    m_form->mnHelpFile->trigger();
    // Removed before any check: a failed comparison returns from the test at once, and a handler
    // left in place would point at an object that is gone.
    QDesktopServices::unsetUrlHandler("file");

    // The request must arrive exactly when both are present, and with the full path of the
    // document. In the other three rows the handler sees nothing and a box explains why.
    const QList<QUrl> expected = documentPresent && viewerPresent
                                     ? QList<QUrl>{QUrl::fromLocalFile(document)}
                                     : QList<QUrl>{};
    QCOMPARE(opener.opened, expected);
    QVERIFY(m_form->isVisible());
    if (documentPresent && !viewerPresent) {
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().caption, kTitle);
        QCOMPARE(m_boxes->last().icon, QMessageBox::Warning);
        QCOMPARE(m_boxes->last().text,
                 QStringLiteral("No program to open the help document was found."));
        QCOMPARE(m_boxes->last().informative,
                 "Install a viewer for PDF files, or open the document yourself:\n" + document);
    } else if (!documentPresent) {
        // A missing document is said, with where it was looked for.
        QCOMPARE(m_boxes->count(), 1);
        QCOMPARE(m_boxes->last().icon, QMessageBox::Information);
        QCOMPARE(m_boxes->last().text, QStringLiteral("The help document was not found."));
        QCOMPARE(m_boxes->last().informative,
                 "It was looked for here:\n" + document +
                     "\nThe package and a full build (scripts/run.sh) put it beside the program.");
    } else {
        QCOMPARE(m_boxes->count(), 0);
    }
}

void tst_MainWindow::rescanChangesOnlyThePortList()
{
    TMainForm &f = *m_form;
    // Connected, in the middle of a chain, with another port picked.
    f.setConnectEnabled(false);
    f.setDisconnectEnabled(true);
    f.setBlockButtonsEnabled(true);
    // An operation other than idle, so that a rescan which reset it would be noticed. The two
    // invented entries below serve the same end: they must vanish, and the pick must go from the
    // second entry back to the first.
    f.next_op = opReadAll;
    f.cbbPort->clear();
    f.cbbPort->addItems({"first", "second"});
    f.cbbPort->setCurrentIndex(1);

    // A port that appeared after the start: the rescan looks again.
    QVERIFY(announceEmulator());
    const QString added = m_emulators.back()->portName();

    QCOMPARE(f.imgSearchPorts->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(f.imgSearchPorts, Qt::LeftButton);

    const QStringList found = GetSerialPortList();
    QVERIFY(found.contains(added));
    QStringList shown;
    for (int i = 0; i < f.cbbPort->count(); ++i)
        shown << f.cbbPort->itemText(i);
    QCOMPARE(shown, found);
    QCOMPARE(f.cbbPort->currentIndex(), 0);
    QCOMPARE(f.next_op, opReadAll);
    QVERIFY(!f.btnPortConnect->isEnabled());
    QVERIFY(f.btnPortDisconnect->isEnabled());
    for (QPushButton *block : blockButtons(f))
        QVERIFY2(block->isEnabled(), qPrintable(block->objectName()));
    QCOMPARE(m_boxes->count(), 0);

    // Takes the third emulator away again, its announcement first, so that later tests find the
    // two that initTestCase() made.
    m_announcements.pop_back();
    m_emulators.pop_back();
}

void tst_MainWindow::exitEndsAtOnce_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("File > Exit") << true;
    QTest::newRow("close box") << false;
}

void tst_MainWindow::exitEndsAtOnce()
{
    QFETCH(bool, fromMenu);
    TMainForm &f = *m_form;
    // Waiting for a controller that does not answer, its port open: no question is asked.
    ControllerEmulator &emulator = *m_emulators[0];
    const QString port = emulator.portName();
    // Without an answer the connect stays pending, which is the state wanted here: port open,
    // timer running, opConnect under way. The records are cleared so that the port events looked
    // at below belong to this row.
    emulator.setFault(ControllerEmulator::Fault::Silent);
    emulator.clearRecords();
    f.cbbPort->setCurrentIndex(f.cbbPort->findText(port));
    QTest::mouseClick(f.btnPortConnect, Qt::LeftButton);
    QCOMPARE(f.next_op, opConnect);
    // Armed once the first request is out, 80 ms and 80 ms on.
    QTRY_VERIFY_WITH_TIMEOUT(f.TimerConnect->isActive(), 2000);
    QVERIFY(f.CommPort.isOpen());

    // The program's event loop, as it runs after start-up; a loop that outlives the
    // window ends by the guard with another code.
    QApplication::setQuitOnLastWindowClosed(true);
    // Queued before exec(), so the window is closed from inside the running loop, as a person
    // would do it.
    QTimer::singleShot(0, &f, [&] {
        if (fromMenu)
            f.mnExit->trigger();
        else
            f.close();
    });
    QTimer guard;
    guard.setSingleShot(true);
    // If the loop is still running after ten seconds this ends it with 1, so a hang becomes a
    // failed comparison.
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(10000);
    const int loopResult = QApplication::exec();
    // This setting and the emulator's fault are put back before the first check, since a failed
    // check leaves the function and later tests share both.
    QApplication::setQuitOnLastWindowClosed(false);
    emulator.setFault(ControllerEmulator::Fault::Normal);
    QCOMPARE(loopResult, 0);
    QVERIFY(!f.isVisible());
    QCOMPARE(m_boxes->count(), 0);

    // Then the program ends, and the port is free: the controller's side sees it close,
    // and another program can open it exclusively.
    m_form.reset();
    // The emulator sees the port close from its own side and possibly a little later, so its last
    // event is polled for up to five seconds.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const auto events = emulator.portEvents();
            return !events.empty() && events.back().event == ControllerEmulator::PortEvent::Closed;
        },
        5000));
    TComm other;
    other.setCommName(port);
    // Opening throws if the port cannot be had, so the absence of an exception is the proof that
    // it was released.
    QVERIFY_THROWS_NO_EXCEPTION(other.StartComm());
    other.StopComm();
}

void tst_MainWindow::onlyTheFirstShowPreparesTheWindow()
{
    TMainForm &f = *m_form;
    // All four values differ from what startUpState() finds: an operation under way, a file, Save
    // enabled, the third page. If showing the window again ran the preparation a second time, at
    // least one of them would fall back.
    f.next_op = opWriteAll;
    f.ActiveFile = QStringLiteral("/some/profile.el");
    f.setSaveEnabled(true);
    f.pctrlProfile->setCurrentIndex(2);

    f.showMinimized();
    f.showNormal();
    f.hide();
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));

    QCOMPARE(f.next_op, opWriteAll);
    QCOMPARE(f.ActiveFile, QStringLiteral("/some/profile.el"));
    QVERIFY(f.mnSave->isEnabled());
    QCOMPARE(f.pctrlProfile->currentIndex(), 2);
}

// ---- The error report ----

void tst_MainWindow::exitWithUnsavedPages_data()
{
    // A list of steps separated by spaces, carried out in order; "change" sets Current Limit to
    // 19, "undo" to the 7 of the file. An empty text leaves the pages as loaded.
    QTest::addColumn<QString>("before"); // what happens to the pages before Exit
    QTest::addColumn<int>("answer");     // to the question; NoButton: Escape
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("leaves");
    QTest::addColumn<int>("savedCurrent"); // Current Limit in the file afterwards
    const int none = int(QMessageBox::NoButton);
    QTest::newRow("untouched") << "" << none << false << true << 7;
    QTest::newRow("changed, then saved") << "change save" << none << false << true << 19;
    QTest::newRow("changed back") << "change undo" << none << false << true << 7;
    QTest::newRow("changed, Save") << "change" << int(QMessageBox::Save) << true << true << 19;
    QTest::newRow("changed, Discard") << "change" << int(QMessageBox::Discard) << true << true << 7;
    QTest::newRow("changed, Cancel") << "change" << int(QMessageBox::Cancel) << true << false << 7;
    QTest::newRow("changed, Escape") << "change" << none << true << false << 7;
    // Loading replaces the pages with what the file holds, so the change to 19 is gone and there
    // is nothing left to ask about.
    QTest::newRow("another profile loaded") << "change load" << none << false << true << 7;
}

// Exit with pages that hold changes neither saved nor written asks once: Save, Discard or
// Cancel, Cancel on Enter and Escape; the caption stays the file's.
void tst_MainWindow::exitWithUnsavedPages()
{
    QFETCH(QString, before);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, leaves);
    QFETCH(int, savedCurrent);
    TMainForm &f = *m_form;
    QTemporaryDir dir;
    const QString profile = dir.filePath("shop.el");
    QVERIFY(torvane::test::writeFile(profile, torvane::test::completeProfile({"Basic/LC=7"})));
    // Calls the check that Load's dialog runs on its chosen file, which loads the profile without
    // any dialog.
    f.LoadFileDialogCanClose(profile);
    const QString caption = f.windowTitle();
    for (const QString &step : before.split(' ', Qt::SkipEmptyParts)) {
        if (step == "change")
            f.speBasCurrLim->setValue(19);
        else if (step == "undo")
            f.speBasCurrLim->setValue(7);
        else if (step == "save")
            f.mnSave->trigger();
        else if (step == "load")
            f.LoadFileDialogCanClose(profile);
    }
    QCOMPARE(f.windowTitle(), caption);
    // The answer has to be waiting before Exit is triggered, because the box is modal and the call
    // does not return until it is answered.
    m_boxes->queueAnswer(QMessageBox::StandardButton(answer));

    f.mnExit->trigger();
    QCOMPARE(m_boxes->count(), asked ? 1 : 0);
    if (asked) {
        const MessageBoxWatcher::Box box = m_boxes->last();
        QCOMPARE(box.text, QStringLiteral("The pages hold changes that are neither saved nor "
                                          "written. Save them before leaving?"));
        QCOMPARE(box.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        // Cancel is both the preselected button and the one for Escape, so a key pressed without
        // reading neither discards the changes nor overwrites the file.
        QCOMPARE(box.preselected, QMessageBox::Cancel);
        QCOMPARE(box.escape, QMessageBox::Cancel);
    }
    QCOMPARE(f.isVisible(), !leaves);
    QCOMPARE(f.windowTitle(), caption);
    m_boxes->clear();
    // Loading the file once more shows what it really holds, whatever the pages showed: 19 after a
    // save, 7 otherwise. The window object still exists after Exit and can load while hidden.
    f.LoadFileDialogCanClose(profile);
    QCOMPARE(f.speBasCurrLim->value(), savedCurrent);
}

// Together the rows pin one rule: a full stop is added when the last character sorts after the
// full stop itself, code 46. The slash (47), digits and letters get one; space (32), "!" (33), the
// quote (39), comma (44), hyphen (45) and the full stop do not, and an empty text stays empty.
void tst_MainWindow::errorReportText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    QTest::newRow("letter") << "Error opening serial port"
                            << "Error opening serial port.";
    QTest::newRow("trailing space") << "File handle is not a comm handle "
                                    << "File handle is not a comm handle ";
    QTest::newRow("exclamation mark") << "Cannot connect!"
                                      << "Cannot connect!";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("comma sorts before") << "a,"
                                        << "a,";
    QTest::newRow("hyphen sorts before") << "a-"
                                         << "a-";
    QTest::newRow("slash sorts after") << "a/"
                                       << "a/.";
    QTest::newRow("digit") << "Unable to write to 5"
                           << "Unable to write to 5.";
    QTest::newRow("quote sorts before") << "'x' is not a valid integer value'"
                                        << "'x' is not a valid integer value'";
    QTest::newRow("non-ASCII letter") << "Fehler ä"
                                      << "Fehler ä.";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_MainWindow::errorReportText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(torvane::errorReportText(message), shown);
}

void tst_MainWindow::errorReportBox_data()
{
    // Chooses the branch of throwError(). "bad thing!" keeps its ending, as the exclamation mark
    // gets no full stop after it.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("details");

    QTest::newRow("serial port") << 0 << "Error opening serial port."
                                 << "Port: /dev/ttyUSB0\nPermission denied.";
    QTest::newRow("conversion") << 1 << "'' is not a valid integer value."
                                << "";
    QTest::newRow("other exception") << 2 << "bad thing!"
                                     << "";
}

void tst_MainWindow::errorReportBox()
{
    QFETCH(int, kind);
    QFETCH(QString, shown);
    QFETCH(QString, details);

    // Raised in a handler of the running event loop, as the program's errors are: the
    // action ends there, and the program goes on, its loop running the next event. A
    // report that ended the loop would return 0 before that event.
    bool restOfActionRan = false;
    bool wentOn = false;
    QTimer::singleShot(0, [&] {
        // The exception leaves the inner function at the throw, so the flag after it must stay
        // false, while control returns here and the next event is still queued.
        reportErrors([&] {
            throwError(kind, details);
            restOfActionRan = true;
        });
        QTimer::singleShot(0, [&] {
            wentOn = true;
            // Three codes tell the outcomes apart: 7 if the loop went on to the next event, 0 if
            // the report ended it, 1 if the guard had to.
            QCoreApplication::exit(7);
        });
    });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(10000);
    QCOMPARE(QApplication::exec(), 7);

    QVERIFY(wentOn);
    QVERIFY(!restOfActionRan);
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->last().text, shown);
    QCOMPARE(m_boxes->last().informative, details);
    QCOMPARE(m_boxes->last().caption, kTitle);
    QCOMPARE(m_boxes->last().icon, QMessageBox::Critical);
    QCOMPARE(m_boxes->last().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void tst_MainWindow::handlerErrorsReachTheReport()
{
    TMainForm &f = *m_form;
    // A port that cannot be opened: the report, and the connect goes no further.
    f.cbbPort->clear();
    f.cbbPort->addItem(m_temp.filePath("no-such-port"));
    QTest::mouseClick(f.btnPortConnect, Qt::LeftButton);
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->last().text, QStringLiteral("Error opening serial port."));
    QCOMPARE(m_boxes->last().informative,
             "Port: " + m_temp.filePath("no-such-port") +
                 "\nNo such device: the lead is unplugged, or was pulled since the list was "
                 "made. Plug it in and pick its port again.\nIf the lead is plugged in and its "
                 "port is not listed, run the connection check (Help > Connection check..., or "
                 "torvane-cli ports --check).");
    QCOMPARE(m_boxes->last().caption, kTitle);
    // Connect stays enabled, Disconnect disabled and the operation idle, so the person can pick
    // another port and try again at once.
    QVERIFY(f.btnPortConnect->isEnabled());
    QVERIFY(!f.btnPortDisconnect->isEnabled());
    QCOMPARE(f.next_op, opIdle);

    // A pasted low-battery text that is no number: the clamp's conversion fails.
    f.cbbBasLowBat->setText(QStringLiteral("abc"));
    f.cbbBasLowBatChange();
    QCOMPARE(m_boxes->count(), 2);
    QCOMPARE(m_boxes->last().text, QStringLiteral("'abc' is not a valid integer value."));
    QCOMPARE(f.cbbBasLowBat->text(), QStringLiteral("abc"));
}

// ---- Profiles through the window ----

void tst_MainWindow::fileDialogStandIn_data()
{
    QTest::addColumn<bool>("load");
    QTest::addColumn<QString>("confirmed"); // relative to the temporary folder; "-" cancels
    QTest::addColumn<QString>("activeFile");

    QTest::newRow("load a profile") << true << "given.el"
                                    << "given.el";
    QTest::newRow("load cancelled") << true << "-"
                                    << "";
    // The name is confirmed without an extension and the file is expected with ".el".
    QTest::newRow("save as a new name") << false << "fresh"
                                        << "fresh.el";
    QTest::newRow("save as cancelled") << false << "-"
                                       << "";
}

void tst_MainWindow::fileDialogStandIn()
{
    QFETCH(bool, load);
    QFETCH(QString, confirmed);
    QFETCH(QString, activeFile);
    TMainForm &f = *m_form;
    QTemporaryDir folder;
    QVERIFY(torvane::test::writeFile(folder.filePath("given.el"),
                                     torvane::test::completeProfile({"Basic/LC=42"})));

    QString title, directory, suffix;
    QStringList filters;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QFileDialog::Options options;
    QFileDialog::FileMode fileMode = QFileDialog::ExistingFile;
    f.fileDialogStandIn = [&](QFileDialog &dialog) {
        title = dialog.windowTitle();
        directory = dialog.directory().absolutePath();
        filters = dialog.nameFilters();
        suffix = dialog.defaultSuffix();
        mode = dialog.acceptMode();
        options = dialog.options();
        fileMode = dialog.fileMode();
        return confirmed == "-" ? QString() : folder.filePath(confirmed);
    };
    (load ? f.mnLoad : f.mnSaveAs)->trigger();

    QCOMPARE(title,
             load ? QStringLiteral("Select profile to load") : QStringLiteral("Save profile"));
    QCOMPARE(directory, QDir(programFolder() + "Profiles").absolutePath());
    QCOMPARE(filters, QStringList{"Torvane Configuration Tool Profile (*.el)"});
    QCOMPARE(suffix, QStringLiteral("el"));
    QCOMPARE(mode, load ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Neither asks before a replace nor insists on an existing file: the close checks do.
    QVERIFY(options.testFlag(QFileDialog::DontConfirmOverwrite));
    QCOMPARE(fileMode, QFileDialog::AnyFile);
    QCOMPARE(f.findChild<QFileDialog *>(load ? "LoadFileDialog" : "SaveFileDialog"),
             load ? f.LoadFileDialog : f.SaveFileDialog);
    QCOMPARE(m_boxes->count(), 0);
    // A cancelled dialog leaves the window as at its start: no active file, Save still disabled,
    // the bare title.
    if (activeFile.isEmpty()) {
        QVERIFY(f.ActiveFile.isEmpty());
        QVERIFY(!f.mnSave->isEnabled());
        QCOMPARE(f.windowTitle(), kTitle);
        return;
    }
    QCOMPARE(f.ActiveFile, folder.filePath(activeFile));
    QVERIFY(f.mnSave->isEnabled());
    QCOMPARE(f.windowTitle(), "Torvane Configuration Tool - " + activeFile);
    if (load)
        QCOMPARE(f.speBasCurrLim->value(), 42);
    else
        QVERIFY(QFile::exists(f.ActiveFile));
}

void tst_MainWindow::backupIsNeverSavedOver_data()
{
    QTest::addColumn<bool>("inBackupsFolder");
    QTest::addColumn<bool>("header"); // the backup's identity line at its top
    QTest::addColumn<bool>("backup");
    // Either sign is enough for a backup, the folder or the first line, so each of these two rows
    // has just one of them. The last row has neither and must still save in place.
    QTest::newRow("loaded from the backups folder") << true << false << true;
    QTest::newRow("its first line says it is a backup") << false << true << true;
    QTest::newRow("an ordinary profile") << false << false << false;
}

// Ctrl+S after loading a backup and changing a value: the backup keeps what the controller
// held, and the changed values go where Save As puts them.
void tst_MainWindow::backupIsNeverSavedOver()
{
    QFETCH(bool, inBackupsFolder);
    QFETCH(bool, header);
    QFETCH(bool, backup);
    TMainForm &f = *m_form;
    QTemporaryDir folder;
    const QString backups = folder.filePath("Backups");
    QVERIFY(QDir().mkpath(backups));
    f.setBackupsFolder(backups);
    const QString name = QStringLiteral("M250-V3.4.5.6-2026-12-16-142503.el");
    const QString path = QDir(inBackupsFolder ? backups : folder.path()).filePath(name);
    const QByteArray bytes =
        (header ? QByteArray("; Backup of the controller's values, read 2026-12-16 14:25:03: "
                             "Manufacturer TRVN, Model M250\r\n")
                : QByteArray()) +
        torvane::test::completeProfile({"Basic/LC=21"});
    QVERIFY(torvane::test::writeFile(path, bytes));
    // A file that cannot be read gives an empty array, which then fails the comparison with the
    // expected bytes.
    const auto contents = [](const QString &file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };

    f.LoadFileDialogCanClose(path);
    QCOMPARE(f.windowTitle(), "Torvane Configuration Tool - " + name +
                                  (backup ? QStringLiteral(" (backup)") : QString()));
    f.speBasCurrLim->setValue(22);
    const QString copy = folder.filePath("bike.el");
    QString title, directory;
    f.fileDialogStandIn = [&](QFileDialog &dialog) {
        title = dialog.windowTitle();
        directory = dialog.directory().absolutePath();
        return copy;
    };
    QTest::keyClick(&f, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(m_boxes->count(), 0);
    // An ordinary profile is saved straight over its own file, which stays the active one.
    if (!backup) {
        QVERIFY(title.isEmpty());
        QCOMPARE(f.ActiveFile, path);
        QVERIFY(contents(path).contains("LC=22"));
        return;
    }
    // Byte for byte what was written above, so the backup was not even rewritten with the same
    // values.
    QCOMPARE(contents(path), bytes);
    QCOMPARE(title, QStringLiteral("Save profile"));
    QCOMPARE(directory, QDir(programFolder() + "Profiles").absolutePath());
    QCOMPARE(f.ActiveFile, copy);
    QCOMPARE(f.windowTitle(), QStringLiteral("Torvane Configuration Tool - bike.el"));
    const QByteArray saved = contents(copy);
    // The copy holds the changed value and not the identity line. With that line in it, the copy
    // would count as a backup itself when loaded.
    QVERIFY2(saved.contains("LC=22") && !saved.contains("Backup"), saved.constData());

    // Save As onto the backup is refused as well, before any question.
    f.fileDialogStandIn = [&](QFileDialog &) { return path; };
    f.mnSaveAs->trigger();
    QCOMPARE(m_boxes->count(), 1);
    QVERIFY2(m_boxes->last().text.startsWith("Unable to write to") &&
                 m_boxes->last().informative.contains("backup"),
             qPrintable(m_boxes->last().text + '\n' + m_boxes->last().informative));
    QCOMPARE(contents(path), bytes);
    // After the refusal the earlier copy is still the active file, so the next Ctrl+S goes there.
    QCOMPARE(f.ActiveFile, copy);
}

void tst_MainWindow::realDialogRunsCloseCheck()
{
    TMainForm &f = *m_form;
    QTemporaryDir folder;
    const QString profile = folder.filePath("chosen.el");
    QVERIFY(torvane::test::writeFile(profile, "[Pedal Assist]\r\nCD=3\r\n"));

    // A person picks the file and confirms; the check must run before the dialog closes.
    bool stillOpenDuringCheck = false;
    QPointer<QFileDialog> dialog = &f.loadFileDialog();
    // The window's own check is kept and called from the wrapper, so the profile is still loaded;
    // the wrapper only adds the look at whether the dialog is visible at that moment.
    auto check = f.LoadFileDialog->closeCheck;
    f.LoadFileDialog->closeCheck = [&](const QString &name) {
        stillOpenDuringCheck = dialog && dialog->isVisible();
        check(name);
    };
    // Queued before mnLoad is triggered, because the trigger blocks in the dialog's own loop, and
    // that loop is what runs this step. accept() is protected in QFileDialog, so it is called by
    // name.
    QTimer::singleShot(0, dialog, [dialog, profile] {
        dialog->selectFile(profile);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    f.mnLoad->trigger();

    QVERIFY(stillOpenDuringCheck);
    QVERIFY(!f.LoadFileDialog->isVisible());
    QCOMPARE(f.ActiveFile, profile);
    QCOMPARE(f.spePASCurrDecay->value(), 3);
}

// ---- The window's fields ----

void tst_MainWindow::lowBatteryTyping_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");

    // Items are "18" to "55" until a controller answers.
    QTest::newRow("letter dropped") << "a"
                                    << "";
    // The text is clamped after each key, not at the end. "5" is below 18 and becomes 18; a
    // following "2" makes 182, which is above 55 and becomes 55. Backspace then leaves "5", and
    // that is 18 again.
    QTest::newRow("low digit becomes the first item") << "5"
                                                      << "18";
    QTest::newRow("above the last item") << "52"
                                         << "55";
    QTest::newRow("letters among digits") << "x5-2."
                                          << "55";
    QTest::newRow("backspace passes") << "52\b"
                                      << "18";
}

void tst_MainWindow::lowBatteryTyping()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    activate();
    m_form->cbbBasLowBat->setText(QString());
    m_form->cbbBasLowBat->setFocus();
    // The keys go to the inner edit one by one, as typing does, so each passes the filter and the
    // clamp before the next arrives.
    QTest::keyClicks(m_form->cbbBasLowBat->lineEdit(), typed);
    QCOMPARE(m_form->cbbBasLowBat->text(), shown);
    QCOMPARE(m_boxes->count(), 0);
}

void tst_MainWindow::fieldAccessOverControls()
{
    TMainForm &f = *m_form;
    // Replacing a pick list's items selects nothing.
    f.setItems(FieldId::cbbPASSpdLim, {"a", "b"});
    QCOMPARE(f.items(FieldId::cbbPASSpdLim), QStringList({"a", "b"}));
    QCOMPARE(f.value(FieldId::cbbPASSpdLim), -1);
    QCOMPARE(f.text(FieldId::cbbPASSpdLim), QString());
    f.setValue(FieldId::cbbPASSpdLim, 1);
    QCOMPARE(f.text(FieldId::cbbPASSpdLim), QStringLiteral("b"));
    // Two items have the indexes 0 and 1, so 2 is out of range and clears the selection. The
    // low-battery entry below behaves differently: an index past its three items leaves the text
    // at "40".
    f.setValue(FieldId::cbbPASSpdLim, 2);
    QCOMPARE(f.value(FieldId::cbbPASSpdLim), -1);

    // The low-battery entry keeps its text across new items; a value picks an item.
    f.setText(FieldId::cbbBasLowBat, "42");
    f.setItems(FieldId::cbbBasLowBat, {"38", "39", "40"});
    QCOMPARE(f.text(FieldId::cbbBasLowBat), QStringLiteral("42"));
    f.setValue(FieldId::cbbBasLowBat, 2);
    QCOMPARE(f.text(FieldId::cbbBasLowBat), QStringLiteral("40"));
    f.setValue(FieldId::cbbBasLowBat, 3);
    QCOMPARE(f.text(FieldId::cbbBasLowBat), QStringLiteral("40"));

    // A number clamps when set; a lower maximum does not set it again.
    f.setValue(FieldId::speBasCurrLim, 300);
    QCOMPARE(f.value(FieldId::speBasCurrLim), 255);
    f.setMaxValue(FieldId::speBasCurrLim, 25);
    // The value 255 stays above the new maximum of 25 until something sets it again; the 30 set
    // next is what gets clamped. Code that lowers a maximum must not count on the shown value
    // having followed.
    QCOMPARE(f.value(FieldId::speBasCurrLim), 255);
    f.setValue(FieldId::speBasCurrLim, 30);
    QCOMPARE(f.value(FieldId::speBasCurrLim), 25);

    // Info labels show controller text as it is.
    f.setText(FieldId::lbManuf, "<b>X</b>");
    // As plain text the angle brackets are shown as characters. Read as markup they would
    // disappear, and the person would not see what the controller sent.
    QCOMPARE(f.lbManuf->text(), QStringLiteral("<b>X</b>"));
    QCOMPARE(f.lbManuf->textFormat(), Qt::PlainText);
    QCOMPARE(f.lbManuf->width(), 110);
    QCOMPARE(m_boxes->count(), 0);
}

void tst_MainWindow::userFeedbackBoxes_data()
{
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("boxIcon");
    QTest::newRow("information") << int(MessageIcon::Information) << int(QMessageBox::Information);
    QTest::newRow("warning") << int(MessageIcon::Warning) << int(QMessageBox::Warning);
    QTest::newRow("error") << int(MessageIcon::Error) << int(QMessageBox::Critical);
    QTest::newRow("none") << int(MessageIcon::None) << int(QMessageBox::NoIcon);
}

void tst_MainWindow::userFeedbackBoxes()
{
    QFETCH(int, icon);
    QFETCH(int, boxIcon);
    TMainForm &f = *m_form;

    f.showMessage(QStringLiteral("Flash read successful"), QStringLiteral("Caption"),
                  MessageIcon(icon));
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(m_boxes->last().text, QStringLiteral("Flash read successful"));
    QCOMPARE(m_boxes->last().caption, QStringLiteral("Caption"));
    QCOMPARE(int(m_boxes->last().icon), boxIcon);
    QCOMPARE(m_boxes->last().informative, QString());

    // Guidance beneath a fixed text goes into the box's informative text.
    f.showMessage(QStringLiteral("Speed Limit error, please reset!"), QStringLiteral("Error"),
                  MessageIcon(icon), QStringLiteral("Written: Basic."));
    QCOMPARE(m_boxes->count(), 2);
    QCOMPARE(m_boxes->last().text, QStringLiteral("Speed Limit error, please reset!"));
    QCOMPARE(m_boxes->last().informative, QStringLiteral("Written: Basic."));

    // Yes and No, no icon; the answer is the person's.
    m_boxes->queueAnswer(QMessageBox::Yes);
    // The answers are used in the order queued, the first question getting Yes and the second No.
    m_boxes->queueAnswer(QMessageBox::No);
    QVERIFY(f.askYesNo("Replace?", "Question"));
    QVERIFY(!f.askYesNo("Replace?", "Question"));
    QCOMPARE(m_boxes->last().icon, QMessageBox::NoIcon);
    QCOMPARE(m_boxes->last().buttons, QMessageBox::Yes | QMessageBox::No);

    // A rejected field: its page, then the focus on it.
    activate();
    // The page is turned first, because a control on a hidden page cannot take the keyboard focus.
    f.showPage(2);
    f.focusField(FieldId::edThrSpeedLim);
    QCOMPARE(f.pctrlProfile->currentIndex(), 2);
    QCOMPARE(QApplication::focusWidget(), f.edThrSpeedLim);
}

// Makes the QApplication that the windows and programFolder() need, then runs the private slots.
// The generated include after it is required because two classes with Q_OBJECT are defined in this
// source file and not in a header.
QTEST_MAIN(tst_MainWindow)
#include "tst_main_window.moc"
