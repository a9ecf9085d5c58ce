// Module status tracking of the supervisor, driven through its status slots: spaces become ready
// when every module they need has started, busy and ready reports toggle the state bits, aborts
// mark spaces broken, and the socket-API peers follow their reports.
#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "WatchDogSupport.h"
#include "core/CWatchDog.h"
#include "spaceFacts/CSpaceController.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

typedef CModuleTypes M;

// Reports sent with space id 0 can make several known spaces announce themselves, so signals are
// counted by their first argument, the space id, and not by the size of the spy.
int countFor(const QSignalSpy &spy, quint32 spaceID)
{
    int n = 0;
    for (const QList<QVariant> &args : spy)
        n += args.at(0).toUInt() == spaceID ? 1 : 0;
    return n;
}

typedef QList<QPair<bool, int>> TReports; // busy (true) or ready, module

// Modules that report with space id 0. The watcher is left out because it reports with the id of
// its space, and the reader-writer because its flag is not cleared by these shut-down reports. The
// ready test relies on the list holding all that an unwatched space needs.
const QList<int> C_WHOLE_MODULES
    = {M::eScanner, M::eArchiver, M::eSynchronizer, M::eRuleEngine, M::eRuleEngineTrigger, M::eSocketApi};

} // namespace

// All tests drive the one CWatchDog instance, so records, flags and peers outlive a test function.
// A test therefore brings its space back with emptyRecord, or uses ids that the other tests leave
// alone.
class TstWatchDogStatus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void lastModuleMakesSpaceReady_data();
    void lastModuleMakesSpaceReady();
    void watcherDaemonRepeatsReady();
    void busyAndReadyBits_data();
    void busyAndReadyBits();
    void reportsForUnknownSpaces();
    void aborts_data();
    void aborts();
    void watcherDaemonDown();
    void peers();
    void relaysDropTheEventId();

private:
    // A space record with no module at all (as at start-up), made through a join and the
    // modules' shut-down reports.
    void emptyRecord(quint32 spaceID);

    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CSpaceController> m_Controller;
    quint32 m_Plain = 0; // needs a watcher
    quint32 m_Unwatched = 0; // sync status 1: needs none
    quint32 m_ReadOnly = 0; // may not change files: needs none
};

void TstWatchDogStatus::initTestCase()
{
    m_Fixture = std::make_unique<DBAPITest::CFixture>("watchdogstatus");
    QVERIFY(m_Fixture->isValid());
    // The shared model gets the fixture's database name before the controller is made and before
    // onInitModel fills the space list that is counted at the end.
    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());
    m_Controller = std::make_unique<CSpaceController>();
    QVERIFY(m_Fixture->clear());
    // One struct serves all three inserts, so a value stays until it is changed. Sync status has
    // to go back to 0 for the third space, or that space would need no watcher for two reasons and
    // the row on rights would prove nothing.
    WatchDogTest::SSpace s;
    s.name = QStringLiteral("plain");
    s.globalId = "GPLAIN";
    m_Plain = WatchDogTest::addSpace(*m_Fixture, s);
    s.name = QStringLiteral("unwatched");
    s.globalId = "GUNWATCHED";
    s.syncStatus = 1;
    m_Unwatched = WatchDogTest::addSpace(*m_Fixture, s);
    s.name = QStringLiteral("readonly");
    s.globalId = "GREADONLY";
    s.syncStatus = 0;
    s.rights = 1;
    m_ReadOnly = WatchDogTest::addSpace(*m_Fixture, s);
    // Id 0 is no usable space here: in the reports it stands for a module as a whole, so each
    // insert must have given another id.
    QVERIFY(m_Plain && m_Unwatched && m_ReadOnly);
    m_Controller->onInitModel();
    QCOMPARE(CExternalSpaceController::instance()->getSpaceCount(), 3);
}

void TstWatchDogStatus::cleanupTestCase()
{
    // The controller is finalised and destroyed while the fixture, and with it the database that
    // the model was pointed at, still exists.
    m_Controller->finalize();
    m_Controller.reset();
    m_Fixture.reset();
}

