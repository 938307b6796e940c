/*
 * Checks reading, changing and writing back INI text while leaving everything not asked for as it
 * was, down to line ends and malformed bytes. The tests work in memory: fromBytes parses a byte
 * array, value looks up a key, setValue changes or adds one, and toBytes gives the bytes to
 * compare. The tables spell out whole files, so a change in an unrelated line fails a row too. Two
 * helpers build the input, one from C strings and one for UTF-16 with its byte order mark.
 */
#include "profile/IniDocument.h"

#include <QtTest>

using namespace torvane;

// Byte arrays written as C strings with \r\n visible in the table rows.
static QByteArray bytes(const char *text)
{
    // Reads up to the first NUL, so text containing one has to be built with an explicit length,
    // as in the "NUL bytes" row.
    return QByteArray(text);
}

// Writes the byte order mark and then each 16-bit unit as two bytes: "[" becomes 5B 00 in little
// endian and 00 5B in big endian. Units are not checked, which lets a lone surrogate through for
// the round trip test.
static QByteArray utf16(const QString &text, bool littleEndian)
{
    QByteArray out = littleEndian ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    for (QChar c : text) {
        const char lo = char(c.unicode() & 0xFF);
        const char hi = char(c.unicode() >> 8);
        out.append(littleEndian ? lo : hi);
        out.append(littleEndian ? hi : lo);
    }
    return out;
}

class tst_IniDocument : public QObject
{
    Q_OBJECT

private slots:
    void lookup_data();
    void lookup();
    void setValue_data();
    void setValue();
    void unchangedRoundTrip_data();
    void unchangedRoundTrip();
    void encodingsKept_data();
    void encodingsKept();
    void newDocumentLayout();
    void nonAsciiValues();
};

void tst_IniDocument::lookup_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("value");

    // One file full of traps: a key above any section, one in a comment, blanks and quotes around
    // values, a duplicate LC, the key DA in two sections and a second [Basic]. The rows below each
    // pick out one of them.
    const QByteArray profile = bytes("; comment LC=1\r\n"
                                     "LC=2\r\n" // before any section
                                     "[Basic]\r\n"
                                     "LC=18\r\n"
                                     "  WD  =  \"10\"  \r\n"
                                     "ALC0='5'\r\n"
                                     "ALC1=\"5'\r\n"
                                     "ALC2=\r\n"
                                     ";SMM=3\r\n"
                                     "#SMS=4\r\n"
                                     "LC=99\r\n"
                                     "[ Pedal Assist ]\r\n"
                                     "DA=3\r\n"
                                     "sl=0x1A\r\n"
                                     "[Throttle Handle]\r\n"
                                     "DA=7\r\n"
                                     "[Basic]\r\n"
                                     "SMM=2\r\n");

    QTest::newRow("plain") << profile << "Basic"
                           << "LC" << true << "18";
    QTest::newRow("section other case") << profile << "BASIC"
                                        << "LC" << true << "18";
    QTest::newRow("key other case") << profile << "Pedal Assist"
                                    << "SL" << true << "0x1A";
    QTest::newRow("blanks in header") << profile << "pedal assist"
                                      << "DA" << true << "3";
    QTest::newRow("same key other section") << profile << "Throttle Handle"
                                            << "DA" << true << "7";
    // Blanks around the name and the value go first, then the matching pair of quotes, which
    // leaves 10.
    QTest::newRow("blanks and double quotes") << profile << "Basic"
                                              << "WD" << true << "10";
    QTest::newRow("single quotes") << profile << "Basic"
                                   << "ALC0" << true << "5";
    // A double quote in front and a single one behind are no pair, so both stay in the value.
    QTest::newRow("unmatched quotes kept") << profile << "Basic"
                                           << "ALC1" << true << "\"5'";
    // A key with nothing after the equals sign is found and holds an empty text, which differs
    // from a key that is not there.
    QTest::newRow("empty value") << profile << "Basic"
                                 << "ALC2" << true << "";
    // SMM stands in a comment and again in the second [Basic]. Neither counts, as the search stays
    // within the first section of that name.
    QTest::newRow("semicolon comment") << profile << "Basic"
                                       << "SMM" << false << "";
    QTest::newRow("hash comment") << profile << "Basic"
                                  << "SMS" << false << "";
    QTest::newRow("missing key") << profile << "Basic"
                                 << "ALC9" << false << "";
    QTest::newRow("missing section") << profile << "Extra"
                                     << "LC" << false << "";
    // LC stands above the sections and in [Basic]. Neither may be used for a section that lacks
    // it.
    QTest::newRow("key only in other section") << profile << "Pedal Assist"
                                               << "LC" << false << "";
    QTest::newRow("LF line ends") << bytes("[Basic]\nLC=7\nWD=3") << "Basic"
                                  << "WD" << true << "3";
    // The mark has to be taken off before parsing, or the first line would not begin with a
    // bracket and the section would be missed.
    QTest::newRow("UTF-8 BOM") << bytes("\xEF\xBB\xBF[Basic]\r\nLC=7\r\n") << "Basic"
                               << "LC" << true << "7";
    QTest::newRow("UTF-16 LE") << utf16("[Basic]\r\nLC=7\r\n", true) << "basic"
                               << "lc" << true << "7";
    QTest::newRow("UTF-16 BE") << utf16("[Basic]\r\nLC=7\r\n", false) << "Basic"
                               << "LC" << true << "7";
    QTest::newRow("CR line ends") << bytes("[Basic]\rLC=7\rWD=3\r") << "Basic"
                                  << "WD" << true << "3";
    // A lone CR ends a line even in a file that otherwise uses CR LF. Without that, LC would hold
    // 15 together with the header behind it, and the Pedal Assist section would not exist.
    const QByteArray mixed = bytes("[Basic]\r\nLC=15\r[Pedal Assist]\r\nPT=1");
    QTest::newRow("lone CR before a header") << mixed << "Basic"
                                             << "LC" << true << "15";
    QTest::newRow("header after a lone CR") << mixed << "Pedal Assist"
                                            << "PT" << true << "1";
    // The Ctrl-Z character, 0x1A, stands right behind the value and must not become part of it.
    QTest::newRow("Ctrl-Z after the last value") << bytes("[Basic]\r\nLBP=36\x1A") << "Basic"
                                                 << "LBP" << true << "36";
    // Here the character is dropped like a blank wherever it touches a header, a name or a value.
    // It has to go before the quotes are looked at, since it stands outside them.
    QTest::newRow("Ctrl-Z around names and quotes")
        << bytes("\x1A[Basic]\x1A\r\n\x1ALBP\x1A=\x1A'36'\x1A\r\n") << "Basic"
        << "LBP" << true << "36";
    // Text that makes no sense as INI gives no value and raises no error.
    QTest::newRow("not an INI file") << bytes("\x01\x02 hello = [world\n") << "Basic"
                                     << "LC" << false << "";
    QTest::newRow("empty file") << QByteArray() << "Basic"
                                << "LC" << false << "";
}

