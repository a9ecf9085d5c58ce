#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "ScannerSupport.h"
#include "TestSupport.h"
#include "jobs/CArchiveJob.h"
#include "jobs/CFileSystemScanJob.h"
#include "scanner/CFileSystemScanner.h"
#include "scanner/CScanJobWorker.h"
#include "scanner/CScanJobWorkerThread.h"
#include "scanner/CScanThreadManagement.h"
#include "scanner/CScanner.h"

#include "StatusRecorder.h"
#include <QElapsedTimer>
#include <QSemaphore>

#include <QtTest>

#include <memory>

namespace {

const int cWaitMsecs = 60000;

// One queued scan job in short: space, folder, type, creator.
struct SQueued
{
    quint32 space;
    QString directory;
    qint32 type;
    qint32 creator;

    bool operator==(const SQueued &other) const
    {
        return space == other.space && directory == other.directory && type == other.type
            && creator == other.creator;
    }
};
typedef QList<SQueued> TQueued;

CFileSystemScanJob *makeJob(const SQueued &q, bool afterFailure = false)
{
    return new CFileSystemScanJob(CFileSystemScanJob::DefaultStrategy, CFileSystemScanJob::_ScanType_(q.type),
        CFileSystemScanJob::_JobCreatorType_(q.creator), q.directory, q.directory, QByteArray("GID"), q.space,
        afterFailure);
}

// Takes every job the queue hands out, in order.
TQueued drain(CScanner &scanner)
{
    TQueued handed;
    CFileSystemScanJob *job = nullptr;
    while (scanner.getNextScanJob(&job)) {
        handed.append({job->getSpaceID(), job->getDirectory(), job->getScanType(), job->getCreatorType()});
        IGuardedEmit::deleteEvent(job);
    }
    return handed;
}

const qint32 eq = CFileSystemScanJob::Equalize;
const qint32 readIn = CFileSystemScanJob::ReadIn;
const qint32 manual = CFileSystemScanJob::ManualTrigger;
const qint32 archiver = CFileSystemScanJob::Archiver;
const qint32 sync = CFileSystemScanJob::Synchronizer;

// Records the status reports it receives, and may call back into the facade from them: a report
// that came as a direct call while the facade held its lock would deadlock there.
class CStatusProbe : public CStatusRecorder
{
public:
    bool callBack = false;

protected:
    void afterReport() override
    {
        if (callBack) {
            CFileSystemScanner *facade = CFileSystemScanner::instance();
            facade->deactivateSpace(999);
            facade->activateSpace(999);
        }
    }
};

} // namespace

Q_DECLARE_METATYPE(SQueued)
Q_DECLARE_METATYPE(TQueued)

namespace QTest {
// QCOMPARE of two queues names the first differing job with this.
template <> char *toString(const SQueued &q)
{
    const QString text
        = QStringLiteral("%1:%2:%3:%4").arg(q.space).arg(q.directory).arg(q.type).arg(q.creator);
    return qstrdup(text.toUtf8().constData());
}
} // namespace QTest

class TestScannerModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void queueOrderAndDuplicates_data();
    void queueOrderAndDuplicates();
    void deactivatedSpaces_data();
    void deactivatedSpaces();
    void nullJobIsRefused();
    void destroyingTheQueueReleasesItsJobs();
    void facadeReportsItsStatusOutsideItsLock();
    void workerIsRestartedWhileJobsRemain();
    void twinOfAWaitingJobStartsTheWorker();
    void oneScanAtATimeWhileJobsArriveFromManyThreads();
    void shutDownStopsARunningScanWithoutTermination();

private:
    std::unique_ptr<ScannerTest::CScannerFixture> m_Fixture;
    QList<quint32> m_Spaces;
};

void TestScannerModule::initTestCase()
{
    m_Fixture.reset(new ScannerTest::CScannerFixture("scannermodule"));
    QVERIFY(m_Fixture->isValid());
    for (const char *name : {"alpha", "beta", "gamma"}) {
        const quint32 space = m_Fixture->addSpace(QString::fromLatin1(name));
        QVERIFY(space != 0);
        QVERIFY(m_Fixture->buildTree(space, 20, 2, 16));
        m_Spaces.append(space);
    }
    // The first space's rows match its tree: its scan finds nothing to do.
    QVERIFY(m_Fixture->seedFromDisk(m_Spaces.first()));
}

