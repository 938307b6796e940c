// What each key of a profile gives its field, and which keys do not give the value
// written: the one reading the window and the command-line tool both take.
#include "profile/ProfileReading.h"
#include "support/ProfileText.h"

#include <QtTest>

using namespace torvane;
using torvane::test::completeProfile;

Q_DECLARE_METATYPE(KeyProblem)

class tst_ProfileReading : public QObject
{
    Q_OBJECT

private slots:
    void notAProfile_data();
    void notAProfile();
    void oneKey_data();
    void oneKey();
    void standInOfAHeldValue_data();
    void standInOfAHeldValue();
};

void tst_ProfileReading::notAProfile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("isProfile");
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("keys without a section") << QByteArray("LBP=42\nLC=20\n") << false;
    QTest::newRow("other sections only") << QByteArray("[Shop]\nLBP=42\n") << false;
    QTest::newRow("binary") << QByteArray("\x7f\x45\x4c\x46\x00\x01=[\x00", 9) << false;
    QTest::newRow("one section, no keys") << QByteArray("[Throttle Handle]\n") << true;
    QTest::newRow("section name in another case") << QByteArray("[pedal assist]\n") << true;
    QTest::newRow("complete") << completeProfile() << true;
}

// A text with none of the three sections is no profile; one with any of them is one,
// however few of its keys it holds.
void tst_ProfileReading::notAProfile()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, isProfile);
    const ProfileReading reading = readProfile(text);
    QCOMPARE(reading.isProfile, isProfile);
    if (!isProfile)
        QCOMPARE(int(reading.findings.size()), kProfileKeyCount); // every key missing
    if (text == completeProfile())
        QVERIFY(reading.findings.empty());
}

void tst_ProfileReading::oneKey_data()
{
    QTest::addColumn<QString>("change"); // for completeProfile
    QTest::addColumn<int>("row");        // the key's row in the table
    QTest::addColumn<int>("value");      // what the field is given
    QTest::addColumn<int>("problem");    // -1: none
    QTest::addColumn<int>("line");

    const int none = -1;
    const auto p = [](KeyProblem k) { return int(k); };
    // Row numbers: LBP 0, LC 1, ALC3 5, WD 22, SMM 23, PT 25, SSM 28, CD 33, MODE 38.
    QTest::newRow("LBP at the lists' bottom") << "Basic/LBP=18" << 0 << 18 << none << 2;
    QTest::newRow("LBP at the lists' top") << "Basic/LBP=55" << 0 << 55 << none << 2;
    QTest::newRow("LBP below every list")
        << "Basic/LBP=17" << 0 << 10 << p(KeyProblem::NotInList) << 2;
    QTest::newRow("LBP negative") << "Basic/LBP=-1" << 0 << 10 << p(KeyProblem::NotInList) << 2;
    QTest::newRow("LBP beyond 32 bits")
        << "Basic/LBP=99999999999" << 0 << 10 << p(KeyProblem::NotANumber) << 2;
    QTest::newRow("LBP letters") << "Basic/LBP=abc" << 0 << 10 << p(KeyProblem::NotANumber) << 2;
    QTest::newRow("LBP in hexadecimal") << "Basic/LBP=0x2A" << 0 << 42 << none << 2;
    QTest::newRow("LC with a letter O")
        << "Basic/LC=2O" << 1 << 10 << p(KeyProblem::NotANumber) << 3;
    QTest::newRow("LC missing") << "Basic/LC" << 1 << 10 << p(KeyProblem::Missing) << 0;
    QTest::newRow("LC at the most") << "Basic/LC=255" << 1 << 255 << none << 3;
    QTest::newRow("LC above the most")
        << "Basic/LC=300" << 1 << 300 << p(KeyProblem::OutOfRange) << 3;
    QTest::newRow("ALC3 below the least")
        << "Basic/ALC3=-5" << 5 << -5 << p(KeyProblem::OutOfRange) << 7;
    QTest::newRow("WD last item") << "Basic/WD=15" << 22 << 15 << none << 24;
    QTest::newRow("WD past the items")
        << "Basic/WD=16" << 22 << 10 << p(KeyProblem::NotInList) << 24;
    QTest::newRow("WD without selection")
        << "Basic/WD=-1" << 22 << 10 << p(KeyProblem::NotInList) << 24;
    QTest::newRow("SMM 77") << "Basic/SMM=77" << 23 << 0 << p(KeyProblem::NotInList) << 25;
    QTest::newRow("PT 99") << "Pedal Assist/PT=99" << 25 << 0 << p(KeyProblem::NotInList) << 28;
    QTest::newRow("SSM 99") << "Pedal Assist/SSM=99" << 28 << 0 << p(KeyProblem::NotInList) << 31;
    QTest::newRow("CD 20") << "Pedal Assist/CD=20" << 33 << 20 << p(KeyProblem::OutOfRange) << 36;
    QTest::newRow("MODE -1") << "Throttle Handle/MODE=-1" << 38 << 0 << p(KeyProblem::NotInList)
                             << 42;
    QTest::newRow("MODE missing") << "Throttle Handle/MODE" << 38 << 0 << p(KeyProblem::Missing)
                                  << 0;
}