// The first occurrence wins: the later "LC=99" and the second [Basic] do not count.
void tst_IniDocument::lookup()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(bool, found);
    QFETCH(QString, value);

    const std::optional<QString> result = IniDocument::fromBytes(file).value(section, key);
    QCOMPARE(result.has_value(), found);
    // The optional is looked into only when a value is expected; the line before has already made
    // sure that it holds one.
    if (found)
        QCOMPARE(*result, value);
}

void tst_IniDocument::setValue_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // Holds a key the rows do not touch, a blank line, a comment and a further section, so that a
    // replaced or added line shows whether its surroundings stay in place.
    const QByteArray commented = bytes("; shop profile\r\n"
                                       "[Basic]\r\n"
                                       "LC=18\r\n"
                                       "Owner=Ann\r\n"
                                       "\r\n"
                                       "; end of basic\r\n"
                                       "[Notes]\r\n"
                                       "x=1\r\n");

    QTest::newRow("replace in place")
        << commented << "Basic"
        << "LC"
        << "25"
        << bytes("; shop profile\r\n[Basic]\r\nLC=25\r\nOwner=Ann\r\n\r\n; end of basic\r\n"
                 "[Notes]\r\nx=1\r\n");
    // Only the value is exchanged. The old quotes go with it, while the indent, the lower-case
    // name and the blanks around the equals sign stay.
    QTest::newRow("replace keeps key spelling and blanks")
        << bytes("[basic]\r\n  lc =  \"18\"\r\n") << "Basic"
        << "LC"
        << "-1" << bytes("[basic]\r\n  lc =  -1\r\n");
    // The first one is changed because that is the one value reads. A change to the later one
    // would not be seen.
    QTest::newRow("replace first of duplicates") << bytes("[Basic]\r\nLC=1\r\nLC=2\r\n") << "Basic"
                                                 << "LC"
                                                 << "3" << bytes("[Basic]\r\nLC=3\r\nLC=2\r\n");
    // The new line goes right behind Owner=Ann, so the blank line and the comment stay at the end
    // of the section.
    QTest::newRow("missing key after last key line")
        << commented << "Basic"
        << "WD"
        << "10"
        << bytes("; shop profile\r\n[Basic]\r\nLC=18\r\nOwner=Ann\r\nWD=10\r\n\r\n"
                 "; end of basic\r\n[Notes]\r\nx=1\r\n");
    // With no key to follow, the line goes directly below the header and above the blank line.
    QTest::newRow("missing key in empty section")
        << bytes("[Basic]\r\n\r\n[Notes]\r\n") << "Basic"
        << "LC"
        << "5" << bytes("[Basic]\r\nLC=5\r\n\r\n[Notes]\r\n");
    // The last line first gets the line end it lacks, or the two would run together as LC=5WD=3.
    // The added line gets one as well.
    QTest::newRow("missing key in last section without final line end")
        << bytes("[Basic]\r\nLC=5") << "Basic"
        << "WD"
        << "3" << bytes("[Basic]\r\nLC=5\r\nWD=3\r\n");
    QTest::newRow("missing section at the end")
        << commented << "Pedal Assist"
        << "DA"
        << "0" << commented + bytes("[Pedal Assist]\r\nDA=0\r\n");
    QTest::newRow("same key in other section untouched")
        << bytes("[Pedal Assist]\r\nDA=1\r\n[Throttle Handle]\r\nDA=2\r\n") << "Throttle Handle"
        << "DA"
        << "5" << bytes("[Pedal Assist]\r\nDA=1\r\n[Throttle Handle]\r\nDA=5\r\n");
    // A commented key is no key line. The new line therefore goes below the header, in front of
    // the comment, which stays as it is.
    QTest::newRow("commented key is not the key") << bytes("[Basic]\r\n;LC=1\r\n") << "Basic"
                                                  << "LC"
                                                  << "4" << bytes("[Basic]\r\nLC=4\r\n;LC=1\r\n");
    QTest::newRow("LF file gets LF lines") << bytes("[Basic]\nLC=1\n") << "Extra"
                                           << "K"
                                           << "2" << bytes("[Basic]\nLC=1\n[Extra]\nK=2\n");
    // The replaced line keeps its own LF although the line before it ends in CR LF.
    QTest::newRow("mixed line ends each kept") << bytes("[Basic]\nLC=1\r\nWD=2\n") << "Basic"
                                               << "WD"
                                               << "9" << bytes("[Basic]\nLC=1\r\nWD=9\n");
    QTest::newRow("CR file gets CR lines") << bytes("[Basic]\rLC=1\r") << "Extra"
                                           << "K"
                                           << "2" << bytes("[Basic]\rLC=1\r[Extra]\rK=2\r");
    QTest::newRow("header after a lone CR stays a header")
        << bytes("[Basic]\r\nLC=15\r[Pedal Assist]\r\nPT=1") << "Pedal Assist"
        << "PT"
        << "2" << bytes("[Basic]\r\nLC=15\r[Pedal Assist]\r\nPT=2");
    // LC=15 keeps its lone CR, and the new line goes between it and the header with a CR LF of its
    // own.
    QTest::newRow("key added after a line with a lone CR")
        << bytes("[Basic]\r\nLC=15\r[Pedal Assist]\r\nPT=1") << "Basic"
        << "WD"
        << "3" << bytes("[Basic]\r\nLC=15\rWD=3\r\n[Pedal Assist]\r\nPT=1");
    QTest::newRow("each line keeps its own end")
        << bytes("[Basic]\rLC=1\nWD=2\r\nSMM=3\r") << "Basic"
        << "WD"
        << "9" << bytes("[Basic]\rLC=1\nWD=9\r\nSMM=3\r");
    // This file would give the new line a CR, but an LF follows at once as the blank line. Side by
    // side the two would read as one CR LF and the blank line would be gone, so the new line ends
    // in CR LF.
    QTest::newRow("CR line added before a blank LF line keeps it blank")
        << bytes("; cr\r[Basic]\rLC=1\n\n[Pedal Assist]\r") << "Basic"
        << "WD"
        << "3" << bytes("; cr\r[Basic]\rLC=1\nWD=3\r\n\n[Pedal Assist]\r");
    // Read as four lines: the header with CR, an empty line with CR LF, LC=1 with CR and an empty
    // line with CR. Only the value in the third may change.
    QTest::newRow("CR LF split by a lone CR") << bytes("[Basic]\r\r\nLC=1\r\r") << "Basic"
                                              << "LC"
                                              << "4" << bytes("[Basic]\r\r\nLC=4\r\r");
    // The last line holds just the Ctrl-Z and has no line end. It gets one, so that the new header
    // starts on its own line.
    QTest::newRow("Ctrl-Z line before a new section")
        << bytes("[Basic]\r\nLC=1\r\n\x1A") << "Extra"
        << "K"
        << "2" << bytes("[Basic]\r\nLC=1\r\n\x1A\r\n[Extra]\r\nK=2\r\n");
    // LC=1 belongs to no section here, so it is left alone and a new [Basic] is added at the end,
    // with the LF the file uses.
    QTest::newRow("file without section headers")
        << bytes("just some text\nLC=1\n") << "Basic"
        << "LC"
        << "2" << bytes("just some text\nLC=1\n[Basic]\nLC=2\n");
    // With no line end in the file to go by, CR LF is used, both to close the old text and for the
    // new lines.
    QTest::newRow("text without line end gets one") << bytes("hello") << "Basic"
                                                    << "LC"
                                                    << "2" << bytes("hello\r\n[Basic]\r\nLC=2\r\n");
    QTest::newRow("empty file") << QByteArray() << "Basic"
                                << "LC"
                                << "2" << bytes("[Basic]\r\nLC=2\r\n");
    QTest::newRow("UTF-8 BOM kept") << bytes("\xEF\xBB\xBF[Basic]\r\nLC=1\r\n") << "Basic"
                                    << "WD"
                                    << "3" << bytes("\xEF\xBB\xBF[Basic]\r\nLC=1\r\nWD=3\r\n");
    QTest::newRow("UTF-16 LE") << utf16("[Basic]\r\nLC=1\r\n", true) << "Basic"
                               << "LC"
                               << "42" << utf16("[Basic]\r\nLC=42\r\n", true);
    // The added header and key must take on the file's byte order as well as its LF.
    QTest::newRow("UTF-16 BE new section")
        << utf16("[Basic]\nLC=1\n", false) << "Throttle Handle"
        << "SC"
        << "7" << utf16("[Basic]\nLC=1\n[Throttle Handle]\nSC=7\n", false);
}

