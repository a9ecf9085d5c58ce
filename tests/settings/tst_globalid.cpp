/*
 * Checks the identifiers CGlobalIDGenerator builds. The time, random and counter parts are fed
 * fixed numbers and compared as exact text, while whole identifiers are tested for their shape,
 * for a counter that steps by one and for staying distinct across eight threads. counterLow()
 * turns the last eight characters back into a number for that step check. The account identifiers
 * are derived from a space, a user and a server instead, so they are tested for being the same or
 * different between pairs of accounts.
 */
#include "IniFile/CGlobalIDGenerator.h"

#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QtTest>

class TestGlobalID : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls parts_data() first and then runs parts() once for each row it added;
    // accountMemberID() works the same way.
    void parts_data();
    void parts();
    void format();
    void counterAdvances();
    void uniqueAcrossThreads();
    void accountMemberID_data();
    void accountMemberID();
};

void TestGlobalID::parts_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<quint32>("value");
    QTest::addColumn<QString>("expected");

    // Pair k of the text is the byte (value >> 4k) & 0xFF, so neighbouring pairs share a digit:
    // 0x12345678 gives 78, 67, 56, 45, 34, 23, 12 and last 01.
    QTest::newRow("time 12345678") << "time" << 0x12345678u << "7867564534231201";
    QTest::newRow("time 0") << "time" << 0u << "0000000000000000";
    QTest::newRow("time max") << "time" << 0xFFFFFFFFu << "ffffffffffffff0f";
    // Digit k is (value >> 4k) % 10: 1234567 gives 7, then 77160 gives 0, 4822 gives 2, 301 gives
    // 1, 18 gives 8, 1 gives 1 and 0 gives 0.
    QTest::newRow("random 1234567") << "random" << 1234567u << "7021810";
    QTest::newRow("random 0") << "random" << 0u << "0000000";
    QTest::newRow("random max") << "random" << 10000000u << "0021290";
    QTest::newRow("counter 000ABCDE") << "counter" << 0x000ABCDEu << "decdbcab";
    QTest::newRow("counter 1") << "counter" << 1u << "01000000";
}

void TestGlobalID::parts()
{
    QFETCH(QString, part);
    QFETCH(quint32, value);
    QFETCH(QString, expected);
    QString text;
    if (part == QLatin1String("time"))
        text = CGlobalIDGenerator::timePart(value);
    else if (part == QLatin1String("random"))
        text = CGlobalIDGenerator::randomPart(value);
    else
        text = CGlobalIDGenerator::counterPart(value);
    QCOMPARE(text, expected);
}

void TestGlobalID::format()
{
    // Upper case here, though the parts come back in lower case. The fixed 0 is the seventh random
    // digit: it comes from value >> 24, which is 0 for values up to 10000000.
    const QRegularExpression shape(QStringLiteral("\\A[0-9A-F]{16}[0-9]{6}0[0-9A-F]{8}\\z"));
    for (int i = 0; i < 200; ++i) {
        const QString id = CGlobalIDGenerator::createGlobalID();
        QCOMPARE(id.size(), 31);
        QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
    }
}

// The counter part of C is c1 c0 c2 c1 c3 c2 c4 c3: its last hex digit is c3,
// its first two c1 c0. Read back c0..c4 to compare neighbouring identifiers.
static quint32 counterLow(const QString &id)
{
    const QString part = id.right(8);
    bool ok = false;
    const quint32 c0 = part.mid(1, 1).toUInt(&ok, 16);
    const quint32 c1 = part.mid(0, 1).toUInt(&ok, 16);
    const quint32 c2 = part.mid(2, 1).toUInt(&ok, 16);
    const quint32 c3 = part.mid(4, 1).toUInt(&ok, 16);
    const quint32 c4 = part.mid(6, 1).toUInt(&ok, 16);
    // The part shows bits 0 to 19 of the counter only. decdbcab gives c0 = e, c1 = d, c2 = c, c3 =
    // b and c4 = a, so 0xABCDE.
    return c0 | (c1 << 4) | (c2 << 8) | (c3 << 12) | (c4 << 16);
}

