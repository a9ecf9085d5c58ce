/*
 * Checks how CVersionNumber parses, prints, orders and stores versions made of three unsigned
 * 32-bit parts. Parsing, comparing and reading take their cases from tables filled by the matching
 * _data slots, and the file tests write the printed form into a temporary folder and read it back.
 * Two rules run through the tests: the build part is printed with at least three digits, and 0.0.0
 * stands for no version, so it prints as an empty text and cannot be read or written successfully.
 */
#include "IniFile/CVersionNumber.h"
#include "TestSupport.h"

#include <QtTest>

class TestVersionNumber : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void compare_data();
    void compare();
    void readFromFile_data();
    void readFromFile();
    void writeToFile();
    void malformedKeepsFields();
};

// The refused rows show how far parsing gets. A wrong number of parts is found before anything is
// stored, so "1.2" leaves 0, 0, 0. A bad part stops it on the way, so "1.x.3" keeps the 1 and
// leaves the rest at 0.
void TestVersionNumber::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<quint32>("major");
    QTest::addColumn<quint32>("minor");
    QTest::addColumn<quint32>("build");
    QTest::addColumn<QString>("printed");
    // A malformed text (from the settings, a file or a server) is refused with a warning.
    QTest::addColumn<bool>("refused");

    QTest::newRow("plain") << "2.1.5"
                           << "." << 2u << 1u << 5u << "2.1.005" << false;
    QTest::newRow("leading zeros") << "2.1.005"
                                   << "." << 2u << 1u << 5u << "2.1.005" << false;
    QTest::newRow("three digits") << "4.0.120"
                                  << "." << 4u << 0u << 120u << "4.0.120" << false;
    // The empty part between the two dots is skipped, which leaves three parts, so the text is
    // accepted as 1.2.3.
    QTest::newRow("empty parts dropped") << "1..2.3"
                                         << "." << 1u << 2u << 3u << "1.2.003" << false;
    QTest::newRow("other separator") << "3-4-5"
                                     << "-" << 3u << 4u << 5u << "3-4-005" << false;
    // An empty text gives the null version without a warning; it does not count as malformed.
    QTest::newRow("empty") << ""
                           << "." << 0u << 0u << 0u << "" << false;
    QTest::newRow("two parts") << "1.2"
                               << "." << 0u << 0u << 0u << "" << true;
    QTest::newRow("four parts") << "1.2.3.4"
                                << "." << 0u << 0u << 0u << "" << true;
    QTest::newRow("not a number") << "1.x.3"
                                  << "." << 1u << 0u << 0u << "1.0.000" << true;
    QTest::newRow("negative") << "1.-2.3"
                              << "." << 1u << 0u << 0u << "1.0.000" << true;
    // 4294967295 is the greatest value of a quint32. The next row is greater by one, does not fit,
    // and is refused at the first part.
    QTest::newRow("largest") << "4294967295.0.1"
                             << "." << 4294967295u << 0u << 1u << "4294967295.0.001" << false;
    QTest::newRow("too large") << "4294967296.1.1"
                               << "." << 0u << 0u << 0u << "" << true;
}

void TestVersionNumber::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(quint32, major);
    QFETCH(quint32, minor);
    QFETCH(quint32, build);
    QFETCH(QString, printed);
    QFETCH(bool, refused);

    // Has to exist before the parse so that it sees the messages. A refusal must give exactly one
    // warning, an accepted text none.
    TestSupport::LogCapture log;
    const CVersionNumber v = CVersionNumber::fromString(text, separator.at(0));
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
    QCOMPARE(
        log.lines(QtWarningMsg).filter(QStringLiteral("version number refused:")).size(), refused ? 1 : 0);
    QCOMPARE(v.getMajor(), major);
    QCOMPARE(v.getMinor(), minor);
    QCOMPARE(v.getBuild(), build);
    QCOMPARE(v.toString(separator.at(0)), printed);
}

