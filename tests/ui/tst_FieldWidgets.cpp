/*
 * Drives a number field, a pick list and an editable low battery combo with key clicks and setter
 * calls, then compares the text, value and signal counts they end up with. Qt Test runs a slot
 * once for each row that its "_data" twin adds, and QFETCH takes the row's columns by name and
 * type, so both must agree. The widgets are built afresh inside each test, so no state passes
 * between rows. Signal spies are attached after the starting state is set wherever that state
 * could itself raise a signal.
 */
#include "settings/FieldRules.h"
#include "support/TestValues.h"
#include "ui/LowBatCombo.h"
#include "ui/NumberEdit.h"
#include "ui/PickList.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using namespace torvane;
using torvane::test::numberTexts;

namespace {

// Text the program could not type through the filter goes in through the line edit.
QLineEdit *lineOf(NumberEdit &edit)
{
    // Callers dereference the result unchecked, so the field must have a QLineEdit among its
    // children.
    return edit.findChild<QLineEdit *>();
}

// A shown, active window with the field under test and a second widget to move the
// focus to.
class FocusWindow
{
public:
    explicit FocusWindow(QWidget *field)
    {
        auto *layout = new QVBoxLayout(&window);
        // The layout belongs to the window, so adding the field makes it the window's child and
        // the window deletes it. The field must therefore come from new and not be a local object.
        layout->addWidget(field);
        layout->addWidget(other);
        window.show();
        // A widget only gets the keyboard focus inside the active window; without this, focus()
        // would time out.
        window.activateWindow();
    }
    bool focus(QWidget *w)
    {
        w->setFocus();
        // Activation goes through the window system and may come late, so this runs the event loop
        // until the focus arrives. It gives false after 5 seconds, and the caller has to check
        // that.
        return QTest::qWaitFor([w] { return w->hasFocus(); }, 5000);
    }

    // Declared before the line edit, whose initializer takes its address as parent.
    QWidget window;
    QLineEdit *other = new QLineEdit(&window);
};

} // namespace

class FieldWidgetsTest : public QObject
{
    Q_OBJECT

private slots:
    void numberSetValueClamps_data();
    void numberSetValueClamps();
    void numberReadsTypedTextUnclamped_data();
    void numberReadsTypedTextUnclamped();
    void numberFocusOutClamps_data();
    void numberFocusOutClamps();
    void numberTypingFilter_data();
    void numberTypingFilter();
    void numberSteps_data();
    void numberSteps();

    void pickListApplyIndex_data();
    void pickListApplyIndex();

    void lowBatItemsKeepText_data();
    void lowBatItemsKeepText();
    void lowBatProgramChangesAreSilent();
    void lowBatUserChangesAreReported();
    void lowBatKeyFilter_data();
    void lowBatKeyFilter();
    void lowBatClampWhileTyping_data();
    void lowBatClampWhileTyping();
};

void FieldWidgetsTest::numberSetValueClamps_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("v");
    QTest::addColumn<QString>("shown");

    QTest::newRow("below") << 1 << 255 << 0 << "1";
    QTest::newRow("above") << 0 << 100 << 200 << "100";
    // Equal limits count as no limits: 30 stays 30 although both are 1.
    QTest::newRow("min equals max") << 1 << 1 << 30 << "30";
    // At most one limit is applied, the minimum first: 0 is below 1 and becomes 1, and is not then
    // cut to the maximum 0. In the next row 7 is not below 1 but is above 0, so it becomes 0.
    QTest::newRow("max below min, 0") << 1 << 0 << 0 << "1";
    QTest::newRow("max below min, 7") << 1 << 0 << 7 << "0";
}

void FieldWidgetsTest::numberSetValueClamps()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, v);
    QFETCH(QString, shown);
    NumberEdit edit;
    // The limits go in before the value, so that setValue itself has to do the clamping.
    edit.setMinValue(min);
    edit.setMaxValue(max);
    edit.setValue(v);
    QCOMPARE(edit.text(), shown);
    QCOMPARE(edit.value(), shown.toInt());
}

void FieldWidgetsTest::numberReadsTypedTextUnclamped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");

    QTest::newRow("above max") << "250" << 250;
    QTest::newRow("below min") << "-4" << -4;
    // The limits are 5 to 100 here, so text that is no whole number reads as 5, while 250 and -4
    // read as they stand.
    QTest::newRow("empty reads min") << "" << 5;
    QTest::newRow("sign only reads min") << "-" << 5;
    // The point has to pass the typing filter, which takes a locale with a decimal point; with a
    // decimal comma the text would become 15.
    QTest::newRow("decimal reads min") << "1.5" << 5;
}

