#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/ALogicalProtocol.h"
#include "ReaderWriter/HostServerCom/CDepotFailure.h"
#include "ReaderWriter/HostServerCom/CPutLog.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/ReaderWriter/CJobContainer.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "ReaderWriter/ReaderWriter/CTransferManager.h"
#include "ReaderWriter/TransferCommands/ATransferCommand.h"
#include "ReaderWriter/TransferCommands/CTransferCommandSendMessages.h"
#include "TestSupport.h"
#include "UserHome.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace {

// A command whose operation is only a record of what the scheduler did with it.
class CFakeCommand : public ATransferCommand
{
public:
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
        m_Log->append(QString(QLatin1String("UDXM").at(m_Type)) + QString::number(getCommandID()));
    }

    int m_Type;
    QStringList *m_Log;
    bool m_Empty = false;
    int m_Aborts = 0;
    std::function<void()> m_OnAbort;
};

// A log append that only records its runs, by its serial number.
class CRecordingLog : public ALogicalProtocol
{
public:
    CRecordingLog(int serial, QList<int> *runs)
        : m_Serial(serial)
        , m_Runs(runs)
    {
    }
    void init(AProtocol *, ATransferObject *, const CTransferUrl2 &, const QString &, const QString &,
        quint64, quint64, quint64, CDBAPI *) override
    {
    }
    void abort() override { }
    void getLog() override { }
    void putLog() override { m_Runs->append(m_Serial); }
    void reset() override { }
    bool isInitialized() const override { return true; }
    void doInitialize() override { }
    void doFinalize() override { }
    int getPrototypeType() const override { return 99; }
    Policy::SafeCloneableBase *doClone() const override { return nullptr; }
    Policy::SafeCloneableBase *doNewInstance() const override { return nullptr; }

private:
    int m_Serial;
    QList<int> *m_Runs;
};

// The manager with its preparation and the WebDAV package count chosen by the test.
class CTestTransferManager : public CTransferManager
{
public:
    std::function<bool(const TTransferCommandPtr &)> m_Prepare
        = [](const TTransferCommandPtr &) { return true; };
    qint64 m_WebDavPackages = 0;

protected:
    bool prepareCommand(TTransferCommandPtr &command) override { return m_Prepare(command); }
    qint64 webDavPackagesWaiting() override { return m_WebDavPackages; }
};

// Space 7's depot away for 20 s, probed a second ago: its next probe lies a few seconds ahead (the
// time it is due).
qint64 awayWithProbeAhead(CTestTransferManager &manager, qint64 now)
{
    manager.probePolicy().noteAway(7, now - 20000);
    manager.probePolicy().noteProbed(7, now - 1000);
    return manager.probePolicy().nextProbeAt(7);
}

} // namespace

// The scheduling pass on a fake job source and the real slot manager: slots beside the log
// poller, the order of kinds, the retry rules and the one-end-per-attempt rule of time-outs.
class TstTransferManager : public QObject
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
    void roomEndsTheBackOffOfWhatWaitsForIt_data();
    void roomEndsTheBackOffOfWhatWaitsForIt();
    void timeOutEndsTheAttemptOnce();
    void timeOutOfUnknownCommandOnlyLogs();
    void timeOutRequeuesByKind_data();
    void timeOutRequeuesByKind();
    void spentLogAppendIsNotRunAgain_data();
    void spentLogAppendIsNotRunAgain();
    void repeatedPassesStartEachCommandOnce();
    void terminatedStartsNothing();
    void spaceErrorBookkeeping();
    void errorResetTimerLiftsTheMarks();
    void resetWithoutMarkedSpaceStartsNothing();
    void abortAllIsReentrantAndBalanced_data();
    void abortAllIsReentrantAndBalanced();
    void queueComesBackOnline();
    void abortAllOfflineOnlyEmpties();
    void progressForgetsTheBackOff();
    void clickIsOneLookAtAnAwayDepot();
    void failedTransferOfAnAwayDepotGoesOnlyAsItsProbe();
    void freshCommandOfAnAwayDepotWaitsForItsProbe_data();
    void freshCommandOfAnAwayDepotWaitsForItsProbe();
    void waitingCommandHoldsUpNoOtherDepot_data();
    void waitingCommandHoldsUpNoOtherDepot();
    void awayDepotOfSeveralSpacesIsProbedOnceAStep_data();
    void awayDepotOfSeveralSpacesIsProbedOnceAStep();
    void spaceSyncSwitch();

private:
    // Queues the commands described as letters (U blob upload, M message package, D download,
    // X delete), ids from 1.
    void queue(const QString &kinds, quint32 space = 7);

    TestSupport::TempDir m_Dir;
    CJobContainer *m_Jobs = CJobContainer::instance();
    QList<TTransferCommandPtr> m_Queued;
    QStringList m_Started;
    const qint64 m_Now = 5000000;
};

void TstTransferManager::initTestCase()
{
    QVERIFY(m_Dir.isValid());
    TestSupport::redirectHome(m_Dir);
    // Going online asks the registration server of a first start: a closed local port here.
    {
        QSettings file(CIniFileSettings::instance()->fileName(), QSettings::IniFormat);
        for (const QString &key : TestSupport::outsideServiceKeys())
            file.setValue(key, QString::fromLatin1(TestSupport::cClosedLocalPort));
    }
    CIniFileSettings::instance()->flushSettings();
    CIniFileSettings::instance()->setOnlineState(true);
    QCOMPARE(CNetworkState::instance()->getSyncState(), CNetworkState::eOnline);
}

void TstTransferManager::init()
{
    m_Jobs->abortAll();
    m_Queued.clear();
    m_Started.clear();
    CSlotManager::instance()->clear();
    CIniFileSettings::instance()->setPorts(3);
}

