#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "TestSupport.h"
#include "archiver/CArchiver.h"
#include "jobs/CArchiveJob.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

const QDateTime cStart = QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0), Qt::UTC);

CArchiveJob *createFile(quint32 space, const QString &name, bool force = false)
{
    CArchiveJob *job = CArchiveJob::mkCreateFileJob(
        space, 0, CModuleTypes::eWatcher, QStringLiteral("/docs/"), name, cStart, 10);
    job->m_Force = force;
    return job;
}

CArchiveJob *createDirectory(quint32 space, const QString &name)
{
    return CArchiveJob::mkCreateDirectoryJob(
        space, 0, CModuleTypes::eWatcher, QStringLiteral("/docs/"), name, cStart);
}

CArchiveJob *deleteFile(quint32 space, const QString &name)
{
    return CArchiveJob::mkDeleteFileJob(
        space, 0, CModuleTypes::eWatcher, QStringLiteral("/docs/"), name, cStart);
}

// A queue worker without job workers, on a clock the test moves.
class CQueueFixture
{
public:
    CQueueFixture()
        : archiver(CArchiver::eWithoutWorkers)
    {
        archiver.setClock([this]() { return now; });
    }
    ~CQueueFixture() { archiver.finalize(); }

    // Takes every delayed job out, in service order; the caller releases them.
    QList<CArchiveJob *> takeDelayed()
    {
        QList<CArchiveJob *> jobs;
        CArchiveJob *job = nullptr;
        while (archiver.getNextDelayedArchiveJob(&job))
            jobs << job;
        return jobs;
    }

    QDateTime now = cStart;
    CArchiver archiver;
};

void releaseAll(const QList<CArchiveJob *> &jobs)
{
    for (CArchiveJob *job : jobs)
        IGuardedEmit::deleteEvent(job);
}

} // namespace

class TestArchiverQueueWorker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerInterfacePayloadMetaTypes();
        m_LiveJobs = CArchiveJob::getCount();
    }
    void cleanup() { QCOMPARE(CArchiveJob::getCount(), m_LiveJobs); }

    void deactivatedSpaceDropsJobsOnArrivalAndHandOut();
    void sharedJobIsCopiedBeforeItIsQueued();
    void delaySchedule_data();
    void delaySchedule();
    void firstDelayedJobWakesTheDelayedWorker();
    void delayAnnouncesFileJobsOnly();
    void jobOfAnyKindWaitsAfterAFailure();
    void twinOfDelayedJobWakesIt_data();
    void twinOfDelayedJobWakesIt();
    void wokenJobWaitsTheShortestDelayOnce_data();
    void wokenJobWaitsTheShortestDelayOnce();
    void heldOpenFileKeepsLongestWait();
    void forcingMakesFileJobsDueNow();
    void forcingAgainKeepsTheForcedJobDue();
    void forcingSpaceWithoutDelayedJobsDoesNothing();
    void removeAllJobsKeepsOtherSpaces();
    void statusSignalsOfStartAndStop();

private:
    int m_LiveJobs = 0;
};

void TestArchiverQueueWorker::deactivatedSpaceDropsJobsOnArrivalAndHandOut()
{
    CQueueFixture f;
    f.archiver.onNewArchiveJob(createFile(1, QStringLiteral("queued-before.txt")));
    f.archiver.onNewArchiveJob(createFile(2, QStringLiteral("other-space.txt")));
    QCOMPARE(f.archiver.getArchiveJobCount(), 2);

    f.archiver.deactivateSpace(1);
    QVERIFY(f.archiver.isSpaceExcluded(1));
    f.archiver.onNewArchiveJob(createFile(1, QStringLiteral("arriving.txt")));
    QCOMPARE(f.archiver.getArchiveJobCount(1), 1);

    // The job queued before is dropped when its turn comes; the hand-out goes on to the other
    // space's job instead of answering "none" while a job waits.
    CArchiveJob *job = nullptr;
    QVERIFY(f.archiver.getNextArchiveJob(&job));
    QVERIFY(job);
    QCOMPARE(job->m_SpaceID, 2u);
    IGuardedEmit::deleteEvent(job);
    job = nullptr;
    QVERIFY(!f.archiver.getNextArchiveJob(&job));
    QVERIFY(!job);
    QVERIFY(!f.archiver.archiveJobsExists());

    f.archiver.activateSpace(1);
    QVERIFY(!f.archiver.isSpaceExcluded(1));
    f.archiver.onNewArchiveJob(createFile(1, QStringLiteral("after.txt")));
    QCOMPARE(f.archiver.getArchiveJobCount(1), 1);
}

