/*
 * Checks the frame codec against literal bytes in both directions: frames built from a FieldStore,
 * and replies decoded back into one. Most tests are pairs, a data function that lists rows and a
 * test body that runs once per row. Bytes written as hex text become a filled ReplyBuffer, go
 * through a decoder, and the resulting fields are read from the store. Tests that use a store make
 * their own and call fillRunTimeLists first, because combo fields are set by index and compared by
 * item text. Write acknowledgements are judged from the raw reply, and the verdict is compared
 * with what a user would be told.
 */
#include "link/FrameCodec.h"
#include "settings/FieldStore.h"
#include "settings/UserError.h"
#include "support/Recorder.h"

#include <QTest>
#include <memory>

using namespace torvane;
using namespace torvane::codec;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so a literal may be split over
// source lines or spaced out, as in "16 54 06", and still give the same bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A buffer whose every byte is `fill`, with `bytes` at its start; the fill shows up
// wherever a decoder reads a position it should not.
ReplyBuffer bufferOf(const QByteArray &bytes, quint8 fill = 0xA5)
{
    ReplyBuffer buffer;
    buffer.fill(fill);
    // Bytes past the end of the buffer are dropped. Positions after the given bytes keep the fill,
    // unlike CopyChunk, which leaves zeros there, so a decoder cannot rely here on a quiet tail.
    for (int i = 0; i < bytes.size() && i < kReplyBufferSize; ++i)
        buffer[size_t(i)] = quint8(bytes.at(i));
    return buffer;
}

// Steps through the enumeration by number. This relies on the ten current limit fields having
// consecutive values, and the ten speed limit fields likewise; an enumerator inserted into either
// run would make the level loops touch the wrong field.
FieldId fieldAt(FieldId first, int offset)
{
    return FieldId(int(first) + offset);
}

} // namespace

// Lets Qt Test carry the outcome as a column type in addColumn and QFETCH. The macro specializes a
// Qt template, so it has to stand outside any namespace and use the fully qualified name.
Q_DECLARE_METATYPE(torvane::codec::AckOutcome)

class TestFrameCodec : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the tests through these slots. A slot whose name ends in _data supplies the
    // rows for the slot with the same name without the suffix, so the two must be renamed
    // together.
    void requests_data();
    void requests();
    void writeRequest_data();
    void writeRequest();
    void writeRequestNotBuiltWhenTextIsNoNumber_data();
    void writeRequestNotBuiltWhenTextIsNoNumber();

    void copyChunk_data();
    void copyChunk();
    void requiredReplyLength_data();
    void requiredReplyLength();
    void bytesToText_data();
    void bytesToText();

    void infoReply_data();
    void infoReply();
    void basicReadReply_data();
    void basicReadReply();
    void pedalAssistReadReply();
    void throttleReadReply();

    void rejectionTables_data();
    void rejectionTables();
    void writeAck_data();
    void writeAck();
};

// ---- Requests

void TestFrameCodec::requests_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("expected");
    // The last byte is the sum of those before it without the leading 0x11: 0x51 + 0x04 + 0xB0 =
    // 0x105, of which the low byte 05 is kept. The read requests below are two bytes long and have
    // no checksum.
    QTest::newRow("connect") << ConnectRequest() << hex("115104B005");
    QTest::newRow("read R") << ReadRequest('R') << hex("1152");
    QTest::newRow("read S") << ReadRequest('S') << hex("1153");
    QTest::newRow("read T") << ReadRequest('T') << hex("1154");
}

// Comparing spaced hex text rather than raw bytes makes a mismatch readable in the failure output.
void TestFrameCodec::requests()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, expected);
    QCOMPARE(frame.toHex(' '), expected.toHex(' '));
}

