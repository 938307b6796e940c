/*
 * Creates the main window's menu, right panel and three tab pages at fixed pixel positions and
 * leaves the pointers to them in members of the form. Controls for settings come from
 * FieldControls by field id; captions and buttons come from the helpers at the end. The basic page
 * is laid out call by call, while the pedal assist and throttle pages are tables of rows that one
 * loop turns into widgets. The order of the steps matters, because later ones take their parents
 * from members that earlier ones have set.
 */
#include "ui/WindowBuilder.h"

#include "settings/FieldTable.h"
#include "ui/AccessibleTexts.h"
#include "ui/ClickableLabel.h"
#include "ui/FieldControls.h"
#include "ui/FieldWheel.h"
#include "ui/LowBatCombo.h"
#include "ui/MainForm.h"
#include "ui/NumberEdit.h"
#include "ui/PickList.h"
#include "ui/Pictures.h"
#include "ui/WindowFonts.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <span>
#include <utility>
#include <variant>

namespace torvane {

namespace {

constexpr int kCreatedClientWidth = 676;
constexpr int kCreatedClientHeight = 577;
constexpr int kPagesWidth = 417;
constexpr int kPanelWidth = 261;

// A 13 high label beside a 21 high list is centred on it when it starts 4 lower, (21 - 13) / 2 =
// 4: hence label tops such as 16 beside field tops of 12.
constexpr int kLabelHeight = 13;
constexpr int kListHeight = 21;
constexpr int kNumberHeight = 22;
constexpr int kBlockButtonTop = 502;

// A window member that keeps a control.
template <typename Control> using Slot = Control *TMainForm::*;

// The widget's real type must match the type asked for. qobject_cast gives null on a mismatch, and
// the assertion reports that in debug builds only, so a new field's control type has to be checked
// against the form's member.
template <typename Control> Control *as(QWidget *widget)
{
    auto *control = qobject_cast<Control *>(widget);
    Q_ASSERT(control);
    return control;
}

// Control is deduced from the member pointer, so the member's declared type decides which cast the
// widget has to pass.
template <typename Control> void place(TMainForm &form, Slot<Control> slot, QWidget *control)
{
    form.*slot = as<Control>(control);
}

} // namespace

// One row of a page: a label at left 12 and its field beside it, kept in the window's
// member of the field's control type.
struct WindowBuilder::PageRow
{
    Slot<QLabel> label;
    const char *labelName;
    const char *text;
    int labelTop;
    // A minimum: label() widens it when the text needs more in the font in use.
    int labelWidth;
    FieldId field;
    // Stands on its own, not derived from labelTop: the tables place the label 3 or 4 pixels lower
    // than the field.
    int fieldTop;
    // The alternative held selects the cast when the row is built, so it has to agree with the
    // control that FieldControls creates for field.
    std::variant<Slot<PickList>, Slot<NumberEdit>> control;
};

// A page's READ and WRITE buttons.
struct WindowBuilder::BlockButtons
{
    // The page tables fill this struct by position. Names and tooltips have the same type, so
    // exchanging two of them there, or reordering the members here, still compiles and gives a
    // button the wrong text.
    Slot<QPushButton> read;
    const char *readName;
    const char *readToolTip;
    Slot<QPushButton> write;
    const char *writeName;
    const char *writeToolTip;
};

// A page that is one column of labelled fields.
struct WindowBuilder::RowPage
{
    Slot<QWidget> page;
    const char *name;
    int index; // its tab, captioned pageCaption(index)
    int fieldLeft;
    // A view, not a copy: the array belongs to the caller and has to live until buildRowPage
    // returns, which a local array in the calling method does.
    std::span<const PageRow> rows;
    BlockButtons buttons;
};

WindowBuilder::WindowBuilder(TMainForm &form, FieldControls &fields)
    : m_form(form), m_fields(fields)
{}

// Meant for one run on a fresh form: it adds menus and tabs without looking for existing ones, and
// the page index check expects an empty page control.
void WindowBuilder::build()
{
    // Children that set no font of their own inherit this one. The label and button helpers set
    // theirs explicitly, because a widget inside a bold group box would otherwise turn bold.
    m_form.setFont(windowFont());
    buildComponents();
    buildMenu();

    auto *client = new QWidget(&m_form);
    client->setObjectName(QStringLiteral("ClientArea"));
    // All positions below are absolute, so the client area has a fixed size; with no layout inside
    // it, a stretched client area would only gain empty space.
    client->setFixedSize(kCreatedClientWidth, kCreatedClientHeight);
    m_form.setCentralWidget(client);

    auto *pages = new QTabWidget(client);
    pages->setObjectName(QStringLiteral("pctrlProfile"));
    pages->setGeometry(0, 0, kPagesWidth, kCreatedClientHeight);
    pages->tabBar()->setFont(tabCaptionFont());
    m_form.pctrlProfile = pages;

    // The page control's member has to be set before the page builders run, since addPage reads
    // it. Those builders must also keep this sequence, as each page is appended behind the ones
    // already there.
    buildRightPanel(client);
    buildBasicPage();
    buildPedalAssistPage();
    buildThrottlePage();
    pages->setCurrentIndex(0);
    // Comes last because it reads the controls from the form's members, which the panel and page
    // builders have filled by now.
    setKeyboardOrder();
}

void WindowBuilder::buildComponents()
{
    // The timer is only created and given its interval of half a second; it is neither started nor
    // connected here.
    auto *timer = new QTimer(&m_form);
    timer->setObjectName(QStringLiteral("TimerConnect"));
    timer->setInterval(500);
    m_form.TimerConnect = timer;
    // CommPort is an object inside the form, not a pointer, so there is nothing to create and only
    // its name is set.
    m_form.CommPort.setObjectName(QStringLiteral("CommPort"));
    // The file dialogs are built on their first use (TMainForm::loadFileDialog).
}

void WindowBuilder::buildMenu()
{
    // QMainWindow creates its menu bar on the first call of menuBar() and owns it, so the bar
    // needs no parent or placement here.
    QMenuBar *bar = m_form.menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    m_form.MainMenu = bar;

    // Makes one menu entry and returns it for the caller to store. The menu owns the action; an
    // empty QKeySequence leaves the entry without a shortcut.
    auto action = [this](QMenu *menu, const char *name, const QString &caption,
                         const QKeySequence &shortcut) {
        auto *item = menu->addAction(caption);
        item->setObjectName(QString::fromLatin1(name));
        item->setShortcut(shortcut);
        item->setShortcutContext(Qt::WindowShortcut);
        // On the window too, so the shortcut works wherever the focus is.
        m_form.addAction(item);
        return item;
    };

    // The letters marked with an ampersand are distinct within the menu: S, A, L, R, B and X.
    // "Backup Label" is reached by its b, as L already belongs to Load; a new entry needs a letter
    // that is still free.
    m_form.mnFile = bar->addMenu(QStringLiteral("&File"));
    m_form.mnFile->setObjectName(QStringLiteral("mnFile"));
    m_form.mnSave = action(m_form.mnFile, "mnSave", QStringLiteral("&Save"),
                           QKeySequence(Qt::CTRL | Qt::Key_S));
    m_form.mnSaveAs =
        action(m_form.mnFile, "mnSaveAs", QStringLiteral("Save &As..."), QKeySequence());
    m_form.mnLoad = action(m_form.mnFile, "mnLoad", QStringLiteral("&Load"),
                           QKeySequence(Qt::CTRL | Qt::Key_L));
    m_form.mnRestoreBackup = action(m_form.mnFile, "mnRestoreBackup",
                                    QStringLiteral("&Restore Backup..."), QKeySequence());
    m_form.mnRestoreBackup->setEnabled(false); // until a controller has answered
    m_form.mnBackupLabel =
        action(m_form.mnFile, "mnBackupLabel", QStringLiteral("Backup La&bel..."), QKeySequence());
    m_form.mnExit =
        action(m_form.mnFile, "mnExit", QStringLiteral("E&xit"), QKeySequence(Qt::ALT | Qt::Key_X));

    m_form.mnHelp = bar->addMenu(QStringLiteral("&Help"));
    m_form.mnHelp->setObjectName(QStringLiteral("mnHelp"));
    m_form.mnHelpFile =
        action(m_form.mnHelp, "mnHelpFile", QStringLiteral("&Help File"), QKeySequence(Qt::Key_F1));
    m_form.mnConnectionCheck = action(m_form.mnHelp, "mnConnectionCheck",
                                      QStringLiteral("&Connection check..."), QKeySequence());
    m_form.mnAbout = action(m_form.mnHelp, "mnAbout", QStringLiteral("&About"), QKeySequence());
}

void WindowBuilder::buildRightPanel(QWidget *client)
{
    auto *panel = new QWidget(client);
    panel->setObjectName(QStringLiteral("pGeneral"));
    // Children use the panel's own coordinates and stack without overlap: the logo from 8 to 211,
    // the communication group from 220 to 313, the info group from 320 to 521 and the flash
    // buttons from 538 to 563, within a height of 577.
    panel->setGeometry(kPagesWidth, 0, kPanelWidth, kCreatedClientHeight);
    // Set before the two group builders are called, because they take their parent from this
    // member.
    m_form.pGeneral = panel;

    auto *logo = new ClickableLabel(panel);
    logo->setObjectName(QStringLiteral("imgVelmora"));
    logo->setGeometry(12, 8, 237, 203);
    logo->setPixmap(picture(QStringLiteral("logo.png")));
    m_form.imgVelmora = logo;

    buildCommGroup();
    buildInfoGroup();

    m_form.btnReadFlash =
        button(panel, "btnReadFlash", QStringLiteral("Read Flash"),
               QStringLiteral("Read all settings from controller"), 20, 538, 100, 25);
    m_form.btnWriteFlash =
        button(panel, "btnWriteFlash", QStringLiteral("Write Flash"),
               QStringLiteral("Write all settings to controller"), 141, 538, 100, 25);
}

void WindowBuilder::buildCommGroup()
{
    auto *group = new QGroupBox(QStringLiteral(" Communication Interface "), m_form.pGeneral);
    group->setObjectName(QStringLiteral("gbCommIF"));
    group->setGeometry(12, 220, 237, 93);
    // The group's bold font is also the port list's.
    group->setFont(windowFont(true));
    m_form.gbCommIF = group;

    m_form.lbCOMPort = label(group, "lbCOMPort", QStringLiteral("COM Port:"), 12, 26, 50);

    // The port is no controller setting, so its list is built here and not through m_fields; the
    // wheel guard and the description are therefore applied by hand.
    auto *ports = new QComboBox(group);
    ports->setObjectName(QStringLiteral("cbbPort"));
    ports->setGeometry(81, 22, 120, kListHeight);
    FieldWheel::guard(*ports);
    keepListDescribed(ports, QStringLiteral("COM Port"));
    // Ties the caption to the list for assistive technology. The caption has no ampersand, so the
    // buddy brings no Alt shortcut with it.
    m_form.lbCOMPort->setBuddy(ports);
    m_form.cbbPort = ports;

    auto *rescan = new ClickableLabel(group);
    rescan->setObjectName(QStringLiteral("imgSearchPorts"));
    rescan->setGeometry(208, 24, 16, 16);
    rescan->setPixmap(picture(QStringLiteral("rescan.png")));
    rescan->setCursor(Qt::PointingHandCursor);
    // The picture takes no focus; F5 (bound by the window) is its keyboard way.
    rescan->setToolTip(QStringLiteral("Click to rescan for available COM ports\nor press F5"));
    m_form.imgSearchPorts = rescan;

    m_form.btnPortConnect = button(group, "btnPortConnect", QStringLiteral("Connect"),
                                   QStringLiteral("Connect to selected COM port"), 12, 58, 100, 25);
    // Disconnect deliberately has no tooltip.
    m_form.btnPortDisconnect =
        button(group, "btnPortDisconnect", QStringLiteral("Disconnect"), {}, 124, 58, 100, 25);
}

void WindowBuilder::buildInfoGroup()
{
    auto *group = new QGroupBox(QStringLiteral(" Controller Info "), m_form.pGeneral);
    group->setObjectName(QStringLiteral("gbControllerInfo"));
    group->setGeometry(12, 320, 237, 201);
    group->setFont(windowFont(true));
    m_form.gbControllerInfo = group;

    // Pairs a fixed caption with the label that shows the controller's value. The caption is made
    // by label(), the value label by FieldControls, so that it belongs to its field id.
    struct InfoRow
    {
        QLabel *TMainForm::*title;
        const char *titleName;
        const char *text;
        int width;
        QLabel *TMainForm::*value;
        FieldId field;
    };
    const InfoRow rows[] = {
        {&TMainForm::lbManufTitle, "lbManufTitle", "Manufacturer:", 69, &TMainForm::lbManuf,
         FieldId::lbManuf},
        {&TMainForm::lbModelTitle, "lbModelTitle", "Model:", 32, &TMainForm::lbModel,
         FieldId::lbModel},
        {&TMainForm::lbHWVerTitle, "lbHWVerTitle", "Hardware Ver.:", 74, &TMainForm::lbHWVer,
         FieldId::lbHWVer},
        {&TMainForm::lbFWVerTitle, "lbFWVerTitle", "Firmware Ver.:", 71, &TMainForm::lbFWVer,
         FieldId::lbFWVer},
        {&TMainForm::lbNomVoltTitle, "lbNomVoltTitle", "Nominal Voltage:", 80,
         &TMainForm::lbNomVolt, FieldId::lbNomVolt},
        {&TMainForm::lbMaxCurrTitle, "lbMaxCurrTitle", "Max.Current:", 65, &TMainForm::lbMaxCurr,
         FieldId::lbMaxCurr},
    };
    // Rows are 30 apart: tops 24, 54, 84, 114, 144 and 174. The last one, 13 high, ends at 187
    // inside the group's 201, so a seventh row would need a taller group.
    int top = 24;
    for (const InfoRow &row : rows) {
        m_form.*row.title =
            label(group, row.titleName, QString::fromLatin1(row.text), 12, top, row.width);
        // The value labels keep their width whatever the controller sends.
        auto *value = as<QLabel>(m_fields.create(row.field, group));
        // Set explicitly, as the label would otherwise inherit the group's bold font.
        value->setFont(windowFont());
        value->setGeometry(107, top, 110, kLabelHeight);
        m_form.*row.value = value;
        top += 30;
    }
}

void WindowBuilder::buildBasicPage()
{
    QWidget *page = addPage(&TMainForm::tabGeneral, "tabGeneral", 0);

    m_form.lbBasLowBatProt =
        label(page, "lbBasLowBatProt", QStringLiteral("Low Battery Protection [V]:"), 12, 16, 131);
    // LowBatCombo has no alternative of its own in PageRow's variant, and the assist table below
    // has two fields to a row; neither fits the one column that buildRowPage lays out.
    m_form.cbbBasLowBat = as<LowBatCombo>(field(FieldId::cbbBasLowBat, page, 147, 12, 100));
    m_form.lbBasCurrLimit =
        label(page, "lbBasCurrLimit", QStringLiteral("Current Limit [A]:"), 12, 46, 83);
    m_form.speBasCurrLim = as<NumberEdit>(field(FieldId::speBasCurrLim, page, 147, 42, 100));

    m_form.lbBasAssistTitle =
        label(page, "lbBasAssistTitle", QStringLiteral("Assist levels"), 12, 80, 70, true);
    m_form.lbBasCurrLimTItle =
        label(page, "lbBasCurrLimTItle", QStringLiteral("Current Limit [%]"), 147, 80, 100, true);
    m_form.lbBasSpdLimTitle =
        label(page, "lbBasSpdLimTitle", QStringLiteral("Speed Limit [%]"), 283, 80, 92, true);

    // In these three arrays the position is the assist level, so entry n of each must name the
    // members of level n; the loop below pairs them by that index alone.
    QLabel *TMainForm::*const assistLabels[] = {&TMainForm::lbBasAssist0, &TMainForm::lbBasAssist1,
                                                &TMainForm::lbBasAssist2, &TMainForm::lbBasAssist3,
                                                &TMainForm::lbBasAssist4, &TMainForm::lbBasAssist5,
                                                &TMainForm::lbBasAssist6, &TMainForm::lbBasAssist7,
                                                &TMainForm::lbBasAssist8, &TMainForm::lbBasAssist9};
    NumberEdit *TMainForm::*const currentLimits[] = {
        &TMainForm::speBasAssist0CurrLim, &TMainForm::speBasAssist1CurrLim,
        &TMainForm::speBasAssist2CurrLim, &TMainForm::speBasAssist3CurrLim,
        &TMainForm::speBasAssist4CurrLim, &TMainForm::speBasAssist5CurrLim,
        &TMainForm::speBasAssist6CurrLim, &TMainForm::speBasAssist7CurrLim,
        &TMainForm::speBasAssist8CurrLim, &TMainForm::speBasAssist9CurrLim};
    NumberEdit *TMainForm::*const speedLimits[] = {
        &TMainForm::speBasAssist0SpdLim, &TMainForm::speBasAssist1SpdLim,
        &TMainForm::speBasAssist2SpdLim, &TMainForm::speBasAssist3SpdLim,
        &TMainForm::speBasAssist4SpdLim, &TMainForm::speBasAssist5SpdLim,
        &TMainForm::speBasAssist6SpdLim, &TMainForm::speBasAssist7SpdLim,
        &TMainForm::speBasAssist8SpdLim, &TMainForm::speBasAssist9SpdLim};
    // Fields stand at 102 + 30 * n and labels 4 lower. Level 9 has its fields at 372 and its label
    // at 376, which leaves the next row, at 402, the same distance of 30.
    for (int n = 0; n < 10; ++n) {
        // Held in a variable so that the bytes stay alive while label() copies them into the
        // object name.
        const QByteArray name = "lbBasAssist" + QByteArray::number(n);
        m_form.*assistLabels[n] = label(page, name.constData(), QStringLiteral("Assist %1:").arg(n),
                                        12, 106 + 30 * n, 41);
        // Relies on FieldId listing the ten current limits one after another from level 0 to 9,
        // and the ten speed limits likewise: n = 3 gives the id three past speBasAssist0CurrLim.
        // An id inserted or moved within either run would tie controls to other settings, and the
        // compiler would not notice.
        const auto current = FieldId(int(FieldId::speBasAssist0CurrLim) + n);
        const auto speed = FieldId(int(FieldId::speBasAssist0SpdLim) + n);
        m_form.*currentLimits[n] = as<NumberEdit>(field(current, page, 147, 102 + 30 * n, 100));
        m_form.*speedLimits[n] = as<NumberEdit>(field(speed, page, 283, 102 + 30 * n, 100));
    }

    m_form.lbBasSpdMtrType =
        label(page, "lbBasSpdMtrType", QStringLiteral("Speed Meter Type: "), 12, 406, 95);
    m_form.cbbBasSpdMtrType = as<PickList>(field(FieldId::cbbBasSpdMtrType, page, 147, 402, 150));
    m_form.lbBasSpdMtrSig =
        label(page, "lbBasSpdMtrSig", QStringLiteral("Speed Meter Signals: "), 12, 436, 104);
    m_form.speBasSpdMtrSig = as<NumberEdit>(field(FieldId::speBasSpdMtrSig, page, 147, 432, 100));
    m_form.lbBasWheelDiam =
        label(page, "lbBasWheelDiam", QStringLiteral("Wheel Diameler [Inch]: "), 12, 466, 113);
    m_form.cbbBasWheelDiam = as<PickList>(field(FieldId::cbbBasWheelDiam, page, 147, 462, 100));
    // A screen reader names a list by its label (on Linux a list's own name is its value).
    const std::pair<QLabel *, QWidget *> labelled[] = {
        {m_form.lbBasLowBatProt, m_form.cbbBasLowBat},
        {m_form.lbBasCurrLimit, m_form.speBasCurrLim},
        {m_form.lbBasSpdMtrType, m_form.cbbBasSpdMtrType},
        {m_form.lbBasSpdMtrSig, m_form.speBasSpdMtrSig},
        {m_form.lbBasWheelDiam, m_form.cbbBasWheelDiam}};
    for (const auto &[caption, control] : labelled)
        caption->setBuddy(control);

    addBlockButtons(page,
                    {&TMainForm::btnBasRead, "btnBasRead",
                     "Read only the general settings from controller", &TMainForm::btnBasWrite,
                     "btnBasWrite", "Read only the general settings to controller"});
}

void WindowBuilder::buildPedalAssistPage()
{
    using F = FieldId;
    using M = TMainForm;
    // The declared type of the member at a row's end picks the variant's alternative, so a member
    // that is neither a PickList nor a NumberEdit does not compile. A new row needs its own tops,
    // as the loop does not compute them; the rows here are 30 apart.
    const PageRow rows[] = {
        {&M::lbPASPedalSensType, "lbPASPedalSensType", "Pedal Sensor Type: ", 16, 96,
         F::cbbPASPedalSensType, 12, &M::cbbPASPedalSensType},
        {&M::lbPASDesigAssist, "lbPASDesigAssist", "Designated Assist Level: ", 46, 120,
         F::cbbPASDesigAssist, 42, &M::cbbPASDesigAssist},
        {&M::lbPASSpdLim, "lbPASSpdLim", "Speed Limit: ", 76, 61, F::cbbPASSpdLim, 72,
         &M::cbbPASSpdLim},
        {&M::lbPASStartCurr, "lbPASStartCurr", "Start Current [%]: ", 106, 93, F::spePASStartCurr,
         102, &M::spePASStartCurr},
        {&M::lbPASSlowStartMode, "lbPASSlowStartMode", "Slow-start Mode (1-8) ", 136, 108,
         F::cbbPASSlowStartMode, 132, &M::cbbPASSlowStartMode},
        {&M::lbPASStartDeg, "lbPASStartDeg", "Start Degree (Signal No.): ", 166, 128,
         F::spePASStartDeg, 162, &M::spePASStartDeg},
        {&M::lbPASWorkMode, "lbPASWorkMode", "Work Mode (Angular Pedal Speed/wheel*10): ", 196, 221,
         F::cbbPASWorkMode, 192, &M::cbbPASWorkMode},
        {&M::lbPASStopDelay, "lbPASStopDelay", "Stop Delay [x10ms]: ", 226, 101, F::spePASStopDelay,
         222, &M::spePASStopDelay},
        {&M::lbPASCurrDecay, "lbPASCurrDecay", "Current Decay (1-8): ", 256, 104,
         F::spePASCurrDecay, 252, &M::spePASCurrDecay},
        {&M::lbPASStopDecay, "lbPASStopDecay", "Stop Decay [x10ms]: ", 286, 104, F::spePASStopDecay,
         282, &M::spePASStopDecay},
        {&M::lbPASKeepCurr, "lbPASKeepCurr", "Keep Current [%]", 316, 86, F::spePASKeepCurr, 312,
         &M::spePASKeepCurr},
    };
    // Fields start at 245 because the widest label, 221 from left 12, ends at 233. With the common
    // field width of 148 they end at 393, inside the 417 of the page control.
    buildRowPage(
        {&M::tabPedalAssist,
         "tabPedalAssist",
         1,
         245,
         rows,
         {&M::btnPASRead, "btnPASRead", "Read only the pedal assist settings from controller",
          &M::btnPASWrite, "btnPASWrite", "Read only the pedal assist settings to controller"}});
}

void WindowBuilder::buildThrottlePage()
{
    using F = FieldId;
    using M = TMainForm;
    const PageRow rows[] = {
        {&M::lbThrStartVolt, "lbThrStartVolt", "Start Voltage [x100mV]: ", 16, 119,
         F::speThrStartVolt, 12, &M::speThrStartVolt},
        {&M::lbThrEndVolt, "lbThrEndVolt", "End Voltage [x100mV]: ", 45, 113, F::speThrEndVolt, 42,
         &M::speThrEndVolt},
        {&M::lbThrMode, "lbThrMode", "Mode: ", 75, 33, F::cbbThrMode, 72, &M::cbbThrMode},
        {&M::lbThrAsistLevel, "lbThrAsistLevel", "Designated Assist Level: ", 105, 120,
         F::cbbThrAssistLvl, 102, &M::cbbThrAssistLvl},
        {&M::lbThrSpdLim, "lbThrSpdLim", "Speed Limit: ", 135, 61, F::edThrSpeedLim, 132,
         &M::edThrSpeedLim},
        {&M::lbThrStartCurr, "lbThrStartCurr", "Start Current [%]: ", 165, 93, F::speThrStartCurr,
         162, &M::speThrStartCurr},
    };
    // The widest label here, 120 from left 12, ends at 132, so the fields can start at 147,
    // further left than on the pedal assist page.
    buildRowPage({&M::tabThrottleHandle,
                  "tabThrottleHandle",
                  2,
                  147,
                  rows,
                  {&M::btnThrRead, "btnThrRead",
                   "Read only the throttle handle settings from controller", &M::btnThrWrite,
                   "btnThrWrite", "Write only the throttle handle settings to controller"}});
}

// Turns a page's table into widgets: for each row the label, then the control, the link between
// them and the form's member, and after the rows the two buttons. Positions are taken from the
// table unchecked, so overlapping rows would go unnoticed.
void WindowBuilder::buildRowPage(const RowPage &rowPage)
{
    QWidget *page = addPage(rowPage.page, rowPage.name, rowPage.index);
    for (const PageRow &row : rowPage.rows) {
        m_form.*row.label = label(page, row.labelName, QString::fromLatin1(row.text), 12,
                                  row.labelTop, row.labelWidth);
        QWidget *control = field(row.field, page, rowPage.fieldLeft, row.fieldTop, 148);
        // A screen reader names a list by its label (on Linux a list's own name is its value).
        (m_form.*row.label)->setBuddy(control);
        // The lambda is compiled once for each alternative; the one the row holds decides whether
        // the control is stored as a PickList or as a NumberEdit.
        std::visit([&](auto slot) { place(m_form, slot, control); }, row.control);
    }
    addBlockButtons(page, rowPage.buttons);
}

QWidget *WindowBuilder::addPage(QWidget *TMainForm::*slot, const char *name, int index)
{
    // Created without a parent, since addTab gives the page to the tab widget, which then owns it.
    auto *page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    // Built in tab order, so that each page's caption is its own.
    Q_ASSERT(m_form.pctrlProfile->count() == index);
    // addTab appends, so the page's place follows from the order of the calls; index only chooses
    // the caption.
    m_form.pctrlProfile->addTab(page, pageCaption(index));
    m_form.*slot = page;
    return page;
}

// The buttons stand at the same place on each page, however many rows it has. The lowest field,
// the basic page's wheel list, runs from 462 to 483 and so stays clear of their top at 502.
void WindowBuilder::addBlockButtons(QWidget *page, const BlockButtons &buttons)
{
    m_form.*buttons.read =
        button(page, buttons.readName, QStringLiteral("READ"),
               QString::fromLatin1(buttons.readToolTip), 85, kBlockButtonTop, 89, 25);
    m_form.*buttons.write =
        button(page, buttons.writeName, QStringLiteral("WRITE"),
               QString::fromLatin1(buttons.writeToolTip), 235, kBlockButtonTop, 89, 25);
}

// States the Tab order outright, because creation order would differ: the basic page creates a
// current and a speed limit for each level in turn, while here all ten current limits come before
// the speed limits. A new control has to be added to this list to get a defined place.
void WindowBuilder::setKeyboardOrder()
{
    TMainForm &f = m_form;
    const QWidget *const order[] = {
        // The right panel first
        f.cbbPort,
        f.btnPortConnect,
        f.btnPortDisconnect,
        f.btnReadFlash,
        f.btnWriteFlash,
        // then the page control and each page's controls
        f.pctrlProfile,
        f.cbbBasLowBat,
        f.cbbBasSpdMtrType,
        f.cbbBasWheelDiam,
        f.btnBasRead,
        f.btnBasWrite,
        f.speBasCurrLim,
        f.speBasSpdMtrSig,
        f.speBasAssist0CurrLim,
        f.speBasAssist1CurrLim,
        f.speBasAssist2CurrLim,
        f.speBasAssist3CurrLim,
        f.speBasAssist4CurrLim,
        f.speBasAssist5CurrLim,
        f.speBasAssist6CurrLim,
        f.speBasAssist7CurrLim,
        f.speBasAssist8CurrLim,
        f.speBasAssist9CurrLim,
        f.speBasAssist0SpdLim,
        f.speBasAssist1SpdLim,
        f.speBasAssist2SpdLim,
        f.speBasAssist3SpdLim,
        f.speBasAssist4SpdLim,
        f.speBasAssist5SpdLim,
        f.speBasAssist6SpdLim,
        f.speBasAssist7SpdLim,
        f.speBasAssist8SpdLim,
        f.speBasAssist9SpdLim,
        f.cbbPASPedalSensType,
        f.cbbPASDesigAssist,
        f.cbbPASSpdLim,
        f.cbbPASSlowStartMode,
        f.cbbPASWorkMode,
        f.btnPASRead,
        f.btnPASWrite,
        f.spePASStartCurr,
        f.spePASStartDeg,
        f.spePASStopDelay,
        f.spePASCurrDecay,
        f.spePASStopDecay,
        f.spePASKeepCurr,
        f.cbbThrMode,
        f.cbbThrAssistLvl,
        f.edThrSpeedLim,
        f.btnThrRead,
        f.btnThrWrite,
        f.speThrStartVolt,
        f.speThrEndVolt,
        f.speThrStartCurr,
    };
    // setTabOrder(a, b) puts b right after a, so the pairs must be linked from front to back:
    // first 0 and 1, then 1 and 2. In another order a later call could undo an earlier one. The
    // casts only remove the const that the array itself added.
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget *>(order[i - 1]), const_cast<QWidget *>(order[i]));
}

