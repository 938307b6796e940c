/*
 * Tests the conversion between a controller's settings blocks and the fields shown for them, in
 * both directions. decodeBlock puts the bytes of one page, chosen by the letter R, S or T, into a
 * FieldStore, and encodeBlock builds the bytes again from that store. A typical test starts from
 * shownWindow, decodes a distinctBlock, often with one byte changed, and compares the field texts,
 * the field values or the encoded bytes. The rule behind them is that a byte outside a field's
 * list or range is kept and shown, and is written back unchanged until the field is set again.
 */
#include "settings/BlockCodec.h"
#include "settings/DeviceValues.h"
#include "settings/FieldStore.h"
#include "settings/UserError.h"
#include "support/TestValues.h"

#include <QtTest>

using namespace torvane;
using torvane::test::bytes;

// Lets FieldId be a column type of a test table: decodeEdgeValues_data adds such a column and
// decodeEdgeValues fetches it.
Q_DECLARE_METATYPE(torvane::FieldId)

namespace {

// QByteArray stores char, which may be signed, so the cast makes a byte such as 255 arrive as 255
// and not as -1. The pointer is good only while the array lives unchanged; a temporary passed here
// lasts until the end of the full expression, which covers the decodeBlock call around it.
const quint8 *raw(const QByteArray &values)
{
    return reinterpret_cast<const quint8 *>(values.constData());
}

// Device values with a different value in every position, so that a field read from or
// written to the wrong position shows.
QByteArray distinctBlock(char letter)
{
    switch (letter) {
    // The last byte packs two fields: 228 is 192 + 36, so the two top bits hold type code 3 and
    // the six low bits hold 36 signals. The block is 24 bytes long, against 11 for S and 6 for T.
    case 'R':
        // low battery, current limit, ten assist currents, ten assist speeds, "700C",
        // motor phase with 36 signals
        return bytes({42, 30, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                      50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 55, 228});
    case 'S':
        // sensor 2, assist level 3, 25 km/h, start current 7, slow start 4, degree 60,
        // work mode 14, stop delay 200, decay 8, stop decay 0, keep current 99
        return bytes({2, 3, 25, 7, 4, 60, 14, 200, 8, 0, 99});
    case 'T':
        // start 1.1 V, end 4.2 V, current mode, by display, 40 km/h, start current 100
        return bytes({11, 42, 1, 255, 40, 100});
    default:
        return {};
    }
}

// A store whose run-time lists are filled, as decoding needs to find entries by their text. The
// low battery list is not set for a voltage here; tests that depend on it call rebuildLowBatItems
// themselves.
FieldStore shownWindow()
{
    FieldStore model;
    model.fillRunTimeLists();
    return model;
}

} // namespace

// Qt Test runs the private slots as tests, in the order declared. A slot ending in _data is not a
// test: it fills the table for the slot of the same name, which then runs once for each row.
class BlockCodecTest : public QObject
{
    Q_OBJECT

private slots:
    void decodeThenEncodeGivesTheSameBytes_data();
    void decodeThenEncodeGivesTheSameBytes();
    void decodedFieldsLandInTheirPlace();
    void startStateEncodesUnselectedLists_data();
    void startStateEncodesUnselectedLists();
    void encodeFailsOnTextThatIsNoNumber_data();
    void encodeFailsOnTextThatIsNoNumber();
    void decodeEdgeValues_data();
    void decodeEdgeValues();
    void everyDeviceValueWritesBackUnchanged();
    void heldValuesAreNamed();
    void lowBatteryDecoding_data();
    void lowBatteryDecoding();
    void lowBatteryTextSurvivesRebuild();
    void maxCurrent_data();
    void maxCurrent();
    void maxCurrentLeavesShownValueUntilSetAgain();
    void unknownLetterDoesNothing();
};

void BlockCodecTest::decodeThenEncodeGivesTheSameBytes_data()
{
    QTest::addColumn<char>("letter");
    QTest::newRow("Basic") << 'R';
    QTest::newRow("Pedal Assist") << 'S';
    QTest::newRow("Throttle") << 'T';
}

