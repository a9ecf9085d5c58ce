// The rule engine's module and its periodic trigger as the supervisor drives them: the module owns
// the engine's thread and forwards the wiring to the engine; the trigger sends one job per tick;
// a job reaches the engine in its thread and a cycle runs only after something arrived.

#include "EventsAndMessages/CGuardedHandOver.h"
#include "IniFile/CGlobalData.h"
#include "QV2Interfaces/IArchiveJobConsumer.h"
#include "RuleEngineSupport.h"
#include "StatusRecorder.h"
#include "UserHome.h"
#include "jobs/CArchiveJob.h"
#include "ruleEngine/CFSRuleEngine.h"
#include "ruleEngine/CFSRuleEngineJob.h"
#include "ruleEngine/CFSRuleEngineModule.h"
#include "ruleEngine/CPeriodicFSRuleEngineTrigger.h"
#include "threading/CException.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Upper bound for each wait, not a delay: the QTRY macros poll and go on as soon as their
// condition holds, so only a failing test takes this long.
const int C_WAIT_MS = 20000;

// Builds the pair of entries expected from a status recorder, in order. With type 7,
// reports("startingUp", "started", 7) gives "startingUp 7 0" and "started 7 0". The lists are
// compared whole, so a missing, extra or swapped report fails the test.
QStringList reports(const char *first, const char *second, quint32 type)
{
    return {QStringLiteral("%1 %2 0").arg(QLatin1String(first)).arg(type),
        QStringLiteral("%1 %2 0").arg(QLatin1String(second)).arg(type)};
}

// Stands where the archiver stands: records each job as "<type> <path><name>", from any thread.
class CArchiveJobRecorder : public QObject, public IArchiveJobConsumer
{
    Q_OBJECT
public:
    // The getter is const but has to hand out a non-const QObject, hence the cast.
    QObject *getIArchiveJobConsumer() const override { return const_cast<CArchiveJobRecorder *>(this); }
    QStringList jobs() const
    {
        // The copy is made under the lock, so the test can compare it while the slot appends from
        // another thread.
        QMutexLocker locker(&m_Mutex);
        return m_Jobs;
    }
    QList<int> creators() const
    {
        QMutexLocker locker(&m_Mutex);
        return m_Creators;
    }
public slots:
    void onNewArchiveJob(CArchiveJob *job) override
    {
        {
            // Both lists grow under one lock, so equal indexes belong to the same job. The inner
            // block gives the lock back before the job is released.
            QMutexLocker locker(&m_Mutex);
            m_Jobs << QStringLiteral("%1 %2%3")
                          .arg(job->m_JobType)
                          .arg(job->getTargetPath(), job->getTargetName());
            m_Creators << int(job->m_Creator);
        }
        // The receiver ends the job's life. Its text and creator were taken above, and the job
        // must not be touched after this.
        IGuardedEmit::deleteEvent(job);
    }

private:
    // Mutable, because the const getters lock it too.
    mutable QMutex m_Mutex;
    QStringList m_Jobs;
    QList<int> m_Creators;
};

// Counts the jobs a trigger sends, releasing each.
class CJobCounter : public QObject
{
    Q_OBJECT
public:
    // Needs no lock: the tests connect this counter directly to a trigger living in the test's
    // thread, so the slot runs there as well.
    QList<long long> limits;
public slots:
    void onNewFSRuleEngineJob(CFSRuleEngineJob *job)
    {
        limits << job->getRunLimit();
        IGuardedEmit::deleteEvent(job);
    }
};

// Runs what the engine's thread was asked to do so far, then what it sent back here.
void drainEngine()
{
    // Atomic, because it may be set in the engine's thread while this thread polls it.
    QAtomicInt reached(0);
    // The engine is the context object, so the lambda is queued to whichever thread the engine
    // lives in and runs behind what was queued for it earlier. While the engine still lives in the
    // test's thread, the event loop inside the wait below runs it.
    QMetaObject::invokeMethod(
        CSingleton<CFSRuleEngine>::instance(), [&reached] { reached.storeRelease(1); }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(reached.loadAcquire() == 1, C_WAIT_MS);
    // Delivers what the engine queued for objects of this thread during its work.
    QCoreApplication::processEvents();
}

} // namespace