void TestScannerModule::cleanupTestCase()
{
    m_Fixture.reset();
}

void TestScannerModule::queueOrderAndDuplicates_data()
{
    QTest::addColumn<TQueued>("arriving");
    QTest::addColumn<TQueued>("handedOut");

    QTest::addRow("arrival order, whatever the creator")
        << TQueued {{3, "/c/", eq, sync}, {1, "/a/", eq, manual}, {2, "/b/", eq, archiver}}
        << TQueued {{3, "/c/", eq, sync}, {1, "/a/", eq, manual}, {2, "/b/", eq, archiver}};
    QTest::addRow("a second request of another creator is dropped, the first keeps place and creator")
        << TQueued {{1, "/a/", eq, archiver}, {2, "/b/", eq, manual}, {1, "/a/", eq, sync},
               {1, "/a/", eq, manual}}
        << TQueued {{1, "/a/", eq, archiver}, {2, "/b/", eq, manual}};
    QTest::addRow("another scan type is another scan")
        << TQueued {{1, "/a/", eq, manual}, {1, "/a/", readIn, archiver}, {1, "/a/", readIn, archiver}}
        << TQueued {{1, "/a/", eq, manual}, {1, "/a/", readIn, archiver}};
    QTest::addRow("a folder differing in letter case is another folder")
        << TQueued {{1, "/Docs/", readIn, archiver}, {1, "/docs/", readIn, archiver}}
        << TQueued {{1, "/Docs/", readIn, archiver}, {1, "/docs/", readIn, archiver}};
    QTest::addRow("the same folder in another space is another scan") << TQueued {{1, "/a/", eq, manual},
        {2, "/a/", eq, manual}} << TQueued {{1, "/a/", eq, manual}, {2, "/a/", eq, manual}};
}

void TestScannerModule::queueOrderAndDuplicates()
{
    QFETCH(TQueued, arriving);
    QFETCH(TQueued, handedOut);

    const int before = CFileSystemScanJob::getCount();
    TestSupport::LogCapture log;
    {
        CScanner scanner(CScanner::eWithoutWorkers);
        for (int i = 0; i < arriving.size(); ++i)
            // The after-failure flag plays no part either.
            scanner.onNewFileSystemScanJob(makeJob(arriving.at(i), i % 2 == 1));
        QCOMPARE(scanner.getScanJobCount(), quint32(handedOut.size()));
        QVERIFY(scanner.scanJobsExists());
        QCOMPARE(drain(scanner), handedOut);
        QCOMPARE(scanner.getScanJobCount(), quint32(0));
        QVERIFY(!scanner.scanJobsExists());
    }
    QCOMPARE(log.lines().filter("skipping scanJob ...").size(), arriving.size() - handedOut.size());
    QCOMPARE(CFileSystemScanJob::getCount(), before);
}

void TestScannerModule::deactivatedSpaces_data()
{
    QTest::addColumn<QList<quint32>>("inactiveOnArrival");
    QTest::addColumn<QList<quint32>>("deactivatedWhileQueued");
    QTest::addColumn<QList<quint32>>("activatedAgain");
    QTest::addColumn<TQueued>("handedOut");
    QTest::addColumn<int>("ignored");

    QTest::addRow("all active") << QList<quint32>() << QList<quint32>() << QList<quint32>()
                                << TQueued {{1, "/a/", eq, manual}, {2, "/b/", eq, manual},
                                       {1, "/a/", readIn, archiver}}
                                << 0;
    QTest::addRow("jobs of a deactivated space are refused on arrival")
        << QList<quint32> {1} << QList<quint32>() << QList<quint32>() << TQueued {{2, "/b/", eq, manual}}
        << 2;
    QTest::addRow("deactivated after queueing: dropped at the front, the others still handed out")
        << QList<quint32>() << QList<quint32> {1} << QList<quint32>() << TQueued {{2, "/b/", eq, manual}}
        << 2;
    QTest::addRow("deactivated and activated again before the front: handed out normally")
        << QList<quint32>() << QList<quint32> {1, 2} << QList<quint32> {1}
        << TQueued {{1, "/a/", eq, manual}, {1, "/a/", readIn, archiver}} << 1;
}

