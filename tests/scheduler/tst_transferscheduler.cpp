/*
 * Checks which queued commands CTransferScheduler starts, in what order, and how it behaves after
 * failures and time-outs. A test fills m_Source through queue(), builds a scheduler on it, gives
 * it a preparation callback, calls init() and then drives passes by hand with startAt(). Each
 * started command appends its letter and id to m_Started, so the expected result is a plain list
 * such as U3, D2. Times are passed in as numbers, so back-off is tested without sleeping. The slot
 * manager and the settings are process-wide singletons, which is why init() puts them back before
 * each test.
 */
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "ReaderWriter/ReaderWriter/CTransferScheduler.h"
#include "ReaderWriter/TransferCommands/ATransferCommand.h"
#include "TestSupport.h"
#include "UserHome.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace {

// A command whose operation is only a record of what the scheduler did with it.
class CFakeCommand : public ATransferCommand
{
public:
    // The id also gives the global ID ("g1" for 1), which failedPreparationBacksOff() looks for in
    // the emitted message. The log belongs to the caller and must outlive the command.
    CFakeCommand(int type, quint64 id, QStringList *log)
        : m_Type(type)
        , m_Log(log)
    {
        setCommandID(id);
        setGlobalID(QStringLiteral("g%1").arg(id));
        setSpaceID(7);
    }
    int getCommandType() const override { return m_Type; }
    bool isEmptyMessage() const override { return m_Empty; }
    void abort() override
    {
        ++m_Aborts;
        if (m_OnAbort)
            m_OnAbort();
    }
    void reset() override { }
    bool hostDontSupportRangeRequest() const override { return false; }
    void startTransfer() override
    {
        markStarted();
        // The type indexes the letters, so it must be 0 to 3: type 1 with id 2 is logged as "D2".
        // queue() uses the same string in the other direction, so the two must stay in step.
        m_Log->append(QString(QLatin1String("UDXM").at(m_Type)) + QString::number(getCommandID()));
    }

    int m_Type;
    QStringList *m_Log;
    bool m_Empty = false;
    int m_Aborts = 0;
    // Runs inside abort(), which lets a test call back into the scheduler while the scheduler is
    // still handling a time-out.
    std::function<void()> m_OnAbort;
};

// Hands out commands the way the job container does: the first one of a kind that is not in
// transfer and has tries left, counting the hand-out against a positive counter.
class CFakeJobSource : public ITransferJobSource
{
public:
    // A counter of 0 blocks a command, while a negative one passes the test and so stands for
    // unlimited tries. The command stays in its list when handed out; only its own state keeps a
    // later call from returning it again. A null pointer means nothing of this kind can start.
    TTransferCommandPtr pick(QList<TTransferCommandPtr> &list)
    {
        for (const TTransferCommandPtr &c : qAsConst(list)) {
            if (!c->isInTransfer() && c->getRetrys() != 0) {
                c->countRetry();
                return c;
            }
        }
        return {};
    }
    // Removes the command from the list but hands its reference to the caller, so the object
    // survives the move. An unknown id gives a null pointer and leaves the list as it was.
    static TTransferCommandPtr take(QList<TTransferCommandPtr> &list, quint64 id)
    {
        for (int i = 0; i < list.size(); ++i)
            if (list.at(i)->getCommandID() == id)
                return list.takeAt(i);
        return {};
    }
    TTransferCommandPtr getUpload() override { return pick(m_Uploads); }
    TTransferCommandPtr getDownload() override { return pick(m_Downloads); }
    TTransferCommandPtr getDelete() override { return pick(m_Deletes); }
    // Unlike the download and delete look-ups below, this one leaves the command queued. An upload
    // therefore keeps its place, and a test that wants it finished has to call take() itself.
    TTransferCommandPtr getUploadByID(quint64 id) override
    {
        for (const TTransferCommandPtr &c : qAsConst(m_Uploads))
            if (c->getCommandID() == id)
                return c;
        return {};
    }
    TTransferCommandPtr getAndRemoveDownload(quint64 id) override { return take(m_Downloads, id); }
    TTransferCommandPtr getAndRemoveDelete(quint64 id) override { return take(m_Deletes, id); }
    // Type 1 goes to the downloads and type 2 to the deletes; blob uploads (0) and message
    // packages (3) share the upload list and keep their queueing order there.
    void addJob(const TTransferCommandPtr &c) override
    {
        (c->getCommandType() == 1 ? m_Downloads : c->getCommandType() == 2 ? m_Deletes : m_Uploads).append(c);
    }
    qint64 getTotalTransferCount() override { return m_Uploads.size() + m_Downloads.size() + m_Deletes.size(); }
    qint64 getMessageUploadCountOnlyWebDAVnotComplete() override { return m_WebDavPackages; }
    void resetInternalErrors() override
    {
        ++m_Resets;
        // The joined list is a temporary, but its shared pointers refer to the queued commands
        // themselves, so the changes stick. A counter of -1 makes a used-up command eligible for
        // pick() again. Deletes are not touched.
        for (const TTransferCommandPtr &c : m_Uploads + m_Downloads) {
            c->setFailed(false);
            c->setRetrys(-1);
        }
    }
    void abortAll() override
    {
        m_Uploads.clear();
        m_Downloads.clear();
        m_Deletes.clear();
    }