// A position swapped the same way in both directions would still pass here, since the two errors
// cancel out. decodedFieldsLandInTheirPlace covers that case by naming the fields.
void BlockCodecTest::decodeThenEncodeGivesTheSameBytes()
{
    QFETCH(char, letter);
    FieldStore model = shownWindow();
    const QByteArray values = distinctBlock(letter);
    decodeBlock(letter, raw(values), model);
    QCOMPARE(encodeBlock(letter, model), values);
}

void BlockCodecTest::decodedFieldsLandInTheirPlace()
{
    FieldStore model = shownWindow();
    // All three pages go into one store before anything is compared, so a page that overwrote a
    // field of another page would show too.
    for (char letter : {'R', 'S', 'T'})
        decodeBlock(letter, raw(distinctBlock(letter)), model);

    QCOMPARE(model.text(FieldId::cbbBasLowBat), QStringLiteral("42"));
    QCOMPARE(model.value(FieldId::speBasCurrLim), 30);
    QCOMPARE(model.value(FieldId::speBasAssist0CurrLim), 10);
    QCOMPARE(model.value(FieldId::speBasAssist9CurrLim), 19);
    QCOMPARE(model.value(FieldId::speBasAssist0SpdLim), 50);
    QCOMPARE(model.value(FieldId::speBasAssist9SpdLim), 59);
    // The wheel byte 55 has its own entry, 700C. The other wheel bytes tested count half inches.
    QCOMPARE(model.text(FieldId::cbbBasWheelDiam), QStringLiteral("700C"));
    QCOMPARE(model.text(FieldId::cbbBasSpdMtrType), QStringLiteral("By Motor Phase"));
    QCOMPARE(model.value(FieldId::speBasSpdMtrSig), 36);

    QCOMPARE(model.text(FieldId::cbbPASPedalSensType), QStringLiteral("BB-Sensor-32"));
    QCOMPARE(model.text(FieldId::cbbPASDesigAssist), QStringLiteral("3"));
    QCOMPARE(model.text(FieldId::cbbPASSpdLim), QStringLiteral("25km/h"));
    QCOMPARE(model.value(FieldId::spePASStartCurr), 7);
    QCOMPARE(model.text(FieldId::cbbPASSlowStartMode), QStringLiteral("4"));
    QCOMPARE(model.value(FieldId::spePASStartDeg), 60);
    QCOMPARE(model.text(FieldId::cbbPASWorkMode), QStringLiteral("14"));
    QCOMPARE(model.value(FieldId::spePASStopDelay), 200);
    QCOMPARE(model.value(FieldId::spePASCurrDecay), 8);
    QCOMPARE(model.value(FieldId::spePASStopDecay), 0);
    QCOMPARE(model.value(FieldId::spePASKeepCurr), 99);

    QCOMPARE(model.value(FieldId::speThrStartVolt), 11);
    QCOMPARE(model.value(FieldId::speThrEndVolt), 42);
    QCOMPARE(model.text(FieldId::cbbThrMode), QStringLiteral("Current"));
    QCOMPARE(model.text(FieldId::cbbThrAssistLvl), QStringLiteral("By Display's Command"));
    QCOMPARE(model.text(FieldId::edThrSpeedLim), QStringLiteral("40km/h"));
    QCOMPARE(model.value(FieldId::speThrStartCurr), 100);
}

void BlockCodecTest::startStateEncodesUnselectedLists_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<QByteArray>("values");

    // Designated assist and speed limit start with no selection.
    QTest::newRow("Pedal Assist") << 'S' << bytes({0, 254, 13, 1, 1, 1, 255, 1, 1, 1, 1});
    // The speed limit starts with no selection.
    QTest::newRow("Throttle") << 'T' << bytes({1, 1, 0, 255, 13, 1});
}

