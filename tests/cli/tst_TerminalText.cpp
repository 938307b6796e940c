// Text from a controller or a file, made safe for a terminal.
#include "cli/TerminalText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace torvane::cli;

// Tests escapedText() and escapedLine() against a table of expected strings, and escapedJson() by
// parsing its result back.
class tst_TerminalText : public QObject
{
    Q_OBJECT

private slots:
    void escapes_data();
    void escapes();
    void jsonKeepsItsMeaning();
};

void tst_TerminalText::escapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("asText"); // escapedText
    QTest::addColumn<QString>("asLine"); // escapedLine

    const auto s = [](const char16_t *text) { return QString::fromUtf16(text); };
    QTest::newRow("plain text stays")
        << s(u"Wheel Diameler 26 °C Ω") << s(u"Wheel Diameler 26 °C Ω")
        << s(u"Wheel Diameler 26 °C Ω");
    QTest::newRow("clear screen") << s(u"\x1b[2J") << s(u"\\x1b[2J") << s(u"\\x1b[2J");
    // The one row whose two results differ: escapedLine() keeps the newline as it is, while
    // escapedText() spells it out; both escape return and tab.
    QTest::newRow("newline, return, tab")
        << s(u"a\nb\rc\td") << s(u"a\\nb\\rc\\td") << s(u"a\nb\\rc\\td");
    // The literals are split after \x9b because a hex escape takes in every hex digit that
    // follows, and the 2 would join it.
    QTest::newRow("DEL and C1 controls") << s(u"\x7f\x9b"
                                              u"2J\x85")
                                         << s(u"\\x7f\\x9b"
                                              u"2J\\x85")
                                         << s(u"\\x7f\\x9b"
                                              u"2J\\x85");
    // Built from a QChar, since fromUtf16() without a length stops at the first null.
    QTest::newRow("NUL") << QString(QChar(0)) << s(u"\\x00") << s(u"\\x00");
    QTest::newRow("reordering and separators")
        << s(u"ab\u202Ecd\u2066\u2028") << s(u"ab\\u202ecd\\u2066\\u2028")
        << s(u"ab\\u202ecd\\u2066\\u2028");
}

void tst_TerminalText::escapes()
{
    QFETCH(QString, text);
    QFETCH(QString, asText);
    QFETCH(QString, asLine);
    QCOMPARE(escapedText(text), asText);
    QCOMPARE(escapedLine(text), asLine);
}

void tst_TerminalText::jsonKeepsItsMeaning()
{
    // Every character a terminal would act on, inside a value: escaped, and read back
    // the same.
    QString value;
    for (ushort u = 0; u < 0xA0; ++u)
        value += QChar(u);
    // The accented letter needs no escape, so the check below lets it through, but it too must
    // survive the round trip.
    value += QStringLiteral("\u202E\u2028\u00e9");
    const QString json = escapedJson(QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("identity"), value}}).toJson()));
    // Raw newlines may appear because toJson() indents by default; the value's own newline is
    // already an escape by then.
    for (const QChar c : json)
        QVERIFY2(c == QLatin1Char('\n') ||
                     (c >= QChar(0x20) && (c < QChar(0x7f) || c > QChar(0x9f)) &&
                      c != QChar(0x202E) && c != QChar(0x2028)),
                 qPrintable(QString::number(c.unicode(), 16)));
    QJsonParseError error;
    const QJsonDocument back = QJsonDocument::fromJson(json.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(back.object().value(QStringLiteral("identity")).toString(), value);
}

QTEST_GUILESS_MAIN(tst_TerminalText)
#include "tst_TerminalText.moc"