    QList<TTransferCommandPtr> m_Uploads;
    QList<TTransferCommandPtr> m_Downloads;
    QList<TTransferCommandPtr> m_Deletes;
    qint64 m_WebDavPackages = 0;
    int m_Resets = 0;
};

bool alwaysPrepared(const TTransferCommandPtr &)
{
    return true;
}

} // namespace

// The scheduling pass on a fake job source and the real slot manager: slots beside the log
// poller, the order of kinds, the retry rules and the one-end-per-attempt rule of time-outs.
class TstTransferScheduler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void slotsBesideThePoller_data();
    void slotsBesideThePoller();
    void queuedKindsStart_data();
    void queuedKindsStart();
    void offlineStartsNothing();
    void idleRetryTimer_data();
    void idleRetryTimer();
    void failedPreparationBacksOff();
    void backOffGrowsAndIsCapped();
    void timeOutEndsTheAttemptOnce();
    void timeOutOfUnknownCommandOnlyLogs();
    void withoutPreparationNothingIsTouched();
    void terminatedStartsNothing();

private:
    // Queues the commands described as letters (U blob upload, M message package, D download,
    // X delete), ids from 1.
    void queue(const QString &kinds);

    TestSupport::TempDir m_Dir;
    CFakeJobSource m_Source;
    QStringList m_Started;
    // Fixed start time in milliseconds that the tests hand to startAt() and offset from, so
    // back-off limits can be hit exactly.
    const qint64 m_Now = 5000000;
};

void TstTransferScheduler::initTestCase()
{
    QVERIFY(m_Dir.isValid());
    // The redirect comes before this function first touches the settings singleton, so that an
    // instance created here does not start from the real home directory.
    TestSupport::redirectHome(m_Dir);
    CIniFileSettings::instance()->setOnlineState(true);
    // Precondition for the other tests: a scheduler that is not online starts nothing, as
    // offlineStartsNothing() shows.
    QCOMPARE(CNetworkState::instance()->getSyncState(), CNetworkState::eOnline);
}

void TstTransferScheduler::init()
{
    // Replacing the source drops its references to the previous test's commands and sets its
    // counters back to 0.
    m_Source = CFakeJobSource();
    m_Started.clear();
    CSlotManager::instance()->clear();
    CIniFileSettings::instance()->setPorts(3);
}

void TstTransferScheduler::queue(const QString &kinds)
{
    // Ids restart at 1 on each call and count positions across all kinds: "XDUD" gives X1, D2, U3,
    // D4. A second call in one test repeats ids.
    quint64 id = 1;
    for (const QChar k : kinds) {
        const int type = QStringLiteral("UDXM").indexOf(k);
        m_Source.addJob(TTransferCommandPtr(new CFakeCommand(type, id++, &m_Started)));
    }
}

void TstTransferScheduler::slotsBesideThePoller_data()
{
    QTest::addColumn<quint32>("ports");
    QTest::addColumn<bool>("polling");
    QTest::addColumn<int>("started");
    // The rows fit ports minus one, minus one more while the poller holds a slot, but at least 1:
    // 5 ports with a poll give 5 - 1 - 1 = 3, and 2 ports with a poll give 0, raised to 1.
    QTest::newRow("default 3, no poll") << 3u << false << 2;
    QTest::newRow("default 3, poll holds slot 0") << 3u << true << 1;
    QTest::newRow("5 ports, poll") << 5u << true << 3;
    QTest::newRow("2 ports, poll leaves one") << 2u << true << 1;
    QTest::newRow("1 port still transfers") << 1u << false << 1;
    QTest::newRow("1 port, poll leaves one") << 1u << true << 1;
}

