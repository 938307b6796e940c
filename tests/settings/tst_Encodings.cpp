/*
 * Checks the conversions between what a field shows and the byte the controller stores, in both
 * directions, together with the rules for typing, clamping and selecting. Most tests are driven by
 * a table: the function ending in _data fills the rows, and its partner of the same name fetches
 * one row at a time. Index codings go through two dispatching helpers, so a single table can cover
 * several of them. Encoders wrap to one byte instead of rejecting large numbers, while text that
 * is no integer raises EConvertError. Decoders may return an index outside the list, which the
 * selection rule tested last turns into no selection.
 */
#include "settings/Encodings.h"
#include "settings/FieldRules.h"
#include "settings/UserError.h"
#include "support/TestValues.h"

#include <QtTest>
#include <limits>

using namespace torvane;
using torvane::test::numberTexts;

// Needed for Coding to serve as a data column; the macro has to stay outside any namespace.
Q_DECLARE_METATYPE(torvane::Coding)

namespace {

// Routes a row to the encoder its coding names. Only codings that work on an index alone belong
// here; wheel, meter and cut-off need other arguments and have their own tests. A new index coding
// needs a case here and in decodeIndex.
quint8 encodeIndex(Coding coding, int i)
{
    switch (coding) {
    case Coding::PlainIndex:
        return encodePlainIndex(i);
    case Coding::AssistLevel:
        return encodeAssistLevel(i);
    case Coding::SpeedLimit:
        return encodeSpeedLimit(i);
    case Coding::SlowStartMode:
        return encodeSlowStartMode(i);
    case Coding::WorkMode:
        return encodeWorkMode(i);
    default:
        // qFatal ends the program, so a row with an unsupported coding cannot pass unnoticed and
        // no return value is needed after it.
        qFatal("not an index coding");
    }
}

// Takes the byte as an int and returns the raw index, which may be negative or past the end of the
// list.
int decodeIndex(Coding coding, int c)
{
    switch (coding) {
    case Coding::PlainIndex:
        return decodePlainIndex(c);
    case Coding::AssistLevel:
        return decodeAssistLevel(c);
    case Coding::SpeedLimit:
        return decodeSpeedLimit(c);
    case Coding::SlowStartMode:
        return decodeSlowStartMode(c);
    case Coding::WorkMode:
        return decodeWorkMode(c);
    default:
        qFatal("not an index coding");
    }
}

} // namespace

class EncodingsTest : public QObject
{
    Q_OBJECT

private slots:
    void lowByteWrapsEveryInt_data();
    void lowByteWrapsEveryInt();
    void indexEncodings_data();
    void indexEncodings();
    void indexDecodings_data();
    void indexDecodings();
    void wheelEncoding_data();
    void wheelEncoding();
    void wheelEncodingNeedsANumber_data();
    void wheelEncodingNeedsANumber();
    void wheelDecoding_data();
    void wheelDecoding();
    void speedMeterEncoding_data();
    void speedMeterEncoding();
    void speedMeterDecoding_data();
    void speedMeterDecoding();
    void lowBatteryText_data();
    void lowBatteryText();
    void lowBatteryDecodingLooksUpItems();
    void lowBatteryKeyFilter_data();
    void lowBatteryKeyFilter();
    void lowBatteryClamp_data();
    void lowBatteryClamp();
    void lowBatteryClampOfPastedText();
    void numberClamp_data();
    void numberClamp();
    void pickIndexRule_data();
    void pickIndexRule();
};

// The result is the number modulo 256 in two's complement: 300 leaves 44 and -1 leaves 255. The
// two extremes show that wrapping holds at the ends of int, whose low bytes are 0 and 255.
void EncodingsTest::lowByteWrapsEveryInt_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("byte");
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("255") << 255 << 255;
    QTest::newRow("256") << 256 << 0;
    QTest::newRow("300") << 300 << 44;
    QTest::newRow("-1") << -1 << 255;
    QTest::newRow("-256") << -256 << 0;
    QTest::newRow("int min") << std::numeric_limits<int>::min() << 0;
    QTest::newRow("int max") << std::numeric_limits<int>::max() << 255;
}