void TstTransferManager::queue(const QString &kinds, quint32 space)
{
    quint64 id = quint64(m_Queued.size()) + 1;
    for (const QChar k : kinds) {
        const int type = QStringLiteral("UDXM").indexOf(k);
        m_Queued.append(TTransferCommandPtr(new CFakeCommand(type, id++, &m_Started)));
        m_Queued.last()->setSpaceID(space);
        m_Jobs->addJob(m_Queued.last());
    }
}

void TstTransferManager::slotsBesideThePoller_data()
{
    QTest::addColumn<quint32>("ports");
    QTest::addColumn<bool>("polling");
    QTest::addColumn<int>("started");
    QTest::newRow("default 3, no poll") << 3u << false << 2;
    QTest::newRow("default 3, poll holds slot 0") << 3u << true << 1;
    QTest::newRow("5 ports, poll") << 5u << true << 3;
    QTest::newRow("2 ports, poll leaves one") << 2u << true << 1;
    QTest::newRow("1 port still transfers") << 1u << false << 1;
    QTest::newRow("1 port, poll leaves one") << 1u << true << 1;
}

void TstTransferManager::slotsBesideThePoller()
{
    QFETCH(quint32, ports);
    QFETCH(bool, polling);
    QFETCH(int, started);
    CIniFileSettings::instance()->setPorts(ports);
    queue(QStringLiteral("UUUUU"));
    if (polling)
        CSlotManager::instance()->getSlot(CSlotManager::cLogPollerID);
    CTestTransferManager scheduler;
    scheduler.init();
    scheduler.startAt(m_Now);
    QCOMPARE(m_Started.size(), started);
    QCOMPARE(CSlotManager::instance()->activeTransfers(), started);
    // A result frees a slot: the next pass fills it with the next upload.
    const quint64 first = 1;
    QVERIFY(scheduler.endAttempt(first));
    QVERIFY(m_Jobs->getAndRemoveUploadByID(first));
    CSlotManager::instance()->releaseSlot(first);
    scheduler.startAt(m_Now);
    QCOMPARE(m_Started.size(), started + 1);
    QCOMPARE(m_Started.last(), QStringLiteral("U%1").arg(started + 1));
}

void TstTransferManager::queuedKindsStart_data()
{
    QTest::addColumn<quint32>("ports");
    QTest::addColumn<QString>("queued");
    QTest::addColumn<QStringList>("started");
    QTest::newRow("uploads before downloads before deletes")
        << 5u << "XDUD" << QStringList {"U3", "D2", "D4", "X1"};
    QTest::newRow("one slot: the upload goes first") << 2u << "DDU" << QStringList {"U3"};
    QTest::newRow("downloads fill the slots") << 3u << "DDD" << QStringList {"D1", "D2"};
    QTest::newRow("deletes alone") << 3u << "X" << QStringList {"X1"};
    QTest::newRow("message package and blob") << 3u << "MU" << QStringList {"M1", "U2"};
    QTest::newRow("nothing queued") << 3u << "" << QStringList {};
}

void TstTransferManager::queuedKindsStart()
{
    QFETCH(quint32, ports);
    QFETCH(QString, queued);
    QFETCH(QStringList, started);
    CIniFileSettings::instance()->setPorts(ports);
    queue(queued);
    CTestTransferManager scheduler;
    scheduler.init();
    scheduler.startAt(m_Now);
    QCOMPARE(m_Started, started);
    QCOMPARE(scheduler.retryTimerId(), 0);
}

void TstTransferManager::offlineStartsNothing()
{
    queue(QStringLiteral("UD"));
    CTestTransferManager scheduler;
    scheduler.init();
    scheduler.onSyncStateChanged(CNetworkState::eStopped);
    queue(QStringLiteral("UD"));
    scheduler.startAt(m_Now);
    QVERIFY(m_Started.isEmpty());
    QCOMPARE(scheduler.retryTimerId(), 0);
}

void TstTransferManager::idleRetryTimer_data()
{
    QTest::addColumn<qint64>("webDavPackages");
    QTest::addColumn<qint64>("interval");
    QTest::newRow("WebDAV packages wait") << qint64(2) << qint64(60000);
    QTest::newRow("otherwise") << qint64(1) << qint64(900000);
}

void TstTransferManager::idleRetryTimer()
{
    QFETCH(qint64, webDavPackages);
    QFETCH(qint64, interval);
    queue(QStringLiteral("UD"));
    // Both used up their tries: queued, none startable, none active.
    for (const TTransferCommandPtr &c : qAsConst(m_Queued))
        c->setRetrys(0);
    CTestTransferManager scheduler;
    scheduler.m_WebDavPackages = webDavPackages;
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
    QCoreApplication::sendEvent(&scheduler, &tick);
    QCOMPARE(m_Queued.at(0)->getRetrys(), -1);
    QCOMPARE(m_Started, (QStringList {"U1", "D2"}));
    QCOMPARE(scheduler.retryTimerId(), 0);
}

void TstTransferManager::failedPreparationBacksOff()
{
    queue(QStringLiteral("UD"));
    auto *upload = static_cast<CFakeCommand *>(m_Queued.first().data());
    upload->m_Empty = true;
    int prepares = 0;
    CTestTransferManager scheduler;
    scheduler.m_Prepare = [&prepares](const TTransferCommandPtr &) {
        ++prepares;
        return false;
    };
    scheduler.init();
    QSignalSpy messages(&scheduler, &CTransferManager::doTransferMessage);
    scheduler.startAt(m_Now);
    // The upload waits for its back-off; the pass goes on past it, the download starts.
    QCOMPARE(prepares, 1);
    QCOMPARE(m_Started, QStringList {QStringLiteral("D2")});
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).value<CTransferManager::TTransferMessage>(),
        CTransferManager::eMsgPrepareFailed);
    QCOMPARE(messages.at(0).at(1).toString(), QStringLiteral("g1"));
    QCOMPARE(messages.at(0).at(3).toUInt(), 10u);
    QCOMPARE(messages.at(0).at(4).toUInt(), 10u);
    // Passes during the back-off neither prepare again nor spend a try.
    scheduler.startAt(m_Now + 1);
    scheduler.startAt(m_Now + 1999);
    QCOMPARE(prepares, 1);
    QCOMPARE(upload->getRetrys(), 10);
    QCOMPARE(scheduler.retryTimerMs(), CTransferRetryPolicy::cMinTimerMs);
    QVERIFY(!scheduler.retryTimerResetsErrors());
    // After it, one more try is spent.
    scheduler.startAt(m_Now + 2000);
    QCOMPARE(prepares, 2);
    QCOMPARE(messages.last().at(3).toUInt(), 9u);
}

