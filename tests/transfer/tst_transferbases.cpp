// The bases of the transfer framework: objects made by id, the choice of the
// physical protocol for a URL, the connections of a logical protocol, the local
// file of a transfer object and the hand-over of reply data.
#include "ReaderWriter/HostServerCom/AProtocol.h"
#include "ReaderWriter/HostServerCom/CHostServerTransferData.h"
#include "misc/CPrototypeFactory.h"

#include <QtTest>

#include <memory>

class tst_TransferBases : public QObject
{
    Q_OBJECT

private slots:
    void lengthFromHeaders_data();
    void lengthFromHeaders();
};

void tst_TransferBases::lengthFromHeaders_data()
{
    QTest::addColumn<QByteArray>("k1Length");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<QByteArray>("contentLength");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("length");

    QTest::newRow("own header") << QByteArray("1234") << QByteArray("bytes 0-9/99") << QByteArray("10") << true
                                << QByteArray("1234");
    QTest::newRow("own header zero: range total") << QByteArray("0") << QByteArray("bytes 0-9/99")
                                                  << QByteArray("10") << true << QByteArray("99");
    QTest::newRow("no own header: range total") << QByteArray() << QByteArray("bytes 0-9/99") << QByteArray("10")
                                                << true << QByteArray("99");
    QTest::newRow("unknown range total: plain length") << QByteArray() << QByteArray("bytes 0-9/*")
                                                       << QByteArray("10") << true << QByteArray("10");
    QTest::newRow("plain length only") << QByteArray() << QByteArray() << QByteArray("10") << true
                                       << QByteArray("10");
    QTest::newRow("nothing") << QByteArray() << QByteArray() << QByteArray() << true << QByteArray();
    QTest::newRow("own header not a number") << QByteArray("12a") << QByteArray() << QByteArray("10") << false
                                             << QByteArray();
    QTest::newRow("negative") << QByteArray("-5") << QByteArray() << QByteArray() << false << QByteArray();
    QTest::newRow("range total not a number") << QByteArray() << QByteArray("bytes 0-9/x9") << QByteArray("10")
                                              << false << QByteArray();
    QTest::newRow("beyond 64 bits") << QByteArray("18446744073709551616") << QByteArray() << QByteArray()
                                    << false << QByteArray();
    QTest::newRow("largest 64-bit") << QByteArray("18446744073709551615") << QByteArray() << QByteArray()
                                    << true << QByteArray("18446744073709551615");
}

void tst_TransferBases::lengthFromHeaders()
{
    QFETCH(QByteArray, k1Length);
    QFETCH(QByteArray, contentRange);
    QFETCH(QByteArray, contentLength);
    QFETCH(bool, ok);
    QFETCH(QByteArray, length);

    // Guarded data lives on the heap and goes with its last hold.
    std::unique_ptr<CHostServerTransferData, IGuardedEmit::Releaser> data(new CHostServerTransferData);
    QCOMPARE(data->setLengthFromHeaders(k1Length, contentRange, contentLength), ok);
    QCOMPARE(data->getLength(), length);
    quint64 value = 0;
    QCOMPARE(data->getLengthValue(value), ok && !length.isEmpty());
}

QTEST_GUILESS_MAIN(tst_TransferBases)
#include "tst_transferbases.moc"