void EncodingsTest::lowByteWrapsEveryInt()
{
    QFETCH(int, n);
    QFETCH(int, byte);
    QCOMPARE(int(lowByte(n)), byte);
    // encodeNumber has to agree with lowByte on each row, so a number field is not clamped while
    // it is encoded.
    QCOMPARE(int(encodeNumber(n)), byte);
}

void EncodingsTest::indexEncodings_data()
{
    QTest::addColumn<Coding>("coding");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("byte");

    // -1 is a list with no selection: the arithmetic runs on it all the same.
    QTest::newRow("plain 0") << Coding::PlainIndex << 0 << 0;
    QTest::newRow("plain 3") << Coding::PlainIndex << 3 << 3;
    QTest::newRow("plain none") << Coding::PlainIndex << -1 << 255;
    // Assist levels are stored as index minus one. Index 0, the display's command, therefore wraps
    // from -1 to 255, and no selection wraps from -2 to 254.
    QTest::newRow("assist by display") << Coding::AssistLevel << 0 << 255;
    QTest::newRow("assist 0") << Coding::AssistLevel << 1 << 0;
    QTest::newRow("assist 9") << Coding::AssistLevel << 10 << 9;
    QTest::newRow("assist none") << Coding::AssistLevel << -1 << 254;
    // Speed is stored as index plus 14, so index 11 gives 25. Index 0 is the exception: it gives
    // 255 where the sum would give 14. No selection is not an exception, and -1 becomes 13.
    QTest::newRow("speed by display") << Coding::SpeedLimit << 0 << 255;
    QTest::newRow("speed 15") << Coding::SpeedLimit << 1 << 15;
    QTest::newRow("speed 25") << Coding::SpeedLimit << 11 << 25;
    QTest::newRow("speed 40") << Coding::SpeedLimit << 26 << 40;
    QTest::newRow("speed none") << Coding::SpeedLimit << -1 << 13;
    QTest::newRow("slow start 1") << Coding::SlowStartMode << 0 << 1;
    QTest::newRow("slow start 8") << Coding::SlowStartMode << 7 << 8;
    QTest::newRow("slow start none") << Coding::SlowStartMode << -1 << 0;
    // The pattern of the speed list with an offset of 9: index 71 gives 80, index 0 gives 255 and
    // no selection gives 8.
    QTest::newRow("work undetermined") << Coding::WorkMode << 0 << 255;
    QTest::newRow("work 10") << Coding::WorkMode << 1 << 10;
    QTest::newRow("work 80") << Coding::WorkMode << 71 << 80;
    QTest::newRow("work none") << Coding::WorkMode << -1 << 8;
}

void EncodingsTest::indexEncodings()
{
    QFETCH(Coding, coding);
    QFETCH(int, index);
    QFETCH(int, byte);
    QCOMPARE(int(encodeIndex(coding, index)), byte);
}

void EncodingsTest::indexDecodings_data()
{
    QTest::addColumn<Coding>("coding");
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("index");

    // Indexes outside a list are returned as computed; applying them clears the list.
    QTest::newRow("plain 3") << Coding::PlainIndex << 3 << 3;
    QTest::newRow("plain 255") << Coding::PlainIndex << 255 << 255;
    // 255 has to be caught before the level is raised by one, or it would give 256 instead of the
    // display's item at 0.
    QTest::newRow("assist 255") << Coding::AssistLevel << 255 << 0;
    QTest::newRow("assist 0") << Coding::AssistLevel << 0 << 1;
    QTest::newRow("assist 9") << Coding::AssistLevel << 9 << 10;
    QTest::newRow("assist 10") << Coding::AssistLevel << 10 << 11;
    QTest::newRow("speed 255") << Coding::SpeedLimit << 255 << 0;
    // Byte 14 lands on index 0 by plain subtraction, 14 - 14, so it selects the same item as 255.
    // Encoding that item gives 255, so 14 does not survive a round trip. Byte 9 of the work mode
    // behaves alike.
    QTest::newRow("speed 14") << Coding::SpeedLimit << 14 << 0;
    QTest::newRow("speed 15") << Coding::SpeedLimit << 15 << 1;
    QTest::newRow("speed 25") << Coding::SpeedLimit << 25 << 11;
    QTest::newRow("speed 40") << Coding::SpeedLimit << 40 << 26;
    // The speed list has 27 items, 0 to 26, so 27 is the first index past its end; 13 falls off
    // the other end as -1.
    QTest::newRow("speed 41") << Coding::SpeedLimit << 41 << 27;
    QTest::newRow("speed 13") << Coding::SpeedLimit << 13 << -1;
    QTest::newRow("slow start 0") << Coding::SlowStartMode << 0 << -1;
    QTest::newRow("slow start 1") << Coding::SlowStartMode << 1 << 0;
    QTest::newRow("slow start 9") << Coding::SlowStartMode << 9 << 8;
    QTest::newRow("work 255") << Coding::WorkMode << 255 << 0;
    QTest::newRow("work 9") << Coding::WorkMode << 9 << 0;
    QTest::newRow("work 10") << Coding::WorkMode << 10 << 1;
    QTest::newRow("work 80") << Coding::WorkMode << 80 << 71;
    QTest::newRow("work 81") << Coding::WorkMode << 81 << 72;
}

