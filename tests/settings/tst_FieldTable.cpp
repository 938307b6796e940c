/*
 * Checks the static description of the fields: which block and page each belongs to, its name,
 * range, starting items and caption. The tables have to agree with each other, since block lists,
 * FieldId order, page numbers and names are all used to reach the same field. Tests over whole
 * tables walk FieldId as consecutive integers, parameters first and info fields after them. The
 * item lists matter for their order as well as their text, because the byte codings work with
 * positions in them.
 */
#include "settings/BlockTable.h"
#include "settings/FieldCaptions.h"
#include "settings/FieldTable.h"
#include "settings/RunTimeLists.h"
#include "support/TestValues.h"

#include <QtTest>

using namespace torvane;
using torvane::test::numberTexts;

// Allows FieldId to be a data column, so that a row can name the field it probes.
Q_DECLARE_METATYPE(torvane::FieldId)

class FieldTableTest : public QObject
{
    Q_OBJECT

private slots:
    void blocksListEveryParameterFieldOnceInFrameOrder();
    void deviceValueCountsAndPages();
    void chainOrder();
    void namesMatchControls();
    void numberRanges_data();
    void numberRanges();
    void listStartState_data();
    void listStartState();
    void wheelDiameterItems();
    void speedMeterTypeItems();
    void lowBatteryRuns_data();
    void lowBatteryRuns();
    void lowBatteryStartState();
    void captions_data();
    void captions();
};

// Joins the fields of the three blocks and compares the result with the enum's own numbering. A
// parameter added to FieldId must therefore stand at its place within its block, not at the end,
// and its block's list must gain it at the same place.
void FieldTableTest::blocksListEveryParameterFieldOnceInFrameOrder()
{
    // FieldId lists the parameters in frame order, block after block.
    std::vector<FieldId> all;
    for (char letter : {'R', 'S', 'T'}) {
        for (FieldId id : fieldsOfBlock(letter)) {
            QCOMPARE(fieldDef(id).block, letter);
            QCOMPARE(fieldDef(id).page, pageOfBlock(letter));
            all.push_back(id);
        }
    }
    // Compared before the loop below, which indexes the vector up to this count. The blocks
    // contribute 25, 11 and 6 fields, 42 together.
    QCOMPARE(int(all.size()), kParameterFieldCount);
    for (int i = 0; i < kParameterFieldCount; ++i)
        QCOMPARE(all[size_t(i)], static_cast<FieldId>(i));

    QCOMPARE(fieldsOfBlock('R').front(), FieldId::cbbBasLowBat);
    QCOMPARE(fieldsOfBlock('R').back(), FieldId::speBasSpdMtrSig);
    QVERIFY(fieldsOfBlock('Q').empty());
    // Fields after the parameters are for information only. They carry no block and no page, so
    // code that looks up a page must be ready for -1.
    for (int i = kParameterFieldCount; i < kFieldCount; ++i) {
        const FieldDef &def = fieldDef(static_cast<FieldId>(i));
        QCOMPARE(def.kind, FieldKind::Info);
        QCOMPARE(def.block, '\0');
        QCOMPARE(def.page, -1);
    }
}

// Code that sizes a frame must take deviceValueCount, not the number of fields, which is one too
// high for block R. An unknown letter gives 0 values and page -1 instead of an error.
void FieldTableTest::deviceValueCountsAndPages()
{
    // 'R' has one field more than device values: the speed-meter type and signals
    // share one byte.
    QCOMPARE(int(fieldsOfBlock('R').size()), 25);
    QCOMPARE(deviceValueCount('R'), 24);
    QCOMPARE(int(fieldsOfBlock('S').size()), 11);
    QCOMPARE(deviceValueCount('S'), 11);
    QCOMPARE(int(fieldsOfBlock('T').size()), 6);
    QCOMPARE(deviceValueCount('T'), 6);
    QCOMPARE(deviceValueCount('Q'), 0);

    QCOMPARE(pageCaption(pageOfBlock('R')), QStringLiteral("Basic"));
    QCOMPARE(pageCaption(pageOfBlock('S')), QStringLiteral("Pedal Assist"));
    QCOMPARE(pageCaption(pageOfBlock('T')), QStringLiteral("Throttle Handle"));
    QCOMPARE(pageOfBlock('Q'), -1);
}

