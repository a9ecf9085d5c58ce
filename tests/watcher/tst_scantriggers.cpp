/*
 * Checks how scan jobs are produced, from a manual request and from a periodic timeout, by calling
 * the triggers' slots directly so that no test waits for a timer. A trigger hands jobs to
 * registered consumers; a recording sink copies each job's values and deletes it, while one test
 * registers a real scanner and takes a job from its queue. The job tests compare the live job
 * count before and after an inner scope, so triggers, sinks and scanner must be gone before the
 * final count. The last two tests cover the periodic trigger's interval and start/stop rules
 * without any consumer.
 */
#include "QV2Interfaces/IScanJobConsumer.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "TestSupport.h"
#include "jobs/CFileSystemScanJob.h"
#include "scanner/CPeriodicScanTrigger.h"
#include "scanner/CScanTrigger.h"
#include "scanner/CScanner.h"

#include <QtTest>

namespace {

// What a scan job carries, comparable in one go.
struct SJob
{
    qint32 strategy;
    qint32 scanType;
    qint32 creator;
    QString directory;
    QString rootPath;
    QByteArray globalID;
    quint32 spaceID;
    bool afterFailure;

    bool operator==(const SJob &other) const
    {
        return strategy == other.strategy && scanType == other.scanType && creator == other.creator
            && directory == other.directory && rootPath == other.rootPath && globalID == other.globalID
            && spaceID == other.spaceID && afterFailure == other.afterFailure;
    }
};

// Copies the values out, so the result stays usable after the job is deleted.
SJob describe(const CFileSystemScanJob &job)
{
    return {job.getStrategy(), job.getScanType(), job.getCreatorType(), job.getDirectory(), job.getRootPath(),
        job.getGlobalID(), job.getSpaceID(), job.isScanAfterFailure()};
}

// A scan-job consumer that records what it receives and releases it, as every consumer must.
class CJobSink : public QObject, public IScanJobConsumer
{
    Q_OBJECT

public:
    // The interface asks for a mutable QObject from a const getter, hence the cast.
    QObject *getIScanJobConsumer() const override { return const_cast<CJobSink *>(this); }
    QList<SJob> jobs;

public slots:
    void onNewFileSystemScanJob(CFileSystemScanJob *job) override
    {
        // The copy has to come first: the job must not be read once it is deleted.
        jobs.append(describe(*job));
        IGuardedEmit::deleteEvent(job);
    }
};

// One entry per space: the ID, then the root path and the global ID.
typedef QList<QPair<unsigned int, QPair<QString, QString>>> TSpaces;

} // namespace

// QTest data columns need a registered metatype; the alias also keeps the template's commas out of
// the macro argument.
Q_DECLARE_METATYPE(SJob)
Q_DECLARE_METATYPE(TSpaces)