void TstTransferScheduler::slotsBesideThePoller()
{
    QFETCH(quint32, ports);
    QFETCH(bool, polling);
    QFETCH(int, started);
    CIniFileSettings::instance()->setPorts(ports);
    queue(QStringLiteral("UUUUU"));
    if (polling)
        CSlotManager::instance()->getSlot(CSlotManager::cLogPollerID);
    CTransferScheduler scheduler(&m_Source);
    scheduler.setPrepare(alwaysPrepared);
    scheduler.init();
    scheduler.startAt(m_Now);
    QCOMPARE(m_Started.size(), started);
    QCOMPARE(CSlotManager::instance()->activeTransfers(), started);
    // A result frees a slot: the next pass fills it with the next upload.
    const quint64 first = 1;
    // An attempt is recorded in three places: the scheduler, the job source and the slot manager.
    // The test clears each of them, as a finished transfer would, before the next pass. Five
    // uploads are enough, since at most three start in the first pass.
    QVERIFY(scheduler.endAttempt(first));
    m_Source.take(m_Source.m_Uploads, first);
    CSlotManager::instance()->releaseSlot(first);
    scheduler.startAt(m_Now);
    QCOMPARE(m_Started.size(), started + 1);
    QCOMPARE(m_Started.last(), QStringLiteral("U%1").arg(started + 1));
}

void TstTransferScheduler::queuedKindsStart_data()
{
    QTest::addColumn<quint32>("ports");
    QTest::addColumn<QString>("queued");
    QTest::addColumn<QStringList>("started");
    // Five ports allow four transfers, just enough for all four jobs, so this row checks order
    // alone. The next row has one slot and checks who gets it.
    QTest::newRow("uploads before downloads before deletes")
        << 5u << "XDUD" << QStringList {"U3", "D2", "D4", "X1"};
    QTest::newRow("one slot: the upload goes first") << 2u << "DDU" << QStringList {"U3"};
    QTest::newRow("downloads fill the slots") << 3u << "DDD" << QStringList {"D1", "D2"};
    QTest::newRow("deletes alone") << 3u << "X" << QStringList {"X1"};
    QTest::newRow("message package and blob") << 3u << "MU" << QStringList {"M1", "U2"};
    QTest::newRow("nothing queued") << 3u << "" << QStringList {};
}

void TstTransferScheduler::queuedKindsStart()
{
    QFETCH(quint32, ports);
    QFETCH(QString, queued);
    QFETCH(QStringList, started);
    CIniFileSettings::instance()->setPorts(ports);
    queue(queued);
    CTransferScheduler scheduler(&m_Source);
    scheduler.setPrepare(alwaysPrepared);
    scheduler.init();
    scheduler.startAt(m_Now);
    QCOMPARE(m_Started, started);
    QCOMPARE(scheduler.retryTimerId(), 0);
}

void TstTransferScheduler::offlineStartsNothing()
{
    queue(QStringLiteral("UD"));
    CTransferScheduler scheduler(&m_Source);
    scheduler.setPrepare(alwaysPrepared);
    scheduler.init();
    scheduler.setSyncState(CNetworkState::eStopped);
    scheduler.startAt(m_Now);
    QVERIFY(m_Started.isEmpty());
    QCOMPARE(scheduler.retryTimerId(), 0);
}

void TstTransferScheduler::idleRetryTimer_data()
{
    QTest::addColumn<qint64>("webDavPackages");
    QTest::addColumn<qint64>("interval");
    // idleRetryTimer() queues two jobs in both rows, so a count of 2 covers the whole queue and
    // gives one minute, while 1 leaves a job outside it and gives 15 minutes.
    QTest::newRow("WebDAV packages wait") << qint64(2) << qint64(60000);
    QTest::newRow("otherwise") << qint64(1) << qint64(900000);
}

void TstTransferScheduler::idleRetryTimer()
{
    QFETCH(qint64, webDavPackages);
    QFETCH(qint64, interval);
    queue(QStringLiteral("UD"));
    // Both used up their tries: queued, none startable, none active.
    for (const TTransferCommandPtr &c : m_Source.m_Uploads + m_Source.m_Downloads)
        c->setRetrys(0);
    m_Source.m_WebDavPackages = webDavPackages;
    CTransferScheduler scheduler(&m_Source);
    scheduler.setPrepare(alwaysPrepared);
    scheduler.init();
    scheduler.startAt(m_Now);
    const int timer = scheduler.retryTimerId();
    QVERIFY(timer != 0);
    QCOMPARE(scheduler.retryTimerMs(), interval);
    QVERIFY(scheduler.retryTimerResetsErrors());
    // Further passes do not restart it.
    scheduler.startAt(m_Now + 10);
    QCOMPARE(scheduler.retryTimerId(), timer);
    // Its tick gives the tries back and starts what waits.
    QTimerEvent tick(timer);
    // The event is delivered synchronously with the scheduler's own timer id, so the test does not
    // wait for the real interval. Once the commands have started, the idle timer must be gone.
    QCoreApplication::sendEvent(&scheduler, &tick);
    QCOMPARE(m_Source.m_Resets, 1);
    QCOMPARE(m_Started, (QStringList {"U1", "D2"}));
    QCOMPARE(scheduler.retryTimerId(), 0);
}