// Walking from R by nextBlockOf visits S and T and ends at the null character.
void FieldTableTest::chainOrder()
{
    // The chains run Basic, Pedal Assist, Throttle Handle and stop after the last.
    QString order;
    for (const BlockDef &block : parameterBlocks())
        order += QLatin1Char(block.letter);
    QCOMPARE(order, QStringLiteral("RST"));
    QCOMPARE(nextBlockOf('R'), 'S');
    QCOMPARE(nextBlockOf('S'), 'T');
    QCOMPARE(nextBlockOf('T'), '\0');
    // An unknown letter gives the same null character as the last block, so the two cases can be
    // told apart only through blockOf, which returns null for Q.
    QCOMPARE(nextBlockOf('Q'), '\0');
    QVERIFY(blockOf('Q') == nullptr);
}

// Each field, info fields included, must have a name of its own, because the lookup from name to
// field could otherwise return only one of two. Converting to the name and back has to give the
// same field.
void FieldTableTest::namesMatchControls()
{
    QSet<QString> seen;
    for (int i = 0; i < kFieldCount; ++i) {
        const auto id = static_cast<FieldId>(i);
        const QString name = fieldName(id);
        QVERIFY2(!seen.contains(name), qPrintable(name));
        seen.insert(name);
        QCOMPARE(fieldFromName(name), std::optional<FieldId>(id));
    }
    QCOMPARE(fieldName(FieldId::speBasAssist9SpdLim), QStringLiteral("speBasAssist9SpdLim"));
    QCOMPARE(fieldName(FieldId::edThrSpeedLim), QStringLiteral("edThrSpeedLim"));
    QCOMPARE(fieldName(FieldId::lbMaxCurr), QStringLiteral("lbMaxCurr"));
    // Lookup is case-sensitive: this text differs from the real name only in its capitals. An
    // unknown or empty name gives no value, not a default field.
    QCOMPARE(fieldFromName(u"spebascurrlim"), std::nullopt);
    QCOMPARE(fieldFromName(u""), std::nullopt);
}

void FieldTableTest::numberRanges_data()
{
    QTest::addColumn<FieldId>("id");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");

    QTest::newRow("current limit") << FieldId::speBasCurrLim << 1 << 255;
    QTest::newRow("PAS0 current") << FieldId::speBasAssist0CurrLim << 0 << 100;
    QTest::newRow("PAS9 speed") << FieldId::speBasAssist9SpdLim << 0 << 100;
    // The ceiling of 36 fits the six bits that the meter byte leaves for the count.
    QTest::newRow("meter signals") << FieldId::speBasSpdMtrSig << 1 << 36;
    QTest::newRow("PAS start current") << FieldId::spePASStartCurr << 1 << 20;
    QTest::newRow("start degree") << FieldId::spePASStartDeg << 1 << 100;
    QTest::newRow("stop delay") << FieldId::spePASStopDelay << 0 << 255;
    QTest::newRow("current decay") << FieldId::spePASCurrDecay << 1 << 8;
    QTest::newRow("stop decay") << FieldId::spePASStopDecay << 0 << 255;
    QTest::newRow("keep current") << FieldId::spePASKeepCurr << 1 << 100;
    QTest::newRow("throttle start volt") << FieldId::speThrStartVolt << 0 << 50;
    QTest::newRow("throttle end volt") << FieldId::speThrEndVolt << 0 << 50;
    QTest::newRow("throttle start current") << FieldId::speThrStartCurr << 1 << 100;
}

void FieldTableTest::numberRanges()
{
    QFETCH(FieldId, id);
    QFETCH(int, min);
    QFETCH(int, max);
    const FieldDef &def = fieldDef(id);
    QCOMPARE(def.kind, FieldKind::Number);
    QCOMPARE(def.minValue, min);
    QCOMPARE(def.maxValue, max);
    // The starting value is 1 on each row, also where the range begins at 0, so it cannot be taken
    // from the minimum.
    QCOMPARE(def.startValue, 1);
}