void FieldWidgetsTest::numberReadsTypedTextUnclamped()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    NumberEdit edit;
    edit.setMinValue(5);
    edit.setMaxValue(100);
    edit.setValue(50);
    // With the 50 selected, the first key replaces it. The empty row sends no keys at all, so
    // Backspace deletes the selection instead.
    edit.selectAll();
    QTest::keyClicks(&edit, text);
    if (text.isEmpty())
        QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), text);
    QCOMPARE(edit.value(), value);
}

void FieldWidgetsTest::numberFocusOutClamps_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("afterFocusOut");

    QTest::newRow("above") << 0 << 100 << "250"
                           << "100";
    QTest::newRow("below") << 1 << 255 << "0"
                           << "1";
    // Reads as 7, which is inside the limits. A field that rewrote its text on every focus change
    // would show 7 without the sign.
    QTest::newRow("inside stays as typed") << 0 << 100 << "+7"
                                           << "+7";
    QTest::newRow("min equals max") << 1 << 1 << "30"
                                    << "30";
    // It reads as the minimum, which needs no clamping: the text stays.
    QTest::newRow("not a number") << 3 << 100 << "-"
                                  << "-";
}

void FieldWidgetsTest::numberFocusOutClamps()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(QString, typed);
    QFETCH(QString, afterFocusOut);

    auto *edit = new NumberEdit;
    FocusWindow window(edit);
    edit->setMinValue(min);
    edit->setMaxValue(max);
    // The field must hold the focus first, or moving to the other widget would cause no focus-out
    // and nothing would be clamped.
    QVERIFY(window.focus(edit));
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    // Still unclamped at this point, which ties the change checked below to the loss of focus.
    QCOMPARE(edit->text(), typed);
    QVERIFY(window.focus(window.other));
    QCOMPARE(edit->text(), afterFocusOut);
}

void FieldWidgetsTest::numberTypingFilter_data()
{
    QTest::addColumn<QString>("localeName");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");

    QTest::newRow("digits") << "C"
                            << "0123456789"
                            << "0123456789";
    // The filter judges single characters, not the whole text, so text that is no number can still
    // be typed.
    QTest::newRow("signs") << "C"
                           << "+-"
                           << "+-";
    QTest::newRow("letters and blanks dropped") << "C"
                                                << "1a b2"
                                                << "12";
    QTest::newRow("point in C") << "C"
                                << "1.5"
                                << "1.5";
    // Only the refused key is lost; those around it close up, so 1,5 becomes 15.
    QTest::newRow("comma in C dropped") << "C"
                                        << "1,5"
                                        << "15";
    QTest::newRow("comma in German") << "de_DE"
                                     << "1,5"
                                     << "1,5";
    QTest::newRow("point in German dropped") << "de_DE"
                                             << "1.5"
                                             << "15";
}

void FieldWidgetsTest::numberTypingFilter()
{
    QFETCH(QString, localeName);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    NumberEdit edit;
    // The accepted decimal sign follows the field's own locale, so this must come before the keys.
    edit.setLocale(QLocale(localeName));
    // Removes any text the field starts with, leaving only what the keys produce.
    edit.clear();
    QTest::keyClicks(&edit, keys);
    QCOMPARE(edit.text(), text);
}

void FieldWidgetsTest::numberSteps_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");

    QTest::newRow("up") << "5" << int(Qt::Key_Up) << "6";
    QTest::newRow("down") << "5" << int(Qt::Key_Down) << "4";
    QTest::newRow("up at max") << "10" << int(Qt::Key_Up) << "10";
    QTest::newRow("down at min") << "1" << int(Qt::Key_Down) << "1";
    // The limits are 1 to 10, so a step up from 250 lands on 10, not 251.
    QTest::newRow("up from typed above max") << "250" << int(Qt::Key_Up) << "10";
    // Text that is no number counts as the minimum 1, and a step down from there stays at 1.
    QTest::newRow("down from text that is no number") << "x" << int(Qt::Key_Down) << "1";
    QTest::newRow("page up is no step") << "5" << int(Qt::Key_PageUp) << "5";
    QTest::newRow("enter is dropped") << "5" << int(Qt::Key_Return) << "5";
}