void TestArchiverQueueWorker::sharedJobIsCopiedBeforeItIsQueued()
{
    CQueueFixture f;
    CArchiveJob *received = createFile(1, QStringLiteral("shared.txt"));
    received->onEmitting(1); // a second receiver holds it too
    f.archiver.onNewArchiveJob(received);
    QCOMPARE(received->getConnectionCount(), 1);

    CArchiveJob *queued = nullptr;
    QVERIFY(f.archiver.getNextArchiveJob(&queued));
    QVERIFY(queued != received);
    QCOMPARE(queued->m_TargetName, received->m_TargetName);
    f.archiver.delayArchiveJob(queued);
    QVERIFY(received->m_DelayedUntil.isNull());
    QCOMPARE(received->m_DelayCount, 0);

    IGuardedEmit::deleteEvent(received);
}

void TestArchiverQueueWorker::delaySchedule_data()
{
    QTest::addColumn<int>("delayCount");
    QTest::addColumn<int>("seconds");
    const int expected[] = {2, 4, 8, 12, 16, 20, 24, 28, 32, 36, 60, 60, 60};
    for (int n = 0; n < 13; ++n)
        QTest::addRow("count %d", n) << n << expected[n];
    QTest::newRow("count 500") << 500 << 60;
}

void TestArchiverQueueWorker::delaySchedule()
{
    QFETCH(int, delayCount);
    QFETCH(int, seconds);
    QCOMPARE(CArchiver::delaySecondsForCount(delayCount), seconds);

    CQueueFixture f;
    CArchiveJob *job = createFile(1, QStringLiteral("a.txt"));
    job->m_DelayCount = delayCount;
    job->m_Size = 77;
    f.now = cStart.addSecs(3600);
    f.archiver.delayArchiveJob(job);

    const QList<CArchiveJob *> delayed = f.takeDelayed();
    QCOMPARE(delayed.size(), 1);
    QCOMPARE(delayed.first()->m_DelayedUntil, f.now.addSecs(seconds));
    QCOMPARE(delayed.first()->m_DelayCount, delayCount + 1);
    QCOMPARE(delayed.first()->m_DelayedSize, qint64(77));
    releaseAll(delayed);
}

void TestArchiverQueueWorker::firstDelayedJobWakesTheDelayedWorker()
{
    CQueueFixture f;
    QSignalSpy wake(&f.archiver, &CArchiver::doStartDelayed);
    f.archiver.delayArchiveJob(createFile(1, QStringLiteral("a.txt")));
    QCOMPARE(wake.count(), 1);
    f.archiver.delayArchiveJob(createFile(2, QStringLiteral("b.txt")));
    QCOMPARE(wake.count(), 1);
    QCOMPARE(f.archiver.getDelayedJobCount(), 2);
    QVERIFY(f.archiver.delayedArchiveJobsExists());
}