// Every block's fields set to values whose device values are easy to tell apart.
static void setDistinctValues(FieldStore &m)
{
    // This field is set as text, because the frame takes the number from what it says. The other
    // combo fields below are set by index, so the run-time lists must already be filled when this
    // function is called.
    m.setText(FieldId::cbbBasLowBat, QStringLiteral("40"));
    m.setValue(FieldId::speBasCurrLim, 25);
    // Current limits become 10, 20 to 100 and speed limits 5, 15 to 95. The two series share no
    // value, so a frame that swaps or interleaves them cannot match the expected bytes.
    for (int level = 0; level < 10; ++level) {
        m.setValue(fieldAt(FieldId::speBasAssist0CurrLim, level), 10 * (level + 1));
        m.setValue(fieldAt(FieldId::speBasAssist0SpdLim, level), 10 * level + 5);
    }
    m.setValue(FieldId::cbbBasWheelDiam, 12); // "700C"
    m.setValue(FieldId::cbbBasSpdMtrType, 1); // "Internal, Motor Meter"
    m.setValue(FieldId::speBasSpdMtrSig, 12);

    m.setValue(FieldId::cbbPASPedalSensType, 2); // "BB-Sensor-32"
    // Index 0 does not go out as 0: the expected S frame has FF in this place.
    m.setValue(FieldId::cbbPASDesigAssist, 0);   // "By Display's Command"
    // The frame carries the speed, not the index: item 11 goes out as 0x19, which is 25.
    m.setValue(FieldId::cbbPASSpdLim, 11);       // "25km/h"
    m.setValue(FieldId::spePASStartCurr, 20);
    // Index 3 goes out as 04, the number shown by the item. Likewise index 1 of the work mode
    // below goes out as 0A, the 10 of its text.
    m.setValue(FieldId::cbbPASSlowStartMode, 3); // "4"
    m.setValue(FieldId::spePASStartDeg, 64);
    m.setValue(FieldId::cbbPASWorkMode, 1); // "10"
    m.setValue(FieldId::spePASStopDelay, 200);
    m.setValue(FieldId::spePASCurrDecay, 8);
    m.setValue(FieldId::spePASStopDecay, 0);
    m.setValue(FieldId::spePASKeepCurr, 100);

    m.setValue(FieldId::speThrStartVolt, 10);
    m.setValue(FieldId::speThrEndVolt, 40);
    m.setValue(FieldId::cbbThrMode, 0);      // "Speed"
    m.setValue(FieldId::cbbThrAssistLvl, 0); // "By Display's Command"
    m.setValue(FieldId::edThrSpeedLim, 11);  // "25km/h"
    m.setValue(FieldId::speThrStartCurr, 50);
}

// A write frame is 0x16, the block letter, the payload size N, N payload bytes and a checksum. For
// T the sum is 0x54 + 0x06 + 0x0A + 0x28 + 0x00 + 0xFF + 0x19 + 0x32 = 0x1D6, so the last byte is
// D6. In the R frame, 4C packs two fields: meter type 1 in the top two bits and 12 signals in the
// low six, 64 + 12 = 76.
void TestFrameCodec::writeRequest_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<QByteArray>("expected");
    // The checksums sum bytes 1..N+2 only; with 0x16 added they would be 0x5E and 0x24.
    QTest::newRow("R") << 'R'
                       << hex("165218"
                              "2819"
                              "0A141E28323C46505A64"
                              "050F19232D37414B555F"
                              "374C"
                              "48");
    QTest::newRow("S") << 'S'
                       << hex("16530B"
                              "02FF19140440"
                              "0AC8080064"
                              "0E");
    QTest::newRow("T") << 'T'
                       << hex("165406"
                              "0A2800FF1932"
                              "D6");
}

// Compares the whole frame, then checks that the length given without a model agrees with it: 28
// bytes for R, that is 24 of payload plus three leading bytes and the checksum, 15 for S and 10
// for T.
void TestFrameCodec::writeRequest()
{
    QFETCH(char, letter);
    QFETCH(QByteArray, expected);
    FieldStore model;
    model.fillRunTimeLists();
    setDistinctValues(model);

    QCOMPARE(WriteRequest(letter, model).toHex(' '), expected.toHex(' '));
    // The progress of a write counts this length before any frame is built.
    QCOMPARE(WriteRequestLength(letter), expected.size());
}

// Each row spoils one field and leaves the other good, so the exception can be traced to that
// field. "4a" would pass as a hexadecimal number, so the row also shows that the text is read as
// decimal. Index -1 means that no wheel diameter is selected.
void TestFrameCodec::writeRequestNotBuiltWhenTextIsNoNumber_data()
{
    QTest::addColumn<QString>("lowBatText");
    QTest::addColumn<int>("wheelIndex");
    QTest::newRow("empty low-battery text") << QString() << 12;
    QTest::newRow("pasted low-battery text") << QStringLiteral("4a") << 12;
    QTest::newRow("no wheel diameter") << QStringLiteral("40") << -1;
}

void TestFrameCodec::writeRequestNotBuiltWhenTextIsNoNumber()
{
    QFETCH(QString, lowBatText);
    QFETCH(int, wheelIndex);
    FieldStore model;
    model.fillRunTimeLists();
    setDistinctValues(model);
    // These two calls must follow setDistinctValues, which would otherwise overwrite the bad
    // values with good ones.
    model.setText(FieldId::cbbBasLowBat, lowBatText);
    model.setValue(FieldId::cbbBasWheelDiam, wheelIndex);

    // The copy is taken after the bad values are in place. A failed build must throw and leave the
    // store exactly as it was, with the user's unusable text still there.
    const FieldStore before = model;
    QVERIFY_THROWS_EXCEPTION(EConvertError, WriteRequest('R', model));
    QVERIFY(model == before);
}

