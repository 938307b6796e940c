/*
 * Splits an INI text into lines with their own line ends, finds and changes single values in them,
 * and joins them again into bytes. Lookups scan the lines afresh each time, first for the section
 * header and then for the key below it, so there is no index to keep in step with edits. Names and
 * values pass through toUnits on the way in and fromUnits on the way out; between those two, all
 * comparing and cutting is done on the file's own code units.
 */
#include "profile/IniDocument.h"

namespace torvane {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF", 3);
const QByteArray kUtf16LEBom("\xFF\xFE", 2);
const QByteArray kUtf16BEBom("\xFE\xFF", 2);

// Ctrl-Z counts as a blank: old editors leave it at the end of a file.
bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\r' || u == u'\v' || u == u'\f' || u == 0x1A;
}

// Only ASCII blanks: in the byte view of UTF-8 text, QString::trimmed() would also
// take the continuation byte 0xA0 for a no-break space.
QStringView trimBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

char16_t asciiLower(char16_t u)
{
    // Only A to Z change, by adding 32, so "K" becomes "k". The units of a multi-byte UTF-8 letter
    // stay as they are and must match exactly.
    return (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u;
}

bool sameName(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i].unicode()) != asciiLower(b[i].unicode()))
            return false;
    }
    return true;
}

// The name of a "[ name ]" line, or nothing when the line is no section header.
std::optional<QStringView> sectionName(QStringView line)
{
    const QStringView trimmed = trimBlanks(line);
    if (!trimmed.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    // Whatever follows the first "]" is ignored: "[ Basic ] x" names the section "Basic".
    return trimBlanks(trimmed.mid(1, close - 1));
}

// Position of the "=" of a key line, -1 for headers, comments and other lines.
qsizetype keyEquals(QStringView line)
{
    const QStringView trimmed = trimBlanks(line);
    if (trimmed.startsWith(u';') || trimmed.startsWith(u'#') || sectionName(line))
        return -1;
    // The position is counted in the untrimmed line, because callers cut the key and the value out
    // of that same line. A line such as "=5" has no name and is no key line.
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0 || trimBlanks(line.left(eq)).isEmpty())
        return -1;
    return eq;
}

QStringView unquote(QStringView value)
{
    // The size test keeps a lone quote character from counting as its own pair. Just one pair is
    // removed.
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == u'"' || value.front() == u'\''))
        return value.mid(1, value.size() - 2);
    return value;
}

QString utf16Units(const QByteArray &body, bool littleEndian)
{
    // The division drops an odd last byte, which fromBytes keeps apart. In little-endian order the
    // bytes 41 00 become 0x0041.
    QString units(body.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < units.size(); ++i) {
        const auto lo = quint8(body[2 * i + (littleEndian ? 0 : 1)]);
        const auto hi = quint8(body[2 * i + (littleEndian ? 1 : 0)]);
        units[i] = QChar(char16_t(hi << 8 | lo));
    }
    return units;
}

void appendUtf16(QByteArray &out, QStringView units, bool littleEndian)
{
    for (QChar c : units) {
        const char lo = char(c.unicode() & 0xFF);
        const char hi = char(c.unicode() >> 8);
        out.append(littleEndian ? lo : hi);
        out.append(littleEndian ? hi : lo);
    }
}

} // namespace

IniDocument IniDocument::fromBytes(const QByteArray &bytes)
{
    IniDocument doc;
    QString units;
    if (bytes.startsWith(kUtf8Bom)) {
        doc.m_encoding = Encoding::Utf8Bom;
        // Latin-1 maps each byte to the code unit of the same number, so toLatin1 in toBytes gives
        // back the same bytes even where they are not valid UTF-8. The mark is cut off here, or it
        // would stand before the first "[" and hide that header.
        units = QString::fromLatin1(bytes.mid(kUtf8Bom.size()));
    } else if (bytes.startsWith(kUtf16LEBom) || bytes.startsWith(kUtf16BEBom)) {
        const bool le = bytes.startsWith(kUtf16LEBom);
        doc.m_encoding = le ? Encoding::Utf16LE : Encoding::Utf16BE;
        const QByteArray body = bytes.mid(2);
        units = utf16Units(body, le);
        if (body.size() % 2 != 0)
            doc.m_trailer = body.right(1);
    } else {
        units = QString::fromLatin1(bytes);
    }

    // CR, LF and CR LF each end a line, as they do for the system's own profile
    // functions; each line keeps the end it came with.
    bool lineEndKnown = false;
    qsizetype start = 0;
    while (start < units.size()) {
        qsizetype end = start;
        while (end < units.size() && units[end] != u'\n' && units[end] != u'\r')
            ++end;
        // Only text without a line end gets here. A file that ends in a line end leaves the loop
        // instead, and no empty last line is made up.
        if (end == units.size()) {
            doc.m_lines.append({units.mid(start), QString()});
            break;
        }
        // CR LF must be taken as one end of two units; as two ends it would add a blank line after
        // each line.
        const qsizetype endLength =
            (units[end] == u'\r' && end + 1 < units.size() && units[end + 1] == u'\n') ? 2 : 1;
        Line line{units.mid(start, end - start), units.mid(end, endLength)};
        // The first line end found becomes the one for added lines; a text without any keeps the
        // CR LF default.
        if (!lineEndKnown) {
            doc.m_lineEnd = line.ending;
            lineEndKnown = true;
        }
        doc.m_lines.append(line);
        start = end + endLength;
    }
    return doc;
}