void TstTransferManager::backOffGrowsAndIsCapped()
{
    QCOMPARE(CTransferRetryPolicy::backOffMs(1), qint64(2000));
    QCOMPARE(CTransferRetryPolicy::backOffMs(2), qint64(4000));
    QCOMPARE(CTransferRetryPolicy::backOffMs(5), qint64(32000));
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
    QCOMPARE(policy.waitBeforeStart(1, m_Now), qint64(4000));
    QCOMPARE(policy.waitBeforeStart(2, m_Now), qint64(0));
    policy.noteSuccess(1);
    QCOMPARE(policy.waitBeforeStart(1, m_Now), qint64(0));
    Q_UNUSED(b)
}

void TstTransferManager::roomEndsTheBackOffOfWhatWaitsForIt_data()
{
    // What followed command 1's failure on the full disk before room came; command 2 failed
    // otherwise. Whether room then ends 1's back-off, and how many commands it released.
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("released");
    QTest::addColumn<int>("count");
    QTest::newRow("nothing") << "" << true << 1;
    QTest::newRow("another failure, not for room") << "failed" << false << 0;
    QTest::newRow("it went on") << "success" << false << 0;
}

void TstTransferManager::roomEndsTheBackOffOfWhatWaitsForIt()
{
    QFETCH(QString, then);
    QFETCH(bool, released);
    QFETCH(int, count);
    const qint64 hour = 3600 * 1000;
    CTransferRetryPolicy policy;
    policy.setBackOffSteps(hour, 4 * hour);
    QStringList log;
    CFakeCommand full(1, 1, &log);
    CFakeCommand other(1, 2, &log);
    policy.noteFailure(full, m_Now);
    policy.waitForRoom(1);
    policy.noteFailure(other, m_Now);
    QVERIFY(policy.waitsForRoom(1));
    QVERIFY(!policy.waitsForRoom(2));
    QCOMPARE(policy.waitBeforeStart(1, m_Now), hour);
    if (then == QLatin1String("failed"))
        policy.noteFailure(full, m_Now);
    else if (then == QLatin1String("success"))
        policy.noteSuccess(1);

    QCOMPARE(policy.roomIsThere(), count);
    QVERIFY(!policy.waitsForRoom(1));
    if (released) {
        // Free to start now; its failures still count for the next back-off.
        QCOMPARE(policy.waitBeforeStart(1, m_Now), qint64(0));
        QCOMPARE(policy.failures(1), 1);
    } else if (then == QLatin1String("failed")) {
        QCOMPARE(policy.waitBeforeStart(1, m_Now), 2 * hour);
    }
    // The other command's back-off is its own.
    QCOMPARE(policy.waitBeforeStart(2, m_Now), hour);
    // Nothing waits any more: a second look releases nothing.
    QCOMPARE(policy.roomIsThere(), 0);
}

void TstTransferManager::timeOutEndsTheAttemptOnce()
{
    queue(QStringLiteral("D"));
    auto command = m_Queued.first();
    auto *download = static_cast<CFakeCommand *>(command.data());
    CTestTransferManager scheduler;
    scheduler.init();
    int lateEnds = 0;
    // The abort reports a failure and a second time-out at once, as a real operation may.
    download->m_OnAbort = [&] {
        if (scheduler.endAttempt(1))
            ++lateEnds;
        scheduler.onTimeOutAt(1, m_Now + 5);
    };
    scheduler.startAt(m_Now);
    QCOMPARE(m_Started, QStringList {"D1"});
    QVERIFY(scheduler.hasAttempt(1));
    QSignalSpy messages(&scheduler, &CTransferManager::doTransferMessage);
    QSignalSpy released(CSlotManager::instance(), &CSlotManager::activeSlotCountChanged);
    scheduler.onTimeOutAt(1, m_Now + 5);
    QCOMPARE(download->m_Aborts, 1);
    QCOMPARE(lateEnds, 0);
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).value<CTransferManager::TTransferMessage>(), CTransferManager::eMsgTimeOut);
    QCOMPARE(released.count(), 1);
    QCOMPARE(CSlotManager::instance()->activeTransfers(), 0);
    // Re-queued once, at the end, marked failed and not in transfer, and not restarted at once.
    QCOMPARE(m_Jobs->getBlobDownloadCount(), qint64(1));
    QVERIFY(command->getFailed());
    QVERIFY(!command->isInTransfer());
    QCOMPARE(m_Started, QStringList {"D1"});
    // A time-out is a depot away: its back-off alone does not send it again, the space's probe does.
    scheduler.startAt(m_Now + 5 + CTransferRetryPolicy::backOffMs(1));
    QCOMPARE(m_Started, QStringList {"D1"});
    scheduler.refreshWaitingAt(scheduler.probePolicy().nextProbeAt(7));
    QCOMPARE(m_Started, (QStringList {"D1", "D1"}));
    download->m_OnAbort = nullptr;
}

