/*
 * Converts field values to one device byte and back by plain arithmetic, with an encoder and a
 * decoder for each coding. Encoders wrap modulo 256, and decoders do not check their result
 * against a list's length, so callers must expect an index outside it. In the assist level, speed
 * limit and work mode codings, index 0 travels as 255 and the other indexes are shifted by a
 * constant.
 */
#include "settings/Encodings.h"

#include "settings/IntegerText.h"

namespace torvane {

namespace {

constexpr int kUnselectedByte = 255; // "By Display's Command", "Undeterminated"
constexpr int kWheel700CIndex = 12;
constexpr int kWheel700CByte = 55;
constexpr int kMotorPhaseIndex = 2;
constexpr int kMotorPhaseCode = 3;

// i + delta modulo 256, without signed overflow for any i.
quint8 shifted(int i, int delta)
{
    return quint8((static_cast<unsigned>(i) + static_cast<unsigned>(delta)) & 0xFFu);
}

} // namespace

quint8 lowByte(int n)
{
    // Through unsigned, so that negative numbers wrap as two's complement does.
    return quint8(static_cast<unsigned>(n) & 0xFFu);
}

quint8 encodeNumber(int n)
{
    return lowByte(n);
}

quint8 encodeLowBattery(const QString &text)
{
    return lowByte(textToInt(text));
}

int decodeLowBattery(int c, const QStringList &items)
{
    return int(items.indexOf(QString::number(c)));
}

quint8 encodeWheelDiameter(int index, const QString &itemText)
{
    // This test comes first because "700C" is not a whole number and textToInt would throw on it.
    if (index == kWheel700CIndex)
        return kWheel700CByte;
    // Unsigned arithmetic: the doubled number only matters modulo 256.
    return lowByte(int(2u * static_cast<unsigned>(textToInt(itemText))));
}

int decodeWheelDiameter(int c)
{
    const int inches = c / 2 + c % 2; // half inches rounded up
    // Index 0 is 16 inches and index 11 is 27. "700C" takes index 12, which moves 28 inches and
    // above up by one: 52 gives 10, 55 gives 12 and 56 gives 13.
    if (inches <= 27)
        return inches - 16;
    if (inches == 28 && c % 2 == 1)
        return kWheel700CIndex;
    return inches - 15;
}

quint8 encodeSpeedMeter(int typeIndex, int signalCount)
{
    const int code = typeIndex == kMotorPhaseIndex ? kMotorPhaseCode : typeIndex;
    // Index 2 with 6 signals gives 3 * 64 + 6 = 198. A signal count above 63 would spill into the
    // type bits.
    return lowByte(int(static_cast<unsigned>(code) * 64u + static_cast<unsigned>(signalCount)));
}

SpeedMeterSetting decodeSpeedMeter(int c)
{
    const int code = c / 64;
    // Codes 2 and 3 both become index 2, so 130 decodes to index 2 with 2 signals but encodes
    // again as 194.
    return {code >= kMotorPhaseIndex ? kMotorPhaseIndex : code, c % 64};
}

quint8 encodePlainIndex(int i)
{
    return lowByte(i);
}

int decodePlainIndex(int c)
{
    return c;
}

quint8 encodeAssistLevel(int i)
{
    return i == 0 ? kUnselectedByte : shifted(i, -1);
}

int decodeAssistLevel(int c)
{
    return c == kUnselectedByte ? 0 : c + 1;
}

quint8 encodeSpeedLimit(int i)
{
    return i == 0 ? kUnselectedByte : shifted(i, 14);
}

int decodeSpeedLimit(int c)
{
    return c == kUnselectedByte ? 0 : c - 14;
}

quint8 encodeSlowStartMode(int i)
{
    return shifted(i, 1);
}

int decodeSlowStartMode(int c)
{
    return c - 1;
}

quint8 encodeWorkMode(int i)
{
    return i == 0 ? kUnselectedByte : shifted(i, 9);
}

int decodeWorkMode(int c)
{
    return c == kUnselectedByte ? 0 : c - 9;
}

} // namespace torvane