void TestArchiverQueueWorker::delayAnnouncesFileJobsOnly()
{
    CQueueFixture f;
    QSignalSpy delayed(&f.archiver, &CArchiver::fileDelayed);
    QSignalSpy unDelayed(&f.archiver, &CArchiver::fileUnDelayed);

    CArchiveJob *file = createFile(4, QStringLiteral("report.odt"));
    file->m_FileID = 31;
    f.archiver.delayArchiveJob(file);
    QCOMPARE(delayed.count(), 1);
    QCOMPARE(delayed.first(),
        QVariantList() << quint32(4) << QStringLiteral("/docs/") << QStringLiteral("report.odt")
                       << quint32(31));

    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("ASSERT: \"false\"")));
    f.archiver.delayArchiveJob(deleteFile(4, QStringLiteral("gone.odt")));
    QCOMPARE(delayed.count(), 1);

    CArchiveJob *done = createFile(4, QStringLiteral("report.odt"));
    done->m_FileID = 31;
    f.archiver.signalDelayedInfo(done, false);
    QCOMPARE(unDelayed.count(), 1);
    QCOMPARE(unDelayed.first().at(2).toString(), QStringLiteral("report.odt"));
    IGuardedEmit::deleteEvent(done);

    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("ASSERT: \"job\"")));
    f.archiver.signalDelayedInfo(nullptr, true);
}

// A try that failed for a passing reason (the database server gone) keeps any kind of job: a
// folder's or a deletion's waits as a delayed one, again and again while the reason lasts, and
// only a file's is announced.
void TestArchiverQueueWorker::jobOfAnyKindWaitsAfterAFailure()
{
    CQueueFixture f;
    QSignalSpy delayed(&f.archiver, &CArchiver::fileDelayed);
    TestSupport::LogCapture log;
    CArchiveJob *folder = createDirectory(4, QStringLiteral("kept"));
    f.archiver.delayArchiveJob(folder, true);
    QCOMPARE(f.archiver.getDelayedJobCount(4), 1);
    CArchiveJob *deletion = deleteFile(4, QStringLiteral("gone.odt"));
    f.archiver.delayArchiveJob(deletion, true);
    QCOMPARE(f.archiver.getDelayedJobCount(4), 2);
    CArchiveJob *file = createFile(4, QStringLiteral("report.odt"));
    file->m_FileID = 32;
    f.archiver.delayArchiveJob(file, true);
    QCOMPARE(f.archiver.getDelayedJobCount(4), 3);
    QCOMPARE(delayed.count(), 1);
    QCOMPARE(delayed.first().at(2).toString(), QStringLiteral("report.odt"));
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
}

void TestArchiverQueueWorker::twinOfDelayedJobWakesIt_data()
{
    QTest::addColumn<bool>("delayedForced");
    QTest::addColumn<bool>("newForced");
    QTest::newRow("neither forced") << false << false;
    QTest::newRow("delayed forced") << true << false;
    QTest::newRow("new forced") << false << true;
    QTest::newRow("both forced") << true << true;
}

void TestArchiverQueueWorker::twinOfDelayedJobWakesIt()
{
    QFETCH(bool, delayedForced);
    QFETCH(bool, newForced);

    CQueueFixture f;
    CArchiveJob *waiting = createFile(1, QStringLiteral("busy.txt"), delayedForced);
    waiting->m_DelayCount = 7;
    f.archiver.delayArchiveJob(waiting);
    CArchiveJob *later = createFile(1, QStringLiteral("later.txt"));
    later->m_DelayCount = 9;
    f.archiver.delayArchiveJob(later);

    f.now = cStart.addSecs(5);
    f.archiver.onNewArchiveJob(createFile(1, QStringLiteral("busy.txt"), newForced));
    QCOMPARE(f.archiver.getArchiveJobCount(), 0);

    const QList<CArchiveJob *> delayed = f.takeDelayed();
    QCOMPARE(delayed.size(), 2);
    // Due now, it is served before the job due later.
    CArchiveJob *twin = delayed.first();
    QVERIFY(twin == waiting);
    QCOMPARE(twin->m_DelayedUntil, f.now);
    QCOMPARE(twin->m_DelayCount, 1);
    QCOMPARE(twin->m_Force, delayedForced || newForced);
    releaseAll(delayed);
}

void TestArchiverQueueWorker::wokenJobWaitsTheShortestDelayOnce_data()
{
    QTest::addColumn<int>("countBefore");
    QTest::newRow("delayed once") << 1;
    QTest::newRow("delayed seven times") << 7;
    QTest::newRow("delayed past the longest wait") << 600;
}