using RuleEngineTest::CNotificationSource;

// Qt Test runs the private slots in the order of their declaration. All tests share the one module
// instance, so each has to leave it stopped and without registrations of its own local objects.
class TestRuleEngineModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void moduleBuildsTheEngineWithItsRules();
    void shutDownBeforeStartUp();
    void startAndStopMoveTheEngineAndReport();
    // Not a test itself: Qt Test calls it to fill the table whose rows registrations() then runs
    // through one by one.
    void registrations_data();
    void registrations();
    void triggerReportsAndRunsItsTimer();
    void triggerStartedTwiceKeepsOneTimer();
    void triggerIntervals();
    void triggerStopBeforeStartIsAProgrammingError();
    void triggerWithoutReceiverFreesItsJobs();
    void tickRunsACycleOnlyAfterNotifications();

private:
    // Lives as long as the test object, so the folder outlasts the module, which cleanupTestCase()
    // deletes.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
};

void TestRuleEngineModule::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    QVERIFY(m_Dir->isValid());
    // The encoded rule image is made in the user folder, which the program creates at its start.
    QVERIFY(QDir().mkpath(TestSupport::redirectHome(*m_Dir)));
}

void TestRuleEngineModule::cleanupTestCase()
{
    // Returns true for a stopped module too, so it fits whatever state the last test left. The
    // stop has to precede the delete, since a QThread must not be destroyed while it runs.
    QVERIFY(CFSRuleEngineModule::instance()->shutDown());
    delete CFSRuleEngineModule::instance();
}

void TestRuleEngineModule::moduleBuildsTheEngineWithItsRules()
{
    CFSRuleEngineModule *module = CFSRuleEngineModule::instance();
    CFSRuleEngine *engine = CSingleton<CFSRuleEngine>::instance();
    // Built with the module, in this thread, from the installation's rule files.
    QVERIFY(engine->hasRules());
    QCOMPARE(engine->thread(), QThread::currentThread());
    // The cast gives the address of the interface part within the engine, which can differ from
    // the address of the engine object itself.
    QCOMPARE(module->getFSNotificationConsumer(), static_cast<IFSNotificationConsumer *>(engine));
    QVERIFY(QFileInfo::exists(SRuleEngineFiles::fromGlobalData().encodedFile));
    QVERIFY(!QFileInfo::exists(SRuleEngineFiles::fromGlobalData().binaryFile));
    QVERIFY(!module->isStarted());
}

void TestRuleEngineModule::shutDownBeforeStartUp()
{
    CFSRuleEngineModule *module = CFSRuleEngineModule::instance();
    CStatusRecorder recorder;
    QVERIFY(module->registerStatusInfoConsumer(&recorder));
    QVERIFY(module->shutDown());
    // Without this an outstanding report could still be queued, and the empty list below would
    // prove nothing.
    drainEngine();
    QCOMPARE(recorder.reports(), QStringList());
    QVERIFY(module->unregisterStatusInfoConsumer(&recorder));
}