void TstTransferScheduler::failedPreparationBacksOff()
{
    queue(QStringLiteral("UD"));
    auto *upload = static_cast<CFakeCommand *>(m_Source.m_Uploads.first().data());
    upload->m_Empty = true;
    int prepares = 0;
    CTransferScheduler scheduler(&m_Source);
    scheduler.setPrepare(alwaysPrepared);
    // Replaces the callback set just before. The counter covers both commands, so it would also
    // show if the download were prepared while the upload is backing off.
    scheduler.setPrepare([&prepares](const TTransferCommandPtr &) {
        ++prepares;
        return false;
    });
    scheduler.init();
    QSignalSpy messages(&scheduler, &CTransferScheduler::doTransferMessage);
    scheduler.startAt(m_Now);
    // The pass ends although a download waits.
    QCOMPARE(prepares, 1);
    QVERIFY(m_Started.isEmpty());
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).value<CTransferManager::TTransferMessage>(), CTransferManager::eMsgPrepareFailed);
    QCOMPARE(messages.at(0).at(1).toString(), QStringLiteral("g1"));
    QCOMPARE(messages.at(0).at(3).toUInt(), 10u);
    QCOMPARE(messages.at(0).at(4).toUInt(), 10u);
    // Passes during the back-off neither prepare again nor spend a try.
    scheduler.startAt(m_Now + 1);
    // One failure means a wait of 2000 ms: 1999 is still inside it, and 2000 below is the first
    // moment that counts as over.
    scheduler.startAt(m_Now + 1999);
    QCOMPARE(prepares, 1);
    // The counter was unlimited (-1) before the failure; the first failure turns it into 10
    // remaining tries. The second failure reports 9.
    QCOMPARE(upload->getRetrys(), 10);
    QCOMPARE(scheduler.retryTimerMs(), CTransferRetryPolicy::cMinTimerMs);
    QVERIFY(!scheduler.retryTimerResetsErrors());
    // After it, one more try is spent.
    scheduler.startAt(m_Now + 2000);
    QCOMPARE(prepares, 2);
    QCOMPARE(messages.last().at(3).toUInt(), 9u);
}

void TstTransferScheduler::backOffGrowsAndIsCapped()
{
    QCOMPARE(CTransferRetryPolicy::backOffMs(1), qint64(2000));
    QCOMPARE(CTransferRetryPolicy::backOffMs(2), qint64(4000));
    QCOMPARE(CTransferRetryPolicy::backOffMs(5), qint64(32000));
    // The wait doubles from 2000 ms, so five failures give 2000 * 16 = 32000. Ten would give
    // 1024000 without the cap, and a thousand doublings would overflow 64 bits, so the cap must
    // also hold for huge counts.
    QCOMPARE(CTransferRetryPolicy::backOffMs(10), CTransferRetryPolicy::cMaxBackOffMs);
    QCOMPARE(CTransferRetryPolicy::backOffMs(1000), CTransferRetryPolicy::cMaxBackOffMs);
    QCOMPARE(CTransferRetryPolicy::clampTimer(0), CTransferRetryPolicy::cMinTimerMs);
    QCOMPARE(CTransferRetryPolicy::clampTimer(-5), CTransferRetryPolicy::cMinTimerMs);
    QCOMPARE(CTransferRetryPolicy::clampTimer(qint64(1) << 40), CTransferRetryPolicy::cMaxTimerMs);
    // Per command: one command's failures do not delay another.
    CTransferRetryPolicy policy;
    QStringList log;
    CFakeCommand a(0, 1, &log);
    CFakeCommand b(0, 2, &log);
    policy.noteFailure(a, m_Now);
    policy.noteFailure(a, m_Now);
    // Two failures at the same moment give 4000, not 2000 + 4000: the newer wait replaces the
    // older one.
    QCOMPARE(policy.waitBeforeStart(1, m_Now), qint64(4000));
    QCOMPARE(policy.waitBeforeStart(2, m_Now), qint64(0));
    policy.noteSuccess(1);
    QCOMPARE(policy.waitBeforeStart(1, m_Now), qint64(0));
    Q_UNUSED(b)
}