void FieldWidgetsTest::numberSteps()
{
    QFETCH(QString, start);
    QFETCH(int, key);
    QFETCH(QString, text);
    NumberEdit edit;
    edit.setMinValue(1);
    edit.setMaxValue(10);
    // Set directly because the typing filter would drop the x.
    lineOf(edit)->setText(start);
    QTest::keyClick(&edit, Qt::Key(key));
    QCOMPARE(edit.text(), text);

    // The spin buttons step the same way as the arrow keys.
    NumberEdit spun;
    spun.setMinValue(1);
    spun.setMaxValue(10);
    lineOf(spun)->setText(start);
    // The Page Up and Return rows have no matching spin step, so they end with the key check
    // above.
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        spun.stepBy(key == Qt::Key_Up ? 1 : -1);
        QCOMPARE(spun.text(), text);
    }
}

void FieldWidgetsTest::pickListApplyIndex_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("changes");

    QTest::newRow("same index") << 1 << 1 << 1 << 0;
    QTest::newRow("other item") << 1 << 2 << 2 << 1;
    QTest::newRow("from none") << -1 << 0 << 0 << 1;
    // Three items give the indexes 0 to 2. Anything outside them selects nothing, and a move from
    // 1 to -1 is one change.
    QTest::newRow("past the end") << 1 << 3 << -1 << 1;
    QTest::newRow("negative") << 2 << -7 << -1 << 1;
    QTest::newRow("none stays none") << -1 << -1 << -1 << 0;
}

void FieldWidgetsTest::pickListApplyIndex()
{
    QFETCH(int, start);
    QFETCH(int, index);
    QFETCH(int, value);
    QFETCH(int, changes);
    PickList list;
    QVERIFY(!list.isEditable());
    list.addItems({"a", "b", "c"});
    // Applied before the spy exists, so reaching the start index is not counted.
    list.applyIndex(start);
    QCOMPARE(list.value(), start);
    QSignalSpy spy(&list, &QComboBox::currentIndexChanged);
    list.applyIndex(index);
    QCOMPARE(list.value(), value);
    QCOMPARE(list.currentText(), value >= 0 ? list.itemText(value) : QString());
    QCOMPARE(spy.count(), changes);
}

void FieldWidgetsTest::lowBatItemsKeepText_data()
{
    QTest::addColumn<int>("picked"); // -1: the text is set, no item picked
    QTest::addColumn<QStringList>("newItems");
    QTest::addColumn<QString>("text");

    // 42 is not among the new items 18 to 22 and must stay all the same.
    QTest::newRow("typed text") << -1 << numberTexts(18, 22) << "42";
    // Index 2 of the list from 18 is 20, which the new list from 38 lacks: the text outlives the
    // item it came from.
    QTest::newRow("picked item") << 2 << numberTexts(38, 43) << "20";
    QTest::newRow("no items") << 2 << QStringList() << "20";
}

void FieldWidgetsTest::lowBatItemsKeepText()
{
    QFETCH(int, picked);
    QFETCH(QStringList, newItems);
    QFETCH(QString, text);

    LowBatCombo combo;
    combo.setItems(numberTexts(18, 55));
    // Filling the list selects nothing, where a plain QComboBox would make its first item current.
    QCOMPARE(combo.currentIndex(), -1);
    QCOMPARE(combo.text(), QString());
    if (picked >= 0)
        combo.pickItem(picked);
    else
        combo.setText(text);
    QCOMPARE(combo.text(), text);

    QSignalSpy spy(&combo, &LowBatCombo::userChanged);
    combo.setItems(newItems);
    QCOMPARE(combo.text(), text);
    QCOMPARE(combo.currentIndex(), -1);
    QCOMPARE(combo.count(), newItems.size());
    QCOMPARE(spy.count(), 0);
}

void FieldWidgetsTest::lowBatProgramChangesAreSilent()
{
    LowBatCombo combo;
    combo.setItems(numberTexts(38, 43));
    QSignalSpy spy(&combo, &LowBatCombo::userChanged);
    combo.setText(QStringLiteral("99"));
    combo.pickItem(2);
    QCOMPARE(combo.text(), QStringLiteral("40"));
    // The same item again after other text: the edit line shows the item once more.
    combo.setText(QStringLiteral("99"));
    combo.pickItem(2);
    QCOMPARE(combo.text(), QStringLiteral("40"));
    // The items 38 to 43 have the indexes 0 to 5, so 6 and -1 are both outside. They leave the
    // text alone, unlike PickList::applyIndex, which then selects nothing.
    combo.pickItem(6);
    combo.pickItem(-1);
    QCOMPARE(combo.text(), QStringLiteral("40"));
    // This silence lets a userChanged handler call pickItem without setting itself off again, as
    // lowBatClampWhileTyping does.
    QCOMPARE(spy.count(), 0);
}