void TestRuleEngineModule::startAndStopMoveTheEngineAndReport()
{
    CFSRuleEngineModule *module = CFSRuleEngineModule::instance();
    CFSRuleEngine *engine = CSingleton<CFSRuleEngine>::instance();
    CStatusRecorder recorder;
    QVERIFY(module->registerStatusInfoConsumer(&recorder));
    const quint32 type = CModuleTypes::eRuleEngine;

    // The second round shows that a stopped module can be started again.
    for (int run = 0; run < 2; ++run) {
        recorder.clear();
        QVERIFY(module->startUp());
        QVERIFY(module->isStarted());
        // A running thread is not started twice.
        QVERIFY(!module->startUp());
        // Waits, because the reports need not have arrived when startUp() returns.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.reports(), reports("startingUp", "started", type), C_WAIT_MS);
        QVERIFY(engine->thread() == &module->thread());

        // Down, and reported down, when the stop returns; a second run reports once again.
        QVERIFY(module->shutDown());
        QVERIFY(!module->isStarted());
        QCOMPARE(recorder.reports(),
            reports("startingUp", "started", type) + reports("shuttingDown", "shutDown", type));
        // The engine must be back in this thread: Qt lets an object be moved only from the thread
        // it lives in, so the next startUp() depends on it.
        QCOMPARE(engine->thread(), QThread::currentThread());
        // Stopping a stopped module succeeds as well.
        QVERIFY(module->shutDown());
    }
    QVERIFY(module->unregisterStatusInfoConsumer(&recorder));
}

void TestRuleEngineModule::registrations_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("status consumer") << "status";
    QTest::newRow("archive-job consumer") << "archive";
    QTest::newRow("trigger") << "trigger";
    QTest::newRow("notification producer") << "notification";
}

void TestRuleEngineModule::registrations()
{
    QFETCH(QString, kind);
    CFSRuleEngineModule *module = CFSRuleEngineModule::instance();
    CStatusRecorder status;
    CArchiveJobRecorder archiver;
    CPeriodicFSRuleEngineTrigger trigger;
    CNotificationSource watcher(5);
    // The two functions hide which pair of module methods is under test, so one sequence of checks
    // serves all rows. Passing true registers a null pointer instead of the object. They capture
    // locals by reference and are valid only within this function.
    std::function<bool(bool)> registerOne;
    std::function<bool()> unregisterOne;
    if (kind == QLatin1String("status")) {
        registerOne = [&](bool none) { return module->registerStatusInfoConsumer(none ? nullptr : &status); };
        unregisterOne = [&] { return module->unregisterStatusInfoConsumer(&status); };
    } else if (kind == QLatin1String("archive")) {
        registerOne
            = [&](bool none) { return module->registerArchiveJobConsumer(none ? nullptr : &archiver); };
        unregisterOne = [&] { return module->unregisterArchiveJobConsumer(&archiver); };
    } else if (kind == QLatin1String("trigger")) {
        registerOne
            = [&](bool none) { return module->registerFSRuleEngineJobProducer(none ? nullptr : &trigger); };
        unregisterOne = [&] { return module->unregisterFSRuleEngineJobProducer(&trigger); };
    } else {
        registerOne
            = [&](bool none) { return module->registerFSNotificationProducer(none ? nullptr : &watcher); };
        unregisterOne = [&] { return module->unregisterFSNotificationProducer(&watcher); };
    }
    // Null is refused with false.
    QVERIFY(!registerOne(true));
    QVERIFY(registerOne(false));
    // Registered once: a second registration changes nothing.
    QVERIFY(registerOne(false));
    QVERIFY(unregisterOne());
    // Taken off, it may come again.
    QVERIFY(registerOne(false));
    // Ends unregistered, because the module outlives the local objects of this row.
    QVERIFY(unregisterOne());
}

void TestRuleEngineModule::triggerReportsAndRunsItsTimer()
{
    CPeriodicFSRuleEngineTrigger trigger;
    CStatusRecorder recorder;
    CJobCounter counter;
    QVERIFY(trigger.registerStatusInfoConsumer(&recorder));
    // With a direct connection the slot runs inside the tick, so the counter is up to date as soon
    // as the signal has been sent.
    QVERIFY(CGuardedHandOver::connect(&trigger, &CPeriodicFSRuleEngineTrigger::newFSRuleEngineJob, &counter,
        &CJobCounter::onNewFSRuleEngineJob, Qt::DirectConnection));
    const quint32 type = CModuleTypes::eRuleEngineTrigger;
    QVERIFY(!trigger.isStarted());
    // No timer is running, which is told by -1.
    QCOMPARE(trigger.activeInterval(), -1);

    trigger.startTrigger(10);
    QVERIFY(trigger.isStarted());
    // Compared without waiting: both reports have to be there when startTrigger() returns.
    QCOMPARE(recorder.reports(), reports("startingUp", "started", type));
    // Each tick is one job without a limit.
    QTRY_VERIFY_WITH_TIMEOUT(counter.limits.size() >= 2, C_WAIT_MS);
    for (long long limit : qAsConst(counter.limits))
        QCOMPARE(limit, -1LL);

    recorder.clear();
    trigger.stopTrigger();
    QVERIFY(!trigger.isStarted());
    QCOMPARE(recorder.reports(), reports("shuttingDown", "shutDown", type));
    const int ticks = counter.limits.size();
    // Gives a tick still pending after the stop its chance to show up in the count.
    QCoreApplication::processEvents();
    QCOMPARE(counter.limits.size(), ticks);
    QVERIFY(trigger.unregisterStatusInfoConsumer(&recorder));
}

