// The archiver's module facade: it starts and stops the queue worker's thread (the status reports
// come from the worker), keeps its interface objects for the module's whole life, forwards the
// registrations and the space operations, and lets the user's sync-now request force every
// delayed job.
#include "FacadeSupport.h"
#include "QV2Interfaces/CSwitchBoard.h"
#include "QV2Interfaces/IDelayedFileInfoConsumer.h"
#include "archiver/CFileSystemArchiver.h"
#include "jobs/CArchiveJob.h"

#include <QtTest>

using FacadeTest::CStatusRecorder;

namespace {

const int cWaitMs = 10000;

QStringList runReports()
{
    return {QStringLiteral("startingUp 8 0"), QStringLiteral("started 8 0")};
}
QStringList stopReports()
{
    return {QStringLiteral("shuttingDown 8 0"), QStringLiteral("shutDown 8 0")};
}

// A delayed-file consumer that only counts.
class CDelayedCounter : public QObject, public IDelayedFileInfoConsumer
{
    Q_OBJECT

public:
    QObject *getIDelayedFileInfoConsumer() const override { return const_cast<CDelayedCounter *>(this); }
    int delayed = 0;

public slots:
    void onFileDelayed(quint32, const QString &, const QString &, quint32) override { ++delayed; }
    void onFileUnDelayed(quint32, const QString &, const QString &, quint32) override { }
};

CArchiveJob *delayedFileJob(quint32 spaceID, const QString &name)
{
    return CArchiveJob::mkCreateFileJob(
        spaceID, 1, CModuleTypes::eScanner, QStringLiteral("/"), name, QDateTime::currentDateTimeUtc(), 3);
}

} // namespace

class TestFileSystemArchiver : public QObject
{
    Q_OBJECT

private:
    CFileSystemArchiver *facade() const { return CFileSystemArchiver::instance(); }

    // Takes every delayed job of the worker out; "<space>:<name>:<forced>" each.
    QStringList takeDelayedJobs()
    {
        QStringList seen;
        CArchiveJob *job = nullptr;
        while (facade()->archiver().delayedArchiveJobsExists()) {
            if (!facade()->archiver().getNextDelayedArchiveJob(&job) || !job)
                continue;
            seen
                << QStringLiteral("%1:%2:%3").arg(job->m_SpaceID).arg(job->getTargetName()).arg(job->m_Force);
            IGuardedEmit::deleteEvent(job);
        }
        seen.sort();
        return seen;
    }

private slots:
    void cleanup()
    {
        QVERIFY(facade()->shutDown());
        takeDelayedJobs();
    }

    void startsAndStopsTheWorkerThread()
    {
        CStatusRecorder recorder;
        QVERIFY(facade()->registerStatusInfoConsumer(&recorder));
        // Twice: still one set of connections.
        QVERIFY(facade()->registerStatusInfoConsumer(&recorder));

        QVERIFY(facade()->startUp());
        QVERIFY(facade()->isStarted());
        QTRY_COMPARE_WITH_TIMEOUT(recorder.reports, runReports(), cWaitMs);
        // Already running: left alone.
        QVERIFY(!facade()->startUp());
        QVERIFY(facade()->shutDown());
        QVERIFY(!facade()->isStarted());
        QTRY_COMPARE_WITH_TIMEOUT(recorder.reports, runReports() + stopReports(), cWaitMs);

        // A second run of the module starts and stops the worker once each, too.
        recorder.reports.clear();
        QVERIFY(facade()->startUp());
        QTRY_COMPARE_WITH_TIMEOUT(recorder.reports, runReports(), cWaitMs);
        QVERIFY(facade()->shutDown());
        QTRY_COMPARE_WITH_TIMEOUT(recorder.reports, runReports() + stopReports(), cWaitMs);

        QVERIFY(facade()->unregisterStatusInfoConsumer(&recorder));
        // Not registered (any more): nothing to do, and true.
        QVERIFY(facade()->unregisterStatusInfoConsumer(&recorder));
    }

    void stopWithoutRunIsAtOnce()
    {
        CStatusRecorder recorder;
        QVERIFY(facade()->registerStatusInfoConsumer(&recorder));
        QVERIFY(!facade()->isStarted());
        QVERIFY(facade()->shutDown());
        QCoreApplication::processEvents();
        QCOMPARE(recorder.reports, QStringList());
        QVERIFY(facade()->unregisterStatusInfoConsumer(&recorder));
    }

    // The interface objects producers and consumers are wired with stay the same for the module's
    // whole life: before the start, while it runs and after the end.
    void interfacesOutliveEveryRun()
    {
        IArchiveJobConsumer *consumer = facade()->getArchiveJobConsumer();
        IDelayedFileInfoProducer *producer = facade()->getDelayedFileInfoProducer();
        QVERIFY(consumer && producer);
        QCOMPARE(consumer, static_cast<IArchiveJobConsumer *>(&facade()->archiver()));
        QVERIFY(facade()->startUp());
        QCOMPARE(facade()->getArchiveJobConsumer(), consumer);
        QCOMPARE(facade()->getDelayedFileInfoProducer(), producer);
        QVERIFY(facade()->shutDown());
        QCOMPARE(facade()->getArchiveJobConsumer(), consumer);
        QCOMPARE(facade()->getDelayedFileInfoProducer(), producer);
    }