// ---- Reply buffer

void TestFrameCodec::copyChunk_data()
{
    // The sizes cover both sides of the buffer's end. One byte over would land in the guard, while
    // 2000 bytes would run far beyond the buffer and its 64 guard bytes together.
    QTest::addColumn<int>("chunkSize");
    QTest::newRow("empty") << 0;
    QTest::newRow("write ack") << 2;
    QTest::newRow("exactly the buffer") << kReplyBufferSize;
    QTest::newRow("one byte over") << kReplyBufferSize + 1;
    QTest::newRow("2000 bytes") << 2000;
}

void TestFrameCodec::copyChunk()
{
    QFETCH(int, chunkSize);
    // The guard catches an overrun in a plain build; AddressSanitizer catches one that
    // runs past the whole allocation.
    struct Guarded
    {
        // The guard must stay declared after the buffer, since members are laid out in declaration
        // order and an overrun has to run into it.
        ReplyBuffer buffer;
        std::array<quint8, 64> guard;
    };
    auto target = std::make_unique<Guarded>();
    target->buffer.fill(0xEE); // an earlier, longer reply
    target->guard.fill(0x5A);

    // The chunk starts uninitialized because the loop below writes all of it. The pattern i * 7 +
    // 1 starts 1, 8, 15 and first reaches zero at i = 73, so copied bytes in a short chunk differ
    // from the cleared tail.
    QByteArray chunk(chunkSize, Qt::Uninitialized);
    for (int i = 0; i < chunkSize; ++i)
        chunk[i] = char(i * 7 + 1);

    CopyChunk(chunk, target->buffer);

    // Positions past the chunk must read 0, not the 0xEE of the earlier reply, or a short reply
    // would seem to continue with old data. A chunk that is too long must be cut at the buffer's
    // end. The index is passed as the message so that a failure names the position.
    for (int i = 0; i < kReplyBufferSize; ++i) {
        const quint8 expected = i < chunkSize ? quint8(chunk.at(i)) : 0;
        QVERIFY2(target->buffer[size_t(i)] == expected, qPrintable(QString::number(i)));
    }
    for (quint8 g : target->guard)
        QCOMPARE(g, quint8(0x5A));
}

void TestFrameCodec::requiredReplyLength_data()
{
    // The first byte is held as an int column and narrowed at the call. Info and read replies need
    // two leading bytes plus their data: 2 + 16 for Q, 2 + 24 for R, 2 + 11 for S and 2 + 6 for T.
    QTest::addColumn<int>("firstByte");
    QTest::addColumn<bool>("writeAck");
    QTest::addColumn<int>("expected");
    QTest::newRow("info") << int('Q') << false << 18;
    QTest::newRow("read R") << int('R') << false << 26;
    QTest::newRow("read S") << int('S') << false << 13;
    QTest::newRow("read T") << int('T') << false << 8;
    QTest::newRow("ack R") << int('R') << true << 2;
    QTest::newRow("ack S") << int('S') << true << 2;
    QTest::newRow("ack T") << int('T') << true << 2;
    QTest::newRow("no reply letter") << int('U') << false << 0;
    // The acknowledgement flag alone does not yield a length of 2; the first byte must also be a
    // known letter, otherwise the result is 0.
    QTest::newRow("request byte") << 0x11 << true << 0;
}

void TestFrameCodec::requiredReplyLength()
{
    QFETCH(int, firstByte);
    QFETCH(bool, writeAck);
    QFETCH(int, expected);
    QCOMPARE(RequiredReplyLength(quint8(firstByte), writeAck), expected);
}

void TestFrameCodec::bytesToText_data()
{
    // A count of 0 asks for everything up to the end of the buffer, and a larger count than is
    // left is cut down. From 287 there are four bytes left, 287 to 290, holding 31 to 34. A start
    // outside the buffer gives empty text.
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("firstCode"); // the code of the text's first character, if any

    // Byte i of the buffer holds i mod 256.
    QTest::newRow("four from 2") << 2 << 4 << 4 << 2;
    QTest::newRow("count 0 takes all") << 0 << 0 << 291 << 0;
    QTest::newRow("count 0 near the end") << 287 << 0 << 4 << 287 % 256;
    QTest::newRow("count exactly what is left") << 287 << 4 << 4 << 287 % 256;
    QTest::newRow("count past the end") << 287 << 10 << 4 << 287 % 256;
    QTest::newRow("whole buffer asked for more") << 0 << 1000 << 291 << 0;
    QTest::newRow("last byte") << 290 << 0 << 1 << 290 % 256;
    // The -1 here is a placeholder: the first character is not compared when the expected length
    // is 0.
    QTest::newRow("start past the end") << 291 << 0 << 0 << -1;
    QTest::newRow("negative start") << -1 << 2 << 0 << -1;
}

