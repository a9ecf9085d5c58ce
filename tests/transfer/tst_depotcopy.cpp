// What names the depot's copy of an object from an answer's headers: only a quoted strong entity
// tag of bounded length and plain characters is kept, a last change only when it is an HTTP date
// settled before the answer's own time; two copies are the same bytes only by the same tag, or,
// without a tag, by the same size and the same last change.
#include "ReaderWriter/HostServerCom/CDepotCopy.h"

#include <QtTest>

namespace {

const QByteArray cDate("Fri, 01 Jan 2027 12:00:00 GMT");
const QByteArray cHourBefore("Fri, 01 Jan 2027 11:00:00 GMT");

} // namespace

class TstDepotCopy : public QObject
{
    Q_OBJECT

private slots:
    void fromAnswer_data();
    void fromAnswer();
    void sameAs_data();
    void sameAs();
};

void TstDepotCopy::fromAnswer_data()
{
    QTest::addColumn<QByteArray>("etag");
    QTest::addColumn<QByteArray>("lastModified");
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<bool>("modifiedKept");
    QTest::addColumn<bool>("identifies");

    QTest::newRow("strong tag, settled change")
        << QByteArray("\"493e0-5f1a2b3c4d5e6\"") << cHourBefore << cDate << qint64(300000)
        << QByteArray("\"493e0-5f1a2b3c4d5e6\"") << true << true;
    QTest::newRow("blanks around the tag") << QByteArray("  \"abc\" ") << QByteArray() << QByteArray()
                                           << qint64(-1) << QByteArray("\"abc\"") << false << true;
    QTest::newRow("weak tag") << QByteArray("W/\"abc\"") << QByteArray() << QByteArray() << qint64(10)
                              << QByteArray() << false << false;
    QTest::newRow("unquoted tag") << QByteArray("abc") << QByteArray() << QByteArray() << qint64(10)
                                  << QByteArray() << false << false;
    QTest::newRow("a quote inside") << QByteArray("\"a\"b\"") << QByteArray() << QByteArray() << qint64(10)
                                    << QByteArray() << false << false;
    QTest::newRow("a control byte inside") << QByteArray("\"a\x01z\"") << QByteArray() << QByteArray()
                                           << qint64(10) << QByteArray() << false << false;
    QTest::newRow("a byte beyond ASCII inside")
        << QByteArray("\"a\xc3\xa4z\"") << QByteArray() << QByteArray() << qint64(10) << QByteArray() << false
        << false;
    const QByteArray longest = '"' + QByteArray(CDepotCopy::cMaxTagLength - 2, 'a') + '"';
    QTest::newRow("the longest tag") << longest << QByteArray() << QByteArray() << qint64(-1) << longest
                                     << false << true;
    QTest::newRow("a tag beyond the bound")
        << QByteArray('"' + QByteArray(CDepotCopy::cMaxTagLength - 1, 'a') + '"') << QByteArray()
        << QByteArray() << qint64(-1) << QByteArray() << false << false;
    QTest::newRow("a megabyte of tag") << QByteArray('"' + QByteArray(1 << 20, 'a') + '"') << QByteArray()
                                       << QByteArray() << qint64(-1) << QByteArray() << false << false;
    QTest::newRow("no tag, size and settled change")
        << QByteArray() << cHourBefore << cDate << qint64(5) << QByteArray() << true << true;
    QTest::newRow("no tag, a change a second before the answer")
        << QByteArray() << QByteArray("Fri, 01 Jan 2027 11:59:59 GMT") << cDate << qint64(5) << QByteArray()
        << false << false;
    QTest::newRow("no tag, a change after the answer")
        << QByteArray() << QByteArray("Fri, 01 Jan 2027 12:00:05 GMT") << cDate << qint64(5) << QByteArray()
        << false << false;
    QTest::newRow("no tag, no answer time")
        << QByteArray() << cHourBefore << QByteArray() << qint64(5) << QByteArray() << false << false;
    QTest::newRow("no tag, a change not a date")
        << QByteArray() << QByteArray("yesterday") << cDate << qint64(5) << QByteArray() << false << false;
    QTest::newRow("no tag, a long change")
        << QByteArray() << QByteArray(cHourBefore + QByteArray(100, ' ') + 'x') << cDate << qint64(5)
        << QByteArray() << false << false;
    QTest::newRow("no tag, no size") << QByteArray() << cHourBefore << cDate << qint64(-1) << QByteArray()
                                     << true << false;
}