// Each key alone: the value its field gets, and the one finding it makes, if any.
void tst_ProfileReading::oneKey()
{
    QFETCH(QString, change);
    QFETCH(int, row);
    QFETCH(int, value);
    QFETCH(int, problem);
    QFETCH(int, line);

    const ProfileReading reading = readProfile(completeProfile({change}));
    QVERIFY(reading.isProfile);
    QCOMPARE(reading.values[size_t(row)], value);
    if (problem < 0) {
        QVERIFY(reading.findings.empty());
        return;
    }
    QCOMPARE(int(reading.findings.size()), 1);
    const KeyFinding &finding = reading.findings.front();
    QCOMPARE(finding.row, row);
    QCOMPARE(int(finding.problem), problem);
    QCOMPARE(finding.line, line);
}

void tst_ProfileReading::standInOfAHeldValue_data()
{
    QTest::addColumn<QString>("change"); // for completeProfile
    QTest::addColumn<QByteArray>("held");
    QTest::addColumn<bool>("found"); // the key is named as giving another value
    // A backup of a controller with a 10 V cut-off (outside every list) keeps the key's
    // default, 10, for the readers that skip the held values; this reader takes the held 10.
    QTest::newRow("cut-off held, its key's default outside the lists")
        << "Basic/LBP=10" << QByteArray("[Held Basic]\r\nLBP=10\r\n") << false;
    QTest::newRow("current decay held beyond its range")
        << "Pedal Assist/CD=20" << QByteArray("[Held Pedal Assist]\r\nCD=20\r\n") << false;
    QTest::newRow("no held value") << "Basic/LBP=10" << QByteArray() << true;
    QTest::newRow("another key held")
        << "Basic/LBP=10" << QByteArray("[Held Basic]\r\nLC=99\r\n") << true;
    QTest::newRow("a held value that is no byte")
        << "Basic/LBP=10" << QByteArray("[Held Basic]\r\nLBP=300\r\n") << true;
}

// The key of a value the profile holds as a controller held it stands in for other readers:
// what it says is not the value this reader gives, so it is no finding.
void tst_ProfileReading::standInOfAHeldValue()
{
    QFETCH(QString, change);
    QFETCH(QByteArray, held);
    QFETCH(bool, found);
    const ProfileReading reading = readProfile(completeProfile({change}) + held);
    QCOMPARE(reading.findings.size() == 1, found);
    QCOMPARE(reading.findings.empty(), !found);
}

QTEST_GUILESS_MAIN(tst_ProfileReading)
#include "tst_ProfileReading.moc"