void TestScannerModule::deactivatedSpaces()
{
    QFETCH(QList<quint32>, inactiveOnArrival);
    QFETCH(QList<quint32>, deactivatedWhileQueued);
    QFETCH(QList<quint32>, activatedAgain);
    QFETCH(TQueued, handedOut);
    QFETCH(int, ignored);

    const TQueued arriving {{1, "/a/", eq, manual}, {2, "/b/", eq, manual}, {1, "/a/", readIn, archiver}};
    const int before = CFileSystemScanJob::getCount();
    TestSupport::LogCapture log;
    {
        CScanner scanner(CScanner::eWithoutWorkers);
        for (quint32 space : inactiveOnArrival)
            scanner.deactivateSpace(space);
        for (const SQueued &q : arriving)
            scanner.onNewFileSystemScanJob(makeJob(q));
        for (quint32 space : deactivatedWhileQueued)
            scanner.deactivateSpace(space);
        for (quint32 space : activatedAgain)
            scanner.activateSpace(space);
        for (quint32 space : {1u, 2u}) {
            const bool excluded
                = (inactiveOnArrival.contains(space) || deactivatedWhileQueued.contains(space))
                && !activatedAgain.contains(space);
            QCOMPARE(scanner.isSpaceExcluded(space), excluded);
        }
        QCOMPARE(drain(scanner), handedOut);
        QCOMPARE(scanner.getScanJobCount(), quint32(0));
    }
    QCOMPARE(log.lines().filter("ignoring scanJob for deactivated space with id").size(), ignored);
    QCOMPARE(CFileSystemScanJob::getCount(), before);
}

void TestScannerModule::nullJobIsRefused()
{
    CScanner scanner(CScanner::eWithoutWorkers);
    TestSupport::LogCapture log;
    scanner.onNewFileSystemScanJob(nullptr);
    QVERIFY(log.contains("invalid job pointer"));
    QCOMPARE(scanner.getScanJobCount(), quint32(0));
    CFileSystemScanJob *job = reinterpret_cast<CFileSystemScanJob *>(quintptr(1));
    QVERIFY(!scanner.getNextScanJob(&job));
    QVERIFY(!job);
}

void TestScannerModule::destroyingTheQueueReleasesItsJobs()
{
    const int before = CFileSystemScanJob::getCount();
    {
        // With its worker and thread management too, but never started: the jobs only wait.
        CScanner scanner;
        for (quint32 space = 1; space <= 5; ++space)
            scanner.onNewFileSystemScanJob(makeJob({space, "/x/", eq, manual}));
        QCOMPARE(scanner.getScanJobCount(), quint32(5));
        QCOMPARE(CFileSystemScanJob::getCount(), before + 5);
        QVERIFY(!scanner.threadManagement()->isWorking());
    }
    QCOMPARE(CFileSystemScanJob::getCount(), before);
}