void TstTransferScheduler::timeOutEndsTheAttemptOnce()
{
    queue(QStringLiteral("D"));
    auto command = m_Source.m_Downloads.first();
    auto *download = static_cast<CFakeCommand *>(command.data());
    CTransferScheduler scheduler(&m_Source);
    scheduler.setPrepare(alwaysPrepared);
    scheduler.init();
    int lateEnds = 0;
    // The abort reports a failure and a second time-out at once, as a real operation may.
    download->m_OnAbort = [&] {
        // endAttempt() returns true only to whoever ends the attempt first. For lateEnds to stay
        // 0, the scheduler has to close the attempt before it calls abort(); the nested time-out
        // then finds no attempt and does not abort again.
        if (scheduler.endAttempt(1))
            ++lateEnds;
        scheduler.onTimeOutAt(1, m_Now + 5);
    };
    scheduler.startAt(m_Now);
    QCOMPARE(m_Started, QStringList {"D1"});
    QVERIFY(scheduler.hasAttempt(1));
    QSignalSpy messages(&scheduler, &CTransferScheduler::doTransferMessage);
    // Created after the start, so it counts only slot changes caused by the time-out. Exactly one
    // means the slot was released once and not taken again.
    QSignalSpy released(CSlotManager::instance(), &CSlotManager::activeSlotCountChanged);
    scheduler.onTimeOutAt(1, m_Now + 5);
    QCOMPARE(download->m_Aborts, 1);
    QCOMPARE(lateEnds, 0);
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).value<CTransferManager::TTransferMessage>(), CTransferManager::eMsgTimeOut);
    QCOMPARE(released.count(), 1);
    QCOMPARE(CSlotManager::instance()->activeTransfers(), 0);
    // Re-queued once, at the end, marked failed and not in transfer, and not restarted at once.
    QCOMPARE(m_Source.m_Downloads.size(), 1);
    QVERIFY(command->getFailed());
    QVERIFY(!command->isInTransfer());
    QCOMPARE(m_Started, QStringList {"D1"});
    // After its back-off it runs again.
    scheduler.startAt(m_Now + 5 + CTransferRetryPolicy::backOffMs(1));
    QCOMPARE(m_Started, (QStringList {"D1", "D1"}));
}

void TstTransferScheduler::timeOutOfUnknownCommandOnlyLogs()
{
    // The slot is taken directly, so the slot manager knows id 42 while the scheduler has no
    // attempt for it. The slot must stay with its holder.
    CSlotManager::instance()->getSlot(42);
    CTransferScheduler scheduler(&m_Source);
    scheduler.setPrepare(alwaysPrepared);
    scheduler.init();
    QSignalSpy messages(&scheduler, &CTransferScheduler::doTransferMessage);
    scheduler.onTimeOutAt(42, m_Now);
    QCOMPARE(messages.count(), 0);
    QVERIFY(CSlotManager::instance()->getActiveIDs().contains(42));
}

void TstTransferScheduler::withoutPreparationNothingIsTouched()
{
    queue(QStringLiteral("UD"));
    CTransferScheduler scheduler(&m_Source);
    scheduler.init();
    scheduler.startAt(m_Now);
    QVERIFY(m_Started.isEmpty());
    // Still unlimited, so no failure was booked: a failed preparation would have left 10 here.
    QCOMPARE(m_Source.m_Uploads.first()->getRetrys(), -1);
    QCOMPARE(scheduler.retryTimerId(), 0);
}

void TstTransferScheduler::terminatedStartsNothing()
{
    queue(QStringLiteral("U"));
    CTransferScheduler scheduler(&m_Source);
    scheduler.setPrepare(alwaysPrepared);
    scheduler.init();
    QSignalSpy ended(&scheduler, &CTransferScheduler::doTermination);
    scheduler.onTermination();
    QCOMPARE(scheduler.getState(), int(CTransferScheduler::eTerminated));
    QCOMPARE(ended.count(), 1);
    // Queues again so that an upload is there whatever termination did to the first one; an empty
    // log then comes from the terminated state and not from an empty queue.
    queue(QStringLiteral("U"));
    scheduler.startAt(m_Now);
    QVERIFY(m_Started.isEmpty());
}

// Provides a main() with a QCoreApplication, which sendEvent() and the scheduler's timers need,
// but no GUI. The moc include below is required because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(TstTransferScheduler)
#include "tst_transferscheduler.moc"