namespace QTest {
// QCOMPARE prints a failed job through this. It frees the text with delete[], so the result must
// come from qstrdup and not point into the temporary byte array.
template <> char *toString(const SJob &job)
{
    return qstrdup(QStringLiteral("(%1 %2 %3 %4 %5 %6 %7 %8)")
                       .arg(job.strategy)
                       .arg(job.scanType)
                       .arg(job.creator)
                       .arg(job.directory, job.rootPath, QString::fromLatin1(job.globalID))
                       .arg(job.spaceID)
                       .arg(job.afterFailure)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

class TestScanTriggers : public QObject
{
    Q_OBJECT

private slots:
    void manualRequestMakesAWholeSpaceJob_data();
    void manualRequestMakesAWholeSpaceJob();
    void manualRequestReachesTheScannerQueue();
    void periodicTimeoutMakesOneJobPerActiveSpace_data();
    void periodicTimeoutMakesOneJobPerActiveSpace();
    void periodicTimerIntervals();
    void periodicStopBeforeStartIsRefused();
};

void TestScanTriggers::manualRequestMakesAWholeSpaceJob_data()
{
    QTest::addColumn<int>("receivers");
    QTest::addRow("one consumer") << 1;
    QTest::addRow("two consumers") << 2;
    // With nobody to release a job, the final count shows whether the trigger leaves one behind.
    QTest::addRow("no consumer") << 0;
}

void TestScanTriggers::manualRequestMakesAWholeSpaceJob()
{
    QFETCH(int, receivers);
    const int before = CFileSystemScanJob::getCount();
    {
        CScanTrigger trigger;
        QList<CJobSink *> sinks;
        for (int i = 0; i < receivers; ++i) {
            sinks.append(new CJobSink);
            QVERIFY(trigger.registerIScanJobConsumer(sinks.last()));
        }

        // The supervisor's request as it emits it: the space, its root, its global ID.
        trigger.onDoSyncJob(17, QStringLiteral("/home/u/Space A/"), QStringLiteral("GID-17-abc"));

        // Directory and root are the same path, which makes this a job for the whole space. The
        // global ID goes in as a QString and is expected back as bytes.
        const SJob expected {CFileSystemScanJob::DefaultStrategy, CFileSystemScanJob::Equalize,
            CFileSystemScanJob::ManualTrigger, QStringLiteral("/home/u/Space A/"),
            QStringLiteral("/home/u/Space A/"), QByteArray("GID-17-abc"), 17, false};
        // Each sink deletes what it receives, so two consumers need two separate job objects. A
        // sink is unregistered before it is destroyed.
        for (CJobSink *sink : qAsConst(sinks)) {
            QCOMPARE(sink->jobs.size(), 1);
            QCOMPARE(sink->jobs.first(), expected);
            QVERIFY(trigger.unregisterIScanJobConsumer(sink));
        }
        qDeleteAll(sinks);
    }
    // Every copy was released by its receivers, the trigger's own ones by the trigger.
    QCOMPARE(CFileSystemScanJob::getCount(), before);
}

void TestScanTriggers::manualRequestReachesTheScannerQueue()
{
    const int before = CFileSystemScanJob::getCount();
    {
        CScanner scanner(CScanner::eWithoutWorkers);
        CScanTrigger trigger;
        // Here the link is made from the consumer's side, through the interface, where the sink
        // tests register at the trigger.
        QVERIFY(static_cast<IScanJobConsumer &>(scanner).registerIScanJobProducer(&trigger));

        trigger.onDoSyncJob(3, QStringLiteral("/s/three/"), QStringLiteral("G3"));
        // The same request again (a second "scan now") is the same scan: the queue keeps one.
        trigger.onDoSyncJob(3, QStringLiteral("/s/three/"), QStringLiteral("G3"));
        trigger.onDoSyncJob(4, QStringLiteral("/s/four/"), QStringLiteral("G4"));
        // Three requests for spaces 3, 3 and 4 leave two jobs.
        QCOMPARE(scanner.getScanJobCount(), quint32(2));

        CFileSystemScanJob *job = nullptr;
        // Space 3 comes out first, so its repeated request did not move it behind space 4. The job
        // taken out now belongs to the test, which must delete it.
        QVERIFY(scanner.getNextScanJob(&job));
        QCOMPARE(describe(*job).spaceID, quint32(3));
        QCOMPARE(describe(*job).creator, qint32(CFileSystemScanJob::ManualTrigger));
        IGuardedEmit::deleteEvent(job);
        QVERIFY(static_cast<IScanJobConsumer &>(scanner).unregisterIScanJobProducer(&trigger));
    }
    // Space 4's job was never taken out, so the count only matches if the scanner releases its
    // remaining queue when destroyed.
    QCOMPARE(CFileSystemScanJob::getCount(), before);
}

void TestScanTriggers::periodicTimeoutMakesOneJobPerActiveSpace_data()
{
    QTest::addColumn<bool>("listed");
    QTest::addColumn<TSpaces>("spaces");
    QTest::addColumn<bool>("disagree");
    QTest::addColumn<bool>("critical");

    // The IDs 5, 2, 9 are deliberately unsorted: jobs ordered by ID would fail the comparison.
    const TSpaces three = {{5, {"/a/", "GA"}}, {2, {"/b/", "GB"}}, {9, {"/c d/", "GC"}}};
    QTest::addRow("three active spaces, in list order") << true << three << false << false;
    QTest::addRow("no active space") << true << TSpaces() << false << false;
    // The lists are filled although the call reports failure, so the return value alone must
    // prevent jobs.
    QTest::addRow("facade cannot list") << false << three << false << true;
    // Three IDs and roots meet two global IDs. The expected result is no job at all, not jobs for
    // the two complete entries.
    QTest::addRow("lists of different length") << true << three << true << true;
}

void TestScanTriggers::periodicTimeoutMakesOneJobPerActiveSpace()
{
    QFETCH(bool, listed);
    QFETCH(TSpaces, spaces);
    QFETCH(bool, disagree);
    QFETCH(bool, critical);

    const int before = CFileSystemScanJob::getCount();
    TestSupport::LogCapture log;
    {
        CPeriodicScanTrigger trigger(
            nullptr, [&](QList<unsigned int> &ids, QStringList &roots, QStringList &gids) {
                for (const auto &space : spaces) {
                    ids.append(space.first);
                    roots.append(space.second.first);
                    gids.append(space.second.second);
                }
                // Needs a non-empty list; the only row that sets this has three spaces.
                if (disagree)
                    gids.removeLast();
                return listed;
            });
        CJobSink sink;
        QVERIFY(trigger.registerIScanJobConsumer(&sink));

        trigger.onTimeOut();

        QList<SJob> expected;
        if (!critical) {
            for (const auto &space : spaces)
                expected.append({CFileSystemScanJob::DefaultStrategy, CFileSystemScanJob::Equalize,
                    CFileSystemScanJob::PeriodicTimer, space.second.first, space.second.first,
                    space.second.second.toLatin1(), space.first, false});
        }
        QCOMPARE(sink.jobs, expected);
        QCOMPARE(log.contains("error retrieving active spaceIDs and roots"), critical);
        // An empty but successful listing logs neither message: no error, and no job to announce.
        QCOMPARE(log.contains("producing scanjob for Space:"), !expected.isEmpty());
        QVERIFY(trigger.unregisterIScanJobConsumer(&sink));
    }
    QCOMPARE(CFileSystemScanJob::getCount(), before);
}

void TestScanTriggers::periodicTimerIntervals()
{
    CPeriodicScanTrigger trigger(
        nullptr, [](QList<unsigned int> &, QStringList &, QStringList &) { return true; });
    QCOMPARE(trigger.getTriggerInterval(), quint32(60000));
    QVERIFY(!trigger.isTriggerActive());
    // -1 means that no timer is running, whatever interval is stored.
    QCOMPARE(trigger.activeInterval(), -1);
    // Setting the interval before the first start stores it and makes no timer.
    trigger.setTriggerInterval(45000);
    QCOMPARE(trigger.getTriggerInterval(), quint32(45000));
    QVERIFY(!trigger.isTriggerActive());

    trigger.startTrigger();
    QVERIFY(trigger.isTriggerActive());
    // A start without an argument runs at 8000 ms, not at the stored 45000.
    QCOMPARE(trigger.activeInterval(), 8000);
    // A start does not change the stored interval; a running timer starts over with the new period.
    trigger.startTrigger(1500);
    QCOMPARE(trigger.activeInterval(), 1500);
    QCOMPARE(trigger.getTriggerInterval(), quint32(45000));

    // On a running timer this changes both values, unlike a start with a period, which leaves the
    // stored one alone.
    trigger.setTriggerInterval(2500);
    QVERIFY(trigger.isTriggerActive());
    QCOMPARE(trigger.activeInterval(), 2500);
    QCOMPARE(trigger.getTriggerInterval(), quint32(2500));

    trigger.stopTrigger();
    QVERIFY(!trigger.isTriggerActive());
}

void TestScanTriggers::periodicStopBeforeStartIsRefused()
{
    CPeriodicScanTrigger trigger(
        nullptr, [](QList<unsigned int> &, QStringList &, QStringList &) { return true; });
    TestSupport::LogCapture log;
    std::unique_ptr<CException> error = TestSupport::thrown([&] { trigger.stopTrigger(); });
    QVERIFY(error);
    // The failed check must name the member, but either the exception text or the log may carry
    // it.
    QVERIFY(QString::fromUtf8(error->what()).contains("m_Trigger") || log.contains("m_Trigger"));
}

// No GUI is needed, but the timers need the core application this macro creates.
QTEST_GUILESS_MAIN(TestScanTriggers)
#include "tst_scantriggers.moc"