// The store is used as constructed, without fillRunTimeLists, so this pins the bytes of the very
// first state. A list without a selection still gives a byte and does not throw: 254 for the
// designated assist and 13 for either speed limit.
void BlockCodecTest::startStateEncodesUnselectedLists()
{
    QFETCH(char, letter);
    QFETCH(QByteArray, values);
    const FieldStore model;
    QCOMPARE(encodeBlock(letter, model), values);
}

void BlockCodecTest::encodeFailsOnTextThatIsNoNumber_data()
{
    QTest::addColumn<QString>("lowBattery");
    QTest::addColumn<int>("wheel");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty low battery") << "" << 5 << "'' is not a valid integer value";
    QTest::newRow("pasted low battery") << "4x" << 5 << "'4x' is not a valid integer value";
    // With index -1 the wheel's text is empty, and the empty text is what the message quotes. The
    // low battery is a good number here, so the error can only come from the wheel.
    QTest::newRow("no wheel") << "42" << -1 << "'' is not a valid integer value";
}

// Only the Basic page is tried, as both fields belong to it. The copy taken before the call shows
// that a failed conversion leaves the fields as they were.
void BlockCodecTest::encodeFailsOnTextThatIsNoNumber()
{
    QFETCH(QString, lowBattery);
    QFETCH(int, wheel);
    QFETCH(QString, message);
    FieldStore model = shownWindow();
    model.setText(FieldId::cbbBasLowBat, lowBattery);
    model.setValue(FieldId::cbbBasWheelDiam, wheel);
    const FieldStore before = model;
    try {
        encodeBlock('R', model);
        QFAIL("no conversion error");
    } catch (const EConvertError &error) {
        QCOMPARE(error.message(), message);
    }
    QVERIFY(model == before);
}

