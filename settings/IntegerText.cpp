#include "settings/IntegerText.h"

#include "settings/UserError.h"

#include <limits>

namespace torvane {

namespace {

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool isDecimalDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Length of a hexadecimal prefix at the start of text, 0 when there is none. "0x" alone
// counts as a prefix without digits, which is invalid, as it would be read as decimal.
qsizetype hexPrefixLength(QStringView text)
{
    if (text.startsWith(u'$') || text.startsWith(u'x') || text.startsWith(u'X'))
        return 1;
    if (text.startsWith(u"0x") || text.startsWith(u"0X"))
        return 2;
    return 0;
}

std::optional<quint32> parseHexPattern(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint32 pattern = 0;
    int significant = 0;
    for (QChar c : digits) {
        const int d = hexDigitValue(c);
        if (d < 0)
            return std::nullopt;
        if (significant > 0 || d != 0)
            ++significant;
        if (significant > 8)
            return std::nullopt;
        pattern = (pattern << 4) | quint32(d);
    }
    return pattern;
}

// Magnitude up to 2^31, enough for the most negative value; larger is invalid.
std::optional<quint32> parseDecimalMagnitude(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    constexpr quint64 limit = quint64(std::numeric_limits<qint32>::max()) + 1;
    quint64 magnitude = 0;
    for (QChar c : digits) {
        if (!isDecimalDigit(c))
            return std::nullopt;
        magnitude = magnitude * 10 + (c.unicode() - u'0');
        if (magnitude > limit)
            return std::nullopt;
    }
    return quint32(magnitude);
}

} // namespace

std::optional<qint32> parseInteger(QStringView text)
{
    bool negative = false;
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }

    if (const qsizetype prefix = hexPrefixLength(text); prefix > 0) {
        const std::optional<quint32> pattern = parseHexPattern(text.mid(prefix));
        if (!pattern)
            return std::nullopt;
        // The pattern is a 32-bit value in two's complement; a sign negates it with
        // wrap-around, so "-0x80000000" stays the most negative value.
        const quint32 result = negative ? 0u - *pattern : *pattern;
        return static_cast<qint32>(result);
    }

    const std::optional<quint32> magnitude = parseDecimalMagnitude(text);
    if (!magnitude)
        return std::nullopt;
    if (negative)
        return static_cast<qint32>(0u - *magnitude);
    if (*magnitude > quint32(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return static_cast<qint32>(*magnitude);
}

qint32 textToInt(const QString &text)
{
    QStringView rest(text);
    while (!rest.isEmpty() && (rest.front() == u' ' || rest.front() == u'\t'))
        rest = rest.mid(1);
    const std::optional<qint32> value = parseInteger(rest);
    if (!value)
        throw EConvertError(text);
    return *value;
}

} // namespace torvane