void EncodingsTest::indexDecodings()
{
    QFETCH(Coding, coding);
    QFETCH(int, byte);
    QFETCH(int, index);
    QCOMPARE(decodeIndex(coding, byte), index);
}

// The byte is twice the number in the text, except at index 12, which gives 55 whatever doubling
// would say. The index has no other influence: at index 3 the text "200" gives 400, which wraps to
// 144, and "-3" gives -6, which wraps to 250.
void EncodingsTest::wheelEncoding_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("byte");

    QTest::newRow("16") << 0 << "16" << 32;
    QTest::newRow("27") << 11 << "27" << 54;
    QTest::newRow("700C") << 12 << "700C" << 55;
    QTest::newRow("28") << 13 << "28" << 56;
    QTest::newRow("30") << 15 << "30" << 60;
    QTest::newRow("twice wraps") << 3 << "200" << 144;
    QTest::newRow("negative wraps") << 3 << "-3" << 250;
}

void EncodingsTest::wheelEncoding()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(int, byte);
    QCOMPARE(int(encodeWheelDiameter(index, text)), byte);
}

// These inputs must fail instead of yielding a byte. The text "700C" is accepted only together
// with index 12, and an unselected list fails because its text is empty.
void EncodingsTest::wheelEncodingNeedsANumber_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("no selection") << -1 << "";
    QTest::newRow("700C text elsewhere") << 13 << "700C";
    QTest::newRow("decimal point") << 3 << "26.5";
}

void EncodingsTest::wheelEncodingNeedsANumber()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    try {
        encodeWheelDiameter(index, text);
        // Reached only if the call above returns, so a missing exception fails the row.
        QFAIL("no conversion error");
    } catch (const EConvertError &error) {
        QCOMPARE(error.message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

// Bytes below 55 are halved, rounding up, and lowered by 16: 53 gives 27, index 11. From 56 on one
// less is taken off, because 700C occupies index 12: 57 gives 29, index 14. Nothing is clamped, so
// 0 gives -16 and 255 gives 128 - 15 = 113.
void EncodingsTest::wheelDecoding_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("index");

    QTest::newRow("31 rounds up to 16") << 31 << 0;
    QTest::newRow("32") << 32 << 0;
    QTest::newRow("53 rounds up to 27") << 53 << 11;
    QTest::newRow("54") << 54 << 11;
    QTest::newRow("55 is 700C") << 55 << 12;
    QTest::newRow("56 is 28") << 56 << 13;
    QTest::newRow("57 is 29") << 57 << 14;
    QTest::newRow("59 rounds up to 30") << 59 << 15;
    QTest::newRow("60") << 60 << 15;
    QTest::newRow("30 below the list") << 30 << -1;
    QTest::newRow("61 above the list") << 61 << 16;
    QTest::newRow("0") << 0 << -16;
    QTest::newRow("255") << 255 << 113;
}

void EncodingsTest::wheelDecoding()
{
    QFETCH(int, byte);
    QFETCH(int, index);
    QCOMPARE(decodeWheelDiameter(byte), index);
}

// The type goes into the upper two bits and the signal count into the lower six: type 1 with 12
// signals is 64 + 12 = 76. Type 2 is written as code 3, not 2, so 36 signals give 192 + 36 = 228.
// No selection gives the same code.
void EncodingsTest::speedMeterEncoding_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("signalCount");
    QTest::addColumn<int>("byte");

    QTest::newRow("wheel meter") << 0 << 1 << 1;
    QTest::newRow("motor meter 12") << 1 << 12 << 76;
    QTest::newRow("motor phase 36") << 2 << 36 << 228;
    QTest::newRow("no selection is code 3") << -1 << 5 << 197;
}