// A startIndex of -1 means nothing is selected, and a probe of -1 that there is no item to look
// at. The counts follow from the contents: 11 is the display's command plus levels 0 to 9, 27 is
// that command plus 15 to 40 km/h, and 72 is one undetermined entry plus 10 to 80.
void FieldTableTest::listStartState_data()
{
    QTest::addColumn<FieldId>("id");
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("probe");
    QTest::addColumn<QString>("probeText");

    const QString byDisplay = QStringLiteral("By Display's Command");
    // This list and the next have no items at the start; their contents come from functions of
    // their own, tested further down.
    QTest::newRow("wheel starts empty") << FieldId::cbbBasWheelDiam << -1 << 0 << -1 << QString();
    QTest::newRow("meter starts empty") << FieldId::cbbBasSpdMtrType << -1 << 0 << -1 << QString();
    QTest::newRow("pedal sensor") << FieldId::cbbPASPedalSensType << 0 << 4 << 3
                                  << QStringLiteral("DoubleSignal-24");
    QTest::newRow("PAS assist first") << FieldId::cbbPASDesigAssist << -1 << 11 << 0 << byDisplay;
    QTest::newRow("PAS assist last")
        << FieldId::cbbPASDesigAssist << -1 << 11 << 10 << QStringLiteral("9");
    QTest::newRow("PAS speed 15") << FieldId::cbbPASSpdLim << -1 << 27 << 1
                                  << QStringLiteral("15km/h");
    QTest::newRow("PAS speed 40") << FieldId::cbbPASSpdLim << -1 << 27 << 26
                                  << QStringLiteral("40km/h");
    QTest::newRow("slow start") << FieldId::cbbPASSlowStartMode << 0 << 8 << 7
                                << QStringLiteral("8");
    QTest::newRow("work mode first")
        << FieldId::cbbPASWorkMode << 0 << 72 << 0 << QStringLiteral("Undeterminated");
    // Position 71 holds "80", which matches the work mode coding: index plus 9. Moving an item
    // would change the byte written for it.
    QTest::newRow("work mode 80") << FieldId::cbbPASWorkMode << 0 << 72 << 71
                                  << QStringLiteral("80");
    QTest::newRow("throttle mode")
        << FieldId::cbbThrMode << 0 << 2 << 1 << QStringLiteral("Current");
    QTest::newRow("throttle assist")
        << FieldId::cbbThrAssistLvl << 0 << 11 << 1 << QStringLiteral("0");
    // Despite the prefix of its name, this field is a pick list like the others here. Item 11 is
    // 25 km/h, the index that the speed coding turns into byte 25.
    QTest::newRow("throttle speed")
        << FieldId::edThrSpeedLim << -1 << 27 << 11 << QStringLiteral("25km/h");
}

void FieldTableTest::listStartState()
{
    QFETCH(FieldId, id);
    QFETCH(int, startIndex);
    QFETCH(int, count);
    QFETCH(int, probe);
    QFETCH(QString, probeText);
    QCOMPARE(fieldDef(id).kind, FieldKind::PickList);
    QCOMPARE(fieldDef(id).startValue, startIndex);
    const QStringList items = startItems(id);
    // A wrong count ends the test here, before at() is called with an index that may lie outside
    // the list.
    QCOMPARE(items.size(), count);
    if (probe >= 0)
        QCOMPARE(items.at(probe), probeText);
}

void FieldTableTest::wheelDiameterItems()
{
    // The qualified name is required: inside the class the plain name would find this test method
    // and not the function under test. The same holds for the meter list below.
    const QStringList items = torvane::wheelDiameterItems();
    QStringList expected = numberTexts(16, 27);
    expected << QStringLiteral("700C") << QStringLiteral("28") << QStringLiteral("29")
             << QStringLiteral("30");
    QCOMPARE(items, expected);
    // The position is fixed because the wheel coding recognises 700C by index 12, and the inches
    // after it are decoded with a shift of one.
    QCOMPARE(items.indexOf(QStringLiteral("700C")), 12);
}

void FieldTableTest::speedMeterTypeItems()
{
    // The order is part of the coding: the positions 0, 1 and 2 are the type indexes packed into
    // the meter byte.
    QCOMPARE(torvane::speedMeterTypeItems(), QStringList({QStringLiteral("External, Wheel Meter"),
                                                          QStringLiteral("Internal, Motor Meter"),
                                                          QStringLiteral("By Motor Phase")}));
}