void tst_IniDocument::setValue()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);

    IniDocument doc = IniDocument::fromBytes(before);
    doc.setValue(section, key, value);
    QCOMPARE(doc.toBytes(), after);
    // Asked of the changed document itself, without parsing it again, so the value must be visible
    // to lookups as soon as it is set.
    QCOMPARE(doc.value(section, key), std::optional<QString>(value));
}

void tst_IniDocument::unchangedRoundTrip_data()
{
    QTest::addColumn<QByteArray>("file");

    QTest::newRow("comments and blank lines")
        << bytes("; a\r\n\r\n[Basic]\r\n  LC = 5 \r\n\r\n\r\n# b\r\n[Other]\r\nz\r\n");
    QTest::newRow("no final line end") << bytes("[Basic]\nLC=5");
    QTest::newRow("bare CR") << bytes("[Basic]\rLC=5\r\n");
    QTest::newRow("CR only, no final end") << bytes("; a\r\r[Basic]\rLC=5");
    // Puts the ends next to each other where they are easily misread: the LF followed by CR near
    // the end is two line ends, not one.
    QTest::newRow("all three ends and Ctrl-Z") << bytes("a\rb\nc\r\n\r\n\n\r\x1A");
    // 0xE9 and 0xA0 are not valid UTF-8 where they stand. Decoding them to a replacement character
    // would lose them, so the document has to keep the original bytes in some form.
    QTest::newRow("Latin-1 comment") << bytes("; caf\xE9 \xA0\r\n[Basic]\r\nLC=5\r\n");
    // 0xC3 opens a two-byte sequence, but 0x28 cannot continue it, and 0xFF does not occur in
    // UTF-8 at all. The byte order mark must not make the reading stricter.
    QTest::newRow("invalid UTF-8") << bytes("\xEF\xBB\xBF; \xC3\x28 \xFF\r\n");
    // The extra byte is half of a 16-bit unit, belongs to no character and must still come out at
    // the end.
    QTest::newRow("UTF-16 odd trailing byte") << utf16("[Basic]\r\n", true) + bytes("A");
    // 0xD800 is the first half of a surrogate pair and has no second half here, so a strict
    // converter would replace it.
    QTest::newRow("UTF-16 lone surrogate")
        << utf16(QStringLiteral("; ") + QChar(0xD800) + QStringLiteral("\r\n"), true);
    // The length of 5 counts a, NUL, b, CR and LF. The bytes helper would stop after the a.
    QTest::newRow("NUL bytes") << QByteArray("a\0b\r\n", 5);
}

