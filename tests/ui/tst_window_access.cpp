// What a screen reader finds in the window: every field, list and button has a name and a
// description that says its caption, unit, value and range or list, kept current as the
// value, the range or the items change; message boxes read their text and informative text.
// Read the way an assistive technology reads them: through QAccessible.

#include "settings/FieldTable.h"
#include "support/MessageBoxWatcher.h"
#include "ui/Application.h"
#include "ui/LowBatCombo.h"
#include "ui/MainForm.h"
#include "ui/NumberEdit.h"
#include "ui/PickList.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

using namespace torvane;

namespace {

// Reads one accessible text of a widget the way a client of QAccessible gets it. A widget without
// an interface yields a marker text instead of a crash, so a failed comparison shows the cause.
QString accessibleText(QWidget *widget, QAccessible::Text which)
{
    // The interface belongs to QAccessible's own cache, so it is used here and never deleted.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(which) : QStringLiteral("<no accessible interface>");
}

// What a reader names a control by. A list's own name is its value on Linux; the reader
// names it by the label it is labelled by.
QString readerName(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    if (!face)
        return QStringLiteral("<no accessible interface>");
    // Everything but a combo box is named by its own Name text; only combo boxes go on to the
    // label relation.
    if (face->role() != QAccessible::ComboBox)
        return face->text(QAccessible::Name);
    // Each relation is a pair of an interface and the kind of relation, hence the .first.first
    // below: the first label's interface.
    const auto labels = face->relations(QAccessible::Label);
    if (labels.isEmpty())
        return QStringLiteral("<no label>");
    QString name = labels.first().first->text(QAccessible::Name).trimmed();
    // A caption's closing colon is not part of the name: a label "Mode:" would give "Mode". Only
    // one colon is taken off, and a unit such as "[V]" stays.
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name;
}

} // namespace

// One window and one box watcher serve all the test functions, so what one function changes the
// next one finds. Qt Test runs the slots in the order declared here, and that order matters:
// descriptionsFollowChanges leaves the low-battery list with two items and the speed meter list
// empty, while the rows of controlReads expect 38 and three. A new test that needs the original
// lists belongs before it, or must restore them.
class tst_WindowAccess : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void controlReads_data();
    void controlReads();
    void everyControlIsNamed();
    void descriptionsFollowChanges();
    void boxesReadTheirTexts();

private:
    QWidget *control(const QString &name) const;
    std::unique_ptr<TMainForm> m_form;
    std::unique_ptr<MessageBoxWatcher> m_boxes;
};