void TestFrameCodec::bytesToText()
{
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(int, length);
    QFETCH(int, firstCode);
    ReplyBuffer buffer;
    for (int i = 0; i < kReplyBufferSize; ++i)
        buffer[size_t(i)] = quint8(i);

    const QString text = BytesToText(buffer, start, count);
    QCOMPARE(text.size(), length);
    // Codes must rise by one and wrap from 255 to 0, which the quint8 cast reproduces. The zeros
    // at positions 0 and 256 must come through as characters, so this function does not stop at a
    // zero as the info labels do.
    for (int i = 1; i < text.size(); ++i)
        QCOMPARE(text.at(i).unicode(), ushort(quint8(text.at(0).unicode() + i)));
    if (length > 0)
        QCOMPARE(int(text.at(0).unicode()), firstCode);
}

// ---- InfoReply

static QStringList voltRun(int from, int to)
{
    // Both ends are included: 38 to 43 gives six items.
    QStringList items;
    for (int v = from; v <= to; ++v)
        items << QString::number(v);
    return items;
}

void TestFrameCodec::infoReply_data()
{
    // A reply is the letter, an ignored byte, four bytes of manufacturer, four of model, two of
    // hardware version, four of firmware version, the voltage code at byte 16 and the maximum
    // current at byte 17.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("labels"); // manufacturer, model, hw, fw, nominal, max
    QTest::addColumn<QStringList>("lowBatItems");
    QTest::addColumn<int>("maxCurrent");

    // Byte 1 and everything after byte 17 carry noise that must not show.
    QTest::newRow("plain, 48V") << hex("51FF"
                                       "5452564E"
                                       "4D323530"
                                       "3132"
                                       "33343536"
                                       "02"
                                       "19"
                                       "FFFF")
                                << QStringList{"TRVN", "M250", "V1.2", "V3.4.5.6", "48V", "25A"}
                                << voltRun(38, 43) << 25;
    QTest::newRow("zero cuts the manufacturer")
        << hex("5100"
               "41420043"
               "4D323530"
               "3132"
               "33343536"
               "00"
               "FF")
        << QStringList{"AB", "M250", "V1.2", "V3.4.5.6", "24V", "255A"} << voltRun(18, 22) << 255;
    // The zero cuts the finished label, separators included: 33 00 35 36 leaves "V3." because the
    // dot before the zero is already part of the text, and 00 32 leaves just "V".
    QTest::newRow("zero in the versions")
        << hex("5100"
               "5452564E"
               "004D3235"
               "0032"
               "33003536"
               "01"
               "30")
        << QStringList{"TRVN", "", "V", "V3.", "36V", "48A"} << voltRun(28, 32) << 48;
    // Each byte becomes the character with the same code, so E9 shows as U+00E9. Read as UTF-8,
    // these four bytes would not be valid text.
    QTest::newRow("Latin-1 characters, 60V")
        << hex("5100"
               "E9FCA9B5"
               "4D323530"
               "3132"
               "33343536"
               "03"
               "64")
        << QStringList{"\u00E9\u00FC\u00A9\u00B5", "M250", "V1.2", "V3.4.5.6", "60V", "100A"}
        << voltRun(48, 55) << 100;
    QTest::newRow("code 4") << hex("5100"
                                   "5452564E"
                                   "4D323530"
                                   "3132"
                                   "33343536"
                                   "04"
                                   "19")
                            << QStringList{"TRVN", "M250", "V1.2", "V3.4.5.6", "24-48V", "25A"}
                            << voltRun(18, 43) << 25;
    // Codes 0 to 4 have a range of their own, while 9 and 255 both show as the widest one, 24-60V.
    // A current byte of 0 is taken as it is and makes the field's maximum 0.
    QTest::newRow("code 9, max current 0")
        << hex("5100"
               "5452564E"
               "4D323530"
               "3132"
               "33343536"
               "09"
               "00")
        << QStringList{"TRVN", "M250", "V1.2", "V3.4.5.6", "24-60V", "0A"} << voltRun(18, 55) << 0;
    QTest::newRow("code 255") << hex("5100"
                                     "5452564E"
                                     "4D323530"
                                     "3132"
                                     "33343536"
                                     "FF"
                                     "19")
                              << QStringList{"TRVN", "M250", "V1.2", "V3.4.5.6", "24-60V", "25A"}
                              << voltRun(18, 55) << 25;
}

