// The profile reader and writer and the integer parser on arbitrary text and bytes.
//
// Input: any bytes. They are taken as
//   - the content of an existing profile file, which is read, then saved over with
//     values drawn from the input, then read again;
//   - a text for the integer parser, once byte by byte and once as 16-bit units.
//
// Properties besides the sanitizers' own findings:
//   - the INI document gives back exactly the bytes it was made from;
//   - a save into any existing text changes nothing but the 42 keys' lines: every
//     other line stays as it was and in its place, a key line keeps its key and the
//     blanks after "=", and what is added are the missing sections and keys;
//   - every value written reads back as the same value, and each key is in the file
//     once with the value of its field;
//   - a low-battery text that is no whole number stops the save before any write;
//   - the integer parser agrees with the C library's conversions on the number syntax,
//     and every number it prints reads back as itself.

#include "profile/IniDocument.h"
#include "profile/ProfileFile.h"
#include "profile/ProfileKeys.h"
#include "settings/FieldLimits.h"
#include "settings/FieldStore.h"
#include "settings/FieldTable.h"
#include "settings/IntegerText.h"
#include "settings/UserError.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QString>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <unistd.h>

using namespace torvane;

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

// ---- Integer parser ----------------------------------------------------------------

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
bool isHexDigit(QChar c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The number syntax, with the arithmetic left to the C library.
std::optional<qint32> referenceParse(const QString &text)
{
    QString rest = text;
    bool negative = false;
    if (rest.startsWith(u'-') || rest.startsWith(u'+')) {
        negative = rest.front() == u'-';
        rest.remove(0, 1);
    }
    qsizetype prefix = 0;
    if (rest.startsWith(u"0x") || rest.startsWith(u"0X"))
        prefix = 2;
    else if (rest.startsWith(u'$') || rest.startsWith(u'x') || rest.startsWith(u'X'))
        prefix = 1;
    QString digits = rest.mid(prefix);
    if (digits.isEmpty())
        return std::nullopt;
    for (QChar c : digits) {
        if (prefix ? !isHexDigit(c) : !isDigit(c))
            return std::nullopt;
    }
    while (digits.size() > 1 && digits.front() == u'0')
        digits.remove(0, 1);
    const QByteArray ascii = digits.toLatin1();
    if (prefix) {
        if (digits.size() > 8)
            return std::nullopt;
        const auto pattern = quint32(std::strtoul(ascii.constData(), nullptr, 16));
        return qint32(negative ? 0u - pattern : pattern);
    }
    if (digits.size() > 12)
        return std::nullopt;
    long long value = std::strtoll(ascii.constData(), nullptr, 10);
    if (negative)
        value = -value;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

void checkIntegerText(const QString &text)
{
    if (parseInteger(text) != referenceParse(text))
        fail("the integer parser disagrees with the number syntax");
    // The entry conversion allows blanks before the number, none after it.
    std::optional<qint32> converted;
    try {
        converted = textToInt(text);
    } catch (const EConvertError &) {
    }
    QString lead = text;
    while (lead.startsWith(u' ') || lead.startsWith(u'\t'))
        lead.remove(0, 1);
    if (converted != referenceParse(lead))
        fail("the entry conversion disagrees with the number syntax");
}

void checkPrintedNumbers(qint32 v)
{
    const auto pattern = quint32(v);
    const QString forms[] = {
        QString::number(v),
        QStringLiteral("0x") + QString::number(pattern, 16),
        QStringLiteral("$") + QString::number(pattern, 16).toUpper(),
        QStringLiteral("X00") + QString::number(pattern, 16),
    };
    for (const QString &form : forms) {
        if (parseInteger(form) != v)
            fail("a printed number does not read back as itself");
    }
    if (textToInt(QStringLiteral(" \t ") + QString::number(v)) != v)
        fail("blanks before a number are not allowed");
    try {
        textToInt(QString::number(v) + u' ');
        fail("blanks after a number are allowed");
    } catch (const EConvertError &) {
    }
}

// ---- Profile lines -----------------------------------------------------------------

// The file's text as code units, the way line breaks and names are found in it: bytes
// for UTF-8 and unmarked text, 16-bit units behind a UTF-16 byte-order mark.
QString unitsOf(const QByteArray &bytes)
{
    const bool le = bytes.startsWith("\xFF\xFE");
    const bool be = bytes.startsWith("\xFE\xFF");
    if (!le && !be) {
        const bool bom = bytes.startsWith("\xEF\xBB\xBF");
        return QString::fromLatin1(bytes.mid(bom ? 3 : 0));
    }
    QString units;
    for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
        const auto a = quint8(bytes[i]);
        const auto b = quint8(bytes[i + 1]);
        units.append(QChar(char16_t(le ? (b << 8 | a) : (a << 8 | b))));
    }
    return units;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x1A);
}

