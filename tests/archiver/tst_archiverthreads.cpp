#include "ArchiverSupport.h"
#include "QV2Interfaces/IScanJobConsumer.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "TestSupport.h"
#include "archiver/CArchiveThreadManagement.h"
#include "archiver/CArchiver.h"
#include "archiver/CFSJobArchiver.h"
#include "core/CWatchDog.h"
#include "jobs/CArchiveJob.h"
#include "jobs/CFileSystemScanJob.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTimerEvent>
#include <QtTest>

using namespace ArchiverTest;

namespace {

// Generous bound on one stop: the management's waits (hand-over, end, end after the kill
// request) plus room for a slow build.
const qint64 cStopBoundMsecs = 3 * qint64(CArchiveThreadManagement::C_STOP_WAIT_MSECS) + 4000;
const int cWaitMsecs = 60000;

class CScanSink : public QObject, public IScanJobConsumer
{
    Q_OBJECT

public:
    QObject *getIScanJobConsumer() const override { return const_cast<CScanSink *>(this); }
    int received = 0;

public slots:
    void onNewFileSystemScanJob(CFileSystemScanJob *job) override
    {
        ++received;
        IGuardedEmit::deleteEvent(job);
    }
};

// A job that passes every check of the loop and then needs no step: it is taken, the space is
// locked, busy and ready are reported, and it is dropped.
CArchiveJob *quietJob(quint32 space, const QString &name)
{
    CArchiveJob *job = CArchiveJob::mkCreateDirectoryJob(
        space, 0, CModuleTypes::eWatcher, QStringLiteral("/"), name, QDateTime::currentDateTimeUtc());
    job->m_JobType = CFSJobTypes::eModifyDirectory;
    return job;
}

// The archiver under test with its two workers, pointed at the fixture's database and clock.
struct CArchiverUnderTest
{
    explicit CArchiverUnderTest(const CArchiverFixture &fixture)
    {
        archiver.setClock(clock.clock());
        fixture.prepareWorker(management().fsArchiver());
        fixture.prepareWorker(management().delayedArchiver());
        QObject::connect(&archiver, &CArchiver::doStartDelayed, &archiver, &CArchiver::onStartDelayed);
        archiver.startUp();
    }

    CArchiveThreadManagement &management() { return *archiver.threadManagement(); }

    // Stops both threads and reports how long it took.
    qint64 timedShutDown()
    {
        QElapsedTimer timer;
        timer.start();
        archiver.shutDown();
        return timer.elapsed();
    }

    CTestClock clock;
    CArchiver archiver;
};

} // namespace

class TestArchiverThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void normalWorkerRunsOncePerStartAndIsRestartedWhileJobsRemain();
    void noRestartAfterShutDown();
    void delayedWorkerRunsWhenDueAndOnRequest();
    void shutDownEndsWorkerKeptBusyByLockedSpace();
    void shutDownInTheMiddleOfALongCopy();
    void consumersReachBothWorkers();
    void foreignTimerIsIgnored();

private:
    std::unique_ptr<CArchiverFixture> m_Fixture;
    quint32 m_Space = 0;
};

void TestArchiverThreads::initTestCase()
{
    registerInterfacePayloadMetaTypes();
    m_Fixture.reset(new CArchiverFixture("archiverthreads"));
    QVERIFY(m_Fixture->isValid());
    SSpace space;
    space.name = QStringLiteral("threads");
    space.globalId = QByteArray("THREADSSPACE01");
    m_Space = m_Fixture->addSpace(space);
    QVERIFY(m_Space != 0);
}

void TestArchiverThreads::cleanupTestCase()
{
    m_Fixture.reset();
}

void TestArchiverThreads::normalWorkerRunsOncePerStartAndIsRestartedWhileJobsRemain()
{
    CArchiverUnderTest t(*m_Fixture);
    QSignalSpy ready(&t.archiver, qOverload<quint32, quint32>(&CArchiver::ready));
    QSignalSpy finished(&t.management().fsArchiverThread(), &CBasicThread::threadFinished);

    t.archiver.onNewArchiveJob(quietJob(m_Space, QStringLiteral("one")));
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, cWaitMsecs);
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= 1, cWaitMsecs);
    QCOMPARE(ready.first(), QVariantList() << quint32(8) << m_Space);
    QVERIFY(!t.archiver.archiveJobsExists());

    // Jobs queued while no start could be made (starts are blocked during a stop) are picked up
    // when the thread's end is reported.
    t.archiver.shutDown();
    t.archiver.onNewArchiveJob(quietJob(m_Space, QStringLiteral("two")));
    t.archiver.onNewArchiveJob(quietJob(m_Space, QStringLiteral("three")));
    QVERIFY(!t.management().fsArchiverThread().isRunning());
    QCOMPARE(t.archiver.getArchiveJobCount(), 2);
    t.archiver.startUp();
    QVERIFY(!t.management().fsArchiverThread().isRunning());
    t.management().onFSArchiverThreadFinished();
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 3, cWaitMsecs);
    QTRY_VERIFY_WITH_TIMEOUT(!t.archiver.archiveJobsExists(), cWaitMsecs);
    t.archiver.shutDown();
}