void BlockCodecTest::decodeEdgeValues_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("byte");
    QTest::addColumn<FieldId>("field");
    QTest::addColumn<QString>("shown"); // the field's text afterwards

    // A value the field cannot show as it is is shown as the controller holds it: a number
    // unclamped, a list with an extra item marked as not in it.
    QTest::newRow("current limit 0") << 'R' << 1 << 0 << FieldId::speBasCurrLim << "0";
    // Position 15 is assist level 3, because the ten speeds start at position 12.
    QTest::newRow("PAS3 speed 200") << 'R' << 15 << 200 << FieldId::speBasAssist3SpdLim << "200";
    // Apart from 55, the byte is twice the size shown: 56 gives 28, 57 gives 28.5 and 32 gives 16.
    // A size without an entry is still worked out and shown, with the mark that it is not in the
    // list.
    QTest::newRow("wheel 55") << 'R' << 22 << 55 << FieldId::cbbBasWheelDiam << "700C";
    QTest::newRow("wheel 56") << 'R' << 22 << 56 << FieldId::cbbBasWheelDiam << "28";
    QTest::newRow("wheel 57") << 'R' << 22 << 57 << FieldId::cbbBasWheelDiam
                              << "28.5 (not in the list)";
    QTest::newRow("wheel 32") << 'R' << 22 << 32 << FieldId::cbbBasWheelDiam << "16";
    QTest::newRow("wheel 31") << 'R' << 22 << 31 << FieldId::cbbBasWheelDiam
                              << "15.5 (not in the list)";
    QTest::newRow("wheel 30") << 'R' << 22 << 30 << FieldId::cbbBasWheelDiam
                              << "15 (not in the list)";
    QTest::newRow("wheel 61") << 'R' << 22 << 61 << FieldId::cbbBasWheelDiam
                              << "30.5 (not in the list)";
    // Each meter byte is tested twice, once for each field it fills. 197 is 192 + 5, type code 3
    // with 5 signals; 133 is 128 + 5, type code 2, which has no entry, while its 5 signals are
    // still shown as usual.
    QTest::newRow("meter 197 type")
        << 'R' << 23 << 197 << FieldId::cbbBasSpdMtrType << "By Motor Phase";
    QTest::newRow("meter 197 signals") << 'R' << 23 << 197 << FieldId::speBasSpdMtrSig << "5";
    QTest::newRow("meter 133 type")
        << 'R' << 23 << 133 << FieldId::cbbBasSpdMtrType << "type code 2 (not in the list)";
    QTest::newRow("meter 133 signals") << 'R' << 23 << 133 << FieldId::speBasSpdMtrSig << "5";
    QTest::newRow("meter 0 type") << 'R' << 23 << 0 << FieldId::cbbBasSpdMtrType
                                  << "External, Wheel Meter";
    QTest::newRow("meter 0 signals") << 'R' << 23 << 0 << FieldId::speBasSpdMtrSig << "0";
    QTest::newRow("sensor 4") << 'S' << 0 << 4 << FieldId::cbbPASPedalSensType
                              << "4 (not in the list)";
    QTest::newRow("assist 0") << 'S' << 1 << 0 << FieldId::cbbPASDesigAssist << "0";
    QTest::newRow("assist 9") << 'S' << 1 << 9 << FieldId::cbbPASDesigAssist << "9";
    QTest::newRow("assist 10") << 'S' << 1 << 10 << FieldId::cbbPASDesigAssist
                               << "10 (not in the list)";
    QTest::newRow("speed 255") << 'S' << 2 << 255 << FieldId::cbbPASSpdLim
                               << "By Display's Command";
    QTest::newRow("speed 14") << 'S' << 2 << 14 << FieldId::cbbPASSpdLim
                              << "14km/h (not in the list)";
    QTest::newRow("speed 41") << 'S' << 2 << 41 << FieldId::cbbPASSpdLim
                              << "41km/h (not in the list)";
    // 13 is also the byte a speed limit without a selection encodes to. Read from a controller it
    // must still appear as a held 13km/h, not as an empty list.
    QTest::newRow("speed 13") << 'S' << 2 << 13 << FieldId::cbbPASSpdLim
                              << "13km/h (not in the list)";
    QTest::newRow("slow start 0") << 'S' << 4 << 0 << FieldId::cbbPASSlowStartMode
                                  << "0 (not in the list)";
    QTest::newRow("slow start 9") << 'S' << 4 << 9 << FieldId::cbbPASSlowStartMode
                                  << "9 (not in the list)";
    QTest::newRow("work 9") << 'S' << 6 << 9 << FieldId::cbbPASWorkMode << "9 (not in the list)";
    QTest::newRow("work 81") << 'S' << 6 << 81 << FieldId::cbbPASWorkMode << "81 (not in the list)";
    QTest::newRow("start current 0") << 'S' << 3 << 0 << FieldId::spePASStartCurr << "0";
    QTest::newRow("throttle mode 2")
        << 'T' << 2 << 2 << FieldId::cbbThrMode << "2 (not in the list)";
    QTest::newRow("throttle mode 255")
        << 'T' << 2 << 255 << FieldId::cbbThrMode << "255 (not in the list)";
    QTest::newRow("throttle speed 41")
        << 'T' << 4 << 41 << FieldId::edThrSpeedLim << "41km/h (not in the list)";
    QTest::newRow("end volt 255") << 'T' << 1 << 255 << FieldId::speThrEndVolt << "255";
}

// The block is decoded twice into the same store, first as it is and then with one byte replaced,
// so the second decoding has to replace a selection already there.
void BlockCodecTest::decodeEdgeValues()
{
    QFETCH(char, letter);
    QFETCH(int, position);
    QFETCH(int, byte);
    QFETCH(FieldId, field);
    QFETCH(QString, shown);

    // Start from a block that selects something in every list, so that a cleared
    // selection shows.
    FieldStore model = shownWindow();
    QByteArray values = distinctBlock(letter);
    decodeBlock(letter, raw(values), model);
    values[position] = char(byte);
    decodeBlock(letter, raw(values), model);
    QCOMPARE(model.text(field), shown);
    // A held value has no entry, so the list reports index -1 although its text is not empty. Code
    // that looks at the index alone can't tell a held value from no selection.
    if (shown.endsWith(QLatin1String("(not in the list)")))
        QCOMPARE(model.value(field), -1);
    // What is shown is what is written back.
    QCOMPARE(encodeBlock(letter, model), values);
}

