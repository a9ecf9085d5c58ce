/*
 * Checks the filter chain, which is built from numeric filter types: what a packet looks like
 * after the chain, that the way back restores it, and that a finalized chain is empty and passes
 * data on unchanged. The table rows drive one generic test; the others pin that filter objects are
 * shared between chains and that removal reports whether it found anything.
 */
#include "ipcChannel/CChannelFilterManagement.h"

#include <QtTest>

// The filter chain: shared filters, order and the way back.
class TestChannelFilters : public QObject
{
    Q_OBJECT

private slots:
    void chains_data();
    void chains();
    void sharedFilters();
    void removeMissing();
};

void TestChannelFilters::chains_data()
{
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QByteArray>("filtered");
    // The length 11 counts the nine characters of the tag, a zero byte and 0xff; without it the
    // array would end at the zero.
    const QByteArray packet("<quorvex>\0\xff", 11);
    QTest::newRow("empty chain") << QList<int>() << packet << packet;
    QTest::newRow("empty packet") << QList<int> {2} << QByteArray() << QByteArray();
    QTest::newRow("null filter") << QList<int> {0} << packet << packet;
    QTest::newRow("base64") << QList<int> {2} << packet << packet.toBase64();
    QTest::newRow("base64 twice") << QList<int> {2, 2} << packet << packet.toBase64().toBase64();
    QTest::newRow("null and base64") << QList<int> {1, 2, 0} << packet << packet.toBase64();
}

void TestChannelFilters::chains()
{
    QFETCH(QList<int>, types);
    QFETCH(QByteArray, packet);
    QFETCH(QByteArray, filtered);
    CChannelFilterManagement chain;
    QVERIFY(chain.initialize());
    for (int type : types)
        QVERIFY(chain.addFilter(type));
    QCOMPARE(chain.filterCount(), types.size());
    QCOMPARE(chain.filter(packet), filtered);
    QCOMPARE(chain.defilter(filtered), packet);
    chain.finalize();
    QCOMPARE(chain.filterCount(), 0);
    QCOMPARE(chain.filter(packet), packet);
}

void TestChannelFilters::sharedFilters()
{
    IChannelFilterInterface *one = CChannelFilterManagement::getFilter(1);
    QVERIFY(one);
    // Type 1 yields a filter that reports type 0, yet it is another object than the one for 0, so
    // the reported type does not lead back to the object.
    QCOMPARE(one->getType(), 0);
    QCOMPARE(CChannelFilterManagement::getFilter(1), one);
    QVERIFY(CChannelFilterManagement::getFilter(0) != one);
    QCOMPARE(CChannelFilterManagement::getFilter(2)->getType(), 2);
    QCOMPARE(
        CChannelFilterManagement::getFilter(2)->getIChannelFilter(), CChannelFilterManagement::getFilter(2));

    CChannelFilterManagement a;
    CChannelFilterManagement b;
    QVERIFY(a.addFilter(2));
    QVERIFY(a.addFilter(2));
    QVERIFY(b.addFilter(2));
    // Two entries in one chain work like one entry applied twice.
    QCOMPARE(a.filter("x"), b.filter(b.filter("x")));
    // One removal takes every entry of the type.
    QVERIFY(a.removeFilter(2));
    QCOMPARE(a.filterCount(), 0);
}

void TestChannelFilters::removeMissing()
{
    CChannelFilterManagement chain;
    QVERIFY(chain.addFilter(0));
    QVERIFY(!chain.removeFilter(2));
    QCOMPARE(chain.filterCount(), 1);
}

QTEST_GUILESS_MAIN(TestChannelFilters)
#include "tst_channelfilters.moc"
