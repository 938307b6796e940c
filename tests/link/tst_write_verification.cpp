// Read-back verification compares device values, not what the window would show: a
// change that shows alike must still be reported, and named by its parameter.
#include "link/WriteVerification.h"
#include "settings/BlockCodec.h"
#include "settings/FieldStore.h"

#include <QTest>

using namespace torvane;

namespace {

// Twenty-four device values in the block's frame order. The rows below rely on position 1 (0x14 =
// 20, the current limit), position 5 (0x28 = 40, the limit of assist 3), position 21 (0x64 = 100,
// the speed limit of assist 9), position 22 (0x34, shown as wheel 26) and position 23, the speed
// meter's shared value.
const QByteArray kBasic = QByteArray::fromHex("28140a141e28323c46505a640a141e28323c46505a643441");
const QByteArray kPedal = QByteArray::fromHex("01ff190503040a0a040a32");
const QByteArray kThrottle = QByteArray::fromHex("0b2a00ff191e");

// Works on its own copy, so the constants stay as they are and calls can be nested to change two
// positions. The position must lie within the array.
QByteArray with(QByteArray values, int position, quint8 value)
{
    values[position] = char(value);
    return values;
}

FieldStore decoded(const std::map<char, QByteArray> &blocks)
{
    FieldStore fields;
    fields.fillRunTimeLists();
    rebuildLowBatItems(QStringLiteral("48V"), fields);
    for (const auto &[letter, values] : blocks) {
        // decodeBlock is handed a pointer without a length, so an empty array must not reach it;
        // the fields of that block are then left as they were.
        if (!values.isEmpty())
            decodeBlock(letter, reinterpret_cast<const quint8 *>(values.constData()), fields);
    }
    return fields;
}

} // namespace

class tst_WriteVerification : public QObject
{
    Q_OBJECT

private slots:
    void compare_data();
    void compare();
    void changes_data();
    void changes();
};

void tst_WriteVerification::compare_data()
{
    QTest::addColumn<QByteArray>("sentBasic");
    QTest::addColumn<QByteArray>("readBasic");
    QTest::addColumn<QByteArray>("readThrottle");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("all alike") << kBasic << kBasic << kThrottle << QStringList{};
    QTest::newRow("a number") << kBasic << with(kBasic, 5, 99) << kThrottle
                              << QStringList{"Assist 3 Current Limit [%] (Basic): sent 40, read "
                                             "back 99"};
    // The type sits in the top two bits: 0x41 to 0x81 turns code 1 into 2 while the low six bits
    // stay at 1, so one mismatch is expected for the byte and not two.
    QTest::newRow("the speed meter's type in the shared value")
        << kBasic << with(kBasic, 23, 0x81) << kThrottle
        << QStringList{"Speed Meter Type (Basic): sent Internal, Motor Meter, read back type code "
                       "2 (not in the list)"};
    // Type code 2 sent, 3 read back: no item stands for code 2, and it is shown as such.
    QTest::newRow("a code no item stands for")
        << with(kBasic, 23, 0x85) << with(kBasic, 23, 0xC5) << kThrottle
        << QStringList{"Speed Meter Type (Basic): sent type code 2 (not in the list), read back "
                       "By Motor Phase"};
    // The byte 200 must come through undiminished. Held to 100 on the way, it would equal the
    // value sent and the mismatch would vanish.
    QTest::newRow("a value beyond the range is shown as held")
        << kBasic << with(kBasic, 21, 200) << kThrottle
        << QStringList{"Assist 9 Speed Limit [%] (Basic): sent 100, read back 200"};
    // Both sides show the same text here, so each message adds the device values that tell them
    // apart. The six bytes 0b 2a 00 ff 19 1e appear as 11, 42, 0, 255, 25 and 30, in frame order.
    QTest::newRow("a block not read back")
        << kBasic << kBasic << QByteArray()
        << QStringList{"Start Voltage [x100mV] (Throttle Handle): sent 11 (device value 11), "
                       "read back 11 (device value nothing)",
                       "End Voltage [x100mV] (Throttle Handle): sent 42 (device value 42), read "
                       "back 42 (device value nothing)",
                       "Mode (Throttle Handle): sent Speed (device value 0), read back Speed "
                       "(device value nothing)",
                       "Designated Assist Level (Throttle Handle): sent By Display's Command "
                       "(device value 255), read back By Display's Command (device value nothing)",
                       "Speed Limit (Throttle Handle): sent 25km/h (device value 25), read back "
                       "25km/h (device value nothing)",
                       "Start Current [%] (Throttle Handle): sent 30 (device value 30), read back "
                       "30 (device value nothing)"};
}