void TestFrameCodec::infoReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, lowBatItems);
    QFETCH(int, maxCurrent);
    FieldStore model;
    model.fillRunTimeLists();
    // The text is set before decoding to show that the reply replaces the list of items but not
    // the chosen text. In the 24V row the list becomes 18 to 22, and "42" must remain although no
    // item has it.
    model.setText(FieldId::cbbBasLowBat, QStringLiteral("42"));

    DecodeInfoReply(bufferOf(reply), model);

    // The order has to match the labels column, because the loop pairs the two by position.
    const FieldId labelIds[] = {FieldId::lbManuf, FieldId::lbModel,   FieldId::lbHWVer,
                                FieldId::lbFWVer, FieldId::lbNomVolt, FieldId::lbMaxCurr};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(model.text(labelIds[i]), labels.at(i));
    QCOMPARE(model.items(FieldId::cbbBasLowBat), lowBatItems);
    QCOMPARE(model.text(FieldId::cbbBasLowBat), QStringLiteral("42"));
    QCOMPARE(model.maxValue(FieldId::speBasCurrLim), maxCurrent);
}

// ---- ReadReply

void TestFrameCodec::basicReadReply_data()
{
    // The nominal voltage comes from the label in the store, not from the read reply, so the
    // decoder depends on an info reply having set that label first. Here the test sets it by hand.
    QTest::addColumn<QString>("nominalVoltage");
    QTest::addColumn<int>("lowBatByte");
    QTest::addColumn<QStringList>("lowBatItems");
    QTest::addColumn<QString>("lowBatText");

    QTest::newRow("48V picks 40") << "48V" << 40 << voltRun(38, 43) << "40";
    // With the items still at 18..55 the 40 would be found: the list must be rebuilt first.
    // A value no item stands for is shown as the controller holds it, not the old text.
    QTest::newRow("24V has no 40") << "24V" << 40 << voltRun(18, 22) << "40";
    QTest::newRow("48V has no 60") << "48V" << 60 << voltRun(38, 43) << "60";
}

void TestFrameCodec::basicReadReply()
{
    QFETCH(QString, nominalVoltage);
    QFETCH(int, lowBatByte);
    QFETCH(QStringList, lowBatItems);
    QFETCH(QString, lowBatText);
    FieldStore model;
    model.fillRunTimeLists();
    model.setText(FieldId::cbbBasLowBat, QStringLiteral("42"));
    model.setText(FieldId::lbNomVolt, nominalVoltage);

    // Byte 1 is EE, which is not the block's size, so decoding must not depend on it. No checksum
    // follows the data either: after the last byte comes the fill from bufferOf.
    QByteArray reply = hex("52EE");
    reply.append(char(lowBatByte));
    reply.append(hex("19"
                     "0A141E28323C46505A64"
                     "050F19232D37414B555F"
                     "38"
                     "C5"));
    DecodeReadReply('R', bufferOf(reply), model);

    QCOMPARE(model.items(FieldId::cbbBasLowBat), lowBatItems);
    QCOMPARE(model.text(FieldId::cbbBasLowBat), lowBatText);
    QCOMPARE(model.value(FieldId::speBasCurrLim), 25);
    for (int level = 0; level < 10; ++level) {
        QCOMPARE(model.value(fieldAt(FieldId::speBasAssist0CurrLim, level)), 10 * (level + 1));
        QCOMPARE(model.value(fieldAt(FieldId::speBasAssist0SpdLim, level)), 10 * level + 5);
    }
    QCOMPARE(model.text(FieldId::cbbBasWheelDiam), QStringLiteral("28")); // 0x38 = 56
    // 0xC5 is 11 000101 in binary: the top two bits give code 3 and the low six give 5 signals.
    // The stored value is a list index, so code 3 becomes 2, whereas in the write test index 1
    // goes out as code 1.
    QCOMPARE(model.value(FieldId::cbbBasSpdMtrType), 2);                  // 0xC5: code 3
    QCOMPARE(model.value(FieldId::speBasSpdMtrSig), 5);
}

