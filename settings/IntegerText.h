#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace torvane {

// The program's one integer syntax: an optional "-" or "+", then decimal digits, or a
// hexadecimal prefix ("$", "0x", "0X", "x", "X") and hexadecimal digits in either case.
// At least one digit and nothing after the digits. Decimal outside the signed 32-bit
// range is invalid; hexadecimal is a 32-bit pattern of at most eight significant
// digits, and a pattern with the top bit set reads negative. No blanks are accepted.
std::optional<qint32> parseInteger(QStringView text);

// The conversion used for texts that must be whole numbers (the low-battery text, the
// wheel-diameter item): blanks before the number are allowed, blanks after it are not.
// Throws EConvertError naming the whole text when it is not a whole number.
qint32 textToInt(const QString &text);

} // namespace torvane