void TestVersionNumber::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order"); // -1 a<b, 0 equal, 1 a>b

    // Compared as text, "1.10.0" would come before "1.9.999"; the parts have to be compared as
    // numbers.
    QTest::newRow("minor beats build") << "1.10.0"
                                       << "1.9.999" << 1;
    QTest::newRow("major beats rest") << "2.0.0"
                                      << "1.99.999" << 1;
    QTest::newRow("equal with zeros") << "1.2.3"
                                      << "1.2.003" << 0;
    QTest::newRow("build") << "1.2.3"
                           << "1.2.4" << -1;
    // 3000000000 is above the signed 32-bit maximum of 2147483647 and would turn negative in a
    // signed comparison.
    QTest::newRow("unsigned compare") << "3000000000.0.0"
                                      << "1.0.0" << 1;
    QTest::newRow("null is smallest") << ""
                                      << "0.0.1" << -1;
}

// Checks all six operators on the same pair, so that they cannot contradict each other.
void TestVersionNumber::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    const CVersionNumber va = CVersionNumber::fromString(a);
    const CVersionNumber vb = CVersionNumber::fromString(b);
    QCOMPARE(va == vb, order == 0);
    QCOMPARE(va != vb, order != 0);
    QCOMPARE(va < vb, order < 0);
    QCOMPARE(va > vb, order > 0);
    QCOMPARE(va <= vb, order <= 0);
    QCOMPARE(va >= vb, order >= 0);
}

void TestVersionNumber::readFromFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("version");

    // Just the first line counts, and the blanks around it are removed.
    QTest::newRow("blanks and more lines") << QByteArray(" 3.4.5 \n9.9.9\n") << true << "3.4.005";
    QTest::newRow("no line end") << QByteArray("2.0.000") << true << "2.0.000";
    QTest::newRow("crlf") << QByteArray("1.2.3\r\n") << true << "1.2.003";
    QTest::newRow("empty file") << QByteArray() << false << "";
    // Well formed, yet reported as a failure, because 0.0.0 means no version.
    QTest::newRow("zero version") << QByteArray("0.0.0") << false << "";
    QTest::newRow("garbage") << QByteArray("version one") << false << "";
}

void TestVersionNumber::readFromFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, ok);
    QFETCH(QString, version);

    TestSupport::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("VERSION"));
    QVERIFY(TestSupport::writeFile(path, content));
    // Starts as 0.0.0, so the failing rows expect an empty text afterwards.
    CVersionNumber v;
    QCOMPARE(v.readFromFile(path), ok);
    QCOMPARE(v.toString(), version);
}

void TestVersionNumber::writeToFile()
{
    TestSupport::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("VERSION"));

    QVERIFY(CVersionNumber(2, 1, 5).writeToFile(path));
    QCOMPARE(TestSupport::readFile(path), QByteArray("2.1.005"));
    CVersionNumber back;
    QVERIFY(back.readFromFile(path));
    QCOMPARE(back, CVersionNumber(2, 1, 5));

    // 0.0.0 leaves an empty file and reports failure.
    QVERIFY(!CVersionNumber().writeToFile(path));
    // The file held "2.1.005" from the first write, so the failed write has still emptied it.
    QCOMPARE(TestSupport::readFile(path), QByteArray());

    QVERIFY(!CVersionNumber(1, 0, 0).writeToFile(QString()));
    QVERIFY(!CVersionNumber(1, 0, 0).writeToFile(dir.path())); // a folder
    CVersionNumber missing;
    QVERIFY(!missing.readFromFile(dir.filePath(QStringLiteral("nothing"))));
    QVERIFY(!missing.readFromFile(QString()));
}

// Uses set() on an object that already has values, which shows what a refused text leaves behind.
// "1.2" changes nothing. "5.x.1" stores the 5, turns the bad part into 0 and stops, so the build
// stays 9 and does not become 1.
void TestVersionNumber::malformedKeepsFields()
{
    CVersionNumber v(7, 8, 9);
    v.set(QStringLiteral("1.2"));
    QCOMPARE(v, CVersionNumber(7, 8, 9));
    // The bad part becomes 0 and the fields after it keep their values.
    v.set(QStringLiteral("5.x.1"));
    QCOMPARE(v, CVersionNumber(5, 0, 9));
}

QTEST_GUILESS_MAIN(TestVersionNumber)
#include "tst_versionnumber.moc"