void TestFrameCodec::pedalAssistReadReply()
{
    FieldStore model;
    model.fillRunTimeLists();
    DecodeReadReply('S',
                    bufferOf(hex("53EE"
                                 "03051E0F0863"
                                 "50FF0107"
                                 "37")),
                    model);

    // The data bytes map to the fields in order, but combos are matched by what they stand for: 1E
    // is 30 and picks "30km/h", and 50 is 80 and picks "80".
    QCOMPARE(model.value(FieldId::cbbPASPedalSensType), 3);
    QCOMPARE(model.text(FieldId::cbbPASDesigAssist), QStringLiteral("5"));
    QCOMPARE(model.text(FieldId::cbbPASSpdLim), QStringLiteral("30km/h"));
    QCOMPARE(model.value(FieldId::spePASStartCurr), 15);
    QCOMPARE(model.text(FieldId::cbbPASSlowStartMode), QStringLiteral("8"));
    QCOMPARE(model.value(FieldId::spePASStartDeg), 99);
    QCOMPARE(model.text(FieldId::cbbPASWorkMode), QStringLiteral("80"));
    QCOMPARE(model.value(FieldId::spePASStopDelay), 255);
    QCOMPARE(model.value(FieldId::spePASCurrDecay), 1);
    QCOMPARE(model.value(FieldId::spePASStopDecay), 7);
    QCOMPARE(model.value(FieldId::spePASKeepCurr), 55);
    // The next block's fields keep their start values.
    QCOMPARE(model.value(FieldId::speThrStartVolt), 1);
}

void TestFrameCodec::throttleReadReply()
{
    FieldStore model;
    model.fillRunTimeLists();
    DecodeReadReply('T',
                    bufferOf(hex("54EE"
                                 "003201FF2864")),
                    model);

    // A start voltage of 0 differs from the field's start value of 1, so this cannot pass unless
    // the byte was stored.
    QCOMPARE(model.value(FieldId::speThrStartVolt), 0);
    QCOMPARE(model.value(FieldId::speThrEndVolt), 50);
    QCOMPARE(model.text(FieldId::cbbThrMode), QStringLiteral("Current"));
    // FF reads back as "By Display's Command", the reverse of what the write test sends for index
    // 0.
    QCOMPARE(model.text(FieldId::cbbThrAssistLvl), QStringLiteral("By Display's Command"));
    QCOMPARE(model.text(FieldId::edThrSpeedLim), QStringLiteral("40km/h"));
    QCOMPARE(model.value(FieldId::speThrStartCurr), 100);
}

// ---- WriteAck