void TstTransferManager::timeOutRequeuesByKind_data()
{
    QTest::addColumn<QString>("queued");
    QTest::addColumn<QString>("probe");
    // One transfer slot. A time-out is the depot away: nothing more goes to it until its probe,
    // and the probe, the queue's front, shows where the command went.
    QTest::newRow("download goes to the end") << "DD"
                                              << "D2";
    QTest::newRow("delete goes to the end") << "XX"
                                            << "X2";
    QTest::newRow("upload stays first") << "UU"
                                        << "U1";
}

void TstTransferManager::timeOutRequeuesByKind()
{
    QFETCH(QString, queued);
    QFETCH(QString, probe);
    CIniFileSettings::instance()->setPorts(2);
    queue(queued);
    CTestTransferManager manager;
    manager.init();
    manager.startAt(m_Now);
    QSignalSpy messages(&manager, &CTransferManager::doTransferMessage);
    manager.onTimeOutAt(1, m_Now + 5);
    const QString first = queued.left(1) + QLatin1Char('1');
    QCOMPARE(m_Started, QStringList {first});
    QCOMPARE(m_Jobs->getTotalTransferCount(), qint64(2));
    QVERIFY(m_Queued.at(0)->getFailed());
    // Ten tries from the first failure; the report counts the ones used.
    QCOMPARE(messages.at(0).at(3).toUInt(),
        quint32(CTransferRetryPolicy::cMaxRetrys - m_Queued.at(0)->getRetrys()));
    QCOMPARE(messages.at(0).at(4).toUInt(), 10u);
    manager.refreshWaitingAt(manager.probePolicy().nextProbeAt(7));
    QCOMPARE(m_Started, (QStringList {first, probe}));
}

// A log append serves one run: a package whose run ended without a failure of its own (its
// time-out, its space going offline and online again) goes again with an append of its own, not
// with the spent one (which refuses a second run at once).
void TstTransferManager::spentLogAppendIsNotRunAgain_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("time-out") << "timeout";
    QTest::newRow("space offline and online again") << "offline";
}

void TstTransferManager::spentLogAppendIsNotRunAgain()
{
    QFETCH(QString, road);
    QList<int> runs;
    int made = 0;
    auto command = QSharedPointer<CTransferCommandSendMessages>::create();
    command->setCommandID(1);
    command->setGlobalID(QStringLiteral("g1"));
    command->setSpaceID(7);
    command->setTransfer(new CPutLog(new CRecordingLog(++made, &runs)));
    m_Jobs->addJob(command);
    CTestTransferManager scheduler;
    scheduler.m_Prepare = [&](const TTransferCommandPtr &queued) {
        static_cast<CTransferCommandSendMessages *>(queued.data())
            ->setTransfer(new CPutLog(new CRecordingLog(++made, &runs)));
        return true;
    };
    scheduler.init();
    scheduler.startAt(m_Now);
    QCOMPARE(runs, QList<int> {1});
    if (road == QLatin1String("timeout")) {
        scheduler.onTimeOutAt(1, m_Now + 5);
        // The depot did not answer: the append goes again as the space's probe.
        scheduler.refreshWaitingAt(scheduler.probePolicy().nextProbeAt(7));
    } else {
        scheduler.onSpaceSyncActiv(false, 7);
        QVERIFY(!command->isInTransfer());
        scheduler.onSpaceSyncActiv(true, 7);
    }
    QCOMPARE(runs, (QList<int> {1, 2}));
    QVERIFY(command->isInTransfer());
}

void TstTransferManager::repeatedPassesStartEachCommandOnce()
{
    queue(QStringLiteral("UD"));
    CTestTransferManager manager;
    manager.init();
    // New jobs, a restart and a sync request each run a pass; a running command is not started again.
    manager.onNewJobs();
    manager.onNewJobs();
    manager.onSyncNow(false);
    QCOMPARE(m_Started, (QStringList {"U1", "D2"}));
    QCOMPARE(CSlotManager::instance()->activeTransfers(), 2);
}

void TstTransferManager::timeOutOfUnknownCommandOnlyLogs()
{
    CSlotManager::instance()->getSlot(42);
    CTestTransferManager scheduler;
    scheduler.init();
    QSignalSpy messages(&scheduler, &CTransferManager::doTransferMessage);
    scheduler.onTimeOutAt(42, m_Now);
    QCOMPARE(messages.count(), 0);
    QVERIFY(CSlotManager::instance()->getActiveIDs().contains(42));
}

void TstTransferManager::terminatedStartsNothing()
{
    queue(QStringLiteral("U"));
    CTestTransferManager scheduler;
    scheduler.init();
    QSignalSpy ended(&scheduler, &CTransferManager::doTermination);
    scheduler.onTermination();
    QCOMPARE(scheduler.getState(), int(CTransferManager::eTerminated));
    QCOMPARE(ended.count(), 1);
    queue(QStringLiteral("U"));
    scheduler.startAt(m_Now);
    QVERIFY(m_Started.isEmpty());
}

// The messages a spy saw as "code:global id:space" texts.
static QStringList messageTexts(const QSignalSpy &spy)
{
    QStringList texts;
    for (const QList<QVariant> &args : spy)
        texts << QStringLiteral("%1:%2:%3")
                     .arg(int(args.at(0).value<CTransferManager::TTransferMessage>()))
                     .arg(args.at(1).toString())
                     .arg(args.at(2).toUInt());
    return texts;
}

