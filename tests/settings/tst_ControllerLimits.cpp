// The one rule by which both front ends keep what they write within what the connected
// controller states: which device values breach it, what each is brought to, and the
// refusal a write request meets.
#include "settings/BlockCodec.h"
#include "settings/ControllerLimits.h"
#include "settings/FieldStore.h"
#include "support/TestValues.h"

#include <QtTest>

using namespace torvane;
using torvane::test::bytes;

namespace {

// A Basic block every field stands for: 42 V cut-off, 18 A, assist currents and speeds,
// wheel "26", external meter with 1 signal.
QByteArray basic(std::initializer_list<std::pair<int, int>> changes = {})
{
    // The 24 bytes lie in frame order: cut-off, current limit, ten assist currents at positions 2
    // to 11, ten assist speeds at 12 to 21, then wheel and speed meter. Wheel 26 is stored
    // doubled, as 52, and the final 1 is meter type 0 in the upper bits with one signal below it.
    QByteArray r = bytes({42, 18, 0,  11, 22, 33, 44, 55, 66, 77,  88, 100,
                          0,  40, 50, 60, 70, 80, 85, 90, 95, 100, 52, 1});
    // Changes go by byte position, so {1, 200} replaces the current limit. A value above 127 may
    // turn negative as a char, but the stored byte is the same once read as quint8.
    for (const auto &[position, value] : changes)
        r[position] = char(value);
    return r;
}

// field, device value, value within the limits (-1: none)
using Breach = std::tuple<FieldId, int, int>;
using Breaches = QList<Breach>;

} // namespace

// Lets the list travel through a data column. The macro must stand at global scope, and it needs
// the alias because the commas of the tuple would split its argument.
Q_DECLARE_METATYPE(Breaches)

class tst_ControllerLimits : public QObject
{
    Q_OBJECT

private slots:
    void breaches_data();
    void breaches();
    void bringsFieldsWithin();
    void refusesAWriteRequest();
};

// In the columns a maxCurrent of -1 stands for an unknown maximum. Breaches are compared in order,
// so a row with several must list them as their fields follow each other in the block.
void tst_ControllerLimits::breaches_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<QByteArray>("values");
    QTest::addColumn<QString>("voltage");
    QTest::addColumn<int>("maxCurrent");
    QTest::addColumn<Breaches>("expected");

    using F = FieldId;
    QTest::newRow("48 V, 25 A: all within") << 'R' << basic() << "48V" << 25 << Breaches{};
    QTest::newRow("current at the maximum") << 'R' << basic() << "48V" << 18 << Breaches{};
    QTest::newRow("current above the maximum")
        << 'R' << basic() << "48V" << 15 << Breaches{{F::speBasCurrLim, 18, 15}};
    QTest::newRow("no maximum known: the field's range")
        << 'R' << basic({{1, 200}}) << "48V" << -1 << Breaches{};
    // The field goes no lower than 1, so under a maximum of 0 no value satisfies both and the
    // breach carries no replacement.
    QTest::newRow("maximum below the field's lowest: nothing to bring it to")
        << 'R' << basic() << "48V" << 0 << Breaches{{F::speBasCurrLim, 18, -1}};
    // The 24 V list runs from 18 to 22. A cut-off outside its list goes to the nearer end: 42 to
    // 22 here, 30 to 38 in the next row.
    QTest::newRow("cut-off above the 24 V list")
        << 'R' << basic() << "24V" << 25 << Breaches{{F::cbbBasLowBat, 42, 22}};
    QTest::newRow("cut-off below the 48 V list")
        << 'R' << basic({{0, 30}}) << "48V" << 25 << Breaches{{F::cbbBasLowBat, 30, 38}};
    QTest::newRow("cut-off in the 24-60 V list")
        << 'R' << basic({{0, 55}}) << "24-60V" << 25 << Breaches{};
    QTest::newRow("voltage without a list: 18 to 55")
        << 'R' << basic({{0, 10}}) << "" << 25 << Breaches{{F::cbbBasLowBat, 10, 18}};
    QTest::newRow("24 V, 15 A: both at once")
        << 'R' << basic({{1, 20}}) << "24V" << 15
        << Breaches{{F::cbbBasLowBat, 42, 22}, {F::speBasCurrLim, 20, 15}};
    QTest::newRow("assist current above its range")
        << 'R' << basic({{2, 120}}) << "48V" << 25 << Breaches{{F::speBasAssist0CurrLim, 120, 100}};
    // Byte 200 works out to index 85 in a list of 16 wheels. Unlike a number range, this list
    // offers no nearest value to fall back on.
    QTest::newRow("wheel diameter no item stands for")
        << 'R' << basic({{22, 200}}) << "48V" << 25 << Breaches{{F::cbbBasWheelDiam, 200, -1}};
    QTest::newRow("Pedal Assist: sensor type no item stands for")
        << 'S' << bytes({99, 3, 25, 7, 4, 60, 14, 200, 8, 0, 99}) << "48V" << 25
        << Breaches{{F::cbbPASPedalSensType, 99, -1}};
    // The 255 passes as the list code for the display's command, and the 100 passes although the
    // controller's maximum is 15: that maximum is not applied to this block.
    QTest::newRow("Throttle Handle within")
        << 'T' << bytes({11, 42, 1, 255, 40, 100}) << "24V" << 15 << Breaches{};
    // At 24 V and 15 A both 42 and 18 would breach, so the empty result shows that 23 bytes
    // instead of 24 are not judged at all.
    QTest::newRow("a block of the wrong length is none")
        << 'R' << basic().left(23) << "24V" << 15 << Breaches{};
}