// A label with two voltages runs without a break from the lowest value of the first to the highest
// of the second. "24-48V" therefore offers 25, which is in neither the 24 V nor the 48 V list.
// Labels must match exactly; others, including "48v", give an empty list, so callers have to
// handle one.
void FieldTableTest::lowBatteryRuns_data()
{
    QTest::addColumn<QString>("nominal");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("24V") << "24V" << numberTexts(18, 22);
    QTest::newRow("36V") << "36V" << numberTexts(28, 32);
    QTest::newRow("48V") << "48V" << numberTexts(38, 43);
    QTest::newRow("60V") << "60V" << numberTexts(48, 55);
    QTest::newRow("24-48V") << "24-48V" << numberTexts(18, 43);
    QTest::newRow("24-60V") << "24-60V" << numberTexts(18, 55);
    QTest::newRow("empty label") << "" << QStringList();
    QTest::newRow("lower case") << "48v" << QStringList();
    QTest::newRow("unknown") << "72V" << QStringList();
}

void FieldTableTest::lowBatteryRuns()
{
    QFETCH(QString, nominal);
    QFETCH(QStringList, items);
    QCOMPARE(lowBatteryItems(nominal), items);
}

void FieldTableTest::lowBatteryStartState()
{
    // Until a controller reports its voltage the list offers the widest run.
    const FieldDef &def = fieldDef(FieldId::cbbBasLowBat);
    QCOMPARE(def.kind, FieldKind::EditableList);
    // The same items as for "24-60V", so values from each of the narrower lists can be chosen.
    QCOMPARE(startItems(FieldId::cbbBasLowBat), numberTexts(18, 55));
}

// Captions are derived from label texts. The colon is dropped and the unit is separated, then put
// back in square brackets by the last column. Round brackets belong to the caption and stay, as in
// "(1-8)".
void FieldTableTest::captions_data()
{
    QTest::addColumn<FieldId>("field");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("withUnit");
    QTest::newRow("unit and colon") << FieldId::speBasCurrLim << "Current Limit"
                                    << "A"
                                    << "Current Limit [A]";
    QTest::newRow("label's spelling kept") << FieldId::cbbBasWheelDiam << "Wheel Diameler"
                                           << "Inch"
                                           << "Wheel Diameler [Inch]";
    // In the assist grid no single label names a field; its caption joins the row, "Assist 7",
    // with the column, "Speed Limit".
    QTest::newRow("assist level row and column")
        << FieldId::speBasAssist7SpdLim << "Assist 7 Speed Limit"
        << "%"
        << "Assist 7 Speed Limit [%]";
    QTest::newRow("no unit, round brackets kept")
        << FieldId::cbbPASSlowStartMode << "Slow-start Mode (1-8)"
        << ""
        << "Slow-start Mode (1-8)";
    QTest::newRow("no colon") << FieldId::spePASKeepCurr << "Keep Current"
                              << "%"
                              << "Keep Current [%]";
    QTest::newRow("info label's title") << FieldId::lbHWVer << "Hardware Ver."
                                        << ""
                                        << "Hardware Ver.";
}

void FieldTableTest::captions()
{
    QFETCH(FieldId, field);
    QFETCH(QString, caption);
    QFETCH(QString, unit);
    QFETCH(QString, withUnit);
    QCOMPARE(fieldCaption(field), caption);
    QCOMPARE(fieldUnit(field), unit);
    QCOMPARE(fieldCaptionWithUnit(field), withUnit);
    // Every parameter can be named, and no two on one page share a name.
    QSet<QString> seen;
    for (int i = 0; i < kParameterFieldCount; ++i) {
        const auto id = FieldId(i);
        // The page is part of the key, so two pages may use the same caption. Texts that name a
        // field to the user need the page as well, or such a pair could not be told apart.
        const QString name = pageCaption(fieldDef(id).page) + fieldCaptionWithUnit(id);
        QVERIFY2(!fieldCaption(id).isEmpty(), qPrintable(fieldName(id)));
        QVERIFY2(!seen.contains(name), qPrintable(name));
        seen.insert(name);
    }
}

QTEST_GUILESS_MAIN(FieldTableTest)
#include "tst_FieldTable.moc"