// The report of a new change wakes a delayed job; the delay after its next look starts from the
// shortest wait, and the delay after that goes by the count again.
void TestArchiverQueueWorker::wokenJobWaitsTheShortestDelayOnce()
{
    QFETCH(int, countBefore);
    CQueueFixture f;
    CArchiveJob *waiting = createFile(1, QStringLiteral("large.bin"));
    waiting->m_DelayCount = countBefore - 1;
    f.archiver.delayArchiveJob(waiting);
    QVERIFY(!waiting->m_ChangedWhileDelayed);

    f.now = cStart.addSecs(1);
    f.archiver.onNewArchiveJob(createFile(1, QStringLiteral("large.bin")));
    QList<CArchiveJob *> delayed = f.takeDelayed();
    QCOMPARE(delayed.size(), 1);
    QVERIFY(delayed.first() == waiting);
    QVERIFY(waiting->m_ChangedWhileDelayed);
    QCOMPARE(waiting->m_DelayCount, 1);
    QCOMPARE(waiting->m_DelayedUntil, f.now);

    // Its look: the file as it is now, then the shortest wait (by the count it would be 4 s).
    waiting->m_Size = 2048;
    f.archiver.delayArchiveJob(waiting);
    delayed = f.takeDelayed();
    QCOMPARE(delayed.size(), 1);
    QCOMPARE(waiting->m_DelayedUntil, f.now.addSecs(CArchiver::C_DELAY_SECONDS_DELTA));
    QCOMPARE(waiting->m_DelayedSize, qint64(2048));
    QCOMPARE(waiting->m_DelayCount, 2);
    QVERIFY(!waiting->m_ChangedWhileDelayed);

    // Still changing at the following look: by the count.
    f.now = f.now.addSecs(CArchiver::C_DELAY_SECONDS_DELTA);
    f.archiver.delayArchiveJob(waiting);
    delayed = f.takeDelayed();
    QCOMPARE(delayed.size(), 1);
    QCOMPARE(waiting->m_DelayedUntil, f.now.addSecs(CArchiver::delaySecondsForCount(2)));
    QCOMPARE(waiting->m_DelayCount, 3);
    releaseAll(delayed);
}

void TestArchiverQueueWorker::heldOpenFileKeepsLongestWait()
{
    // A file held open for hours keeps being delayed by the longest wait; nothing else of its
    // space is touched by its count.
    CQueueFixture f;
    CArchiveJob *held = createFile(1, QStringLiteral("held.log"));
    held->m_DelayCount = 600;
    f.archiver.delayArchiveJob(held);
    f.archiver.delayArchiveJob(createFile(1, QStringLiteral("other.txt")));

    const QList<CArchiveJob *> delayed = f.takeDelayed();
    QCOMPARE(delayed.size(), 2);
    QCOMPARE(delayed.first()->m_TargetName, QStringLiteral("other.txt"));
    QCOMPARE(delayed.last()->m_DelayedUntil, cStart.addSecs(CArchiver::C_MAX_DELAY_SECONDS_DELTA));
    QCOMPARE(delayed.last()->m_DelayCount, 601);
    releaseAll(delayed);
}

void TestArchiverQueueWorker::forcingMakesFileJobsDueNow()
{
    CQueueFixture f;
    f.archiver.delayArchiveJob(createFile(1, QStringLiteral("one.txt")));
    // Only file jobs are announced as delayed.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("ASSERT: \"false\"")));
    f.archiver.delayArchiveJob(createDirectory(1, QStringLiteral("folder")));
    f.archiver.delayArchiveJob(createFile(2, QStringLiteral("two.txt")));

    f.now = cStart.addSecs(1);
    f.archiver.forceAllDelayedJobs(0);

    const QList<CArchiveJob *> delayed = f.takeDelayed();
    QCOMPARE(delayed.size(), 3);
    for (CArchiveJob *job : delayed) {
        if (job->isFileJob()) {
            QVERIFY(job->m_Force);
            QCOMPARE(job->m_DelayCount, 0);
            QCOMPARE(job->m_DelayedUntil, f.now);
        } else {
            QVERIFY(!job->m_Force);
            QCOMPARE(job->m_DelayCount, 1);
            QCOMPARE(job->m_DelayedUntil, cStart.addSecs(2));
        }
    }
    releaseAll(delayed);
}