void TestScannerModule::facadeReportsItsStatusOutsideItsLock()
{
    CFileSystemScanner *facade = CFileSystemScanner::instance();
    CStatusProbe probe;
    probe.callBack = true;
    QVERIFY(facade->registerStatusInfoConsumer(&probe));
    const QString type = QString::number(CModuleTypes::eScanner);

    // A module that never started reports nothing when it is stopped.
    QVERIFY(facade->shutDown());
    QCoreApplication::processEvents();
    QCOMPARE(probe.reports(), QStringList());

    QVERIFY(facade->startUp());
    QVERIFY(!facade->startUp());
    QVERIFY(facade->isStarted());
    QTRY_COMPARE_WITH_TIMEOUT(probe.reports().size(), 2, cWaitMsecs);
    QCOMPARE(probe.reports(), QStringList({"startingUp " + type + " 0", "started " + type + " 0"}));
    // The queue runs in the module's own thread.
    QCOMPARE(facade->scanner().thread()->objectName(), QStringLiteral("CScannerDeamonThread"));

    probe.clear();
    QVERIFY(facade->shutDown());
    QVERIFY(!facade->isStarted());
    QCoreApplication::processEvents();
    QCOMPARE(probe.reports(), QStringList({"shuttingDown " + type + " 0", "shutDown " + type + " 0"}));
    // Back in this thread, the queue and its management are usable for the next start.
    QCOMPARE(facade->scanner().thread(), QThread::currentThread());
    QVERIFY(facade->scanner().threadManagement()->isShuttingDown());

    // Space activation goes to the queue.
    facade->deactivateSpace(77);
    QVERIFY(!facade->isSpaceActive(77));
    QVERIFY(facade->scanner().isSpaceExcluded(77));
    facade->activateSpace(77);
    QVERIFY(facade->isSpaceActive(77));

    QVERIFY(facade->unregisterStatusInfoConsumer(&probe));
}

namespace {

// A queue with its real worker pointed at the test's database, counting the jobs the worker
// finished (one "ready" report each, sent from the worker's thread).
struct CScannerUnderTest
{
    explicit CScannerUnderTest(ScannerTest::CScannerFixture &fixture)
    {
        fixture.prepareWorker(management().worker());
        collector.attach(management().worker());
        QObject::connect(
            &scanner, &CScanner::ready, &scanner, [this](quint32, quint32) { ready.ref(); },
            Qt::DirectConnection);
    }

    CScanThreadManagement &management() { return *scanner.threadManagement(); }

    // Waits until `count` jobs are done and no run is left.
    bool waitDone(int count)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < cWaitMsecs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (ready.loadAcquire() >= count && !scanner.scanJobsExists() && !management().isWorking())
                return ready.loadAcquire() == count;
            QThread::msleep(5);
        }
        return false;
    }

    CScanner scanner;
    ScannerTest::CJobCollector collector;
    QAtomicInt ready {0};
};

} // namespace

void TestScannerModule::workerIsRestartedWhileJobsRemain()
{
    const int before = CFileSystemScanJob::getCount();
    TestSupport::LogCapture log;
    {
        CScannerUnderTest under(*m_Fixture);
        CScanThreadManagement &management = under.management();
        // Jobs that arrive before the module runs only wait.
        under.scanner.onNewFileSystemScanJob(m_Fixture->equalizeJob(m_Spaces.at(0)));
        under.scanner.onNewFileSystemScanJob(m_Fixture->readInJob(m_Spaces.at(1), "d0003"));
        under.scanner.onNewFileSystemScanJob(m_Fixture->equalizeJob(m_Spaces.at(2)));
        QCoreApplication::processEvents();
        QVERIFY(!management.isWorking());
        QCOMPARE(under.scanner.getScanJobCount(), quint32(3));

        // A run ended while these jobs waited: the management starts the worker again.
        QVERIFY(management.startUp());
        management.onScannerThreadFinished();
        QVERIFY(under.waitDone(3));
        QVERIFY(log.contains("restarting, unprocessed jobs in queue ..."));
        QVERIFY(log.contains("starting scanner ..."));
        // The unchanged space gave nothing; the read-in folder's two files and the unseeded space's
        // whole tree (20 folders, 40 files) were reported.
        QCOMPARE(under.collector.count(), 2 + 20 + 40);

        // After the shut-down a finishing run is not started again, even with jobs queued.
        QVERIFY(management.shutDown());
        under.scanner.onNewFileSystemScanJob(m_Fixture->equalizeJob(m_Spaces.at(0)));
        management.onScannerThreadFinished();
        QCoreApplication::processEvents();
        QVERIFY(!management.isWorking());
        QCOMPARE(under.scanner.getScanJobCount(), quint32(1));
    }
    QCOMPARE(CFileSystemScanJob::getCount(), before);
    QCOMPARE(CScanJobWorkerThread::activeRuns(), 0);
}

