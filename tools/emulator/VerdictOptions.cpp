/*
 * Checks the text of each option, gathers the results per block letter and later hands them to an
 * emulator. Each add method stores only after its whole option has passed, so a refused one leaves
 * earlier options as they were. Options for different values of one block add up, and a repeated
 * one replaces its predecessor.
 */
#include "emulator/VerdictOptions.h"

#include "settings/BlockTable.h"

#include <QStringList>

namespace {

// Lower case is accepted, and the letter is stored in upper case so that "s" and "S" share one map
// entry.
bool parseBlock(const QString &text, char &letter, QString &error)
{
    if (text.size() == 1 && torvane::deviceValueCount(text.at(0).toUpper().toLatin1()) > 0) {
        letter = text.at(0).toUpper().toLatin1();
        return true;
    }
    error = QStringLiteral("the block is R (Basic), S (Pedal Assist) or T (Throttle Handle)");
    return false;
}

// Parsing as unsigned refuses a minus sign, and the inclusive upper bound keeps the conversion to
// int in range.
bool parseNumber(const QString &text, int highest, int &out)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    if (!ok || value > uint(highest))
        return false;
    out = int(value);
    return true;
}

} // namespace

bool VerdictOptions::addLimit(const QString &option, QString &error)
{
    const QStringList parts = option.split(QLatin1Char(':'));
    char letter = 0;
    if (parts.size() != 4) {
        error = QStringLiteral("write it as block:value:min:max, e.g. S:3:1:10");
        return false;
    }
    if (!parseBlock(parts[0], letter, error))
        return false;
    const int n = torvane::deviceValueCount(letter);
    int index = 0;
    int min = 0;
    int max = 0;
    if (!parseNumber(parts[1], n - 1, index)) {
        error = QStringLiteral("block %1 has device values 0 to %2").arg(letter).arg(n - 1);
        return false;
    }
    if (!parseNumber(parts[2], 255, min) || !parseNumber(parts[3], 255, max) || min > max) {
        error = QStringLiteral("min and max are 0 to 255, min not above max");
        return false;
    }
    Limits &limits = m_limits[letter];
    // The first limit for a block opens all its values to 0-255. After S:3:1:10 only position 3 is
    // narrowed, to 1-10.
    if (limits.min.isEmpty()) {
        limits.min = QByteArray(n, char(0));
        limits.max = QByteArray(n, char(0xFF));
    }
    limits.min[index] = char(min);
    limits.max[index] = char(max);
    return true;
}

bool VerdictOptions::addStatus(const QString &option, QString &error)
{
    const QStringList parts = option.split(QLatin1Char(':'));
    char letter = 0;
    int code = 0;
    if (parts.size() != 2) {
        error = QStringLiteral("write it as block:code, e.g. T:4");
        return false;
    }
    if (!parseBlock(parts[0], letter, error))
        return false;
    // A code equal to the block's value count means acceptance in ControllerModel: for 'T', 4
    // rejects and 6 accepts.
    if (!parseNumber(parts[1], 255, code)) {
        error = QStringLiteral("the status code is 0 to 255");
        return false;
    }
    m_status[letter] = code;
    return true;
}

void VerdictOptions::applyTo(ControllerEmulator &emulator) const
{
    for (const auto &[letter, limits] : m_limits)
        emulator.setLimits(letter, limits.min, limits.max);
    for (const auto &[letter, code] : m_status)
        emulator.forceStatus(letter, code);
}