// Reading and writing back changes nothing, even in text that is not well formed.
void tst_IniDocument::unchangedRoundTrip()
{
    QFETCH(QByteArray, file);
    QCOMPARE(IniDocument::fromBytes(file).toBytes(), file);
}

void tst_IniDocument::encodingsKept_data()
{
    QTest::addColumn<QByteArray>("file");
    // The enum is passed as a plain int, which Qt Test can store in a column and print on failure.
    QTest::addColumn<int>("encoding");

    // A file without a byte order mark counts as plain UTF-8, which is a different case from UTF-8
    // with one, so that a save neither adds nor drops the mark.
    QTest::newRow("UTF-8") << bytes("[Basic]\r\n") << int(IniDocument::Encoding::Utf8);
    QTest::newRow("UTF-8 BOM") << bytes("\xEF\xBB\xBF[Basic]\r\n")
                               << int(IniDocument::Encoding::Utf8Bom);
    QTest::newRow("UTF-16 LE") << utf16("[Basic]\r\n", true) << int(IniDocument::Encoding::Utf16LE);
    QTest::newRow("UTF-16 BE") << utf16("[Basic]\r\n", false)
                               << int(IniDocument::Encoding::Utf16BE);
}

void tst_IniDocument::encodingsKept()
{
    QFETCH(QByteArray, file);
    QFETCH(int, encoding);
    QCOMPARE(int(IniDocument::fromBytes(file).encoding()), encoding);
}

