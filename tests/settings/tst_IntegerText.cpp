/*
 * Checks two ways of turning text into a 32-bit signed integer against tables of accepted and
 * refused texts. Qt Test fills each table from the method ending in _data and then runs its
 * partner once for each row. One conversion reports a refusal as an empty optional, the other by
 * throwing EConvertError, so the second test also checks the message. The second table is short:
 * it covers mainly how blanks are treated and how a refusal is reported.
 */
#include "settings/IntegerText.h"
#include "settings/UserError.h"

#include <QtTest>

using namespace torvane;

class tst_IntegerText : public QObject
{
    Q_OBJECT

private slots:
    void parseInteger_data();
    void parseInteger();
    void textToInt_data();
    void textToInt();
};

// In rows marked invalid the expected number is a mere filler and is not compared.
void tst_IntegerText::parseInteger_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("expected");

    QTest::newRow("decimal") << "42" << true << 42;
    QTest::newRow("zero") << "0" << true << 0;
    QTest::newRow("plus sign") << "+7" << true << 7;
    QTest::newRow("minus sign") << "-15" << true << -15;
    QTest::newRow("leading zeros decimal") << "000000000000012" << true << 12;
    QTest::newRow("int max") << "2147483647" << true << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, so the plain literal with a
    // minus sign would have a wider type.
    QTest::newRow("int min") << "-2147483648" << true << int(-2147483647 - 1);
    QTest::newRow("above int max") << "2147483648" << false << 0;
    QTest::newRow("plus above int max") << "+2147483648" << false << 0;
    QTest::newRow("below int min") << "-2147483649" << false << 0;
    QTest::newRow("far too long") << "99999999999999999999999" << false << 0;

    QTest::newRow("0x lower digits") << "0x1a" << true << 26;
    QTest::newRow("0x upper digits") << "0x1A" << true << 26;
    QTest::newRow("0X prefix") << "0X1A" << true << 26;
    QTest::newRow("dollar prefix") << "$1A" << true << 26;
    QTest::newRow("x prefix") << "x1A" << true << 26;
    QTest::newRow("X prefix") << "X1a" << true << 26;
    // The sign stands before the prefix; the reverse order, "$-1", is refused further down.
    QTest::newRow("negative hex") << "-0x10" << true << -16;
    QTest::newRow("plus hex") << "+$10" << true << 16;
    // Hex digits give a 32-bit pattern that is read as two's complement, so values above the
    // decimal limit are accepted: 0xFFFFFFFF is -1, although decimal 2147483648 is already
    // refused.
    QTest::newRow("all ones reads -1") << "0xFFFFFFFF" << true << -1;
    QTest::newRow("top bit set") << "$80000000" << true << int(-2147483647 - 1);
    // Negating this pattern wraps round to itself, 2^32 - 2^31 = 2^31, so the answer is the
    // smallest int again and not a refusal.
    QTest::newRow("negated top bit") << "-0x80000000" << true << int(-2147483647 - 1);
    QTest::newRow("nine digits") << "0x100000000" << false << 0;
    QTest::newRow("leading zeros do not count") << "0x000000001" << true << 1;
    QTest::newRow("hex zero") << "$0" << true << 0;

    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("trailing letters") << "12abc" << false << 0;
    QTest::newRow("letters only") << "abc" << false << 0;
    QTest::newRow("x alone") << "x" << false << 0;
    QTest::newRow("dollar alone") << "$" << false << 0;
    QTest::newRow("0x alone") << "0x" << false << 0;
    QTest::newRow("minus alone") << "-" << false << 0;
    QTest::newRow("two signs") << "--1" << false << 0;
    QTest::newRow("sign after prefix") << "$-1" << false << 0;
    QTest::newRow("hex digit in decimal") << "1A" << false << 0;
    QTest::newRow("non-hex after prefix") << "0x1G" << false << 0;
    QTest::newRow("leading blank") << " 12" << false << 0;
    QTest::newRow("trailing blank") << "12 " << false << 0;
    QTest::newRow("decimal point") << "1.5" << false << 0;
    // Unicode counts these characters as digits too, so a digit test that is not limited to 0 to 9
    // would wrongly let them in.
    QTest::newRow("non-ASCII digits") << QString::fromUtf8("\u0661\u0662") << false << 0;
    QTest::newRow("fullwidth digits") << QString::fromUtf8("\uFF11") << false << 0;
}

void tst_IntegerText::parseInteger()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, expected);

    // The namespace is needed: inside the class the bare name finds the test method itself.
    const std::optional<qint32> result = torvane::parseInteger(text);
    QCOMPARE(result.has_value(), valid);
    if (valid)
        QCOMPARE(*result, expected);
}

void tst_IntegerText::textToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("expected");

    QTest::newRow("plain") << "42" << true << 42;
    QTest::newRow("leading blanks") << " 12" << true << 12;
    QTest::newRow("leading tab and blank") << "\t 0x1A" << true << 26;
    QTest::newRow("trailing blank") << "12 " << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("blanks only") << "   " << false << 0;
    QTest::newRow("not a number") << "abc" << false << 0;
    QTest::newRow("out of range") << "2147483648" << false << 0;
}

void tst_IntegerText::textToInt()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, expected);

    if (valid) {
        QCOMPARE(torvane::textToInt(text), expected);
        return;
    }
    try {
        torvane::textToInt(text);
        // Reached only when nothing was thrown. QFAIL records the failure and returns; it does not
        // throw, so the handler below does not see it.
        QFAIL("no conversion error");
    } catch (const EConvertError &error) {
        // The message names the whole text as given, blanks included.
        QCOMPARE(error.message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

QTEST_APPLESS_MAIN(tst_IntegerText)
#include "tst_IntegerText.moc"