QString trimmed(QString s)
{
    while (!s.isEmpty() && isBlank(s.front()))
        s.remove(0, 1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

QString asciiLower(QString s)
{
    for (QChar &c : s) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return s;
}

std::optional<QString> headerName(const QString &line)
{
    const QString t = trimmed(line);
    if (!t.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = t.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    return asciiLower(trimmed(t.mid(1, close - 1)));
}

// The position of "=" of a key line; -1 for headers, comments and other lines.
qsizetype equalsOf(const QString &line)
{
    const QString t = trimmed(line);
    if (t.startsWith(u';') || t.startsWith(u'#') || headerName(line))
        return -1;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0 || trimmed(line.left(eq)).isEmpty())
        return -1;
    return eq;
}

struct Line
{
    QString text;
    QString ending; // "\r\n", "\n" or "\r"; empty for the last line, which has none
    bool last = false;
};

// CR, LF and CR LF each end a line. Scanned unit by unit: a regular expression finds
// nothing at all in text with a lone surrogate, which UTF-16 files may hold.
QList<Line> linesOf(const QString &units)
{
    QList<Line> lines;
    qsizetype start = 0;
    for (qsizetype at = 0; at < units.size(); ++at) {
        if (units[at] != u'\r' && units[at] != u'\n')
            continue;
        const qsizetype length =
            (units[at] == u'\r' && at + 1 < units.size() && units[at + 1] == u'\n') ? 2 : 1;
        lines.append({units.mid(start, at - start), units.mid(at, length), false});
        at += length - 1;
        start = at + 1;
    }
    lines.append({units.mid(start), QString(), true});
    return lines;
}

using KeyName = std::pair<QString, QString>; // section and key, in small letters

// Walks the saved lines against the original ones: each saved line is an original one
// unchanged, an original key line of the 42 with its value replaced, or an added section
// header or key line of the 42. Every key must come out once with its expected value.
void checkSavedLines(const QByteArray &original, const QByteArray &saved,
                     const std::map<KeyName, qint32> &expected)
{
    const QList<Line> before = linesOf(unitsOf(original));
    const QList<Line> after = linesOf(unitsOf(saved));
    QSet<QString> sections;
    for (const auto &[name, value] : expected)
        sections.insert(name.first);

    QSet<QString> seenSections; // in the original, so only the first of a name is live
    QSet<KeyName> seenKeys;     // in the original's live sections, first of each only
    QSet<QString> addedSections;
    std::map<KeyName, qint32> written;
    QString current;    // the live known section the walk is in, empty for none
    bool added = false; // current is a section the save added

    const auto keyAndValue = [](const QString &text,
                                qsizetype eq) -> std::pair<QString, std::optional<qint32>> {
        const QString key = asciiLower(trimmed(text.left(eq)));
        return {key, parseInteger(trimmed(text.mid(eq + 1)))};
    };
    const auto enterOriginal = [&](const QString &text) {
        if (const auto name = headerName(text)) {
            current =
                (sections.contains(*name) && !seenSections.contains(*name)) ? *name : QString();
            seenSections.insert(*name);
            added = false;
        }
    };

    // The original's last line may gain a line break when something is added after it.
    const auto sameLine = [](const Line &o, const Line &s) {
        if (o.last)
            return s.text == o.text;
        return !s.last && s.ending == o.ending && s.text == o.text;
    };
    const auto sameBreak = [](const Line &o, const Line &s) {
        return o.last || (!s.last && s.ending == o.ending);
    };
    const auto record = [&](const KeyName &name, qint32 value) {
        if (written.count(name))
            fail("a key was written twice");
        written[name] = value;
    };

    qsizetype i = 0;
    for (const Line &s : after) {
        const Line *o = i < before.size() ? &before[i] : nullptr;
        if (!o && s.last && s.text.isEmpty())
            break; // the break after the last added line
        if (o && sameLine(*o, s)) {
            enterOriginal(o->text);
            const qsizetype eq = equalsOf(o->text);
            if (eq >= 0 && !current.isEmpty()) {
                const auto [key, value] = keyAndValue(o->text, eq);
                const KeyName name{current, key};
                if (expected.count(name) && !seenKeys.contains(name)) {
                    seenKeys.insert(name);
                    if (!value)
                        fail("a key line kept a value that is no number");
                    record(name, *value);
                }
            }
            ++i;
            continue;
        }
        if (o && sameBreak(*o, s) && !current.isEmpty() && !added) {
            const qsizetype eq = equalsOf(o->text);
            if (eq >= 0) {
                const auto [key, value] = keyAndValue(o->text, eq);
                const KeyName name{current, key};
                if (expected.count(name) && !seenKeys.contains(name)) {
                    qsizetype valueStart = eq + 1;
                    while (valueStart < o->text.size() &&
                           (o->text[valueStart] == u' ' || o->text[valueStart] == u'\t'))
                        ++valueStart;
                    const std::optional<qint32> newValue = parseInteger(s.text.mid(valueStart));
                    if (s.text.left(valueStart) != o->text.left(valueStart) || !newValue ||
                        s.text.mid(valueStart) != QString::number(*newValue))
                        fail("a key line changed beyond its value");
                    seenKeys.insert(name);
                    record(name, *newValue);
                    ++i;
                    continue;
                }
            }
        }
        // An added line: a missing section, or a missing key of the section it ends.
        if (const auto name = headerName(s.text)) {
            if (!sections.contains(*name) || seenSections.contains(*name) ||
                addedSections.contains(*name))
                fail("a section header was added that was there already");
            addedSections.insert(*name);
            current = *name;
            added = true;
            continue;
        }
        const qsizetype eq = equalsOf(s.text);
        if (eq < 0 || current.isEmpty())
            fail("a line other than the 42 keys' changed");
        const auto [key, value] = keyAndValue(s.text, eq);
        const KeyName name{current, key};
        if (!expected.count(name) || !value ||
            s.text != key.toUpper() + u'=' + QString::number(*value))
            fail("a line was added that is not a missing key");
        record(name, *value);
    }
    if (i != before.size())
        fail("original lines are missing after a save");
    if (written != expected)
        fail("the saved keys differ from the fields");
}

// ---- Profile values ----------------------------------------------------------------

// Draws numbers from the input, round and round; a small range most of the time, so
// values land inside the fields' ranges as well as outside them.
class Draw
{
public:
    Draw(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    qint32 next()
    {
        const quint8 kind = byte();
        quint32 raw = 0;
        for (int k = 0; k < 4; ++k)
            raw = raw << 8 | byte();
        if (kind % 4 == 0)
            return qint32(raw);
        return qint32(raw % 303) - 2;
    }

private:
    quint8 byte()
    {
        if (m_size == 0)
            return 0;
        const size_t at = m_pos++;
        return m_data[at % m_size] ^ quint8(at * 37);
    }
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

QString scratchFile()
{
    static const QString path = [] {
        const QString dir = QDir::tempPath() + QStringLiteral("/torvane-fuzz-%1").arg(::getpid());
        QDir().mkpath(dir);
        static QString removeAtExit;
        removeAtExit = dir;
        std::atexit([] { QDir(removeAtExit).removeRecursively(); });
        return dir + QStringLiteral("/profile.el");
    }();
    return path;
}

void writeScratch(const QByteArray &bytes)
{
    QFile file(scratchFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail("cannot write the scratch file");
}

FieldStore freshFields()
{
    FieldStore fields;
    fields.fillRunTimeLists();
    return fields;
}

void checkProfile(const uint8_t *data, size_t size)
{
    const QByteArray original(reinterpret_cast<const char *>(data), qsizetype(size));
    if (IniDocument::fromBytes(original).toBytes() != original)
        fail("the INI document changed bytes it was only to hold");

    writeScratch(original);
    FieldStore fields = freshFields();
    LoadProfile(scratchFile(), fields); // anything at all reads without failing

    Draw draw(data, size);
    std::map<KeyName, qint32> expected;
    for (const ProfileKey &row : profileKeys()) {
        const qint32 v = draw.next();
        if (row.kind == StoredKind::Volts)
            fields.setText(row.field, QString::number(v));
        else
            fields.setValue(row.field, v);
        const KeyName name{asciiLower(QString::fromUtf16(row.section)),
                           asciiLower(QString::fromUtf16(row.key))};
        expected[name] = row.kind == StoredKind::Volts ? v : fields.value(row.field);
    }

    int writes = 0;
    QByteArray saved;
    SaveProfile(scratchFile(), fields, [&](const QString &, const QByteArray &bytes) {
        ++writes;
        saved = bytes;
    });
    if (writes != 1)
        fail("a save is not one write");
    checkSavedLines(original, saved, expected);

    writeScratch(saved);
    FieldStore reread = freshFields();
    LoadProfile(scratchFile(), reread);
    // A value the field offers reads back as itself; one it does not (a low-battery
    // number outside every list, a list without selection) as the key's default.
    for (const ProfileKey &row : profileKeys()) {
        const int written = row.kind == StoredKind::Volts ? fields.text(row.field).toInt()
                                                          : fields.value(row.field);
        const int back = row.kind == StoredKind::Volts ? reread.text(row.field).toInt()
                                                       : reread.value(row.field);
        const int expectedBack =
            offeredRange(row.field).holds(written) ? written : row.defaultValue;
        if (back != expectedBack)
            fail("a value written does not read back as itself or its default");
    }

    // A low-battery text from the input: a save either converts it or writes nothing.
    const QString lowBattery = QString::fromLatin1(original.left(12));
    fields.setText(FieldId::cbbBasLowBat, lowBattery);
    bool wrote = false;
    bool refused = false;
    try {
        SaveProfile(scratchFile(), fields,
                    [&](const QString &, const QByteArray &) { wrote = true; });
    } catch (const EConvertError &) {
        refused = true;
    }
    QString lead = lowBattery;
    while (lead.startsWith(u' ') || lead.startsWith(u'\t'))
        lead.remove(0, 1);
    const bool number = referenceParse(lead).has_value();
    if (refused == number || wrote == refused)
        fail("a low-battery text was saved against the number syntax");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    checkIntegerText(QString::fromLatin1(bytes.left(64)));
    QString units;
    for (qsizetype i = 0; i + 1 < bytes.size() && units.size() < 32; i += 2)
        units.append(QChar(char16_t(quint8(bytes[i]) | quint8(bytes[i + 1]) << 8)));
    checkIntegerText(units);
    if (size >= 4)
        checkPrintedNumbers(qint32(quint32(data[0]) | quint32(data[1]) << 8 |
                                   quint32(data[2]) << 16 | quint32(data[3]) << 24));
    checkProfile(data, size);
    return 0;
}