void TestRuleEngineModule::triggerStartedTwiceKeepsOneTimer()
{
    CPeriodicFSRuleEngineTrigger trigger;
    CJobCounter counter;
    QVERIFY(CGuardedHandOver::connect(&trigger, &CPeriodicFSRuleEngineTrigger::newFSRuleEngineJob, &counter,
        &CJobCounter::onNewFSRuleEngineJob, Qt::DirectConnection));
    trigger.startTrigger(5);
    trigger.startTrigger(5);
    // The timer is found as a child of the trigger; a second start must not leave another one
    // beside it.
    const QList<QTimer *> timers = trigger.findChildren<QTimer *>();
    QCOMPARE(timers.size(), 1);
    // Attached before events are processed again, so spy and counter both begin at zero ticks.
    QSignalSpy ticks(timers.first(), &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 3, C_WAIT_MS);
    trigger.stopTrigger();
    // One connection: one job per tick.
    QCOMPARE(counter.limits.size(), ticks.size());
}

void TestRuleEngineModule::triggerIntervals()
{
    CPeriodicFSRuleEngineTrigger trigger;
    // The stored period and the one in use are separate values. Traced here: start uses 2000;
    // setting 500 changes both, even while running; after stop and start the timer uses 2000 again
    // while 500 stays stored. The u suffix matches the unsigned getter, as QCOMPARE wants equal
    // types.
    QCOMPARE(trigger.triggerInterval(), 2000u);
    trigger.startTrigger();
    QCOMPARE(trigger.activeInterval(), 2000);
    trigger.setTriggerInterval(500);
    QCOMPARE(trigger.triggerInterval(), 500u);
    QCOMPARE(trigger.activeInterval(), 500);
    QVERIFY(trigger.isStarted());
    // A start without an argument uses the standard period, whatever was stored.
    trigger.stopTrigger();
    trigger.startTrigger();
    QCOMPARE(trigger.activeInterval(), 2000);
    QCOMPARE(trigger.triggerInterval(), 500u);
    trigger.stopTrigger();
}

void TestRuleEngineModule::triggerStopBeforeStartIsAProgrammingError()
{
    CPeriodicFSRuleEngineTrigger trigger;
    bool thrown = false;
    try {
        trigger.stopTrigger();
    } catch (CException *e) {
        // The exception is thrown as a pointer, so the handler owns it and deletes it, after
        // reading the message. The text has to name the member that was missing.
        thrown = QString::fromLatin1(e->what()).contains(QLatin1String("m_Trigger"));
        delete e;
    }
    QVERIFY(thrown);
    // The trigger still works afterwards: its lock was given back.
    trigger.startTrigger();
    QVERIFY(trigger.isStarted());
    trigger.stopTrigger();
}

void TestRuleEngineModule::triggerWithoutReceiverFreesItsJobs()
{
    CPeriodicFSRuleEngineTrigger trigger;
    const int before = IGuardedEmit::liveObjects();
    // The tick is called by hand, without a timer. Nobody is connected to take the job, so the
    // sending side has to release it for the count to stay the same.
    trigger.onTimeOut();
    QCOMPARE(IGuardedEmit::liveObjects(), before);
}