void tst_IniDocument::newDocumentLayout()
{
    // Starts from nothing, so this pins the defaults: no byte order mark, CR LF ends and no blank
    // line between sections. Keys and sections appear in the order they were set, and DA is kept
    // apart in its two sections.
    IniDocument doc;
    doc.setValue("Basic", "LBP", "42");
    doc.setValue("Basic", "LC", "18");
    doc.setValue("Pedal Assist", "DA", "0");
    doc.setValue("Throttle Handle", "DA", "-1");
    QCOMPARE(doc.toBytes(), bytes("[Basic]\r\nLBP=42\r\nLC=18\r\n"
                                  "[Pedal Assist]\r\nDA=0\r\n"
                                  "[Throttle Handle]\r\nDA=-1\r\n"));
}

// Names and values outside ASCII go through the file's own encoding.
void tst_IniDocument::nonAsciiValues()
{
    // The o umlaut takes two bytes in UTF-8 and the euro sign three, against one 16-bit unit each
    // in UTF-16, so an encoder that mixed up the forms would show.
    const QString owner = QString::fromUtf8("J\u00F6rg \u20AC");
    for (const QByteArray &file :
         {bytes("[Basic]\r\n"), bytes("\xEF\xBB\xBF[Basic]\r\n"), utf16("[Basic]\r\n", true)}) {
        IniDocument doc = IniDocument::fromBytes(file);
        // This section is not in any of the three files, so the header with its umlaut has to be
        // written as well as the value.
        doc.setValue(QString::fromUtf8("B\u00E4sic"), "Owner", owner);
        // Parsed again from the bytes, so the text has gone through both encoding and decoding.
        const IniDocument reread = IniDocument::fromBytes(doc.toBytes());
        // Asked for as "owner" although written as "Owner", since names are matched without regard
        // to case.
        QCOMPARE(reread.value(QString::fromUtf8("B\u00E4sic"), "owner"),
                 std::optional<QString>(owner));
        // Text outside ASCII must not move the file to another encoding; the one without a mark,
        // for instance, gains none.
        QCOMPARE(reread.encoding(), IniDocument::fromBytes(file).encoding());
    }
}

// No application object is created, as these tests only turn bytes into documents and back and
// need no event loop.
QTEST_APPLESS_MAIN(tst_IniDocument)
#include "tst_IniDocument.moc"
