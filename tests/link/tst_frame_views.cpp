// What a front end that follows the conversation sees of the frames the codec builds and
// of the replies the controller sends.
#include "link/FrameCodec.h"
#include "link/FrameViews.h"
#include "settings/BlockCodec.h"
#include "settings/FieldStore.h"

#include <QTest>

using namespace torvane;
using Kind = codec::RequestView::Kind;
// Registers the enum as a meta type, so that the "kind" column can hold it and QFETCH can take it
// out again.
Q_DECLARE_METATYPE(codec::RequestView::Kind)

class tst_FrameViews : public QObject
{
    Q_OBJECT

private slots:
    void requests_data();
    void requests();
    void readReplies_data();
    void readReplies();
};

void tst_FrameViews::requests_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<char>("letter");
    QTest::addColumn<QByteArray>("values");

    // The write frames and the values expected from them come from this one store, so a row fails
    // when the view returns other bytes than encodeBlock() gives for the same fields.
    FieldStore fields;
    fields.fillRunTimeLists();
    fields.setText(FieldId::cbbBasLowBat, QStringLiteral("40"));
    fields.setValue(FieldId::cbbBasWheelDiam, 12);
    fields.setValue(FieldId::spePASStopDelay, 17); // a flow-control byte as data
    for (const char letter : {'R', 'S', 'T'}) {
        QTest::addRow("write %c", letter) << codec::WriteRequest(letter, fields) << Kind::Write
                                          << letter << encodeBlock(letter, fields);
        QTest::addRow("read %c", letter)
            << codec::ReadRequest(letter) << Kind::Read << letter << QByteArray();
    }
    QTest::newRow("connect") << codec::ConnectRequest() << Kind::Connect << 'Q' << QByteArray();
    QByteArray cut = codec::WriteRequest('T', fields);
    cut.chop(1);
    QTest::newRow("write without its checksum") << cut << Kind::Other << char(0) << QByteArray();
    // Byte 2 of a write frame counts its values. Throttle Handle has 6, so 11, the count of Pedal
    // Assist, contradicts the frame's real length and the view must answer Kind::Other.
    QByteArray wrongCount = codec::WriteRequest('T', fields);
    wrongCount[2] = 11;
    QTest::newRow("write counting another block's values")
        << wrongCount << Kind::Other << char(0) << QByteArray();
    QTest::newRow("read of no block")
        << codec::ReadRequest('Q') << Kind::Other << char(0) << QByteArray();
    QTest::newRow("empty") << QByteArray() << Kind::Other << char(0) << QByteArray();
}

void tst_FrameViews::requests()
{
    QFETCH(QByteArray, frame);
    QFETCH(Kind, kind);
    QFETCH(char, letter);
    QFETCH(QByteArray, values);
    const codec::RequestView view = codec::viewRequest(frame);
    QCOMPARE(view.kind, kind);
    QCOMPARE(view.letter, letter);
    // Compared as hex text, so that a failure prints readable bytes.
    QCOMPARE(view.deviceValues.toHex(' '), values.toHex(' '));
}

void tst_FrameViews::readReplies_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QByteArray>("values");

    // The 24 values run from 100 to 123, and the reply's second byte, 0x18, is 24 too.
    QByteArray basic;
    for (int i = 0; i < 24; ++i)
        basic.append(char(100 + i));
    QTest::newRow("R") << 'R' << (QByteArray("R\x18") + basic) << basic;
    // 0x0b is 11, the number of values that follow; the two ff bytes behind them must stay out of
    // the result.
    QTest::newRow("S with bytes after it")
        << 'S' << QByteArray::fromHex("530b0102030405060708090a0bffff")
        << QByteArray::fromHex("0102030405060708090a0b");
    // The reply announces 6 values and brings 5. It must yield nothing at all, not the five that
    // did arrive.
    QTest::newRow("T one byte short")
        << 'T' << QByteArray::fromHex("5406f1f2f3f4f5") << QByteArray();
    // A complete Pedal Assist reply, but read as the answer for Throttle Handle, so it gives no
    // values.
    QTest::newRow("another block's reply")
        << 'T' << QByteArray::fromHex("5306f1f2f3f4f5f6") << QByteArray();
    QTest::newRow("no block") << 'Q' << QByteArray::fromHex("5100414243") << QByteArray();
}

void tst_FrameViews::readReplies()
{
    QFETCH(char, letter);
    QFETCH(QByteArray, chunk);
    QFETCH(QByteArray, values);
    QCOMPARE(codec::readReplyValues(letter, chunk).toHex(' '), values.toHex(' '));
}

QTEST_GUILESS_MAIN(tst_FrameViews)
#include "tst_frame_views.moc"