void EncodingsTest::speedMeterEncoding()
{
    QFETCH(int, type);
    QFETCH(int, signalCount);
    QFETCH(int, byte);
    QCOMPARE(int(encodeSpeedMeter(type, signalCount)), byte);
}

// Codes 2 and 3 both decode to type index 2, so 133 read and written again becomes 197. The count
// can reach 63 here, beyond the 36 its field allows; decoding does not limit it.
void EncodingsTest::speedMeterDecoding_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("signalCount");

    QTest::newRow("0") << 0 << 0 << 0;
    QTest::newRow("76") << 76 << 1 << 12;
    QTest::newRow("code 2") << 133 << 2 << 5;
    QTest::newRow("code 3") << 197 << 2 << 5;
    QTest::newRow("255") << 255 << 2 << 63;
}

void EncodingsTest::speedMeterDecoding()
{
    QFETCH(int, byte);
    QFETCH(int, type);
    QFETCH(int, signalCount);
    const SpeedMeterSetting setting = decodeSpeedMeter(byte);
    QCOMPARE(setting.typeIndex, type);
    QCOMPARE(setting.signalCount, signalCount);
}

void EncodingsTest::lowBatteryText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("byte"); // -1: conversion error

    QTest::newRow("42") << "42" << 42;
    QTest::newRow("300") << "300" << 44;
    QTest::newRow("256") << "256" << 0;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("letters") << "4a" << -1;
}