// Sync requests coming faster than the forced job's one more delay: the job has had that delay
// and stays due, it is not made new again by every request.
void TestArchiverQueueWorker::forcingAgainKeepsTheForcedJobDue()
{
    CQueueFixture f;
    f.archiver.delayArchiveJob(createFile(1, QStringLiteral("one.txt")));
    f.archiver.forceAllDelayedJobs(1);
    QList<CArchiveJob *> delayed = f.takeDelayed();
    QCOMPARE(delayed.size(), 1);
    QCOMPARE(delayed.first()->m_DelayCount, 0);
    // The delayed worker's first look at the forced job ("new Job. delay!").
    f.archiver.delayArchiveJob(delayed.first());
    f.now = cStart.addSecs(1);
    f.archiver.forceAllDelayedJobs(1);
    delayed = f.takeDelayed();
    QCOMPARE(delayed.size(), 1);
    QVERIFY(delayed.first()->m_Force);
    QCOMPARE(delayed.first()->m_DelayCount, 1);
    QCOMPARE(delayed.first()->m_DelayedUntil, f.now);
    releaseAll(delayed);
}

void TestArchiverQueueWorker::forcingSpaceWithoutDelayedJobsDoesNothing()
{
    CQueueFixture f;
    f.archiver.delayArchiveJob(createFile(1, QStringLiteral("one.txt")));
    f.archiver.forceAllDelayedJobs(9);
    const QList<CArchiveJob *> delayed = f.takeDelayed();
    QCOMPARE(delayed.size(), 1);
    QVERIFY(!delayed.first()->m_Force);
    releaseAll(delayed);
}

void TestArchiverQueueWorker::removeAllJobsKeepsOtherSpaces()
{
    CQueueFixture f;
    f.archiver.onNewArchiveJob(createFile(1, QStringLiteral("a.txt")));
    f.archiver.onNewArchiveJob(createFile(2, QStringLiteral("b.txt")));
    f.archiver.delayArchiveJob(createFile(1, QStringLiteral("c.txt")));
    f.archiver.delayArchiveJob(createFile(2, QStringLiteral("d.txt")));
    const int live = CArchiveJob::getCount();

    f.archiver.removeAllJobs(1);
    QCOMPARE(CArchiveJob::getCount(), live - 2);
    QCOMPARE(f.archiver.getArchiveJobCount(1), 0);
    QCOMPARE(f.archiver.getDelayedJobCount(1), 0);
    QCOMPARE(f.archiver.getArchiveJobCount(2), 1);
    QCOMPARE(f.archiver.getDelayedJobCount(2), 1);
    QCOMPARE(f.archiver.getArchiveJobSpaceCount(), 1);
}

void TestArchiverQueueWorker::statusSignalsOfStartAndStop()
{
    CQueueFixture f;
    QSignalSpy startingUp(&f.archiver, &CArchiver::startingUp);
    QSignalSpy started(&f.archiver, &CArchiver::started);
    QSignalSpy shuttingDown(&f.archiver, &CArchiver::shuttingDown);
    QSignalSpy stopped(&f.archiver, qOverload<quint32, quint32>(&CArchiver::shutDown));
    f.archiver.startUp();
    f.archiver.shutDown();
    const QVariantList archiverAll = QVariantList() << quint32(8) << quint32(0);
    QCOMPARE(startingUp.value(0), archiverAll);
    QCOMPARE(started.value(0), archiverAll);
    QCOMPARE(shuttingDown.value(0), archiverAll);
    QCOMPARE(stopped.value(0), archiverAll);
}

QTEST_GUILESS_MAIN(TestArchiverQueueWorker)
#include "tst_archiverqueueworker.moc"