// A job left waiting without a run (its start was refused while the previous run was still
// ending) is started by the next request for the same scan, though that request is dropped as its
// twin: the periodic scan of a space asks for the same scan every time.
void TestScannerModule::twinOfAWaitingJobStartsTheWorker()
{
    const int before = CFileSystemScanJob::getCount();
    TestSupport::LogCapture log;
    {
        CScannerUnderTest under(*m_Fixture);
        CScanThreadManagement &management = under.management();
        // Queued while no run could start: it only waits.
        under.scanner.onNewFileSystemScanJob(m_Fixture->readInJob(m_Spaces.at(1), "d0003"));
        QCoreApplication::processEvents();
        QVERIFY(management.startUp());
        QVERIFY(!management.isWorking());
        QCOMPARE(under.scanner.getScanJobCount(), quint32(1));

        under.scanner.onNewFileSystemScanJob(m_Fixture->readInJob(m_Spaces.at(1), "d0003"));
        QVERIFY(log.contains("skipping scanJob ..."));
        QVERIFY(under.waitDone(1));
        QCOMPARE(under.collector.count(), 2);
        QVERIFY(management.shutDown());
    }
    QCOMPARE(CFileSystemScanJob::getCount(), before);
    QCOMPARE(CScanJobWorkerThread::activeRuns(), 0);
}

void TestScannerModule::oneScanAtATimeWhileJobsArriveFromManyThreads()
{
    const int before = CFileSystemScanJob::getCount();
    {
        CScannerUnderTest under(*m_Fixture);
        under.scanner.startUp();
        // Three producers at once, each one read-in job per folder of its space: runs end whenever
        // the queue is empty for a moment and start again with the next job.
        QList<QThread *> producers;
        for (quint32 space : qAsConst(m_Spaces)) {
            producers.append(QThread::create([this, &under, space] {
                for (int f = 0; f < 20; ++f)
                    under.scanner.onNewFileSystemScanJob(
                        m_Fixture->readInJob(space, QStringLiteral("d%1").arg(f, 4, 10, QLatin1Char('0'))));
            }));
            producers.last()->start();
        }
        for (QThread *producer : qAsConst(producers))
            QVERIFY(producer->wait(cWaitMsecs));
        qDeleteAll(producers);
        QVERIFY(under.waitDone(60));
        QCOMPARE(under.collector.count(), 60 * 2);
        QCOMPARE(CScanJobWorkerThread::peakActiveRuns(), 1);
        under.scanner.shutDown();
    }
    QCOMPARE(CFileSystemScanJob::getCount(), before);
}

void TestScannerModule::shutDownStopsARunningScanWithoutTermination()
{
    const int before = CFileSystemScanJob::getCount();
    TestSupport::LogCapture log;
    {
        CScannerUnderTest under(*m_Fixture);
        // The scan is held in its walk until it is told to stop; it looks at its thread's state as
        // the walk does between entries.
        QSemaphore entered;
        under.management().worker().setListingHook([&entered](const QString &) {
            entered.release();
            QElapsedTimer held;
            held.start();
            while (CBasicThread::selfRunning() && held.elapsed() < cWaitMsecs)
                QThread::msleep(2);
            return true;
        });
        under.scanner.startUp();
        under.scanner.onNewFileSystemScanJob(m_Fixture->equalizeJob(m_Spaces.at(2)));
        under.scanner.onNewFileSystemScanJob(m_Fixture->equalizeJob(m_Spaces.at(1)));
        QVERIFY(entered.tryAcquire(1, cWaitMsecs));

        under.scanner.shutDown();
        QVERIFY(!under.management().isWorking());
        // The run ended by itself: the stop never had to terminate it.
        QVERIFY(!under.management().workerThread().isTerminated());
        QVERIFY(!log.contains("did not stop"));
        // A stopped scan reports nothing, and the job behind it waits.
        QCOMPARE(under.collector.count(), 0);
        QCOMPARE(under.scanner.getScanJobCount(), quint32(1));
        QCOMPARE(CScanJobWorkerThread::activeRuns(), 0);
    }
    QCOMPARE(CFileSystemScanJob::getCount(), before);
}

QTEST_GUILESS_MAIN(TestScannerModule)
#include "tst_scannermodule.moc"
