#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "TestSupport.h"
#include "scanner/CFileSystemScanJob.h"
#include "scanner/CFileSystemScanner.h"
#include "scanner/CScanJobWorkerThread.h"
#include "scanner/CScanThreadManagement.h"
#include "scanner/CScanner.h"

#include <QtTest>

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
class CStatusProbe : public QObject, public IStatusInfoConsumer
{
    Q_OBJECT

public:
    QObject *getIStatusInfoConsumer() const override { return const_cast<CStatusProbe *>(this); }
    QStringList reports;
    bool callBack = false;

public slots:
    void onStartingUp(quint32 type, quint32 spaceID) override { record("startingUp", type, spaceID); }
    void onStarted(quint32 type, quint32 spaceID) override { record("started", type, spaceID); }
    void onShuttingDown(quint32 type, quint32 spaceID) override { record("shuttingDown", type, spaceID); }
    void onShutDown(quint32 type, quint32 spaceID) override { record("shutDown", type, spaceID); }
    void onReady(quint32 type, quint32 spaceID) override { record("ready", type, spaceID); }
    void onBusy(quint32 type, quint32 spaceID) override { record("busy", type, spaceID); }
    void onAbort(quint32 type, quint32 spaceID) override { record("abort", type, spaceID); }
    void onOverload(quint32 type, quint32 spaceID) override { record("overload", type, spaceID); }

private:
    void record(const char *what, quint32 type, quint32 spaceID)
    {
        reports.append(QStringLiteral("%1 %2 %3").arg(QLatin1String(what)).arg(type).arg(spaceID));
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
template <> char *toString(const TQueued &list)
{
    QStringList parts;
    for (const SQueued &q : list)
        parts << QStringLiteral("%1:%2:%3:%4").arg(q.space).arg(q.directory).arg(q.type).arg(q.creator);
    return qstrdup(parts.join(QLatin1Char(' ')).toUtf8().constData());
}
} // namespace QTest

class TestScannerModule : public QObject
{
    Q_OBJECT

private slots:
    void queueOrderAndDuplicates_data();
    void queueOrderAndDuplicates();
    void deactivatedSpaces_data();
    void deactivatedSpaces();
    void nullJobIsRefused();
    void destroyingTheQueueReleasesItsJobs();
    void facadeReportsItsStatusOutsideItsLock();
};

void TestScannerModule::queueOrderAndDuplicates_data()
{
    QTest::addColumn<TQueued>("arriving");
    QTest::addColumn<TQueued>("handedOut");

    QTest::addRow("arrival order, whatever the creator")
        << TQueued {{3, "/c/", eq, sync}, {1, "/a/", eq, manual}, {2, "/b/", eq, archiver}}
        << TQueued {{3, "/c/", eq, sync}, {1, "/a/", eq, manual}, {2, "/b/", eq, archiver}};
    QTest::addRow("a second request of another creator is dropped, the first keeps place and creator")
        << TQueued {{1, "/a/", eq, archiver}, {2, "/b/", eq, manual}, {1, "/a/", eq, sync}, {1, "/a/", eq, manual}}
        << TQueued {{1, "/a/", eq, archiver}, {2, "/b/", eq, manual}};
    QTest::addRow("another scan type is another scan")
        << TQueued {{1, "/a/", eq, manual}, {1, "/a/", readIn, archiver}, {1, "/a/", readIn, archiver}}
        << TQueued {{1, "/a/", eq, manual}, {1, "/a/", readIn, archiver}};
    QTest::addRow("a folder differing in letter case is another folder")
        << TQueued {{1, "/Docs/", readIn, archiver}, {1, "/docs/", readIn, archiver}}
        << TQueued {{1, "/Docs/", readIn, archiver}, {1, "/docs/", readIn, archiver}};
    QTest::addRow("the same folder in another space is another scan")
        << TQueued {{1, "/a/", eq, manual}, {2, "/a/", eq, manual}}
        << TQueued {{1, "/a/", eq, manual}, {2, "/a/", eq, manual}};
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
                                << TQueued {{1, "/a/", eq, manual}, {2, "/b/", eq, manual}, {1, "/a/", readIn, archiver}}
                                << 0;
    QTest::addRow("jobs of a deactivated space are refused on arrival")
        << QList<quint32> {1} << QList<quint32>() << QList<quint32>() << TQueued {{2, "/b/", eq, manual}} << 2;
    QTest::addRow("deactivated after queueing: dropped at the front, the others still handed out")
        << QList<quint32>() << QList<quint32> {1} << QList<quint32>() << TQueued {{2, "/b/", eq, manual}} << 2;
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
            const bool excluded = (inactiveOnArrival.contains(space) || deactivatedWhileQueued.contains(space))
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
    QCOMPARE(probe.reports, QStringList());

    QVERIFY(facade->startUp());
    QVERIFY(!facade->startUp());
    QVERIFY(facade->isStarted());
    QTRY_COMPARE_WITH_TIMEOUT(probe.reports.size(), 2, cWaitMsecs);
    QCOMPARE(probe.reports, QStringList({"startingUp " + type + " 0", "started " + type + " 0"}));
    // The queue runs in the module's own thread.
    QCOMPARE(facade->scanner().thread()->objectName(), QStringLiteral("CScannerDeamonThread"));

    probe.reports.clear();
    QVERIFY(facade->shutDown());
    QVERIFY(!facade->isStarted());
    QCoreApplication::processEvents();
    QCOMPARE(probe.reports, QStringList({"shuttingDown " + type + " 0", "shutDown " + type + " 0"}));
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

QTEST_GUILESS_MAIN(TestScannerModule)
#include "tst_scannermodule.moc"