void TestRuleEngineModule::tickRunsACycleOnlyAfterNotifications()
{
    CFSRuleEngineModule *module = CFSRuleEngineModule::instance();
    CStatusRecorder status;
    CArchiveJobRecorder archiver;
    CPeriodicFSRuleEngineTrigger trigger;
    CNotificationSource watcher(5);
    QVERIFY(module->registerStatusInfoConsumer(&status));
    QVERIFY(module->registerArchiveJobConsumer(&archiver));
    QVERIFY(module->registerFSRuleEngineJobProducer(&trigger));
    QVERIFY(module->registerFSNotificationProducer(&watcher));
    // Taken before any job or notification is sent, to be compared once the module is stopped.
    const int before = IGuardedEmit::liveObjects();
    QVERIFY(module->startUp());
    const QString busy = QStringLiteral("busy %1 0").arg(quint32(CModuleTypes::eRuleEngine));
    const QString ready = QStringLiteral("ready %1 0").arg(quint32(CModuleTypes::eRuleEngine));

    // A tick with nothing new runs no cycle.
    trigger.onTimeOut();
    // The drain is queued behind the job, so the engine has dealt with the tick before the absence
    // of a cycle is checked.
    drainEngine();
    QVERIFY(!status.reports().contains(busy));
    QCOMPARE(archiver.jobs(), QStringList());

    // Notifications wait for the next tick, which hands their jobs to the archiver.
    watcher.send(CFSJobTypes::eCreateFile, 11, QStringLiteral("/docs/"), QStringLiteral("a.txt"));
    watcher.send(CFSJobTypes::eDeleteFile, 12, QStringLiteral("/"), QStringLiteral("old.txt"));
    // The notifications have now reached the engine, so the empty list shows that they alone start
    // nothing.
    drainEngine();
    QCOMPARE(archiver.jobs(), QStringList());
    trigger.onTimeOut();
    // Entries read "<type> <path><name>": "8 /docs/a.txt" is type 8 with path "/docs/" and name
    // "a.txt", and "10 " is type 10 with both empty. The order counts too.
    QTRY_COMPARE_WITH_TIMEOUT(
        archiver.jobs(), QStringList({QStringLiteral("10 "), QStringLiteral("8 /docs/a.txt")}), C_WAIT_MS);
    QCOMPARE(
        archiver.creators(), QList<int>({int(CModuleTypes::eRuleEngine), int(CModuleTypes::eRuleEngine)}));
    // The jobs can arrive before the cycle's closing report, so that one is waited for. Two
    // notifications then make a single busy report, as one tick runs one cycle.
    QTRY_VERIFY_WITH_TIMEOUT(status.reports().contains(ready), C_WAIT_MS);
    QCOMPARE(status.reports().count(busy), 1);
    QVERIFY(status.reports().indexOf(busy) < status.reports().indexOf(ready));

    // Everything is consumed: the next tick runs nothing.
    trigger.onTimeOut();
    drainEngine();
    QCOMPARE(status.reports().count(busy), 1);
    QCOMPARE(archiver.jobs().size(), 2);

    // The engine is stopped first; the local objects are then taken off the module before they go
    // out of scope.
    QVERIFY(module->shutDown());
    QVERIFY(module->unregisterFSNotificationProducer(&watcher));
    QVERIFY(module->unregisterFSRuleEngineJobProducer(&trigger));
    QVERIFY(module->unregisterArchiveJobConsumer(&archiver));
    QVERIFY(module->unregisterStatusInfoConsumer(&status));
    // Delivers what is still queued for this thread, so that objects on their way are released
    // before the count is compared.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(IGuardedEmit::liveObjects(), before);
}

// Provides a QCoreApplication without a GUI, whose event loop the timers and queued calls need.
// The moc output is included below because the Q_OBJECT classes are defined in this source file.
QTEST_GUILESS_MAIN(TestRuleEngineModule)
#include "tst_ruleenginemodule.moc"