void TestFrameCodec::rejectionTables_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("rejects");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("field");

    // Builds a row for a code that names a field. The page follows from the letter: 0 for R, 1 for
    // S and 2 for T.
    const auto row = [](char letter, int code, FieldId field, const char *message) {
        const int page = letter == 'R' ? 0 : letter == 'S' ? 1 : 2;
        QTest::addRow("%c %d", letter, code)
            << letter << code << true << QString::fromLatin1(message) << page << int(field);
    };
    // Builds a row for a code that names no field. The empty message and the -1 values only fill
    // the columns, as the test returns before it reads them.
    const auto none = [](char letter, int code) {
        QTest::addRow("%c %d", letter, code) << letter << code << false << QString() << -1 << -1;
    };

    using F = FieldId;
    row('R', 0, F::cbbBasLowBat, "Low Battery Protection out of range, please reset!");
    row('R', 1, F::speBasCurrLim, "Current Limit out of range, please reset!");
    // From here the codes alternate between the two limits of a level: level n has 2 + 2n for
    // current and 3 + 2n for speed, so level 9 ends at 20 and 21. The frame instead sends ten
    // currents and then ten speeds, so a code in this range is not the position of a payload byte.
    row('R', 2, F::speBasAssist0CurrLim, "Current Limit for PAS0 out of range, please reset!");
    row('R', 3, F::speBasAssist0SpdLim, "Speed Limit for PAS0 out of range, please reset!");
    row('R', 4, F::speBasAssist1CurrLim, "Current Limit for PAS1 out of range, please reset!");
    row('R', 5, F::speBasAssist1SpdLim, "Speed Limit for PAS1 out of range, please reset!");
    row('R', 6, F::speBasAssist2CurrLim, "Current Limit for PAS2 out of range, please reset!");
    row('R', 7, F::speBasAssist2SpdLim, "Speed Limit for PAS2 out of range, please reset!");
    row('R', 8, F::speBasAssist3CurrLim, "Current Limit for PAS3 out of range, please reset!");
    row('R', 9, F::speBasAssist3SpdLim, "Speed Limit for PAS3 out of range, please reset!");
    row('R', 10, F::speBasAssist4CurrLim, "Current Limit for PAS4 out of range, please reset!");
    row('R', 11, F::speBasAssist4SpdLim, "Speed Limit for PAS4 out of range, please reset!");
    row('R', 12, F::speBasAssist5CurrLim, "Current Limit for PAS5 out of range, please reset!");
    row('R', 13, F::speBasAssist5SpdLim, "Speed Limit for PAS5 out of range, please reset!");
    row('R', 14, F::speBasAssist6CurrLim, "Current Limit for PAS6 out of range, please reset!");
    row('R', 15, F::speBasAssist6SpdLim, "Speed Limit for PAS6 out of range, please reset!");
    row('R', 16, F::speBasAssist7CurrLim, "Current Limit for PAS7 out of range, please reset!");
    row('R', 17, F::speBasAssist7SpdLim, "Speed Limit for PAS7 out of range, please reset!");
    row('R', 18, F::speBasAssist8CurrLim, "Current Limit for PAS8 out of range, please reset!");
    row('R', 19, F::speBasAssist8SpdLim, "Speed Limit for PAS8 out of range, please reset!");
    row('R', 20, F::speBasAssist9CurrLim, "Current Limit for PAS9 out of range, please reset!");
    row('R', 21, F::speBasAssist9SpdLim, "Speed Limit for PAS9 out of range, please reset!");
    row('R', 22, F::cbbBasWheelDiam, "Wheel Diameter out of range, plese reset!");
    // Code 23 is the last that names a field in R. The byte that packs meter type and signals has
    // one code, and it leads to the signals field.
    row('R', 23, F::speBasSpdMtrSig, "Speed Meter Signals out of range, please reset!");
    // Code 24 accepts the block and 25 means nothing, but the table answers both with no
    // rejection. Telling them apart is left to HandleWriteAck.
    none('R', 24);
    none('R', 25);
    none('R', 255);

    row('S', 0, F::cbbPASPedalSensType, "Pedal Sensor Type error, please reset!");
    row('S', 1, F::cbbPASDesigAssist, "Designated Assist Level error, please reset!");
    row('S', 2, F::cbbPASSpdLim, "Speed Limit error, please reset!");
    row('S', 3, F::spePASStartCurr, "Start Current out of range, please reset!");
    row('S', 4, F::cbbPASSlowStartMode, "Slow-start Mode error, please reset!");
    row('S', 5, F::spePASStartDeg, "Start Degree out of range, please reset!");
    row('S', 6, F::cbbPASWorkMode, "Work Mode error, please reset!");
    row('S', 7, F::spePASStopDelay, "Stop Delay out of range, please reset!");
    row('S', 8, F::spePASCurrDecay, "Current Decay out of range, please reset!");
    row('S', 9, F::spePASStopDecay, "Stop Decay out of range, please reset!");
    row('S', 10, F::spePASKeepCurr, "Keep Current out of range, please reset!");
    none('S', 11);
    none('S', 12);
    none('S', 255);

    row('T', 0, F::speThrStartVolt, "Start Voltage out of range, please reset!");
    row('T', 1, F::speThrEndVolt, "End Voltage out of range, please reset!");
    row('T', 2, F::cbbThrMode, "Mode error, please reset!");
    row('T', 3, F::cbbThrAssistLvl, "Designated Assist error, please reset!");
    row('T', 4, F::edThrSpeedLim, "Speed Limit error, please reset!");
    row('T', 5, F::speThrStartCurr, "Start Current out of range, please reset!");
    none('T', 6);
    none('T', 7);
    none('T', 255);

    // A negative code and an unknown letter must also give an empty result rather than index
    // outside a table.
    none('T', -1);
    none('Q', 0);
}

void TestFrameCodec::rejectionTables()
{
    QFETCH(char, letter);
    QFETCH(int, code);
    QFETCH(bool, rejects);
    const auto rejection = rejectionFor(letter, code);
    // QCOMPARE returns from the test on a mismatch, so past the early return the optional is known
    // to hold a value and can be dereferenced.
    QCOMPARE(rejection.has_value(), rejects);
    if (!rejects)
        return;
    QFETCH(QString, message);
    QFETCH(int, page);
    QFETCH(int, field);
    QCOMPARE(rejection->message, message);
    QCOMPARE(rejection->page, page);
    QCOMPARE(int(rejection->field), field);
}