void TestArchiverThreads::noRestartAfterShutDown()
{
    CArchiverUnderTest t(*m_Fixture);
    t.archiver.shutDown();
    t.archiver.onNewArchiveJob(quietJob(m_Space, QStringLiteral("waits")));
    t.archiver.delayArchiveJob(quietJob(m_Space, QStringLiteral("waits too")));
    t.management().onFSArchiverThreadFinished();
    t.management().onFSArchiverThreadTerminated();
    t.management().onDelayedArchiverThreadFinished();
    t.management().onDelayedArchiverThreadTerminated();
    // Every restart would be a queued call of this thread: let them all run.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(!t.management().fsArchiverThread().isRunning());
    QVERIFY(!t.management().delayedArchiverThread().isRunning());
    QCOMPARE(t.archiver.getArchiveJobCount(), 1);
    QCOMPARE(t.archiver.getDelayedJobCount(), 1);
}

void TestArchiverThreads::delayedWorkerRunsWhenDueAndOnRequest()
{
    CArchiverUnderTest t(*m_Fixture);
    QSignalSpy ready(&t.archiver, qOverload<quint32, quint32>(&CArchiver::ready));

    // The first delayed job wakes the delayed thread; the job is not due, so the run puts it back.
    t.archiver.delayArchiveJob(quietJob(m_Space, QStringLiteral("later")));
    QTRY_VERIFY_WITH_TIMEOUT(t.management().delayedArchiverThread().isRunning(), cWaitMsecs);
    QCOMPARE(ready.count(), 0);

    // Due now: a request to the running thread is one more run, not a second thread.
    t.clock.advance(CArchiver::C_MAX_DELAY_SECONDS_DELTA);
    QVERIFY(!t.management().startDelayedArchiver());
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, cWaitMsecs);
    QTRY_COMPARE_WITH_TIMEOUT(t.archiver.getDelayedJobCount(), 0, cWaitMsecs);
    QVERIFY(t.management().delayedArchiverThread().isRunning());

    const qint64 elapsed = t.timedShutDown();
    QVERIFY2(elapsed < cStopBoundMsecs, qPrintable(QString::number(elapsed)));
    QVERIFY(!t.management().delayedArchiverThread().QThread::isRunning());
}

void TestArchiverThreads::shutDownEndsWorkerKeptBusyByLockedSpace()
{
    CArchiverUnderTest t(*m_Fixture);
    // A writer holds the space: the normal worker keeps handing its job back and trying again.
    QVERIFY(CWatchDog::instance()->lock(CModuleTypes::eScanner, m_Space, 1000));
    TestSupport::LogCapture log({QtWarningMsg, QtCriticalMsg, QtFatalMsg});
    t.archiver.onNewArchiveJob(quietJob(m_Space, QStringLiteral("blocked")));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("locked, reinserting job ...")), cWaitMsecs);
    QVERIFY(t.management().fsArchiverThread().isRunning());
    QVERIFY(!t.management().startFSArchiver());

    const qint64 elapsed = t.timedShutDown();
    QVERIFY(CWatchDog::instance()->unlock(CModuleTypes::eScanner, m_Space));
    QVERIFY2(elapsed < cStopBoundMsecs, qPrintable(QString::number(elapsed)));
    QVERIFY(!t.management().fsArchiverThread().QThread::isRunning());
    // The job is not lost: it waits in its queue for the next start.
    QCOMPARE(t.archiver.getArchiveJobCount(m_Space), 1);

    // A new start of the archiver works the job off.
    QSignalSpy ready(&t.archiver, qOverload<quint32, quint32>(&CArchiver::ready));
    t.archiver.startUp();
    QVERIFY(t.management().startFSArchiver());
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, cWaitMsecs);
    QTRY_VERIFY_WITH_TIMEOUT(!t.archiver.archiveJobsExists(), cWaitMsecs);
}