void TstWatchDogStatus::emptyRecord(quint32 spaceID)
{
    CWatchDog *dog = CWatchDog::instance();
    // The join makes sure there is a record. The shut-downs after it take away the flags that
    // earlier tests or the join itself left: the whole modules with id 0, the watcher with the
    // space's own id.
    dog->onTryJoinSpace(spaceID);
    for (int module : C_WHOLE_MODULES)
        dog->onShutDown(quint32(module), 0);
    dog->onShutDown(M::eWatcher, spaceID);
    CWatchDogSpace record(0);
    QVERIFY(dog->getSpaceRecord(spaceID, record));
    // The reader-writer's flag goes only with a stop of archive access or the shut-down.
    record.removeActiveModule(M::eReaderWriter);
    QVERIFY(record.isDown());
}

void TstWatchDogStatus::lastModuleMakesSpaceReady_data()
{
    QTest::addColumn<QString>("space");
    QTest::addColumn<bool>("needsWatcher");
    QTest::newRow("sync status 1") << "unwatched" << false;
    QTest::newRow("no right to change files") << "readonly" << false;
    QTest::newRow("watched space") << "plain" << true;
}

// Starts the modules one at a time and watches for the moment of readiness. An unwatched space
// must become ready with the sixth whole module, a watched one only with the watcher's report for
// its own id.
void TstWatchDogStatus::lastModuleMakesSpaceReady()
{
    QFETCH(QString, space);
    QFETCH(bool, needsWatcher);
    const quint32 id = space == "plain" ? m_Plain : space == "unwatched" ? m_Unwatched : m_ReadOnly;
    CWatchDog *dog = CWatchDog::instance();
    emptyRecord(id);
    // Made after emptyRecord, so that signals from the set-up do not count.
    QSignalSpy ready(dog, &CWatchDog::doSpaceReady);

    for (int module : C_WHOLE_MODULES) {
        // The check stands before the start and so covers the state after none to five of the six
        // modules. What follows the sixth depends on needsWatcher and is checked after the loop.
        QCOMPARE(countFor(ready, id), 0);
        dog->onStarted(quint32(module), 0);
    }
    CWatchDogSpace record(0);
    QVERIFY(dog->getSpaceRecord(id, record));
    // The local modules are tested as one mask. It holds for the watched space too, which still
    // must not be active: the missing watcher alone keeps it back.
    QVERIFY(record.isActiveModule(QFlags<M::_ModuleType_>(CWatchDogSpace::C_LOCAL_MODULES)));
    if (needsWatcher) {
        QVERIFY(!record.isActive());
        QCOMPARE(countFor(ready, id), 0);
        // A watcher report for a space without a record changes nothing.
        dog->onStarted(M::eWatcher, 424242);
        QCOMPARE(countFor(ready, id), 0);
        QCOMPARE(countFor(ready, 424242), 0);
        dog->onStarted(M::eWatcher, id);
    }
    QCOMPARE(countFor(ready, id), 1);
    // The record is fetched again because the one at hand was filled before the watcher's report.
    QVERIFY(dog->getSpaceRecord(id, record));
    QVERIFY(record.isActive());
    QCOMPARE(int(record.getSpaceState()), int(CWatchDogSpace::eReady));

    // Reports of modules that are active already repeat nothing.
    dog->onStarted(M::eScanner, 0);
    if (needsWatcher)
        dog->onStarted(M::eWatcher, id);
    QCOMPARE(countFor(ready, id), 1);
}

void TstWatchDogStatus::watcherDaemonRepeatsReady()
{
    CWatchDog *dog = CWatchDog::instance();
    emptyRecord(m_Unwatched);
    for (int module : C_WHOLE_MODULES)
        dog->onStarted(quint32(module), 0);
    // The space is ready before the spy exists, so the single signal counted below can come only
    // from the daemon's start.
    QSignalSpy ready(dog, &CWatchDog::doSpaceReady);
    TestSupport::LogCapture log;
    dog->onStarted(M::eWatcherDeamon, 0);
    // Also a space that was ready already is announced again, once.
    QCOMPARE(countFor(ready, m_Unwatched), 1);
    // The watchers cannot be made without the watcher module.
    QVERIFY(log.contains(QStringLiteral("no watcher module for Space")));
    CWatchDogSpace record(0);
    QVERIFY(dog->getSpaceRecord(m_Unwatched, record));
    // No module flag for the daemon.
    QVERIFY(!record.isActiveModule(M::eWatcherDeamon));
}