void TestGlobalID::counterAdvances()
{
    const QString a = CGlobalIDGenerator::createGlobalID();
    const QString b = CGlobalIDGenerator::createGlobalID();
    QVERIFY(a.right(8) != b.right(8));
    // The mask lets the step wrap with the visible bits: after 0xFFFFF comes 0.
    QCOMPARE((counterLow(a) + 1) & 0xFFFFF, counterLow(b));
}

void TestGlobalID::uniqueAcrossThreads()
{
    const int threads = 8;
    const int perThread = 500;
    QVector<QStringList> results(threads);
    QList<QThread *> workers;
    for (int t = 0; t < threads; ++t) {
        // results has its full size before this, so the pointer stays valid, and each thread
        // appends to a list of its own without a lock.
        QStringList *out = &results[t];
        workers << QThread::create([out, perThread] {
            for (int i = 0; i < perThread; ++i)
                out->append(CGlobalIDGenerator::createGlobalID());
        });
    }
    for (QThread *w : workers)
        w->start();
    for (QThread *w : workers) {
        QVERIFY(w->wait(20000));
        delete w;
    }
    QSet<QString> all;
    QSet<QString> counters;
    for (const QStringList &list : results) {
        for (const QString &id : list) {
            all.insert(id);
            counters.insert(id.right(8));
        }
    }
    QCOMPARE(all.size(), threads * perThread);
    // Every identifier took its own counter value.
    QCOMPARE(counters.size(), threads * perThread);
}

void TestGlobalID::accountMemberID_data()
{
    // Two accounts (space, user, registration server); whether they name the same member.
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<bool>("same");

    const QStringList anna {"GSPACE-1", "anna", "reg.example.org"};
    QTest::newRow("the same account") << anna << anna << true;
    QTest::newRow("letter case of name and server")
        << anna << QStringList {"GSPACE-1", "Anna", "REG.example.org"} << true;
    QTest::newRow("another space") << anna << QStringList {"GSPACE-2", "anna", "reg.example.org"} << false;
    QTest::newRow("another user") << anna << QStringList {"GSPACE-1", "bert", "reg.example.org"} << false;
    QTest::newRow("another server") << anna << QStringList {"GSPACE-1", "anna", "other.example.org"} << false;
    // Both triples join to GSPACE-1annaxreg, so plain concatenation would give them one
    // identifier.
    QTest::newRow("parts do not run into each other")
        << QStringList {"GSPACE-1", "anna", "xreg"} << QStringList {"GSPACE-1", "annax", "reg"} << false;
    QTest::newRow("no registration server")
        << QStringList {"GSPACE-1", "anna", ""} << QStringList {"GSPACE-1", "anna", ""} << true;
}

void TestGlobalID::accountMemberID()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(bool, same);
    const QString a = CGlobalIDGenerator::accountMemberID(first.at(0), first.at(1), first.at(2));
    const QString b = CGlobalIDGenerator::accountMemberID(second.at(0), second.at(1), second.at(2));
    const QRegularExpression shape(QStringLiteral("\\A[0-9A-F]{31}\\z"));
    QVERIFY2(shape.match(a).hasMatch(), qPrintable(a));
    QVERIFY2(shape.match(b).hasMatch(), qPrintable(b));
    QCOMPARE(a == b, same);
    // Without a space or a user name there is no account to name.
    QVERIFY(CGlobalIDGenerator::accountMemberID(QString(), first.at(1), first.at(2)).isEmpty());
    QVERIFY(CGlobalIDGenerator::accountMemberID(first.at(0), QString(), first.at(2)).isEmpty());
}

QTEST_GUILESS_MAIN(TestGlobalID)
#include "tst_globalid.moc"
