// The rule engine in its own thread: notifications and trigger jobs arrive by queued signals from
// another thread, the archive jobs come back by queued signal, and nothing is lost or counted twice.

#include "EventsAndMessages/CFSNotification.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "RuleEngineSupport.h"
#include "TestSupport.h"
#include "jobs/CArchiveJob.h"
#include "ruleEngine/CFSRuleEngine.h"
#include "ruleEngine/CFSRuleEngineDeamonThread.h"
#include "ruleEngine/CFSRuleEngineJob.h"
#include "ruleEngine/CFSRuleEngineTrigger.h"

#include <QCoreApplication>
#include <QtTest>

// Lives in the test's thread, so the slots reached over queued connections run only while the test
// lets events through, as in the QTRY waits. That is why the list and the counter need no lock.
class ThreadJobSink : public QObject
{
    Q_OBJECT
public:
    QStringList names;
    int readyCount = 0;
public slots:
    void onReady(quint32, quint32) { ++readyCount; }
    void onNewArchiveJob(CArchiveJob *job)
    {
        // One entry is the type number, a space and the target name: "8 f0" for the first file. A
        // job without a target name leaves the trailing space, as in "10 ".
        names << QString::number(job->m_JobType) + QLatin1Char(' ') + job->getTargetName();
        // The receiver owns the job and frees it here, after reading it; the count of live objects
        // at the end of the test depends on that.
        IGuardedEmit::deleteEvent(job);
    }
};

class JobCatcher : public QObject
{
    Q_OBJECT
public:
    QList<long long> limits;
public slots:
    void onNewFSRuleEngineJob(CFSRuleEngineJob *job)
    {
        limits << job->getRunLimit();
        IGuardedEmit::deleteEvent(job);
    }
};

class TestRuleEngineThread : public QObject
{
    Q_OBJECT

private slots:
    void triggerJobCarriesNoLimit()
    {
        CFSRuleEngineTrigger trigger;
        JobCatcher catcher;
        // A direct connection has run the slot by the time the trigger call returns, so the list
        // can be compared at once, without an event loop.
        QVERIFY(CGuardedHandOver::connect(&trigger, &CFSRuleEngineTrigger::newFSRuleEngineJob, &catcher,
            &JobCatcher::onNewFSRuleEngineJob, Qt::DirectConnection));
        // The 10 given here does not reach the job as its run limit: the catcher reads -1.
        trigger.onDoTriggerEngine(10);
        QCOMPARE(catcher.limits, QList<long long> {-1});
        // Without a receiver the job and its copy are still freed.
        CFSRuleEngineTrigger lonely;
        const int before = IGuardedEmit::liveObjects();
        lonely.onDoTriggerEngine(-1);
        QCOMPARE(IGuardedEmit::liveObjects(), before);
    }

    void engineInItsThread()
    {
        TestSupport::TempDir dir;
        const QString folder
            = QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/engine/");
        SRuleEngineFiles files;
        files.folder = folder;
        files.constructsFile = folder + QStringLiteral("constructs.clp");
        files.rulesFile = folder + QStringLiteral("rules.clp");
        // These two paths lie in the temporary folder, while the constructs and rules are read
        // from the resources folder beside the program.
        files.binaryFile = dir.filePath(QStringLiteral("data.bin"));
        files.encodedFile = dir.filePath(QStringLiteral("data.b64c"));
        auto *engine = new CFSRuleEngine(files);
        QVERIFY(engine->hasRules());
        RuleEngineTest::CNotificationSource source(3);
        CFSRuleEngineTrigger trigger;
        ThreadJobSink sink;
        QVERIFY(CGuardedHandOver::connect(&source, &RuleEngineTest::CNotificationSource::newFSNotification,
            engine, &CFSRuleEngine::onNewFSNotification, Qt::QueuedConnection));
        QVERIFY(engine->registerIFSRuleEngineJobProducer(&trigger));
        QVERIFY(CGuardedHandOver::connect(engine, &CFSRuleEngine::newArchiveJob, &sink,
            &ThreadJobSink::onNewArchiveJob, Qt::QueuedConnection));
        // Queued like the jobs: the sink counts in its own thread.
        QVERIFY(connect(engine, SIGNAL(ready(quint32, quint32)), &sink, SLOT(onReady(quint32, quint32)),
            Qt::QueuedConnection));
        CFSRuleEngineDeamonThread thread;
        QVERIFY(thread.startThread(engine));

        const int count = 200;
        // IDs run from 1 to 200 and names from f0 to f199. All are posted before the trigger's
        // job, so one cycle finds the whole batch.
        for (int i = 0; i < count; ++i)
            source.send(8, quint64(i + 1), QStringLiteral("/"), QStringLiteral("f%1").arg(i));
        trigger.onDoTriggerEngine(-1);
        // The size is then compared without waiting. This needs the engine to emit ready after the
        // cycle's jobs: both are queued to the same receiver and arrive in the order sent.
        QTRY_COMPARE_WITH_TIMEOUT(sink.readyCount, 1, 20000);
        QCOMPARE(sink.names.size(), count);
        // A trigger with nothing new runs no cycle.
        trigger.onDoTriggerEngine(-1);
        // Had the idle trigger above reported a cycle, the ready count could reach 2 before this
        // notification's job arrived, and the list would hold 200 names, not 201.
        source.send(10, 1, QStringLiteral("/"), QStringLiteral("f0"));
        trigger.onDoTriggerEngine(-1);
        QTRY_COMPARE_WITH_TIMEOUT(sink.readyCount, 2, 20000);
        QCOMPARE(sink.names.size(), count + 1);
        QCOMPARE(sink.names.last(), QStringLiteral("10 "));
        for (int i = 0; i < count; ++i)
            QCOMPARE(sink.names.at(i), QStringLiteral("8 f%1").arg(i));

        // The thread must have ended before the engine is deleted from this one. The posted events
        // are then delivered so that jobs still queued for the sink are freed before the count.
        thread.exitThread(0, 5000, false);
        QVERIFY(thread.wait(10000));
        QCoreApplication::sendPostedEvents();
        engine->unregisterIFSRuleEngineJobProducer(&trigger);
        delete engine;
        QCoreApplication::sendPostedEvents();
        QCOMPARE(IGuardedEmit::liveObjects(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRuleEngineThread)
#include "tst_ruleenginethread.moc"