    void registrationsPassResultsOn()
    {
        QVERIFY(!facade()->registerStatusInfoConsumer(nullptr));
        QVERIFY(!facade()->registerDelayedFileInfoConsumer(nullptr));
        QVERIFY(!facade()->registerArchiveJobProducer(nullptr));

        CDelayedCounter counter;
        QVERIFY(facade()->registerDelayedFileInfoConsumer(&counter));
        QVERIFY(facade()->registerDelayedFileInfoConsumer(&counter));
        CArchiveJob *job = delayedFileJob(11, QStringLiteral("held.txt"));
        facade()->archiver().signalDelayedInfo(job, true);
        IGuardedEmit::deleteEvent(job);
        QTRY_COMPARE_WITH_TIMEOUT(counter.delayed, 1, cWaitMs);
        QCoreApplication::processEvents();
        QCOMPARE(counter.delayed, 1);
        QVERIFY(facade()->unregisterDelayedFileInfoConsumer(&counter));
        QVERIFY(facade()->unregisterDelayedFileInfoConsumer(&counter));
    }

    // The sync-now request, whatever it carries, and the force without a space force the delayed
    // file jobs of every space.
    void syncNowForcesEveryDelayedJob_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("sync now (true)") << 0;
        QTest::newRow("sync now (false)") << 1;
        QTest::newRow("force without a space") << 2;
        QTest::newRow("force of space 0") << 3;
    }
    void syncNowForcesEveryDelayedJob()
    {
        QFETCH(int, how);
        facade()->archiver().insertDelayedArchiveJob(delayedFileJob(21, QStringLiteral("a")));
        facade()->archiver().insertDelayedArchiveJob(delayedFileJob(22, QStringLiteral("b")));
        switch (how) {
        case 0:
            emit CSwitchBoard::instance()->doSyncNow(true);
            break;
        case 1:
            emit CSwitchBoard::instance()->doSyncNow(false);
            break;
        case 2:
            QVERIFY(QMetaObject::invokeMethod(facade(), "forceAllDelayedJobs", Qt::DirectConnection));
            break;
        default:
            facade()->forceAllDelayedJobs(0);
        }
        QCOMPARE(takeDelayedJobs(), QStringList({"21:a:1", "22:b:1"}));
    }

    void forceOfOneSpaceLeavesTheOthers()
    {
        facade()->archiver().insertDelayedArchiveJob(delayedFileJob(21, QStringLiteral("a")));
        facade()->archiver().insertDelayedArchiveJob(delayedFileJob(22, QStringLiteral("b")));
        facade()->forceAllDelayedJobs(22);
        QCOMPARE(takeDelayedJobs(), QStringList({"21:a:0", "22:b:1"}));
    }

    void spaceOperationsReachTheWorker()
    {
        const quint32 off = 31;
        facade()->deactivateSpace(off);
        QVERIFY(!facade()->isSpaceActive(off));
        QVERIFY(facade()->isSpaceActive(off + 1));
        // A job of a deactivated space is dropped on arrival.
        const qint64 live = CArchiveJob::s_Count.loadAcquire();
        facade()->getArchiveJobConsumer()->onNewArchiveJob(delayedFileJob(off, QStringLiteral("x")));
        QCOMPARE(CArchiveJob::s_Count.loadAcquire(), live);
        QVERIFY(!facade()->archiver().archiveJobsExists());

        facade()->archiver().insertDelayedArchiveJob(delayedFileJob(off, QStringLiteral("y")));
        facade()->archiver().insertDelayedArchiveJob(delayedFileJob(off + 1, QStringLiteral("z")));
        facade()->removeAllJobs(off);
        QCOMPARE(takeDelayedJobs(), QStringList({"32:z:0"}));

        facade()->activateSpace(off);
        QVERIFY(facade()->isSpaceActive(off));
    }

    // The facade may go while its thread runs: the thread is stopped first, and the next instance
    // is a new module.
    void destroyingARunningFacadeStopsIt()
    {
        CFileSystemArchiver *old = facade();
        QVERIFY(old->startUp());
        QTRY_VERIFY_WITH_TIMEOUT(old->isStarted(), cWaitMs);
        delete old;
        CFileSystemArchiver *fresh = facade();
        QVERIFY(fresh);
        QVERIFY(!fresh->isStarted());
        QVERIFY(fresh->startUp());
        QVERIFY(fresh->shutDown());
    }
};

QTEST_GUILESS_MAIN(TestFileSystemArchiver)
#include "tst_filesystemarchiver.moc"