void TestFrameCodec::writeAck_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<AckOutcome>("outcome");
    QTest::addColumn<QStringList>("shown");

    // Spells out what the user should see in the same three entries that the test builds from the
    // verdict, so the two lists can be compared directly.
    const auto rejected = [](const char *text, int page, FieldId field) {
        return QStringList{QString::fromLatin1(text), QStringLiteral("page %1").arg(page),
                           test::Recorder::focusEntry(field)};
    };
    const auto ack = [](char letter, int code) {
        return QByteArray(1, letter) + QByteArray(1, char(code));
    };
    QTest::newRow("R 3") << 'R' << ack('R', 3) << AckOutcome::Rejected
                         << rejected("Speed Limit for PAS0 out of range, please reset!", 0,
                                     FieldId::speBasAssist0SpdLim);
    QTest::newRow("S 10") << 'S' << ack('S', 10) << AckOutcome::Rejected
                          << rejected("Keep Current out of range, please reset!", 1,
                                      FieldId::spePASKeepCurr);
    QTest::newRow("T 4") << 'T' << ack('T', 4) << AckOutcome::Rejected
                         << rejected("Speed Limit error, please reset!", 2, FieldId::edThrSpeedLim);
    // The accepting code is the block's payload size, one past the last code that names a field:
    // 24 for R, 11 for S and 6 for T. Anything higher, such as 12 for S, is NamedNothing.
    QTest::newRow("R accepted") << 'R' << ack('R', 24) << AckOutcome::Accepted << QStringList();
    QTest::newRow("S accepted") << 'S' << ack('S', 11) << AckOutcome::Accepted << QStringList();
    QTest::newRow("T accepted") << 'T' << ack('T', 6) << AckOutcome::Accepted << QStringList();
    QTest::newRow("S 12") << 'S' << ack('S', 12) << AckOutcome::NamedNothing << QStringList();
    QTest::newRow("R 255") << 'R' << ack('R', 255) << AckOutcome::NamedNothing << QStringList();

    // Only the whole acknowledgement of the block just written counts, whatever its
    // second byte says.
    QTest::newRow("no block") << 'Q' << ack('Q', 0) << AckOutcome::NotAnAck << QStringList();
    QTest::newRow("empty") << 'R' << QByteArray() << AckOutcome::NotAnAck << QStringList();
    QTest::newRow("letter alone") << 'T' << QByteArray("T") << AckOutcome::NotAnAck
                                  << QStringList();
    // 24 is the accepting code of R, the block that was written, yet the letter S in the reply
    // rules it out.
    QTest::newRow("another block's letter")
        << 'R' << ack('S', 24) << AckOutcome::NotAnAck << QStringList();
    QTest::newRow("lower-case letter")
        << 'S' << ack('s', 11) << AckOutcome::NotAnAck << QStringList();
    QTest::newRow("a checksum byte after it")
        << 'T' << ack('T', 6) + QByteArray(1, char(0x5A)) << AckOutcome::NotAnAck << QStringList();
    QTest::newRow("trailing zeros")
        << 'R' << ack('R', 24) + hex("0000") << AckOutcome::NotAnAck << QStringList();
    QTest::newRow("a rejection with trailing bytes")
        << 'R' << ack('R', 3) + hex("00") << AckOutcome::NotAnAck << QStringList();
    // A read reply's second byte is the block's size, which is the accepting code.
    QByteArray readReply = ack('R', 24) + QByteArray(24, char(10));
    QTest::newRow("a read reply") << 'R' << readReply << AckOutcome::NotAnAck << QStringList();
    // The length is given explicitly because the text holds a zero byte after the Q; without it
    // the array would end there and the row would test a single letter.
    QTest::newRow("the identity") << 'S' << QByteArray("Q\0TRVNM250123456\x02\x19", 18)
                                  << AckOutcome::NotAnAck << QStringList();
    QTest::newRow("the request echoed")
        << 'T' << hex("16 54 06 0A 28 00 FF 19 32 D6") << AckOutcome::NotAnAck << QStringList();
}

void TestFrameCodec::writeAck()
{
    QFETCH(char, letter);
    QFETCH(QByteArray, reply);
    QFETCH(AckOutcome, outcome);
    QFETCH(QStringList, shown);
    const WriteAckVerdict verdict = HandleWriteAck(letter, reply);
    QCOMPARE(int(verdict.outcome), int(outcome));
    QCOMPARE(verdict.rejection.has_value(), outcome == AckOutcome::Rejected);
    // The codec only tells: the message, then the field's page and the field to focus.
    QStringList told;
    // The reference stays valid because the verdict lives to the end of the test. Without a
    // rejection the list stays empty, which is what the rows for the other outcomes expect.
    if (const std::optional<Rejection> &r = verdict.rejection)
        told = {r->message, QStringLiteral("page %1").arg(r->page),
                test::Recorder::focusEntry(r->field)};
    QCOMPARE(told, shown);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include below is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFrameCodec)
#include "tst_frame_codec.moc"