QByteArray IniDocument::toBytes() const
{
    QByteArray out;
    switch (m_encoding) {
    case Encoding::Utf8:
        break;
    case Encoding::Utf8Bom:
        out = kUtf8Bom;
        break;
    case Encoding::Utf16LE:
        out = kUtf16LEBom;
        break;
    case Encoding::Utf16BE:
        out = kUtf16BEBom;
        break;
    }
    const bool utf16 = m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE;
    for (const Line &line : m_lines) {
        if (utf16) {
            appendUtf16(out, line.text, m_encoding == Encoding::Utf16LE);
            appendUtf16(out, line.ending, m_encoding == Encoding::Utf16LE);
        } else {
            // Nothing is lost in toLatin1: in these encodings each unit is below 256, both from
            // fromBytes and from toUnits.
            out += line.text.toLatin1();
            out += line.ending.toLatin1();
        }
    }
    out += m_trailer;
    return out;
}

std::optional<QString> IniDocument::value(const QString &section, const QString &key) const
{
    const qsizetype header = findSection(toUnits(section));
    if (header < 0)
        return std::nullopt;
    const qsizetype at = findKey(header, toUnits(key));
    if (at < 0)
        return std::nullopt;
    const QString &text = m_lines[at].text;
    // findKey returns only lines where keyEquals found a "=", so the position is never -1 here.
    // From Speed = "25" this leaves 25, as blanks go before quotes.
    const QStringView raw = QStringView(text).mid(keyEquals(text) + 1);
    return fromUnits(unquote(trimBlanks(raw)).toString());
}

bool IniDocument::hasSection(const QString &section) const
{
    return findSection(toUnits(section)) >= 0;
}

int IniDocument::lineOf(const QString &section, const QString &key) const
{
    const qsizetype header = findSection(toUnits(section));
    if (header < 0)
        return 0;
    const qsizetype at = findKey(header, toUnits(key));
    return at < 0 ? 0 : int(at) + 1;
}

void IniDocument::setValue(const QString &section, const QString &key, const QString &value)
{
    const QString unitsSection = toUnits(section);
    const QString unitsKey = toUnits(key);
    const QString unitsValue = toUnits(value);

    const qsizetype header = findSection(unitsSection);
    if (header < 0) {
        // The header must go in first; the second call asks for the size again and so lands right
        // below it.
        insertLine(m_lines.size(), u'[' + unitsSection + u']');
        insertLine(m_lines.size(), unitsKey + u'=' + unitsValue);
        return;
    }
    const qsizetype at = findKey(header, unitsKey);
    if (at < 0) {
        insertLine(lastKeyLine(header) + 1, unitsKey + u'=' + unitsValue);
        return;
    }
    // Keep the key as spelled and the blanks after "=", so the line only changes
    // where its value stands.
    QString &text = m_lines[at].text;
    // With the value 25, "Speed = 20" becomes "Speed = 25". All that stood after those blanks is
    // replaced, including quotes and trailing blanks.
    qsizetype valueStart = keyEquals(text) + 1;
    while (valueStart < text.size() && (text[valueStart] == u' ' || text[valueStart] == u'\t'))
        ++valueStart;
    text = text.left(valueStart) + unitsValue;
}

QString IniDocument::toUnits(const QString &text) const
{
    // Each UTF-8 byte becomes one QChar, so "é" turns into the two units C3 and A9, just as
    // fromBytes holds it. UTF-16 text already has the right form.
    if (m_encoding == Encoding::Utf8 || m_encoding == Encoding::Utf8Bom)
        return QString::fromLatin1(text.toUtf8());
    return text;
}

QString IniDocument::fromUnits(const QString &units) const
{
    if (m_encoding == Encoding::Utf8 || m_encoding == Encoding::Utf8Bom)
        return QString::fromUtf8(units.toLatin1());
    return units;
}

qsizetype IniDocument::findSection(const QString &unitsName) const
{
    // The first section of a name wins; keys in a later one of the same name are not reached by
    // value() or setValue().
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const std::optional<QStringView> name = sectionName(m_lines[i].text);
        if (name && sameName(*name, unitsName))
            return i;
    }
    return -1;
}

qsizetype IniDocument::findKey(qsizetype sectionLine, const QString &unitsKey) const
{
    for (qsizetype i = sectionLine + 1; i < m_lines.size(); ++i) {
        const QString &text = m_lines[i].text;
        // The search ends at the next header, or a key of the same name in another section would
        // be read or overwritten.
        if (sectionName(text))
            break;
        const qsizetype eq = keyEquals(text);
        if (eq >= 0 && sameName(trimBlanks(QStringView(text).left(eq)), unitsKey))
            return i;
    }
    return -1;
}

qsizetype IniDocument::lastKeyLine(qsizetype sectionLine) const
{
    // Starting from the header means a section without keys gets its first key directly below it.
    // Blank lines and comments after the last key stay behind the new line.
    qsizetype last = sectionLine;
    for (qsizetype i = sectionLine + 1; i < m_lines.size(); ++i) {
        if (sectionName(m_lines[i].text))
            break;
        if (keyEquals(m_lines[i].text) >= 0)
            last = i;
    }
    return last;
}

void IniDocument::insertLine(qsizetype at, const QString &text)
{
    // A last line without a line end gets one, or the new line would run on from it.
    if (at > 0 && m_lines[at - 1].ending.isEmpty())
        m_lines[at - 1].ending = m_lineEnd;
    // A lone CR before a blank line that ends in LF would read back as one CR LF, and
    // the blank line would be gone.
    QString ending = m_lineEnd;
    if (ending == u"\r" && at < m_lines.size() && m_lines[at].text.isEmpty() &&
        m_lines[at].ending.startsWith(u'\n'))
        ending = QStringLiteral("\r\n");
    m_lines.insert(at, {text, ending});
}

} // namespace torvane