void TstTransferManager::spaceErrorBookkeeping()
{
    queue(QStringLiteral("UUUD"), 7);
    queue(QStringLiteral("U"), 8);
    CTestTransferManager manager;
    QSignalSpy messages(&manager, &CTransferManager::doTransferMessage);
    // g1 fails on its own: it stays free of the mark, the rest of its space waits and is told.
    manager.handleErrorAndInformOtherTransfer(true, 7, CTransferManager::eMsgDepotLimitReached, true, "g1");
    QCOMPARE(manager.spacesWithError(), QList<quint32> {7});
    QCOMPARE(manager.failedUploads(7), QList<QString> {"g1"});
    QCOMPARE(messageTexts(messages), (QStringList {"6:g2:7", "6:g3:7"}));
    QList<bool> marks;
    for (const TTransferCommandPtr &c : qAsConst(m_Queued))
        marks << c->getSpaceHasError();
    QCOMPARE(marks, (QList<bool> {false, true, true, true, false}));
    // The same failure again changes nothing of the lists.
    manager.handleErrorAndInformOtherTransfer(true, 7, CTransferManager::eMsgDepotLimitReached, true, "g1");
    QCOMPARE(manager.spacesWithError(), QList<quint32> {7});
    QCOMPARE(manager.failedUploads(7), QList<QString> {"g1"});
    // Without `add` it waits with the rest.
    messages.clear();
    manager.handleErrorAndInformOtherTransfer(true, 7, CTransferManager::eMsgDepotLimitReached, false, "g1");
    QVERIFY(manager.failedUploads(7).isEmpty());
    QVERIFY(m_Queued.at(0)->getSpaceHasError());
    QCOMPARE(messageTexts(messages), (QStringList {"6:g1:7", "6:g2:7", "6:g3:7"}));
    // Downloads are told about downloads only.
    messages.clear();
    manager.handleErrorAndInformOtherTransfer(false, 7, CTransferManager::eMsgUnableToWrite, true, "g9");
    QCOMPARE(manager.failedDownloads(7), QList<QString> {"g9"});
    QCOMPARE(messageTexts(messages), QStringList {"12:g4:7"});
    // Lifting: every row of the space shows it starts again, uploads first, and the pass runs.
    messages.clear();
    manager.init();
    manager.resetSpacesAndTransfersWithError();
    QVERIFY(manager.spacesWithError().isEmpty());
    QVERIFY(manager.failedDownloads(7).isEmpty());
    QCOMPARE(messageTexts(messages).mid(0, 4), (QStringList {"32:g1:7", "32:g2:7", "32:g3:7", "32:g4:7"}));
    QVERIFY(!m_Queued.at(1)->getSpaceHasError());
    QCOMPARE(m_Started.size(), 2);
}

void TstTransferManager::errorResetTimerLiftsTheMarks()
{
    queue(QStringLiteral("U"), 7);
    CTestTransferManager manager;
    manager.setSpaceHasError(7);
    manager.setSpaceHasError(7);
    QCOMPARE(manager.spacesWithError(), QList<quint32> {7});
    QVERIFY(manager.errorResetTimerId() != 0);
    QSignalSpy messages(&manager, &CTransferManager::doTransferMessage);
    QTimerEvent tick(manager.errorResetTimerId());
    QCoreApplication::sendEvent(&manager, &tick);
    QVERIFY(manager.spacesWithError().isEmpty());
    QCOMPARE(messageTexts(messages), QStringList {"32:g1:7"});
    QVERIFY(manager.setSpaceHasNoError(7) == false);
}

void TstTransferManager::resetWithoutMarkedSpaceStartsNothing()
{
    queue(QStringLiteral("U"));
    CTestTransferManager manager;
    QSignalSpy messages(&manager, &CTransferManager::doTransferMessage);
    manager.resetSpacesAndTransfersWithError();
    QCOMPARE(messages.count(), 0);
    QVERIFY(m_Started.isEmpty());
}

void TstTransferManager::abortAllIsReentrantAndBalanced_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("abort all") << "abort";
    QTest::newRow("proxy authentication failed") << "proxy";
    QTest::newRow("sync switched off") << "offline";
}

// Every running operation is aborted once; the failure an abort reports at once ends nothing a
// second time, and no slot stays taken.
void TstTransferManager::abortAllIsReentrantAndBalanced()
{
    QFETCH(QString, how);
    queue(QStringLiteral("UDX"));
    CIniFileSettings::instance()->setPorts(5);
    CTestTransferManager manager;
    manager.init();
    int lateEnds = 0;
    for (const TTransferCommandPtr &c : qAsConst(m_Queued)) {
        const quint64 id = c->getCommandID();
        static_cast<CFakeCommand *>(c.data())->m_OnAbort = [&manager, &lateEnds, id] {
            if (manager.endAttempt(id)) {
                ++lateEnds;
                CSlotManager::instance()->releaseSlot(id);
            }
            manager.onTimeOutAt(id, 0);
        };
    }
    manager.start();
    QCOMPARE(m_Started, (QStringList {"U1", "D2", "X3"}));
    QCOMPARE(CSlotManager::instance()->activeTransfers(), 3);
    QSignalSpy proxy(&manager, &CTransferManager::doProxyAuthenticationFailed);
    QSignalSpy reinit(&manager, &CTransferManager::doReInit);
    if (how == QLatin1String("abort"))
        manager.onAbortAll();
    else if (how == QLatin1String("proxy"))
        manager.onProxyAuthenticationFailed();
    else
        manager.onSyncStateChanged(CNetworkState::eStopped);
    for (const TTransferCommandPtr &c : qAsConst(m_Queued)) {
        QCOMPARE(static_cast<CFakeCommand *>(c.data())->m_Aborts, 1);
        QVERIFY(!manager.hasAttempt(c->getCommandID()));
        static_cast<CFakeCommand *>(c.data())->m_OnAbort = nullptr;
    }
    QCOMPARE(lateEnds, 0);
    QCOMPARE(CSlotManager::instance()->activeTransfers(), 0);
    QCOMPARE(m_Jobs->getTotalTransferCount(), qint64(0));
    QCOMPARE(proxy.count(), how == QLatin1String("proxy") ? 1 : 0);
    // Only the abort while online asks for the queue at once.
    QCOMPARE(reinit.count(), how == QLatin1String("abort") ? 1 : 0);
    manager.onSyncStateChanged(CNetworkState::eOnline);
}