void TstWatchDogStatus::busyAndReadyBits_data()
{
    QTest::addColumn<TReports>("reports");
    QTest::addColumn<QList<int>>("states"); // the emitted states, in order
    typedef TReports R;
    // A second busy report leaves the bit as it is but still emits: 2, 2, then 0 once the scanner
    // is ready.
    QTest::newRow("scanner busy twice, then ready")
        << R {{true, M::eScanner}, {true, M::eScanner}, {false, M::eScanner}} << QList<int> {2, 2, 0};
    QTest::newRow("ready while clear emits nothing") << R {{false, M::eScanner}} << QList<int> {};
    // The bits add up and are cleared one by one: archiver busy gives 1, synchroniser busy makes
    // it 1 + 4 = 5, archiver ready leaves 4.
    QTest::newRow("archiver and synchroniser")
        << R {{true, M::eArchiver}, {true, M::eSynchronizer}, {false, M::eArchiver}} << QList<int> {1, 5, 4};
    // The deleter differs from the others: its ready report sets 0x10 where theirs clear a bit,
    // and a busy report after it does not take the bit away.
    QTest::newRow("deleter ready sets its bit") << R {{false, M::eSpaceDeleter}, {true, M::eSpaceDeleter},
        {false, M::eSpaceDeleter}} << QList<int> {0x10, 0x10, 0x10};
    QTest::newRow("other modules change nothing")
        << R {{true, M::eRuleEngine}, {true, M::eWatcher}, {false, M::eCopyDialog}} << QList<int> {};
}

void TstWatchDogStatus::busyAndReadyBits()
{
    QFETCH(TReports, reports);
    QFETCH(QList<int>, states);
    CWatchDog *dog = CWatchDog::instance();
    // Ready, with no bit set.
    emptyRecord(m_Unwatched);
    for (int module : C_WHOLE_MODULES)
        dog->onStarted(quint32(module), 0);
    CWatchDogSpace record(0);
    QVERIFY(dog->getSpaceRecord(m_Unwatched, record));
    // Expected states count from zero. A bit left by the row before, such as the deleter's 0x10,
    // would show up in every value.
    QCOMPARE(int(record.getSpaceState()), 0);
    QSignalSpy changed(dog, &CWatchDog::doSpaceStateChanged);
    for (const auto &report : reports) {
        if (report.first)
            dog->onBusy(quint32(report.second), m_Unwatched);
        else
            dog->onReady(quint32(report.second), m_Unwatched);
    }
    QList<int> emitted;
    // The spy is itself a list, and qAsConst keeps the range loop from detaching it. A signal for
    // any other space fails the test here.
    for (const QList<QVariant> &args : qAsConst(changed)) {
        QCOMPARE(args.at(0).toUInt(), m_Unwatched);
        emitted.append(int(args.at(1).toUInt()));
    }
    QCOMPARE(emitted, states);
}

void TstWatchDogStatus::reportsForUnknownSpaces()
{
    CWatchDog *dog = CWatchDog::instance();
    QSignalSpy changed(dog, &CWatchDog::doSpaceStateChanged);
    TestSupport::LogCapture log(TestSupport::LogCapture::eThisThread);
    dog->onBusy(M::eScanner, 0);
    dog->onReady(M::eScanner, 0);
    // Space id 0 is ignored without a log line.
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.text()));
    dog->onBusy(M::eScanner, 777777);
    dog->onReady(M::eScanner, 777777);
    // One line for the busy and one for the ready report. The two calls with id 0 added none.
    QCOMPARE(log.lines().filter(QStringLiteral("Couldnt find")).size(), 2);
    // A late report on a space removed meanwhile is no fault.
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
    QCOMPARE(changed.size(), 0);
}

void TstWatchDogStatus::aborts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("error"); // 0: no broken space
    QTest::addColumn<QString>("logged");
    // Type 4096 is logged as module -1 and marks the space broken with error 6.
    QTest::newRow("lost root folder") << 4096 << 6 << "Module -1 is aborted!";
    QTest::newRow("watcher") << int(M::eWatcher) << 7 << "Module 2 is aborted!";
    // An aborted scanner is logged but breaks no space, so the 0 here sends the test to its branch
    // without signals.
    QTest::newRow("scanner") << int(M::eScanner) << 0 << "Module 4 is aborted!";
}