void TstDepotCopy::fromAnswer()
{
    QFETCH(QByteArray, etag);
    QFETCH(QByteArray, lastModified);
    QFETCH(QByteArray, date);
    QFETCH(qint64, size);
    QFETCH(QByteArray, tag);
    QFETCH(bool, modifiedKept);
    QFETCH(bool, identifies);
    const CDepotCopy copy = CDepotCopy::fromAnswer(etag, lastModified, date, size);
    QCOMPARE(copy.tag(), tag);
    QCOMPARE(copy.size(), size < 0 ? qint64(-1) : size);
    QCOMPARE(copy.modifiedMs() >= 0, modifiedKept);
    if (modifiedKept)
        QCOMPARE(copy.modifiedMs(), CDepotCopy::parseHttpDate(lastModified));
    QCOMPARE(copy.identifies(), identifies);
    // As stored and read back: the same.
    const CDepotCopy stored(copy.tag(), copy.size(), copy.modifiedMs());
    QCOMPARE(stored.tag(), copy.tag());
    QCOMPARE(stored.identifies(), identifies);
    QCOMPARE(stored.sameAs(copy), identifies);
}

void TstDepotCopy::sameAs_data()
{
    QTest::addColumn<QByteArray>("tagA");
    QTest::addColumn<qint64>("sizeA");
    QTest::addColumn<qint64>("modifiedA");
    QTest::addColumn<QByteArray>("tagB");
    QTest::addColumn<qint64>("sizeB");
    QTest::addColumn<qint64>("modifiedB");
    QTest::addColumn<bool>("same");

    QTest::newRow("same tag") << QByteArray("\"a\"") << qint64(5) << qint64(1000) << QByteArray("\"a\"")
                              << qint64(5) << qint64(2000) << true;
    QTest::newRow("same tag, one size not told") << QByteArray("\"a\"") << qint64(5) << qint64(-1)
                                                 << QByteArray("\"a\"") << qint64(-1) << qint64(-1) << true;
    QTest::newRow("same tag, other size") << QByteArray("\"a\"") << qint64(5) << qint64(-1)
                                          << QByteArray("\"a\"") << qint64(6) << qint64(-1) << false;
    QTest::newRow("other tag, same size and change")
        << QByteArray("\"a\"") << qint64(5) << qint64(1000) << QByteArray("\"b\"") << qint64(5)
        << qint64(1000) << false;
    QTest::newRow("no tags, same size and change")
        << QByteArray() << qint64(5) << qint64(1000) << QByteArray() << qint64(5) << qint64(1000) << true;
    QTest::newRow("a tag on one side, same size and change")
        << QByteArray("\"a\"") << qint64(5) << qint64(1000) << QByteArray() << qint64(5) << qint64(1000)
        << true;
    QTest::newRow("no tags, other change")
        << QByteArray() << qint64(5) << qint64(1000) << QByteArray() << qint64(5) << qint64(2000) << false;
    QTest::newRow("no tags, other size")
        << QByteArray() << qint64(5) << qint64(1000) << QByteArray() << qint64(6) << qint64(1000) << false;
    QTest::newRow("no tags, no change told")
        << QByteArray() << qint64(5) << qint64(-1) << QByteArray() << qint64(5) << qint64(-1) << false;
    QTest::newRow("nothing known") << QByteArray() << qint64(-1) << qint64(-1) << QByteArray() << qint64(-1)
                                   << qint64(-1) << false;
    QTest::newRow("a weak tag stored") << QByteArray("W/\"a\"") << qint64(5) << qint64(-1)
                                       << QByteArray("W/\"a\"") << qint64(5) << qint64(-1) << false;
}

void TstDepotCopy::sameAs()
{
    QFETCH(QByteArray, tagA);
    QFETCH(qint64, sizeA);
    QFETCH(qint64, modifiedA);
    QFETCH(QByteArray, tagB);
    QFETCH(qint64, sizeB);
    QFETCH(qint64, modifiedB);
    QFETCH(bool, same);
    const CDepotCopy a(tagA, sizeA, modifiedA);
    const CDepotCopy b(tagB, sizeB, modifiedB);
    QCOMPARE(a.sameAs(b), same);
    QCOMPARE(b.sameAs(a), same);
}

QTEST_GUILESS_MAIN(TstDepotCopy)
#include "tst_depotcopy.moc"
