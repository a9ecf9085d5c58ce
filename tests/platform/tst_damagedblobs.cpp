// The list of blobs that came damaged: each version counts its damaged copies up to the bound, the
// wait before its next fetch doubles from one copy to the next, a version given up stays given up
// for whoever meets it next, another version (a new version of the file) starts afresh, and a
// version forgotten or a list cleared asks for no wait.
#include "misc/DamagedBlobs.h"

#include <QtTest>

class TstDamagedBlobs : public QObject
{
    Q_OBJECT

private slots:
    void init() { DamagedBlobs::shared().clear(); }
    void cleanup() { DamagedBlobs::shared().clear(); }

    void boundedCopiesAndGrowingWaits_data()
    {
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("givenUp");
        QTest::addColumn<qint64>("wait");
        QTest::newRow("none") << 0 << false << qint64(0);
        QTest::newRow("one") << 1 << false << DamagedBlobs::cFirstWaitMs;
        QTest::newRow("two") << 2 << false << 2 * DamagedBlobs::cFirstWaitMs;
        QTest::newRow("the bound") << DamagedBlobs::cMaxFetches << true
                                   << qMin(DamagedBlobs::cMaxWaitMs, 4 * DamagedBlobs::cFirstWaitMs);
        // Past the bound the count stays: nothing grows without end.
        QTest::newRow("past the bound") << DamagedBlobs::cMaxFetches + 5 << true
                                        << qMin(DamagedBlobs::cMaxWaitMs, 4 * DamagedBlobs::cFirstWaitMs);
    }

    void boundedCopiesAndGrowingWaits()
    {
        QFETCH(int, copies);
        QFETCH(bool, givenUp);
        QFETCH(qint64, wait);
        CDamagedObjectTries &blobs = DamagedBlobs::shared();
        QCOMPARE(blobs.givenUpMode(), CDamagedObjectTries::eKeepGivenUp);
        const QString old = DamagedBlobs::key(7, QStringLiteral("GV-OLD"));
        const qint64 now = 1000000;
        int counted = 0;
        CDamagedObjectTries::EVerdict verdict = CDamagedObjectTries::eFetchAgain;
        for (int i = 0; i < copies; ++i) {
            qint64 pause = -1;
            verdict = blobs.noteDamaged(old, now, pause, &counted);
        }
        QCOMPARE(counted, qMin(copies, DamagedBlobs::cMaxFetches));
        QCOMPARE(blobs.fetches(old), counted);
        QCOMPARE(verdict == CDamagedObjectTries::eGiveUp, givenUp);
        QCOMPARE(blobs.isGivenUp(old), givenUp);
        // The wait runs from the last damaged copy, on the caller's clock.
        QCOMPARE(blobs.waitBeforeFetch(old, now), wait);
        QCOMPARE(blobs.waitBeforeFetch(old, now + wait), qint64(0));
        // A new version of the file, and the same id in another space, start afresh.
        QCOMPARE(blobs.fetches(DamagedBlobs::key(7, QStringLiteral("GV-NEW"))), 0);
        QCOMPARE(blobs.waitBeforeFetch(DamagedBlobs::key(7, QStringLiteral("GV-NEW")), now), qint64(0));
        QCOMPARE(blobs.fetches(DamagedBlobs::key(8, QStringLiteral("GV-OLD"))), 0);
        blobs.forget(old);
        QCOMPARE(blobs.fetches(old), 0);
        QCOMPARE(blobs.waitBeforeFetch(old, now), qint64(0));
    }
};

QTEST_GUILESS_MAIN(TstDamagedBlobs)
#include "tst_damagedblobs.moc"