// Every device value of every position, read and written back unchanged: no clamp, no
// list and no rounding changes what the controller holds.
void BlockCodecTest::everyDeviceValueWritesBackUnchanged()
{
    for (char letter : {'R', 'S', 'T'}) {
        const QByteArray start = distinctBlock(letter);
        for (int position = 0; position < start.size(); ++position) {
            for (int byte = 0; byte < 256; ++byte) {
                // A fresh store for each byte keeps a value held from the last round from hiding a
                // loss in this one. The 48V list and the maximum of 25 are set on purpose: even
                // the unchanged current limit of 30 lies above that maximum and must come back as
                // 30.
                FieldStore model = shownWindow();
                rebuildLowBatItems(QStringLiteral("48V"), model);
                applyMaxCurrent(25, model);
                QByteArray values = start;
                values[position] = char(byte);
                decodeBlock(letter, raw(values), model);
                const QByteArray back = encodeBlock(letter, model);
                // The whole block is compared, so a byte that disturbs another position fails as
                // well. The message gives only the byte at the tested position, and the first
                // failure ends the test.
                if (back != values)
                    QFAIL(qPrintable(QStringLiteral("%1 position %2 value %3 written back as %4")
                                         .arg(letter)
                                         .arg(position)
                                         .arg(byte)
                                         .arg(quint8(back.at(position)))));
            }
        }
    }
}

// The values no entry stands for are named by field and page, for the read's message.
void BlockCodecTest::heldValuesAreNamed()
{
    FieldStore model = shownWindow();
    rebuildLowBatItems(QStringLiteral("48V"), model);
    QByteArray basic = distinctBlock('R');
    basic[0] = char(30);
    QByteArray pedal = distinctBlock('S');
    pedal[2] = char(50);
    decodeBlock('R', raw(basic), model);
    decodeBlock('S', raw(pedal), model);
    decodeBlock('T', raw(distinctBlock('T')), model);
    // The lines follow the pages asked for, and a page with nothing held adds none. T alone
    // therefore gives an empty list although the other two pages still hold values.
    QCOMPARE(heldDeviceValueLines(QStringLiteral("RST"), model),
             QStringList({"Low Battery Protection [V] (Basic): 30, not in the list",
                          "Speed Limit (Pedal Assist): 50km/h, not in the list"}));
    QCOMPARE(heldDeviceValueLines(QStringLiteral("T"), model), QStringList());
    // Set again, the field holds the technician's value.
    model.setValue(FieldId::cbbPASSpdLim, 3);
    QCOMPARE(heldDeviceValueLines(QStringLiteral("S"), model), QStringList());
}

void BlockCodecTest::lowBatteryDecoding_data()
{
    QTest::addColumn<QString>("nominal");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("after");

    QTest::newRow("48V picks 40") << "48V"
                                  << "" << 40 << "40";
    QTest::newRow("48V shows 60, not in its list") << "48V"
                                                   << "41" << 60 << "60";
    // 42 lies outside the 24V list, which runs from 18 to 22, yet the text stays. The low battery
    // shows a plain number even then, without the mark the other lists add.
    QTest::newRow("24V keeps 42") << "24V"
                                  << "42" << 42 << "42";
    QTest::newRow("unknown voltage has no items") << "99V"
                                                  << "30" << 30 << "30";
}

void BlockCodecTest::lowBatteryDecoding()
{
    QFETCH(QString, nominal);
    QFETCH(QString, before);
    QFETCH(int, byte);
    QFETCH(QString, after);

    FieldStore model = shownWindow();
    model.setText(FieldId::cbbBasLowBat, before);
    rebuildLowBatItems(nominal, model);
    QByteArray values = distinctBlock('R');
    values[0] = char(byte);
    decodeBlock('R', raw(values), model);
    QCOMPARE(model.text(FieldId::cbbBasLowBat), after);
}

