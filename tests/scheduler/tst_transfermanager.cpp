#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "ReaderWriter/ReaderWriter/CJobContainer.h"
#include "ReaderWriter/ReaderWriter/CTransferManager.h"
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

// The manager with its preparation and the WebDAV package count chosen by the test.
class CTestTransferManager : public CTransferManager
{
public:
    std::function<bool(const TTransferCommandPtr &)> m_Prepare = [](const TTransferCommandPtr &) { return true; };
    qint64 m_WebDavPackages = 0;

protected:
    bool prepareCommand(TTransferCommandPtr &command) override { return m_Prepare(command); }
    qint64 webDavPackagesWaiting() override { return m_WebDavPackages; }
};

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
    void timeOutEndsTheAttemptOnce();
    void timeOutOfUnknownCommandOnlyLogs();
    void terminatedStartsNothing();

private:
    // Queues the commands described as letters (U blob upload, M message package, D download,
    // X delete), ids from 1.
    void queue(const QString &kinds);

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

void TstTransferManager::queue(const QString &kinds)
{
    quint64 id = 1;
    for (const QChar k : kinds) {
        const int type = QStringLiteral("UDXM").indexOf(k);
        m_Queued.append(TTransferCommandPtr(new CFakeCommand(type, id++, &m_Started)));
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
    // After its back-off it runs again.
    scheduler.startAt(m_Now + 5 + CTransferRetryPolicy::backOffMs(1));
    QCOMPARE(m_Started, (QStringList {"D1", "D1"}));
    download->m_OnAbort = nullptr;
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

QTEST_GUILESS_MAIN(TstTransferManager)
#include "tst_transfermanager.moc"