void tst_WriteVerification::compare()
{
    QFETCH(QByteArray, sentBasic);
    QFETCH(QByteArray, readBasic);
    QFETCH(QByteArray, readThrottle);
    QFETCH(QStringList, expected);
    const std::map<char, QByteArray> sent{{'R', sentBasic}, {'S', kPedal}, {'T', kThrottle}};
    const std::map<char, QByteArray> read{{'R', readBasic}, {'S', kPedal}, {'T', readThrottle}};
    const FieldStore sentFields = decoded(sent);
    std::map<char, QByteArray> shown = read;
    if (readThrottle.isEmpty())
        shown['T'] = kThrottle; // nothing read: the fields keep what was written
    const FieldStore readFields = decoded(shown);

    // The raw bytes come from the map as read, with the throttle block still empty, while the
    // fields come from the filled-in copy. That split is what lets equal fields end in a mismatch.
    const auto mismatches = compareReadBack(
        [&](char letter) {
            return std::pair{sent.at(letter), read.at(letter)};
        },
        sentFields, readFields);
    QStringList described;
    for (const Mismatch &m : mismatches)
        described.append(describeMismatch(m));
    QCOMPARE(described, expected);
}

void tst_WriteVerification::changes_data()
{
    QTest::addColumn<bool>("backup"); // a backup was taken before the write
    QTest::addColumn<QByteArray>("readBasic");
    QTest::addColumn<QString>("note");

    const QString match = QStringLiteral("The values were read back and match.");
    // The current limit does differ from kBasic here, but without a backup there is nothing to
    // tell it against, so the note stops after the match.
    QTest::newRow("no backup at hand") << false << with(kBasic, 1, 22) << match;
    QTest::newRow("nothing changed") << true << kBasic << match + "\nNo value changed.";
    // Position 1 goes from 20 to 22 and position 22 from 0x34 to 0x30, which the window shows as
    // 26 and 24.
    QTest::newRow("two values changed")
        << true << with(with(kBasic, 1, 22), 22, 0x30)
        << match + QStringLiteral("\nChanged: Current Limit [A] 20 \u2192 22; Wheel Diameler "
                                  "[Inch] 26 \u2192 24.");
}

// What a write changed is told against the backup taken before it, as the window shows
// both, for the blocks written only.
void tst_WriteVerification::changes()
{
    QFETCH(bool, backup);
    QFETCH(QByteArray, readBasic);
    QFETCH(QString, note);
    const FieldStore before = decoded({{'R', kBasic}, {'S', kPedal}});
    // The pedal block differs too, 1 against 2 at position 0. As the changes are asked for block R
    // alone, it must not turn up in the note.
    const FieldStore after = decoded({{'R', readBasic}, {'S', with(kPedal, 0, 2)}});
    // An empty optional means no backup to compare with; an empty list means a comparison that
    // found no change. The note words the two differently.
    std::optional<std::vector<ValueChange>> changes;
    if (backup)
        changes = changedValues(QStringLiteral("R"), before, after);
    QCOMPARE(readBackNote(changes), note);
}

QTEST_GUILESS_MAIN(tst_WriteVerification)
#include "tst_write_verification.moc"