void EncodingsTest::lowBatteryText()
{
    QFETCH(QString, text);
    QFETCH(int, byte);
    // Rows with a byte return early; only those marked -1 go on to the part that expects an
    // exception.
    if (byte >= 0) {
        QCOMPARE(int(encodeLowBattery(text)), byte);
        return;
    }
    try {
        encodeLowBattery(text);
        QFAIL("no conversion error");
    } catch (const EConvertError &error) {
        QCOMPARE(error.message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

// Looks for the number's text among the items and returns its position: 40 in a list from 38 is
// index 2. A value not listed gives -1, and it is not moved to the nearest item.
void EncodingsTest::lowBatteryDecodingLooksUpItems()
{
    const QStringList items = numberTexts(38, 43);
    QCOMPARE(decodeLowBattery(38, items), 0);
    QCOMPARE(decodeLowBattery(40, items), 2);
    QCOMPARE(decodeLowBattery(60, items), -1);
    QCOMPARE(decodeLowBattery(40, {}), -1);
}

// Only the ASCII digits and backspace pass. The Arabic-Indic digit guards against a general
// Unicode digit test, which would let it through. Enter, escape and the paste key are control
// characters like backspace, so control characters are not accepted as a group.
void EncodingsTest::lowBatteryKeyFilter_data()
{
    QTest::addColumn<QChar>("key");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("0") << QChar(u'0') << true;
    QTest::newRow("9") << QChar(u'9') << true;
    QTest::newRow("backspace") << QChar(8) << true;
    QTest::newRow("letter") << QChar(u'a') << false;
    QTest::newRow("minus") << QChar(u'-') << false;
    QTest::newRow("blank") << QChar(u' ') << false;
    QTest::newRow("enter") << QChar(13) << false;
    QTest::newRow("ctrl+v") << QChar(22) << false;
    QTest::newRow("escape") << QChar(27) << false;
    QTest::newRow("arabic-indic one") << QChar(0x0661) << false;
}

void EncodingsTest::lowBatteryKeyFilter()
{
    QFETCH(QChar, key);
    QFETCH(bool, accepted);
    QCOMPARE(lowBatteryKeyAccepted(key), accepted);
}

// The result is the index of the item to pick, or nothing if the text may stay. A number below the
// first item picks index 0, one above the last picks the last. There is no waiting for a second
// digit: "7" is judged at once as below 38. Empty text and an empty list lead to no pick.
void EncodingsTest::lowBatteryClamp_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("pick"); // -1: nothing picked

    const QStringList v48 = numberTexts(38, 43);
    QTest::newRow("empty text") << "" << v48 << -1;
    QTest::newRow("first digit below") << "7" << v48 << 0;
    QTest::newRow("zero") << "0" << v48 << 0;
    QTest::newRow("first item") << "38" << v48 << -1;
    QTest::newRow("inside") << "40" << v48 << -1;
    QTest::newRow("last item") << "43" << v48 << -1;
    QTest::newRow("above") << "44" << v48 << 5;
    QTest::newRow("far above") << "389" << v48 << 5;
    QTest::newRow("no items") << "7" << QStringList() << -1;
    // After picking the last item its number is compared with the first item's.
    QTest::newRow("descending items") << "60" << QStringList({"50", "40"}) << 0;
}

void EncodingsTest::lowBatteryClamp()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QFETCH(int, pick);
    const std::optional<int> picked = lowBatteryClampPick(text, items);
    QCOMPARE(picked.value_or(-1), pick);
}

// The key filter sees single characters, so letters can still arrive by pasting. Such text raises
// the error, whereas empty text is tolerated by this rule though encodeLowBattery refuses it.
void EncodingsTest::lowBatteryClampOfPastedText()
{
    QVERIFY_THROWS_EXCEPTION(EConvertError, lowBatteryClampPick("4x", numberTexts(38, 43)));
}

void EncodingsTest::numberClamp_data()
{
    QTest::addColumn<int>("v");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("shown");

    QTest::newRow("below") << 0 << 1 << 255 << 1;
    QTest::newRow("above") << 200 << 0 << 100 << 100;
    QTest::newRow("inside") << 42 << 0 << 100 << 42;
    QTest::newRow("bounds kept") << 100 << 0 << 100 << 100;
    QTest::newRow("max current 25") << 30 << 1 << 25 << 25;
    // Equal bounds switch clamping off: both 30 and -5 stay as they are with 1 and 1.
    QTest::newRow("min equals max, above") << 30 << 1 << 1 << 30;
    QTest::newRow("min equals max, below") << -5 << 1 << 1 << -5;
    // With the bounds reversed, only one of them is applied. 0 is below the minimum and becomes 1,
    // and is not then checked against the maximum of 0; 1 is not below the minimum, so it drops to
    // 0.
    QTest::newRow("max below min, 0") << 0 << 1 << 0 << 1;
    QTest::newRow("max below min, negative") << -7 << 1 << 0 << 1;
    QTest::newRow("max below min, 1") << 1 << 1 << 0 << 0;
    QTest::newRow("max below min, 30") << 30 << 1 << 0 << 0;
}

void EncodingsTest::numberClamp()
{
    QFETCH(int, v);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, shown);
    QCOMPARE(clampNumber(v, min, max), shown);
}

// An index from 0 to count - 1 is selected, and one outside gives -1 instead of keeping the
// current selection. This is where an overlong decoded index ends: speed byte 41 gives 27, and a
// list of 27 items is then cleared.
void EncodingsTest::pickIndexRule_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("result");

    QTest::newRow("same") << 1 << 1 << 3 << 1;
    QTest::newRow("select") << 1 << 2 << 3 << 2;
    QTest::newRow("select first") << -1 << 0 << 3 << 0;
    QTest::newRow("past the end") << 1 << 3 << 3 << -1;
    QTest::newRow("negative") << 1 << -5 << 3 << -1;
    QTest::newRow("none stays none") << -1 << -1 << 3 << -1;
    QTest::newRow("empty list") << -1 << 0 << 0 << -1;
}

void EncodingsTest::pickIndexRule()
{
    QFETCH(int, current);
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(int, result);
    QCOMPARE(pickIndexAfterApply(current, index, count), result);
}

QTEST_GUILESS_MAIN(EncodingsTest)
#include "tst_Encodings.moc"