void tst_ControllerLimits::breaches()
{
    QFETCH(char, letter);
    QFETCH(QByteArray, values);
    QFETCH(QString, voltage);
    QFETCH(int, maxCurrent);
    QFETCH(Breaches, expected);

    Breaches found;
    // A missing replacement can be shown as -1 because device values are bytes, 0 to 255.
    for (const LimitBreach &b : limitBreaches(letter, values, {voltage, maxCurrent}))
        found.append({b.field, b.value, b.within.value_or(-1)});
    QCOMPARE(found, expected);
}

void tst_ControllerLimits::bringsFieldsWithin()
{
    // The fields as after a 24 V, 15 A controller's identity with a 48 V profile in them.
    FieldStore fields;
    // The wheel and meter lists start empty, so they are filled before decoding, which has to find
    // items for those bytes.
    fields.fillRunTimeLists();
    const QByteArray values = basic({{1, 20}});
    decodeBlock('R', reinterpret_cast<const quint8 *>(values.constData()), fields);
    fields.setText(FieldId::cbbBasLowBat, QStringLiteral("42"));
    fields.setText(FieldId::lbNomVolt, QStringLiteral("24V"));
    fields.setText(FieldId::lbMaxCurr, QStringLiteral("15A"));
    // Neither this call nor the next corrects what is shown: 42 stays against a list ending at 22,
    // and 20 against a maximum of 15. Correcting is left to bringWithinLimits.
    rebuildLowBatItems(QStringLiteral("24V"), fields);
    applyMaxCurrent(15, fields);
    QCOMPARE(fields.text(FieldId::cbbBasLowBat), QStringLiteral("42"));
    QCOMPARE(fields.value(FieldId::speBasCurrLim), 20);

    const std::optional<ControllerLimits> limits = controllerLimits(fields);
    QVERIFY(limits);
    QCOMPARE(limits->nominalVoltage, QStringLiteral("24V"));
    QCOMPARE(limits->maxCurrent, 15);
    const std::vector<LimitBreach> changes = bringWithinLimits(fields, *limits);
    QCOMPARE(changes.size(), size_t(2));
    QCOMPARE(describeChange(changes[0]),
             QStringLiteral("Low Battery Protection [V] (Basic): from 42 to 22; 42 is not in "
                            "the 24V list, 18 to 22"));
    QCOMPARE(describeChange(changes[1]),
             QStringLiteral("Current Limit [A] (Basic): from 20 to 15; 20 is above the "
                            "controller's maximum current of 15 A"));
    QCOMPARE(fields.text(FieldId::cbbBasLowBat), QStringLiteral("22"));
    // The list was rebuilt as 18 to 22, so 22 sits at index 4; the correction selects the item as
    // well as changing the text.
    QCOMPARE(fields.value(FieldId::cbbBasLowBat), 4); // the list's item, picked
    QCOMPARE(fields.value(FieldId::speBasCurrLim), 15);
    // Checking the encoded block shows that one pass is enough, and the next line that the other
    // 22 bytes are untouched.
    QVERIFY(limitBreaches('R', encodeBlock('R', fields), *limits).empty());
    QCOMPARE(encodeBlock('R', fields), basic({{0, 22}, {1, 15}}));

    // Nothing is known before a controller has answered.
    QVERIFY(!controllerLimits(FieldStore()));
}

void tst_ControllerLimits::refusesAWriteRequest()
{
    FieldStore fields;
    fields.fillRunTimeLists();
    fields.setText(FieldId::lbNomVolt, QStringLiteral("48V"));
    fields.setText(FieldId::lbMaxCurr, QStringLiteral("15A"));
    rebuildLowBatItems(QStringLiteral("48V"), fields);
    // Start byte, block letter, value count, values and one closing byte, left at 0 here. The hex
    // escape ends before R only because R is no hex digit; a letter from A to F would be swallowed
    // by it.
    const auto frame = [](const QByteArray &values) {
        return QByteArray("\x16R") + char(values.size()) + values + char(0);
    };

    // An empty string means the write may go ahead; 42 is in the 48 V list and 15 equals the
    // maximum.
    QCOMPARE(writeRefusal('R', frame(basic({{1, 15}})), fields), QString());
    QCOMPARE(writeRefusal('R', frame(basic({{0, 30}, {1, 16}})), fields),
             QStringLiteral("Not written: beyond what this controller states:\n"
                            "Low Battery Protection [V] (Basic): 30, not in the 48V list, 38 to "
                            "43\n"
                            "Current Limit [A] (Basic): 16, above the controller's maximum "
                            "current of 15 A"));

    // A value read from this controller and held as it is goes back as it was read.
    const QByteArray held = basic({{0, 30}, {1, 15}});
    // Decoding makes 30 the held device value. The same 30 was refused above, when the store had
    // not read it, so the exemption rests on this step.
    decodeBlock('R', reinterpret_cast<const quint8 *>(held.constData()), fields);
    QCOMPARE(fields.heldDeviceValue(FieldId::cbbBasLowBat), 30);
    QCOMPARE(writeRefusal('R', frame(held), fields), QString());
}

QTEST_GUILESS_MAIN(tst_ControllerLimits)
#include "tst_ControllerLimits.moc"