void tst_WindowAccess::initTestCase()
{
    setUpApplication(*qApp);
    // Closing a window must not end the application while tests are still to run.
    QApplication::setQuitOnLastWindowClosed(false);
    // A default profile that is missing or faulty may say so: answered, not waited on.
    m_boxes = std::make_unique<MessageBoxWatcher>();
    // Made after the watcher, so that a box raised while the window is built or shown already
    // finds it there.
    m_form = std::make_unique<TMainForm>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

// The window goes before the watcher, the reverse of the order they were made in; left to the
// members' own destruction, the watcher would go first.
void tst_WindowAccess::cleanupTestCase()
{
    m_form.reset();
    m_boxes.reset();
}

// Finds a child at any depth by its object name; null when there is none, which controlReads
// checks before using it.
QWidget *tst_WindowAccess::control(const QString &name) const
{
    return m_form->findChild<QWidget *>(name);
}

void tst_WindowAccess::controlReads_data()
{
    // The control, what the test sets first (a number or list index; text for the
    // low-battery entry and the identity labels), and what a reader says.
    QTest::addColumn<QString>("name");
    // Used only when the text is empty and the field is not an identity label; in the other rows
    // the 0 is a filler.
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("accessibleName");
    QTest::addColumn<QString>("description");

    // The control's name is also the row's tag, so a failure names the control and a single row
    // can be run by it.
    const auto row = [](const char *name, int value, const char *text, const char *accessible,
                        const char *description) {
        QTest::newRow(name) << QString::fromLatin1(name) << value << QString::fromLatin1(text)
                            << QString::fromLatin1(accessible) << QString::fromLatin1(description);
    };
    // Basic
    row("cbbBasLowBat", 0, "42", "Low Battery Protection [V]",
        "Low Battery Protection, volts, 42, one of 38 items from 18 to 55");
    row("speBasCurrLim", 20, "", "Current Limit", "Current Limit, amperes, 20, from 1 to 255");
    // The two values differ within each level and from level to level, so a description taken from
    // the wrong control shows up: level 3 gets a current of 30 and a speed of 97.
    for (int n = 0; n < 10; ++n) {
        const QByteArray current = "speBasAssist" + QByteArray::number(n) + "CurrLim";
        const QByteArray speed = "speBasAssist" + QByteArray::number(n) + "SpdLim";
        const QString currentCaption = QStringLiteral("Assist %1 Current Limit").arg(n);
        const QString speedCaption = QStringLiteral("Assist %1 Speed Limit").arg(n);
        QTest::newRow(current) << QString::fromLatin1(current) << 10 * n << QString()
                               << currentCaption
                               << currentCaption +
                                      QStringLiteral(", percent, %1, from 0 to 100").arg(10 * n);
        QTest::newRow(speed) << QString::fromLatin1(speed) << 100 - n << QString() << speedCaption
                             << speedCaption +
                                    QStringLiteral(", percent, %1, from 0 to 100").arg(100 - n);
    }
    row("cbbBasWheelDiam", 12, "", "Wheel Diameler [Inch]",
        "Wheel Diameler, inches, 700C, one of 16 items from 16 to 30");
    // Items are parted by semicolons because their own texts may hold commas, as "External, Wheel
    // Meter" does. Short lists are spelled out, up to eight items in these rows; those of 11 and
    // more are given by count, first and last item.
    row("cbbBasSpdMtrType", 0, "", "Speed Meter Type",
        "Speed Meter Type, External, Wheel Meter, one of External, Wheel Meter; Internal, Motor "
        "Meter; By Motor Phase");
    // A field without a unit goes straight from its caption to the value.
    row("speBasSpdMtrSig", 36, "", "Speed Meter Signals", "Speed Meter Signals, 36, from 1 to 36");
    // Pedal Assist
    row("cbbPASPedalSensType", 2, "", "Pedal Sensor Type",
        "Pedal Sensor Type, BB-Sensor-32, one of None; DH-Sensor-12; BB-Sensor-32; "
        "DoubleSignal-24");
    row("cbbPASDesigAssist", 0, "", "Designated Assist Level",
        "Designated Assist Level, By Display's Command, one of 11 items from By Display's "
        "Command to 9");
    // The value is an index, not a speed: 0 is the display's command and 1 is 15km/h, so 26, the
    // last of the 27 items, is 40km/h.
    row("cbbPASSpdLim", 26, "", "Speed Limit",
        "Speed Limit, 40km/h, one of 27 items from By Display's Command to 40km/h");
    row("spePASStartCurr", 5, "", "Start Current", "Start Current, percent, 5, from 1 to 20");
    // Index 7 reads as 8, since the items count from 1.
    row("cbbPASSlowStartMode", 7, "", "Slow-start Mode (1-8)",
        "Slow-start Mode (1-8), 8, one of 1; 2; 3; 4; 5; 6; 7; 8");
    row("spePASStartDeg", 12, "", "Start Degree (Signal No.)",
        "Start Degree (Signal No.), 12, from 1 to 100");
    row("cbbPASWorkMode", 0, "", "Work Mode (Angular Pedal Speed/wheel*10)",
        "Work Mode (Angular Pedal Speed/wheel*10), Undeterminated, one of 72 items from "
        "Undeterminated to 80");
    // The unit is spoken as a multiple because the number is the raw setting: 25 stands for 250
    // ms.
    row("spePASStopDelay", 25, "", "Stop Delay",
        "Stop Delay, tens of milliseconds, 25, from 0 to 255");
    row("spePASCurrDecay", 8, "", "Current Decay (1-8)", "Current Decay (1-8), 8, from 1 to 8");
    row("spePASStopDecay", 0, "", "Stop Decay",
        "Stop Decay, tens of milliseconds, 0, from 0 to 255");
    row("spePASKeepCurr", 60, "", "Keep Current", "Keep Current, percent, 60, from 1 to 100");
    // Throttle Handle
    row("speThrStartVolt", 11, "", "Start Voltage",
        "Start Voltage, hundreds of millivolts, 11, from 0 to 50");
    // Likewise 42 in hundreds of millivolts is 4.2 V.
    row("speThrEndVolt", 42, "", "End Voltage",
        "End Voltage, hundreds of millivolts, 42, from 0 to 50");
    row("cbbThrMode", 1, "", "Mode", "Mode, Current, one of Speed; Current");
    // Index 10 reads as 9, because the display's command takes index 0 and moves the levels up by
    // one.
    row("cbbThrAssistLvl", 10, "", "Designated Assist Level",
        "Designated Assist Level, 9, one of 11 items from By Display's Command to 9");
    // A list like the others, despite its prefix: the value 1 picks the second item.
    row("edThrSpeedLim", 1, "", "Speed Limit",
        "Speed Limit, 15km/h, one of 27 items from By Display's Command to 40km/h");
    row("speThrStartCurr", 100, "", "Start Current", "Start Current, percent, 100, from 1 to 100");
    // The identity labels, said with their titles
    row("lbManuf", 0, "Torvane", "Manufacturer: Torvane", "Manufacturer: Torvane");
    row("lbModel", 0, "M250", "Model: M250", "Model: M250");
    // An empty text on an identity label is a case of its own, and is said as "not read" rather
    // than as a title with nothing after it.
    row("lbHWVer", 0, "", "Hardware Ver.: not read", "Hardware Ver.: not read");
    row("lbFWVer", 0, "1.07", "Firmware Ver.: 1.07", "Firmware Ver.: 1.07");
    row("lbNomVolt", 0, "36V", "Nominal Voltage: 36V", "Nominal Voltage: 36V");
    row("lbMaxCurr", 0, "25A", "Max.Current: 25A", "Max.Current: 25A");
    // The buttons: their text, and their tooltip where they have one
    row("btnPortConnect", 0, "", "Connect", "Connect to selected COM port");
    // This button's description repeats its text, where the other buttons say more.
    row("btnPortDisconnect", 0, "", "Disconnect", "Disconnect");
    row("btnReadFlash", 0, "", "Read Flash", "Read all settings from controller");
    row("btnWriteFlash", 0, "", "Write Flash", "Write all settings to controller");
    // Three buttons share the name READ, so the description is what tells the pages apart.
    row("btnBasRead", 0, "", "READ", "Read only the general settings from controller");
    row("btnBasWrite", 0, "", "WRITE", "Read only the general settings to controller");
    row("btnPASRead", 0, "", "READ", "Read only the pedal assist settings from controller");
    row("btnPASWrite", 0, "", "WRITE", "Read only the pedal assist settings to controller");
    row("btnThrRead", 0, "", "READ", "Read only the throttle handle settings from controller");
    row("btnThrWrite", 0, "", "WRITE", "Write only the throttle handle settings to controller");
}

// Puts the row's value into the control through the form, then compares name and description
// exactly. The description is thus read after a change, not as the window was first built.
void tst_WindowAccess::controlReads()
{
    QFETCH(QString, name);
    QFETCH(int, value);
    QFETCH(QString, text);
    QFETCH(QString, accessibleName);
    QFETCH(QString, description);

    QWidget *widget = control(name);
    QVERIFY2(widget, qPrintable(name));
    // Buttons have no field id; they are read as they stand.
    if (const std::optional<FieldId> id = fieldFromName(name)) {
        // An empty text means "set the number", except for identity labels, which hold text only.
        // So lbHWVer with its empty text goes to setText, and so does the low-battery entry with
        // "42", whose value 0 is ignored.
        if (text.isEmpty() && fieldDef(*id).kind != FieldKind::Info)
            m_form->setValue(*id, value);
        else
            m_form->setText(*id, text);
    }
    QCOMPARE(readerName(widget), accessibleName);
    QCOMPARE(accessibleText(widget, QAccessible::Description), description);
}

void tst_WindowAccess::everyControlIsNamed()
{
    // No control a technician can reach, and no identity label, is left without words;
    // the table above spells out what each says.
    QList<QWidget *> controls;
    // The search goes through all levels of children. Identity labels are of none of the three
    // classes tested below, so they are picked up by their object name.
    for (QWidget *widget : m_form->findChildren<QWidget *>()) {
        if (qobject_cast<QComboBox *>(widget) || qobject_cast<QPushButton *>(widget) ||
            qobject_cast<QAbstractSpinBox *>(widget) || fieldFromName(widget->objectName()))
            controls << widget;
    }
    // An exact count, so a control added to the window fails here until this sum is brought up to
    // date; the ten buttons are those with rows in the table.
    QCOMPARE(controls.size(), kFieldCount + 1 + 10); // the fields, the port list, the buttons
    for (QWidget *widget : controls) {
        QVERIFY2(!readerName(widget).isEmpty(), qPrintable(widget->objectName()));
        QVERIFY2(!accessibleText(widget, QAccessible::Description).isEmpty(),
                 qPrintable(widget->objectName()));
    }
    QComboBox *ports = m_form->cbbPort;
    QCOMPARE(readerName(ports), QStringLiteral("COM Port"));
    // Only the start is compared, as the rest depends on the ports listed.
    QVERIFY2(accessibleText(ports, QAccessible::Description).startsWith("COM Port, "),
             qPrintable(accessibleText(ports, QAccessible::Description)));
}

// Changes the controls by each route a value, range or list can take here, and reads the
// description right after each change. The steps build on one another: limits and values set in
// one are expected in the next.
void tst_WindowAccess::descriptionsFollowChanges()
{
    const auto described = [](QWidget *widget) {
        return accessibleText(widget, QAccessible::Description);
    };
    // The range follows the connected controller's limit.
    m_form->setValue(FieldId::speBasCurrLim, 20);
    // Lowering the maximum to 25 leaves the 20 in place, so only the range part of the description
    // changes.
    m_form->setMaxValue(FieldId::speBasCurrLim, 25);
    QCOMPARE(described(m_form->speBasCurrLim),
             QStringLiteral("Current Limit, amperes, 20, from 1 to 25"));
    // Put back, because the typing step below expects the range to end at 255.
    m_form->setMaxValue(FieldId::speBasCurrLim, 255);

    // Typed by the technician.
    m_form->speBasCurrLim->setFocus();
    QLineEdit *edit = m_form->speBasCurrLim->findChild<QLineEdit *>();
    // With the old number selected, the keys replace it; otherwise the digits would be added to
    // the 20.
    edit->selectAll();
    QTest::keyClicks(m_form->speBasCurrLim, "17");
    QCOMPARE(described(m_form->speBasCurrLim),
             QStringLiteral("Current Limit, amperes, 17, from 1 to 255"));

    // A controller's value beyond the range, shown as read.
    m_form->holdDeviceValue(FieldId::spePASStartCurr, 30, QStringLiteral("30"));
    QCOMPARE(described(m_form->spePASStartCurr),
             QStringLiteral("Start Current, percent, 30, from 1 to 20"));
    // The list has two modes, so 7 is no valid index: the held value appears as an extra item,
    // both as the choice and at the end of the list.
    m_form->holdDeviceValue(FieldId::cbbThrMode, 7, QStringLiteral("7"));
    QCOMPARE(
        described(m_form->cbbThrMode),
        QStringLiteral("Mode, 7 (not in the list), one of Speed; Current; 7 (not in the list)"));
    // Setting an ordinary value drops that extra item again.
    m_form->setValue(FieldId::cbbThrMode, 0);
    QCOMPARE(described(m_form->cbbThrMode), QStringLiteral("Mode, Speed, one of Speed; Current"));

    // Items replaced by the program (the low-battery list follows the nominal voltage);
    // the edit text stays.
    m_form->setText(FieldId::cbbBasLowBat, QStringLiteral("31"));
    // With two items the list is short enough to be spelled out, where the table's row gave only a
    // count.
    m_form->setItems(FieldId::cbbBasLowBat, {QStringLiteral("30"), QStringLiteral("31")});
    QCOMPARE(described(m_form->cbbBasLowBat),
             QStringLiteral("Low Battery Protection, volts, 31, one of 30; 31"));
    // Picked by the technician.
    m_form->cbbPASSlowStartMode->setFocus();
    // Home picks the first item, index 0, which reads as 1.
    QTest::keyClick(m_form->cbbPASSlowStartMode, Qt::Key_Home);
    QCOMPARE(described(m_form->cbbPASSlowStartMode),
             QStringLiteral("Slow-start Mode (1-8), 1, one of 1; 2; 3; 4; 5; 6; 7; 8"));
    // Emptied.
    m_form->setItems(FieldId::cbbBasSpdMtrType, {});
    QCOMPARE(described(m_form->cbbBasSpdMtrType),
             QStringLiteral("Speed Meter Type, none chosen, no items"));
    m_form->setText(FieldId::lbModel, {});
    QCOMPARE(accessibleText(m_form->lbModel, QAccessible::Name), QStringLiteral("Model: not read"));
}

void tst_WindowAccess::boxesReadTheirTexts()
{
    // Read from the box's own event loop, once it is up, then closed.
    QString name;
    QString description;
    // The watcher must not answer this box, or it could be gone before it is read. From here on
    // only the close() below ends it.
    m_boxes->setAnswering(false);
    m_boxes->setOnShown([&](const MessageBoxWatcher::Box &) {
        // Put off to the next pass of the event loop, so the reading happens after the watcher's
        // callback has returned.
        QTimer::singleShot(0, [&] {
            QWidget *box = QApplication::activeModalWidget();
            name = accessibleText(box, QAccessible::Name);
            description = accessibleText(box, QAccessible::Description);
            box->close();
        });
    });
    // Returns once the box is closed, so both texts are filled in by the time they are compared.
    m_form->showMessage(QStringLiteral("Could not open the port."), QStringLiteral("Error"),
                        MessageIcon::Error, QStringLiteral("Check the lead."));
    // The callback refers to this function's local variables and must not outlive them; answering
    // is turned on again for any later box.
    m_boxes->setOnShown({});
    m_boxes->setAnswering(true);
    QCOMPARE(name, QStringLiteral("Error"));
    // The text and the informative text are joined by a line break, in that order; the title is
    // the box's name.
    QCOMPARE(description, QStringLiteral("Could not open the port.\nCheck the lead."));
}

QTEST_MAIN(tst_WindowAccess)
#include "tst_window_access.moc"
