#include "cli/TerminalText.h"

namespace torvane::cli {

namespace {

// Control characters (C0, DEL, C1: a terminal acts on each), the line and paragraph
// separators, and the format characters (bidirectional overrides and isolates, which
// make text read in another order than it is stored).
bool needsEscape(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
        return true;
    const QChar::Category category = c.category();
    return category == QChar::Other_Format || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

QString escape(QChar c)
{
    switch (c.unicode()) {
    case '\n':
        return QStringLiteral("\\n");
    case '\r':
        return QStringLiteral("\\r");
    case '\t':
        return QStringLiteral("\\t");
    default:
        break;
    }
    if (c.unicode() <= 0xFF)
        return QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    return QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
}

QString escaped(const QString &text, bool keepNewlines)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (needsEscape(c) && !(keepNewlines && c == QLatin1Char('\n')))
            result += escape(c);
        else
            result += c;
    }
    return result;
}

} // namespace

QString escapedText(const QString &text)
{
    return escaped(text, false);
}

QString escapedLine(const QString &text)
{
    return escaped(text, true);
}

QString escapedJson(const QString &json)
{
    QString result;
    result.reserve(json.size());
    for (const QChar c : json) {
        // Below 0x20 the JSON writer has escaped them; the rest can stand only inside a
        // string, where a \u escape means the same character.
        if (c.unicode() >= 0x20 && needsEscape(c))
            result += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            result += c;
    }
    return result;
}

} // namespace torvane::cli