void TstTransferManager::queueComesBackOnline()
{
    CTestTransferManager manager;
    QSignalSpy reinit(&manager, &CTransferManager::doReInit);
    QSignalSpy sync(&manager, &CTransferManager::doSyncStateChanged);
    manager.onSyncStateChanged(CNetworkState::eStopped);
    QCOMPARE(sync.count(), 1);
    QCOMPARE(sync.at(0).at(0).toBool(), false);
    manager.onSyncStateChanged(CNetworkState::eOnline);
    QCOMPARE(sync.last().at(0).toBool(), true);
    // The queue dropped while offline is rebuilt once.
    QCOMPARE(reinit.count(), 1);
    manager.onSyncStateChanged(CNetworkState::eOnline);
    QCOMPARE(reinit.count(), 1);
}

void TstTransferManager::abortAllOfflineOnlyEmpties()
{
    queue(QStringLiteral("UD"));
    CTestTransferManager manager;
    manager.onSyncStateChanged(CNetworkState::eStopped);
    queue(QStringLiteral("U"));
    QSignalSpy restart(&manager, &CTransferManager::doRestart);
    QSignalSpy reinit(&manager, &CTransferManager::doReInit);
    QSignalSpy initialized(&manager, &CTransferManager::doSendTransferManagerInitialized);
    manager.onAbortAll();
    QCOMPARE(m_Jobs->getTotalTransferCount(), qint64(0));
    QCOMPARE(restart.count() + reinit.count() + initialized.count(), 0);
    QVERIFY(m_Started.isEmpty());
    manager.onSyncStateChanged(CNetworkState::eOnline);
    QCOMPARE(reinit.count(), 1);
}

void TstTransferManager::progressForgetsTheBackOff()
{
    queue(QStringLiteral("UD"));
    CTestTransferManager manager;
    manager.init();
    QSignalSpy progress(&manager, &CTransferManager::doSetTransferProgress);
    for (const TTransferCommandPtr &c : qAsConst(m_Queued))
        manager.retryPolicy().noteFailure(*c, m_Now);
    QCOMPARE(m_Queued.at(0)->getRetrys(), 10);
    m_Queued.at(0)->setRetrys(4);
    manager.onUploadProgress(1, 100, 1000);
    // Data flows: the back-off is gone, the tries left are not given back.
    QCOMPARE(manager.retryPolicy().waitBeforeStart(1, m_Now), qint64(0));
    QCOMPARE(m_Queued.at(0)->getRetrys(), 4);
    QCOMPARE(progress.count(), 1);
    QCOMPARE(progress.at(0), (QList<QVariant> {"g1", qint64(0), qint64(1000), qint64(100)}));
    // A download that asks to keep its tries keeps its back-off too.
    m_Queued.at(1)->setResetRetrys(false);
    manager.onDownloadProgress(2, 5, 50);
    QVERIFY(manager.retryPolicy().waitBeforeStart(2, m_Now) > 0);
    m_Queued.at(1)->setResetRetrys(true);
    manager.onDownloadProgress(2, 6, 50);
    QCOMPARE(manager.retryPolicy().waitBeforeStart(2, m_Now), qint64(0));
    QCOMPARE(progress.count(), 3);
    // Unknown ids report nothing.
    manager.onUploadProgress(99, 1, 2);
    QCOMPARE(progress.count(), 3);
    // Bytes that flow while the depot is away went to what answers in its place (a sign-in page
    // takes a body as well): the back-off stays, or each attempt would start again at once.
    manager.retryPolicy().noteFailure(*m_Queued.at(0), m_Now);
    manager.probePolicy().noteAway(7, m_Now);
    const QUrl depot = m_Queued.at(0)->getSpaceURL().getRequestUrl();
    CDepotFailure::note(depot, CDepotFailure(CDepotFailure::ePageOfItsOwn, 200));
    manager.onUploadProgress(1, 200, 1000);
    QVERIFY(manager.retryPolicy().waitBeforeStart(1, m_Now) > 0);
    QCOMPARE(progress.count(), 4);
    // A depot that is merely away (a connection that broke) took the bytes itself: they count.
    CDepotFailure::note(depot, CDepotFailure(CDepotFailure::eNotReachable));
    manager.onUploadProgress(1, 300, 1000);
    QCOMPARE(manager.retryPolicy().waitBeforeStart(1, m_Now), qint64(0));
    CDepotFailure::forgetAll();
}

void TstTransferManager::clickIsOneLookAtAnAwayDepot()
{
    // Two uploads of a space whose depot has been away for minutes, each on its back-off.
    queue(QStringLiteral("UU"));
    CTestTransferManager manager;
    manager.init();
    const qint64 now = CNetworkState::monotonicNowMs();
    manager.probePolicy().noteAway(7, now - 300000);
    for (int probe = 0; probe < 8; ++probe)
        manager.probePolicy().noteProbed(7, now - 10000);
    for (const TTransferCommandPtr &c : qAsConst(m_Queued)) {
        for (int failure = 0; failure < 5; ++failure)
            manager.retryPolicy().noteFailure(*c, now);
        c->setFailed(true);
    }
    QVERIFY(manager.probePolicy().nextProbeAt(7) > now);
    // The person presses "Synchronize": one look at the depot (its probe), not every transfer.
    manager.onSyncNow(true);
    QVERIFY2(m_Started.size() <= 1, qPrintable(m_Started.join(QLatin1Char(' '))));
    int waiting = 0;
    for (const TTransferCommandPtr &c : qAsConst(m_Queued)) {
        if (manager.retryPolicy().waitBeforeStart(c->getCommandID(), now) > 0)
            ++waiting;
    }
    QVERIFY(waiting >= 1);
    // The probe's back-off goes on where it stood.
    const qint64 next = manager.probePolicy().nextProbeAt(7) - now;
    QVERIFY2(next <= 0 || next >= CDepotProbePolicy::cMaxProbeMs - 1000,
        qPrintable(QStringLiteral("%1 %2").arg(next).arg(m_Started.join(QLatin1Char(' ')))));
}

