// The list of blobs that came damaged: each version counts its damaged copies up to the bound, the
// wait before its next fetch doubles from one copy to the next, another version (a new version of
// the file) starts afresh, and a version forgotten or a list cleared asks for no wait.
#include "cryptography/CDamagedBlobs.h"

#include <QtTest>

class TstDamagedBlobs : public QObject
{
    Q_OBJECT

private slots:
    void init() { CDamagedBlobs::instance().clear(); }
    void cleanup() { CDamagedBlobs::instance().clear(); }

    void boundedCopiesAndGrowingWaits_data()
    {
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("givenUp");
        QTest::addColumn<qint64>("wait");
        QTest::newRow("none") << 0 << false << qint64(0);
        QTest::newRow("one") << 1 << false << CDamagedBlobs::cFirstWaitMs;
        QTest::newRow("two") << 2 << false << 2 * CDamagedBlobs::cFirstWaitMs;
        QTest::newRow("the bound") << CDamagedBlobs::cMaxDamagedFetches << true
                                   << qMin(CDamagedBlobs::cMaxWaitMs, 4 * CDamagedBlobs::cFirstWaitMs);
        // Past the bound the count stays: nothing grows without end.
        QTest::newRow("past the bound") << CDamagedBlobs::cMaxDamagedFetches + 5 << true
                                        << qMin(CDamagedBlobs::cMaxWaitMs, 4 * CDamagedBlobs::cFirstWaitMs);
    }

    void boundedCopiesAndGrowingWaits()
    {
        QFETCH(int, copies);
        QFETCH(bool, givenUp);
        QFETCH(qint64, wait);
        CDamagedBlobs &blobs = CDamagedBlobs::instance();
        const qint64 now = 1000000;
        int counted = 0;
        for (int i = 0; i < copies; ++i)
            counted = blobs.noteDamaged(7, QStringLiteral("GV-OLD"), now);
        QCOMPARE(counted, qMin(copies, CDamagedBlobs::cMaxDamagedFetches));
        QCOMPARE(blobs.damagedCopies(7, QStringLiteral("GV-OLD")), counted);
        QCOMPARE(CDamagedBlobs::isGivenUp(counted), givenUp);
        // The wait runs from the last damaged copy, on the caller's clock.
        QCOMPARE(blobs.waitBeforeFetch(7, QStringLiteral("GV-OLD"), now), wait);
        QCOMPARE(blobs.waitBeforeFetch(7, QStringLiteral("GV-OLD"), now + wait), qint64(0));
        // A new version of the file, and the same id in another space, start afresh.
        QCOMPARE(blobs.damagedCopies(7, QStringLiteral("GV-NEW")), 0);
        QCOMPARE(blobs.waitBeforeFetch(7, QStringLiteral("GV-NEW"), now), qint64(0));
        QCOMPARE(blobs.damagedCopies(8, QStringLiteral("GV-OLD")), 0);
        blobs.forget(7, QStringLiteral("GV-OLD"));
        QCOMPARE(blobs.damagedCopies(7, QStringLiteral("GV-OLD")), 0);
        QCOMPARE(blobs.waitBeforeFetch(7, QStringLiteral("GV-OLD"), now), qint64(0));
    }
};

QTEST_GUILESS_MAIN(TstDamagedBlobs)
#include "tst_damagedblobs.moc"