void BlockCodecTest::lowBatteryTextSurvivesRebuild()
{
    // A profile set 42; then a 24 V controller connects, whose run stops at 22.
    FieldStore model = shownWindow();
    // Decoding the whole page first also selects a wheel; without one, encodeBlock would throw on
    // the Basic page.
    decodeBlock('R', raw(distinctBlock('R')), model);
    model.setText(FieldId::cbbBasLowBat, QStringLiteral("42"));
    rebuildLowBatItems(QStringLiteral("24V"), model);
    QCOMPARE(model.items(FieldId::cbbBasLowBat), QStringList({"18", "19", "20", "21", "22"}));
    QCOMPARE(model.text(FieldId::cbbBasLowBat), QStringLiteral("42"));
    QCOMPARE(int(quint8(encodeBlock('R', model).at(0))), 42);

    // The text is a valid number but too large for one byte, so only the low eight bits are
    // written: 300 - 256 = 44. No error is raised, unlike for text that is no number.
    model.setText(FieldId::cbbBasLowBat, QStringLiteral("300"));
    QCOMPARE(int(quint8(encodeBlock('R', model).at(0))), 44);
}

void BlockCodecTest::maxCurrent_data()
{
    QTest::addColumn<int>("maxCurrent");
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("shown");

    // The controller's own value is shown even beyond the maximum, unclamped.
    QTest::newRow("25 shows 30") << 25 << 30 << 30;
    QTest::newRow("25 keeps 20") << 25 << 20 << 20;
    QTest::newRow("1 equals the minimum") << 1 << 30 << 30;
    QTest::newRow("1 equals the minimum, 0") << 1 << 0 << 0;
    // A maximum of 0 lies below the minimum of 1. The range is then stored just so, with the
    // minimum left at 1, and decoding still shows the byte.
    QTest::newRow("0 below the minimum, 0") << 0 << 0 << 0;
    QTest::newRow("0 below the minimum, 1") << 0 << 1 << 1;
    QTest::newRow("0 below the minimum, 30") << 0 << 30 << 30;
    QTest::newRow("255") << 255 << 255 << 255;
}

void BlockCodecTest::maxCurrent()
{
    QFETCH(int, maxCurrent);
    QFETCH(int, byte);
    QFETCH(int, shown);

    FieldStore model = shownWindow();
    applyMaxCurrent(maxCurrent, model);
    QCOMPARE(model.minValue(FieldId::speBasCurrLim), 1);
    QCOMPARE(model.maxValue(FieldId::speBasCurrLim), maxCurrent);
    QByteArray values = distinctBlock('R');
    values[1] = char(byte);
    decodeBlock('R', raw(values), model);
    QCOMPARE(model.value(FieldId::speBasCurrLim), shown);
}

// Lowering the maximum does not touch the number shown. The clamp from 30 to 25 comes only with
// leaveNumber, so a value read from the controller isn't changed merely because the limit became
// known.
void BlockCodecTest::maxCurrentLeavesShownValueUntilSetAgain()
{
    FieldStore model = shownWindow();
    model.setValue(FieldId::speBasCurrLim, 30);
    applyMaxCurrent(25, model);
    QCOMPARE(model.value(FieldId::speBasCurrLim), 30);
    model.leaveNumber(FieldId::speBasCurrLim);
    QCOMPARE(model.value(FieldId::speBasCurrLim), 25);
}

void BlockCodecTest::unknownLetterDoesNothing()
{
    FieldStore model = shownWindow();
    const FieldStore before = model;
    QVERIFY(encodeBlock('Q', model).isEmpty());
    // 24 bytes match the longest page, so the buffer is big enough for whichever page a letter
    // might be taken for.
    const QByteArray values(24, char(7));
    decodeBlock('Q', raw(values), model);
    QVERIFY(model == before);
}

// Runs without a GUI application, which is enough because the fields live in a FieldStore and not
// in widgets. The moc include after it is needed as the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(BlockCodecTest)
#include "tst_BlockCodec.moc"