void TstTransferManager::failedTransferOfAnAwayDepotGoesOnlyAsItsProbe()
{
    // An upload of a space whose depot is away; its own back-off ended a moment ago, the space's
    // next probe is a few seconds ahead.
    queue(QStringLiteral("U"));
    CTestTransferManager manager;
    manager.init();
    const qint64 now = CNetworkState::monotonicNowMs();
    const qint64 probe = awayWithProbeAhead(manager, now);
    QVERIFY(probe > now);
    manager.retryPolicy().noteFailure(*m_Queued.at(0), now - 10000);
    m_Queued.at(0)->setFailed(true);
    QCOMPARE(manager.retryPolicy().waitBeforeStart(1, now), qint64(0));
    // Its back-off alone does not send it: the depot is asked on one back-off, the probe's.
    manager.startAt(now);
    QVERIFY2(m_Started.isEmpty(), qPrintable(m_Started.join(QLatin1Char(' '))));
    // It goes as the space's probe, once.
    manager.refreshWaitingAt(probe);
    QCOMPARE(m_Started, QStringList {QStringLiteral("U1")});
}

void TstTransferManager::freshCommandOfAnAwayDepotWaitsForItsProbe_data()
{
    QTest::addColumn<QString>("fresh");
    QTest::addColumn<QString>("probe");
    // Commands queued for space 7 while its depot is away, none of which failed before; the
    // first the queue hands out is the probe.
    QTest::newRow("upload") << "U"
                            << "U1";
    QTest::newRow("download") << "D"
                              << "D1";
    QTest::newRow("delete") << "X"
                            << "X1";
    QTest::newRow("upload and download") << "UD"
                                         << "U1";
    QTest::newRow("two downloads and a delete") << "DDX"
                                                << "D1";
}

// A command made while its depot is away asks it nothing of its own: it waits for the depot's next
// probe like what failed there, unless it is that probe. Another depot's work goes at once, on the
// same server too.
void TstTransferManager::freshCommandOfAnAwayDepotWaitsForItsProbe()
{
    QFETCH(QString, fresh);
    QFETCH(QString, probe);
    queue(fresh, 7);
    queue(QStringLiteral("U"), 8);
    // Two folders on one server: two depots.
    for (const TTransferCommandPtr &command : qAsConst(m_Queued))
        command->setSpaceURL(
            CTransferUrl2(command->getSpaceID() == 7 ? QStringLiteral("http://127.0.0.1:8111/a/s7/")
                                                     : QStringLiteral("http://127.0.0.1:8111/b/s8/")));
    CIniFileSettings::instance()->setPorts(6);
    CTestTransferManager manager;
    manager.init();
    const qint64 now = CNetworkState::monotonicNowMs();
    const qint64 next = awayWithProbeAhead(manager, now);
    QVERIFY(next > now);
    const QString other = QStringLiteral("U%1").arg(fresh.size() + 1);
    manager.startAt(now);
    QCOMPARE(m_Started, QStringList {other});
    // Passes before the probe send nothing to the away depot either.
    manager.refreshWaitingAt(next - 1);
    manager.startAt(next - 1);
    QCOMPARE(m_Started, QStringList {other});
    // The probe: one request, the first command; the others wait for its answer.
    manager.refreshWaitingAt(next);
    QCOMPARE(m_Started, (QStringList {other, probe}));
    manager.startAt(next);
    QCOMPARE(m_Started, (QStringList {other, probe}));
}

void TstTransferManager::waitingCommandHoldsUpNoOtherDepot_data()
{
    QTest::addColumn<bool>("away");
    QTest::addColumn<QString>("waiting");
    // Space 7's upload waits for its depot's next probe, or for its own back-off while its depot
    // answers; space 8 is on another depot that answers.
    QTest::newRow("upload waits for the away depot's probe") << true << "U";
    QTest::newRow("upload and download wait for the away depot's probe") << true << "UD";
    QTest::newRow("upload on its back-off, its depot answers") << false << "U";
}

void TstTransferManager::waitingCommandHoldsUpNoOtherDepot()
{
    QFETCH(bool, away);
    QFETCH(QString, waiting);
    queue(waiting, 7);
    queue(QStringLiteral("UD"), 8);
    CIniFileSettings::instance()->setPorts(5);
    CTestTransferManager manager;
    manager.init();
    const qint64 now = CNetworkState::monotonicNowMs();
    for (int i = 0; i < waiting.size(); ++i) {
        manager.retryPolicy().noteFailure(*m_Queued.at(i), away ? now - 60000 : now);
        m_Queued.at(i)->setFailed(true);
    }
    if (away) {
        QVERIFY(awayWithProbeAhead(manager, now) > now);
    }
    manager.startAt(now);
    // The other depot's upload and download start at once; what waits stays queued and comes back
    // on its own wait.
    const int first = waiting.size() + 1;
    QCOMPARE(
        m_Started, (QStringList {QStringLiteral("U%1").arg(first), QStringLiteral("D%1").arg(first + 1)}));
    QVERIFY(manager.retryTimerId() != 0);
    QVERIFY(!manager.retryTimerResetsErrors());
    for (int i = 0; i < waiting.size(); ++i) {
        QVERIFY(!manager.hasAttempt(m_Queued.at(i)->getCommandID()));
        // The pass gave back the try it counted for what it passed over.
        QCOMPARE(m_Queued.at(i)->getRetrys(), CTransferRetryPolicy::cMaxRetrys);
    }
}