void FieldWidgetsTest::lowBatUserChangesAreReported()
{
    LowBatCombo combo;
    combo.setItems(numberTexts(38, 43));
    QSignalSpy spy(&combo, &LowBatCombo::userChanged);
    QTest::keyClicks(&combo, QStringLiteral("41"));
    QCOMPARE(combo.text(), QStringLiteral("41"));
    // One report for each character: first at 4, then at 41.
    QCOMPARE(spy.count(), 2);

    // Picking with the keyboard puts the item's text in the edit line.
    combo.pickItem(2);
    spy.clear();
    // Moves from index 2 (40) to index 3 (41). The item and the text both change, yet a single
    // report is expected.
    QTest::keyClick(&combo, Qt::Key_Down);
    QCOMPARE(combo.text(), QStringLiteral("41"));
    QCOMPARE(spy.count(), 1);
}

void FieldWidgetsTest::lowBatKeyFilter_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("changes");
    QTest::addColumn<bool>("toLineEdit"); // keys sent to the edit line itself

    QTest::newRow("digits") << "42"
                            << "42" << 2 << false;
    QTest::newRow("letters dropped") << "4a2"
                                     << "42" << 2 << false;
    QTest::newRow("letters dropped in line") << "4a2"
                                             << "42" << 2 << true;
    QTest::newRow("minus and blank dropped") << "-4 2"
                                             << "42" << 2 << false;
    // Three reports, for 4, 42 and 4 again. Backspace goes through keyTyped too, as the count of
    // typed keys includes it.
    QTest::newRow("backspace passes") << "42\b"
                                      << "4" << 3 << false;
    QTest::newRow("replaced character") << "4x"
                                        << "47" << 2 << false;
    QTest::newRow("replaced character in line") << "4x"
                                                << "47" << 2 << true;
}

void FieldWidgetsTest::lowBatKeyFilter()
{
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(int, changes);
    QFETCH(bool, toLineEdit);

    LowBatCombo combo;
    // Keys can reach the combo or its edit line directly, and both ways must pass the same filter.
    QWidget *target = toLineEdit ? static_cast<QWidget *>(combo.lineEdit()) : &combo;
    combo.setItems(numberTexts(18, 55));
    int typed = 0;
    // The handler changes the key through the reference: a null QChar drops it, another character
    // takes its place. This works because the connection is direct, within one thread.
    connect(&combo, &LowBatCombo::keyTyped, &combo, [&typed](QChar &key) {
        ++typed;
        if (key == u'x')
            key = u'7'; // a handler may also replace a character
        else if (!lowBatteryKeyAccepted(key))
            key = QChar();
    });
    QSignalSpy spy(&combo, &LowBatCombo::userChanged);
    for (QChar c : keys) {
        if (c == u'\b')
            QTest::keyClick(target, Qt::Key_Backspace);
        else
            QTest::keyClick(target, c.toLatin1());
    }
    QCOMPARE(combo.text(), text);
    QCOMPARE(spy.count(), changes);
    // Each key is offered once, dropped ones included; a key filtered in both the combo and its
    // edit line would count twice.
    QCOMPARE(typed, keys.size());
}

void FieldWidgetsTest::lowBatClampWhileTyping_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");

    // 7 is below the lowest item, so the text becomes 38 at once.
    QTest::newRow("first digit below") << "7"
                                       << "38";
    // After the 7 has become 38, the 9 joins it to make 389, which is above 43 and becomes 43.
    QTest::newRow("then above") << "79"
                                << "43";
    // Clamping does not wait for a second digit: 4 turns into 38 even though 42 is in the list.
    QTest::newRow("first digit 4") << "4"
                                   << "38";
}

void FieldWidgetsTest::lowBatClampWhileTyping()
{
    QFETCH(QString, keys);
    QFETCH(QString, text);

    // Wired as the window wires its change handler.
    const QStringList items = numberTexts(38, 43);
    LowBatCombo combo;
    combo.setItems(items);
    // The handler holds the items by reference, so they are declared before the combo and outlive
    // it. No pick means the text is left as typed.
    connect(&combo, &LowBatCombo::userChanged, &combo, [&combo, &items] {
        if (const auto pick = lowBatteryClampPick(combo.text(), items))
            combo.pickItem(*pick);
    });
    QTest::keyClicks(&combo, keys);
    QCOMPARE(combo.text(), text);
}

// Supplies a main() with the QApplication that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(FieldWidgetsTest)
#include "tst_FieldWidgets.moc"