void TestArchiverThreads::shutDownInTheMiddleOfALongCopy()
{
    // Large enough that the copy is still running when the stop comes on any build; the stop
    // must not wait for its end.
    const qint64 size = qint64(256) * 1024 * 1024;
    const QString name = QStringLiteral("large.bin");
    {
        QFile file(m_Fixture->absolutePath(m_Space, QStringLiteral("/"), name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator random(18);
        for (qint64 written = 0; written < size; written += block.size()) {
            random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / int(sizeof(quint32)));
            QCOMPARE(file.write(block), qint64(block.size()));
        }
    }

    CArchiverUnderTest t(*m_Fixture);
    QSignalSpy busy(&t.archiver, qOverload<quint32, quint32>(&CArchiver::busy));
    QSignalSpy delayed(&t.archiver, &CArchiver::fileDelayed);
    t.archiver.onNewArchiveJob(CArchiveJob::mkCreateFileJob(
        m_Space, 0, CModuleTypes::eWatcher, QStringLiteral("/"), name, t.clock.now(), -1));
    // A new file waits once; when it is due and unchanged the delayed worker copies it.
    QTRY_COMPARE_WITH_TIMEOUT(delayed.count(), 1, cWaitMsecs);
    QTRY_VERIFY_WITH_TIMEOUT(t.management().delayedArchiverThread().isRunning(), cWaitMsecs);
    t.clock.advance(CArchiver::C_MAX_DELAY_SECONDS_DELTA);
    TestSupport::LogCapture log({QtWarningMsg, QtCriticalMsg, QtFatalMsg});
    t.management().startDelayedArchiver();
    QTRY_VERIFY_WITH_TIMEOUT(
        log.contains(QStringLiteral("processing InternalCreateFileOrVersion")), cWaitMsecs);

    const qint64 elapsed = t.timedShutDown();
    QVERIFY2(elapsed < cStopBoundMsecs, qPrintable(QString::number(elapsed)));
    QVERIFY(!t.management().fsArchiverThread().QThread::isRunning());
    QVERIFY(!t.management().delayedArchiverThread().QThread::isRunning());
    // Copied whole before the stop, or still waiting for the next start: never lost.
    const bool recorded = m_Fixture->isLiveEntry(m_Space, QStringLiteral("/"), name);
    const int waiting = t.archiver.getArchiveJobCount(m_Space) + t.archiver.getDelayedJobCount(m_Space);
    QVERIFY2(recorded != (waiting == 1),
        qPrintable(QStringLiteral("recorded %1, waiting %2").arg(recorded).arg(waiting)));
}

void TestArchiverThreads::consumersReachBothWorkers()
{
    CArchiverUnderTest t(*m_Fixture);
    CScanSink sink;
    QVERIFY(t.archiver.registerScanJobConsumer(&sink));
    QVERIFY(t.archiver.registerScanJobConsumer(&sink));

    auto emitFrom = [this](CFSJobArchiver &worker, int receivers) {
        auto *job = new CFileSystemScanJob(CFileSystemScanJob::_ScanStrategy_(1),
            CFileSystemScanJob::_ScanType_(1), CFileSystemScanJob::_JobCreatorType_(1), QString(), QString(),
            QByteArray("THREADSSPACE01"), m_Space, false);
        job->onEmitting(receivers);
        emit worker.newFileSystemScanJob(job);
        IGuardedEmit::deleteEvent(job);
    };
    emitFrom(t.management().fsArchiver(), 1);
    emitFrom(t.management().delayedArchiver(), 1);
    QCOMPARE(sink.received, 2);

    QVERIFY(t.archiver.unregisterScanJobConsumer(&sink));
    emitFrom(t.management().fsArchiver(), 0);
    emitFrom(t.management().delayedArchiver(), 0);
    QCOMPARE(sink.received, 2);
    QVERIFY(!t.archiver.registerScanJobConsumer(nullptr));
}

void TestArchiverThreads::foreignTimerIsIgnored()
{
    CArchiverUnderTest t(*m_Fixture);
    QTimerEvent foreign(4711);
    t.management().timerEvent(&foreign);
    QVERIFY(!t.management().fsArchiverThread().isRunning());
}

QTEST_GUILESS_MAIN(TestArchiverThreads)
#include "tst_archiverthreads.moc"