void TstTransferManager::awayDepotOfSeveralSpacesIsProbedOnceAStep_data()
{
    QTest::addColumn<QStringList>("depots");
    QTest::addColumn<int>("perStep");
    // Spaces 7, 8 and 9, each with an upload; the address of each space's folder.
    QTest::newRow("three spaces on one depot") << QStringList {"http://127.0.0.1:8080/dav/s7/",
        "http://127.0.0.1:8080/dav/s8/", "http://127.0.0.1:8080/dav/s9"}
                                               << 1;
    QTest::newRow("three depots on one server") << QStringList {"http://127.0.0.1:8080/a/s7/",
        "http://127.0.0.1:8080/b/s8/", "http://127.0.0.1:8081/a/s9/"}
                                                << 3;
}

// Behind one away depot the device asks once a step, however many spaces use it: one of their
// transfers is the depot's probe; the answer to it starts what waits of every space on it.
void TstTransferManager::awayDepotOfSeveralSpacesIsProbedOnceAStep()
{
    QFETCH(QStringList, depots);
    QFETCH(int, perStep);
    for (int i = 0; i < depots.size(); ++i) {
        queue(QStringLiteral("U"), quint32(7 + i));
        m_Queued.last()->setSpaceURL(CTransferUrl2(depots.at(i)));
    }
    CIniFileSettings::instance()->setPorts(5);
    CTestTransferManager manager;
    manager.init();
    qint64 now = CNetworkState::monotonicNowMs();
    // A request that found the depot away, the way the upload road ends one.
    const auto fail = [&manager, &now](const TTransferCommandPtr &command) {
        QVERIFY(manager.endAttempt(
            command->getCommandID(), CDepotFailure::eNoAnswer, CDepotFailure(CDepotFailure::eNotReachable)));
        command->setFailed(true);
        command->setInTransfer(false);
        CSlotManager::instance()->releaseSlot(command->getCommandID());
        manager.retryPolicy().noteFailure(*command, now);
    };
    CNetworkState *state = CNetworkState::instance();
    state->resetDampingAt(now);
    manager.startAt(now);
    QCOMPARE(m_Started.size(), depots.size());
    for (const TTransferCommandPtr &command : qAsConst(m_Queued))
        fail(command);
    QCOMPARE(state->getUnreachableDepots(), (QSet<quint32> {7, 8, 9}));
    // Three minutes of steps: each probe finds the depot away again.
    const qint64 end = now + 180000;
    int steps = 0;
    while (steps < 100) {
        // The spells began at the failures' own clock, a millisecond apart at most: a step is
        // taken when every depot's probe is due.
        qint64 next = -1;
        for (int i = 0; i < depots.size(); ++i)
            next = qMax(next, manager.probePolicy().nextProbeAt(quint32(7 + i)));
        QVERIFY(next >= 0);
        if (next > end)
            break;
        now = next;
        m_Started.clear();
        manager.refreshWaitingAt(now);
        QCOMPARE(m_Started.size(), perStep);
        for (const TTransferCommandPtr &command : qAsConst(m_Queued)) {
            if (manager.hasAttempt(command->getCommandID()))
                fail(command);
        }
        ++steps;
    }
    // The probe's own back-off (2, 4, 8, 16, 32, then 50 s): seven steps in three minutes, at 2,
    // 6, 14, 30, 62, 112 and 162 s, whatever the count of spaces.
    QCOMPARE(steps, 7);
    // The depot answers a probe: what waits of each of its spaces goes at once.
    if (perStep == 1) {
        m_Started.clear();
        now = manager.probePolicy().nextProbeAt(7);
        manager.refreshWaitingAt(now);
        QCOMPARE(m_Started.size(), 1);
        const TTransferCommandPtr probe = manager.hasAttempt(1) ? m_Queued.at(0)
            : manager.hasAttempt(2)                             ? m_Queued.at(1)
                                                                : m_Queued.at(2);
        QVERIFY(manager.endAttempt(probe->getCommandID(), CDepotFailure::eAnswered));
        // Every window shows the depot answering, for each space on it.
        QVERIFY(state->getUnreachableDepots().isEmpty());
        manager.onDepotAnsweredAt(probe->getSpaceID(), now);
        QCOMPARE(m_Started.size(), 3);
    }
}

void TstTransferManager::spaceSyncSwitch()
{
    queue(QStringLiteral("U"), 7);
    queue(QStringLiteral("U"), 8);
    CTestTransferManager manager;
    manager.init();
    manager.start();
    QCOMPARE(m_Started, (QStringList {"U1", "U2"}));
    auto *first = static_cast<CFakeCommand *>(m_Queued.at(0).data());
    // What the abort reports at once ends nothing a second time.
    int lateEnds = 0;
    first->m_OnAbort = [&manager, &lateEnds] {
        if (manager.endAttempt(1))
            ++lateEnds;
    };
    QSignalSpy spaceState(&manager, &CTransferManager::doSpaceSyncStateChanged);
    manager.onSpaceSyncActiv(false, 7);
    // The space's running transfer stops and frees its slot; the other space's goes on, and the
    // free slot takes nothing of the switched-off space.
    QCOMPARE(first->m_Aborts, 1);
    QCOMPARE(lateEnds, 0);
    QVERIFY(!manager.hasAttempt(1));
    QVERIFY(manager.hasAttempt(2));
    QCOMPARE(CSlotManager::instance()->activeTransfers(), 1);
    QCOMPARE(m_Started, (QStringList {"U1", "U2"}));
    manager.onSpaceSyncActiv(true, 7);
    QCOMPARE(m_Started, (QStringList {"U1", "U2", "U1"}));
    QCOMPARE(spaceState.count(), 2);
    QCOMPARE(spaceState.at(0), (QList<QVariant> {7u, false}));
    QCOMPARE(spaceState.at(1), (QList<QVariant> {7u, true}));
    first->m_OnAbort = nullptr;
}

QTEST_GUILESS_MAIN(TstTransferManager)
#include "tst_transfermanager.moc"