void TstWatchDogStatus::aborts()
{
    QFETCH(int, type);
    QFETCH(int, error);
    QFETCH(QString, logged);
    CWatchDog *dog = CWatchDog::instance();
    QSignalSpy broken(dog, &CWatchDog::doActivateBrokenSpace);
    QSignalSpy ready(dog, &CWatchDog::doSpaceReady);
    TestSupport::LogCapture log;
    // No test here joins space 55, and the signals are still expected to carry its id.
    dog->onAbort(quint32(type), 55);
    QVERIFY2(log.contains(logged), qPrintable(log.text()));
    if (error) {
        QCOMPARE(broken.size(), 1);
        QCOMPARE(broken.at(0).at(0).toUInt(), 55u);
        QCOMPARE(broken.at(0).at(1).toInt(), error);
        // A broken space is announced as ready too, once and with the same id.
        QCOMPARE(ready.size(), 1);
        QCOMPARE(ready.at(0).at(0).toUInt(), 55u);
    } else {
        QCOMPARE(broken.size(), 0);
        QCOMPARE(ready.size(), 0);
    }
}

void TstWatchDogStatus::watcherDaemonDown()
{
    CWatchDog *dog = CWatchDog::instance();
    QSignalSpy reset(dog, &CWatchDog::doResetSpaces);
    // A daemon report that carries a space id resets nothing; the reset takes id 0.
    dog->onShutDown(M::eWatcherDeamon, 3);
    QCOMPARE(reset.size(), 0);
    dog->onShutDown(M::eWatcherDeamon, 0);
    QCOMPARE(reset.size(), 1);
}

void TstWatchDogStatus::peers()
{
    CWatchDog *dog = CWatchDog::instance();
    // For the socket API the second argument of a report is a peer id. As a refresh keeps peers it
    // does not name, the count of 2 holds only if no test before this one has added peers.
    dog->onApiConfigsRefreshed({11, 12});
    QCOMPARE(dog->getPeerCount(), 2);
    CWatchDogPeer::TPeerState state;
    dog->onStarted(M::eSocketApi, 11);
    QVERIFY(dog->getPeerState(11, state));
    QCOMPARE(int(state), int(CWatchDogPeer::eConnected));
    dog->onAbort(M::eSocketApi, 12);
    QVERIFY(dog->getPeerState(12, state));
    QCOMPARE(int(state), int(CWatchDogPeer::eAborted));
    // A refresh resets a known peer and keeps the others.
    dog->onApiConfigsRefreshed({11, 13});
    QVERIFY(dog->getPeerState(11, state));
    QCOMPARE(int(state), int(CWatchDogPeer::eDisconnected));
    QVERIFY(dog->getPeerState(12, state));
    QCOMPARE(int(state), int(CWatchDogPeer::eAborted));
    // Peers 11, 12 and 13: the second refresh added 13 and kept 12, though it did not name it.
    QCOMPARE(dog->getPeerCount(), 3);
    dog->onStarted(M::eSocketApi, 13);
    dog->onShutDown(M::eSocketApi, 13);
    QVERIFY(dog->getPeerState(13, state));
    QCOMPARE(int(state), int(CWatchDogPeer::eDisconnected));
    // Reports of unknown peers change nothing.
    dog->onStarted(M::eSocketApi, 99);
    QVERIFY(!dog->getPeerState(99, state));
}

// Six arguments go in, with 99 as the event id. The delayed signal passes on five, so 7 moves up
// to index 1. The skipped signal passes on four: the path already stands at index 1, so one more
// of the leading numbers is gone.
void TstWatchDogStatus::relaysDropTheEventId()
{
    CWatchDog *dog = CWatchDog::instance();
    QSignalSpy delayed(dog, &CWatchDog::doFileEventDelayed);
    QSignalSpy skipped(dog, &CWatchDog::doFileEventSkipped);
    dog->onFileEventDelayed(
        3, 99, 7, QStringLiteral("/p/"), QStringLiteral("n"), CBlobConverter::TConvertError(0));
    dog->onFileEventSkipped(
        3, 99, 7, QStringLiteral("/p/"), QStringLiteral("n"), CBlobConverter::TConvertError(0));
    QCOMPARE(delayed.size(), 1);
    QCOMPARE(delayed.at(0).size(), 5);
    QCOMPARE(delayed.at(0).at(0).toUInt(), 3u);
    QCOMPARE(delayed.at(0).at(1).toUInt(), 7u);
    QCOMPARE(skipped.size(), 1);
    QCOMPARE(skipped.at(0).size(), 4);
    QCOMPARE(skipped.at(0).at(1).toString(), QStringLiteral("/p/"));
}

// Runs the slots in the order of their declaration under a QCoreApplication, so no display is
// needed. The moc include below is required because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(TstWatchDogStatus)
#include "tst_watchdogstatus.moc"
