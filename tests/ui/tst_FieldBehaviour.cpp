// The headless field store and the window's real controls, run through one table of
// field behaviour. A front end without a window relies on the store doing exactly what
// the window does; a rule that drifts in either shows up as a row that differs.

#include "settings/BlockCodec.h"
#include "settings/FieldStore.h"
#include "settings/FieldTable.h"
#include "support/TestValues.h"
#include "ui/MainForm.h"
#include "ui/NumberEdit.h"

#include <QFocusEvent>
#include <QTest>
#include <functional>

using namespace torvane;
using torvane::test::numberTexts;

namespace {

// One side of the comparison: the fields, plus the user's typing into a number entry
// and the entry losing the focus.
struct Subject
{
    // Held by reference: the store or form is owned by the test function and must outlive the
    // Subject. Both sides go through this one interface, so apply() and check() never know which
    // they drive.
    FieldAccess &fields;
    // Typing is separate from setValue because the two differ: setValue clamps at once, while a
    // typed 300 reads back as 300 until the entry is left.
    std::function<void(FieldId, int)> typeNumber;
    std::function<void(FieldId)> leaveNumber;
};

// Steps, one a string: "set N", "max N", "type N", "leave", "text T", "items a,b,c"
// ("items" alone: no items), "volts T" (the low-battery list rebuilt for a nominal
// voltage).
void apply(const QStringList &steps, FieldId id, Subject &subject)
{
    // Steps run in order on the same field, each starting from the state the last one left. The
    // function has to return void, since QFAIL expands to a plain return.
    for (const QString &step : steps) {
        const QString verb = step.section(u' ', 0, 0);
        // Everything after the first space, so a text may itself contain spaces. It is empty for
        // "leave" and a bare "items"; the latter needs its own case below, as splitting an empty
        // string gives one empty item, not none.
        const QString arg = step.section(u' ', 1);
        if (verb == u"set")
            subject.fields.setValue(id, arg.toInt());
        else if (verb == u"max")
            subject.fields.setMaxValue(id, arg.toInt());
        else if (verb == u"type")
            subject.typeNumber(id, arg.toInt());
        else if (verb == u"leave")
            subject.leaveNumber(id);
        else if (verb == u"text")
            subject.fields.setText(id, arg);
        else if (verb == u"items")
            subject.fields.setItems(id, arg.isEmpty() ? QStringList() : arg.split(u','));
        else if (verb == u"volts")
            rebuildLowBatItems(arg, subject.fields);
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

} // namespace

// Runs every row twice, once against the store and once against the window, with the same expected
// results, so a row failing on one side alone points to the side that drifted.
class tst_FieldBehaviour : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs each test slot with the slot of the same name plus _data, so both data slots
    // must keep calling cases() for the two sides to share their rows.
    void store_data() { cases(); }
    void store();
    void window_data() { cases(); }
    void window();

private:
    // Kept out of the slots section, because Qt Test would run a private slot as a test of its
    // own.
    void cases();
    void check(Subject &subject);
};

void tst_FieldBehaviour::cases()
{
    // Names and types here must match the QFETCH and QTEST uses in check(), and each row must
    // stream its values in this order.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");

    const QStringList none;
    const QStringList thrModes{"Speed", "Current"};
    const QStringList lowBat = numberTexts(18, 55);
    const QString curr = QStringLiteral("speBasCurrLim"); // 1..255, starts at 1

    // Number entries: the clamp to the range in force.
    QTest::newRow("number start") << curr << none << 1 << "1" << none;
    QTest::newRow("number inside") << curr << QStringList{"set 30"} << 30 << "30" << none;
    QTest::newRow("number below min") << curr << QStringList{"set 0"} << 1 << "1" << none;
    QTest::newRow("number above max") << curr << QStringList{"set 300"} << 255 << "255" << none;
    QTest::newRow("number negative") << curr << QStringList{"set -5"} << 1 << "1" << none;
    // Lowering the maximum does not touch the value already held; 30 survives a maximum of 25
    // until the next set or leave.
    QTest::newRow("max lowered keeps the value")
        << curr << QStringList{"set 30", "max 25"} << 30 << "30" << none;
    QTest::newRow("max lowered, then set")
        << curr << QStringList{"max 25", "set 30"} << 25 << "25" << none;
    // A range whose ends are equal counts as no limit: with 1..1 in force, 30 is kept.
    QTest::newRow("min equals max") << curr << QStringList{"max 1", "set 30"} << 30 << "30" << none;
    // With the range turned round to 1..0, just one end is applied to a value: 0 is below 1 and
    // becomes 1, without then being cut to 0, and 7 is above 0 and becomes 0, without being raised
    // to 1.
    QTest::newRow("max below min, 0") << curr << QStringList{"max 0", "set 0"} << 1 << "1" << none;
    QTest::newRow("max below min, 7") << curr << QStringList{"max 0", "set 7"} << 0 << "0" << none;
    QTest::newRow("typed above max reads unclamped")
        << curr << QStringList{"type 300"} << 300 << "300" << none;
    QTest::newRow("typed above max, left")
        << curr << QStringList{"type 300", "leave"} << 255 << "255" << none;
    QTest::newRow("typed inside, left")
        << curr << QStringList{"type 42", "leave"} << 42 << "42" << none;
    QTest::newRow("max lowered, left")
        << curr << QStringList{"set 30", "max 25", "leave"} << 25 << "25" << none;
    QTest::newRow("min equals max, left")
        << curr << QStringList{"max 1", "type 30", "leave"} << 30 << "30" << none;
    QTest::newRow("max below min, left")
        << curr << QStringList{"max 0", "type 7", "leave"} << 0 << "0" << none;

    // Pick lists: the index rules.
    const QString mode = QStringLiteral("cbbThrMode"); // "Speed", "Current", starts at 0
    QTest::newRow("pick start") << mode << none << 0 << "Speed" << thrModes;
    QTest::newRow("pick other") << mode << QStringList{"set 1"} << 1 << "Current" << thrModes;
    QTest::newRow("pick same") << mode << QStringList{"set 0"} << 0 << "Speed" << thrModes;
    // An index outside the list clears the selection instead of keeping the old one: index 0 was
    // selected, and setting 2 in a list of two gives -1 and no text.
    QTest::newRow("pick past the end") << mode << QStringList{"set 2"} << -1 << "" << thrModes;
    QTest::newRow("pick negative")
        << mode << QStringList{"set 1", "set -3"} << -1 << "" << thrModes;
    QTest::newRow("pick none stays none")
        << mode << QStringList{"set -1", "set -1"} << -1 << "" << thrModes;
    // Index 0 would still be valid in the new list, yet the selection is dropped.
    QTest::newRow("new items select nothing")
        << mode << QStringList{"items a,b,c"} << -1 << "" << QStringList{"a", "b", "c"};
    QTest::newRow("new items, then pick")
        << mode << QStringList{"items a,b,c", "set 2"} << 2 << "c" << QStringList{"a", "b", "c"};
    QTest::newRow("no items, pick") << mode << QStringList{"items", "set 0"} << -1 << "" << none;
    QTest::newRow("pick starting empty") << QStringLiteral("edThrSpeedLim") << none << -1 << ""
                                         << startItems(FieldId::edThrSpeedLim);

    // The low-battery list: its value is its text.
    const QString low = QStringLiteral("cbbBasLowBat");
    QTest::newRow("low start") << low << none << -1 << "" << lowBat;
    QTest::newRow("low pick") << low << QStringList{"set 2"} << 2 << "20" << lowBat;
    // Unlike the pick lists above, an index outside the list is ignored, so index 2 and its text
    // "20" both stay.
    QTest::newRow("low pick outside")
        << low << QStringList{"set 2", "set 99"} << 2 << "20" << lowBat;
    QTest::newRow("low pick negative")
        << low << QStringList{"set 2", "set -1"} << 2 << "20" << lowBat;
    // Text is not looked up in the list: "42" is one of the items, but the index stays -1.
    QTest::newRow("low text") << low << QStringList{"text 42"} << -1 << "42" << lowBat;
    // Nor does setting text clear an earlier pick, so index 2 can stand beside a text that is not
    // item 2.
    QTest::newRow("low text after pick")
        << low << QStringList{"set 2", "text 99"} << 2 << "99" << lowBat;
    QTest::newRow("low items keep typed text")
        << low << QStringList{"text 42", "items 18,19"} << -1 << "42" << QStringList{"18", "19"};
    // Replacing the items resets the index but leaves the text, even when it came from a pick and
    // the list is now empty.
    QTest::newRow("low items cleared keep picked text")
        << low << QStringList{"set 2", "items"} << -1 << "20" << none;
    QTest::newRow("low rebuilt for 48V")
        << low << QStringList{"set 1", "volts 48V"} << -1 << "19" << numberTexts(38, 43);
    // A voltage the rebuild does not know empties the list; the text still stays.
    QTest::newRow("low rebuilt for unknown voltage")
        << low << QStringList{"text 40", "volts 12V"} << -1 << "40" << none;
    // Indexes count from the new list: 18 to 22 puts "22" at index 4.
    QTest::newRow("low pick after rebuild")
        << low << QStringList{"volts 24V", "set 4"} << 4 << "22" << numberTexts(18, 22);

    // An info label holds the text it is given.
    QTest::newRow("info text") << QStringLiteral("lbNomVolt") << QStringList{"text 48V"} << 0
                               << "48V" << none;
}

void tst_FieldBehaviour::check(Subject &subject)
{
    QFETCH(QString, field);
    QFETCH(QStringList, steps);
    const std::optional<FieldId> id = fieldFromName(field);
    // Stops on a misspelt field name before the optional is dereferenced.
    QVERIFY(id);
    apply(steps, *id, subject);
    QTEST(subject.fields.value(*id), "value");
    QTEST(subject.fields.text(*id), "text");
    QTEST(subject.fields.items(*id), "items");
}

void tst_FieldBehaviour::store()
{
    // Qt Test calls this once per row, so each row begins with a fresh store at its start values.
    FieldStore store;
    Subject subject{store, [&](FieldId id, int v) { store.typeNumber(id, v); },
                    [&](FieldId id) { store.leaveNumber(id); }};
    check(subject);
}

void tst_FieldBehaviour::window()
{
    TMainForm form;
    // Finds the control by object name, which must equal the field's name. Only number entries can
    // be found this way, so "type" and "leave" steps belong in their rows alone.
    const auto entry = [&form](FieldId id) {
        auto *edit = form.findChild<NumberEdit *>(fieldName(id));
        Q_ASSERT(edit);
        return edit;
    };
    Subject subject{form,
                    [&](FieldId id, int v) {
                        NumberEdit *edit = entry(id);
                        // Selected first so the keys replace the old content; otherwise typing 300
                        // would add to the starting "1".
                        edit->selectAll();
                        QTest::keyClicks(edit, QString::number(v));
                    },
                    [&](FieldId id) {
                        // The focus event is sent by hand because nothing here shows the form or
                        // gives the entry real focus. sendEvent delivers it before returning, so
                        // the value is settled when check() reads it.
                        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
                        QCoreApplication::sendEvent(entry(id), &leave);
                    }};
    check(subject);
}

QTEST_MAIN(tst_FieldBehaviour)
#include "tst_FieldBehaviour.moc"