QLabel *WindowBuilder::label(QWidget *parent, const char *name, const QString &text, int x, int y,
                             int width, bool bold)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Keeps Qt from guessing the format, so text that looks like markup is shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(windowFont(bold));
    // The widths fit Tahoma; a wider stand-in font must still show the whole text. Measured
    // as sizeHint() measures a plain left-aligned label without frame or margin, in one
    // layout of the text where sizeHint() makes three.
    const QSize hint =
        QFontMetrics(label->font()).boundingRect(0, 0, 2000, 2000, Qt::AlignLeft, text).size();
    // The given size is a lower bound: a label asked for at 50 wide whose text measures 58 becomes
    // 58 wide, and one that measures 45 stays at 50. It grows to the right and downwards, as x and
    // y stay fixed.
    label->setGeometry(x, y, qMax(width, hint.width()), qMax(kLabelHeight, hint.height()));
    return label;
}

// Creates the control and places it but stores it nowhere; the caller casts it and sets the form's
// member. Callers give no height, because that follows from the field's kind.
QWidget *WindowBuilder::field(FieldId id, QWidget *parent, int x, int y, int width)
{
    QWidget *control = m_fields.create(id, parent);
    // Number fields are one pixel higher than the other kinds: at top 42 a number field ends at
    // 64, a list at 63.
    const int height = fieldDef(id).kind == FieldKind::Number ? kNumberHeight : kListHeight;
    control->setGeometry(x, y, width, height);
    return control;
}

QPushButton *WindowBuilder::button(QWidget *parent, const char *name, const QString &text,
                                   const QString &toolTip, int x, int y, int width, int height)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(windowFont(true));
    // Enter and keypad Enter click the focused button, as Space does. In a window that
    // is no dialog this makes no button a default one.
    button->setAutoDefault(true);
    button->setToolTip(toolTip);
    // Called after the caption and tooltip are set, since the button is all it is given to work
    // from.
    describeButton(button);
    button->setGeometry(x, y, width, height);
    return button;
}

} // namespace torvane
