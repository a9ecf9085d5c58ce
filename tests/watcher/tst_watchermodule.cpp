// The watcher module: the facade, the worker in the module's thread and one management per space,
// between a fake daemon channel (notification producer and control-command consumer) and
// receivers standing where the supervisor, the rule engine and the scanner stand.

#include "ArchiverSupport.h"
#include "EventsAndMessages/CFSNotification.h"
#include "EventsAndMessages/CParkingMoves.h"
#include "TestSupport.h"
#include "WatcherSupport.h"
#include "jobs/CFileSystemScanJob.h"
#include "watcher/CFileSystemWatcher.h"
#include "watcher/CWatcher.h"
#include "watcher/CWatcherThreadManagement.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace WatcherTest;

namespace {

const int C_WAIT_MS = 10000;

// Status reports without the busy/ready pairs the space watchers add around each notification.
QStringList withoutActivity(const QStringList &reports)
{
    QStringList result;
    for (const QString &report : reports) {
        if (!report.startsWith(QLatin1String("busy ")) && !report.startsWith(QLatin1String("ready ")))
            result.append(report);
    }
    return result;
}

// Lets the module's thread run everything queued to the worker so far, then delivers here what that
// sent back.
void drainModule()
{
    QAtomicInt reached(0);
    QMetaObject::invokeMethod(
        CFileSystemWatcher::instance()->getWatcher(), [&reached] { reached.storeRelease(1); },
        Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(reached.loadAcquire() == 1, C_WAIT_MS);
    QCoreApplication::processEvents();
}

} // namespace

class TstWatcherModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void spaceOperations_data();
    void spaceOperations();
    void facadeShutDownBeforeStartUp();
    void moduleStartAndStop();
    void notificationsReachTheirSpace();
    void reconnectSendsAddWatcherAgain();
    void boundedShutdown();
    void ownMovesBeforeTheWatchAreForgotten_data();
    void ownMovesBeforeTheWatchAreForgotten();

private:
    QString rootOf(quint32 spaceID);
    QList<CWatcherSettings> settingsOf(quint32 spaceID);
    // Registers the receivers with the facade's worker; counts before the test.
    void beginFacadeTest();
    // Every space's watcher removed and every guarded object released.
    void endFacadeTest();

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    int m_Notifications = 0;
    int m_ScanJobs = 0;
    int m_Managements = 0;
    std::unique_ptr<CStatusRecorder> m_Status;
    std::unique_ptr<CFakeCommandConsumer> m_Daemon;
    std::unique_ptr<CScanJobRecorder> m_Scanner;
    // Receivers a test registers of its own; the clean-up takes them off again.
    CNotificationRecorder m_RuleEngine[3];
    CFakeNotificationProducer m_Channel;
    CFakeCommandConsumer m_NewChannel;
};

void TstWatcherModule::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    QVERIFY(m_Dir->isValid());
    // Real space folders, with the hidden folder and the space's cookie that mark them available.
    for (quint32 id : {7u, 8u, 9u})
        QVERIFY(ArchiverTest::writeSpaceCookie(rootOf(id), QByteArray("G") + QByteArray::number(id)));
}

QString TstWatcherModule::rootOf(quint32 spaceID)
{
    return m_Dir->path() + QStringLiteral("/space%1/").arg(spaceID);
}

QList<CWatcherSettings> TstWatcherModule::settingsOf(quint32 spaceID)
{
    const QString root = rootOf(spaceID);
    return {CWatcherSettings(
        spaceID, QByteArray("G") + QByteArray::number(spaceID), root, root, QByteArray(), 51, 0)};
}

void TstWatcherModule::spaceOperations_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("results");
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<QStringList>("commands");

    const QStringList started = {"startingUp 2 7", "started 2 7", "started 2 7"};
    const QStringList stopped = {"shuttingDown 2 7", "shutDown 2 7"};
    QTest::newRow("start") << QStringList {"add 7", "start 7"} << "1 1" << started
                           << QStringList {"AddWatcher 7 %7"};
    QTest::newRow("stop and start again")
        << QStringList {"add 7", "start 7", "stop 7", "start 7"} << "1 1 1 1" << started + stopped + started
        << QStringList {"AddWatcher 7 %7", "RemoveWatcher 7 %7", "AddWatcher 7 %7"};
    QTest::newRow("start and remove") << QStringList {"add 7", "start 7", "remove 7", "start 7"} << "1 1 1 0"
                                      << started + stopped << QStringList {"AddWatcher 7 %7"};
    QTest::newRow("remove alone tells the daemon nothing")
        << QStringList {"add 7", "remove 7", "remove 7"} << "1 1 0" << stopped << QStringList();
    QTest::newRow("unknown space") << QStringList {"start 9", "stop 9", "remove 9", "settings 9"} << "0 0 0 0"
                                   << QStringList() << QStringList();
    QTest::newRow("added twice") << QStringList {"add 7", "add 7", "settings 7", "path 7"} << "1 0 1 %7"
                                 << QStringList() << QStringList();
    QTest::newRow("two settings entries")
        << QStringList {"add2 7", "start 7", "path 7"} << "throw 0 -" << QStringList() << QStringList();
}

void TstWatcherModule::spaceOperations()
{
    QFETCH(QStringList, script);
    QFETCH(QString, results);
    QFETCH(QStringList, reports);
    QFETCH(QStringList, commands);
    const int managements = CWatcherThreadManagement::liveCount();
    const auto withRoots = [this](QString text) {
        for (quint32 id : {7u, 8u, 9u})
            text.replace(QStringLiteral("%%1").arg(id), rootOf(id));
        return text;
    };

    CStatusRecorder status;
    CFakeCommandConsumer daemon;
    {
        CWatcher watcher;
        QVERIFY(watcher.registerIStatusInfoConsumer(&status));
        QVERIFY(watcher.registerIFSEventControlCommandConsumer(&daemon));
        QStringList answers;
        for (const QString &step : qAsConst(script)) {
            const QStringList parts = step.split(QLatin1Char(' '));
            const uint id = parts.at(1).toUInt();
            const QString op = parts.at(0);
            if (op == QLatin1String("add")) {
                answers.append(QString::number(watcher.addWatcher(id, settingsOf(id))));
            } else if (op == QLatin1String("add2")) {
                std::unique_ptr<CException> error
                    = TestSupport::thrown([&] { watcher.addWatcher(id, settingsOf(id) + settingsOf(id)); });
                QVERIFY(error);
                QVERIFY(QString::fromUtf8(error->what())
                            .contains(QLatin1String("m_WatcherSettings.size() == 1")));
                answers.append(QStringLiteral("throw"));
            } else if (op == QLatin1String("start")) {
                answers.append(QString::number(watcher.startUpWatcher(id)));
            } else if (op == QLatin1String("stop")) {
                answers.append(QString::number(watcher.shutDownWatcher(id)));
            } else if (op == QLatin1String("remove")) {
                answers.append(QString::number(watcher.removeWatcher(id)));
            } else if (op == QLatin1String("settings")) {
                answers.append(QString::number(watcher.setWatcherSettings(id, settingsOf(8))));
            } else if (op == QLatin1String("path")) {
                const QList<CWatcherSettings> kept = watcher.watcherSettings(id);
                answers.append(kept.isEmpty() ? QStringLiteral("-") : kept.first().getWatchPath());
            }
        }
        QCOMPARE(answers.join(QLatin1Char(' ')), withRoots(results));

        // Commands are emitted in the caller's thread; the status reports arrive queued.
        QStringList expectedCommands;
        for (const QString &command : qAsConst(commands))
            expectedCommands.append(withRoots(command));
        QCOMPARE(daemon.commands(), expectedCommands);
        QTRY_COMPARE_WITH_TIMEOUT(status.reports(), reports, C_WAIT_MS);
        QCoreApplication::processEvents();
        QCOMPARE(status.reports(), reports);
    }
    // The worker deletes what it still holds; nothing is left.
    QCOMPARE(CWatcherThreadManagement::liveCount(), managements);
}

void TstWatcherModule::cleanup()
{
    // A failed test leaves nothing behind for the next one.
    if (!m_Status)
        return;
    CFileSystemWatcher *facade = CFileSystemWatcher::instance();
    for (quint32 id : {7u, 8u, 9u}) {
        facade->shutDownWatcher(id);
        facade->removeWatcher(id);
        facade->unregisterScanJobConsumer(m_Scanner.get(), id);
    }
    for (quint32 id : {7u, 8u, 9u})
        facade->unregisterFSNotificationConsumer(&m_RuleEngine[id - 7], id);
    facade->unregisterFSNotificationProducer(&m_Channel);
    facade->unregisterFSEventControlCommandConsumer(&m_NewChannel);
    facade->unregisterFSEventControlCommandConsumer(m_Daemon.get());
    facade->unregisterStatusInfoConsumer(m_Status.get());
    drainModule();
    m_Status.reset();
    m_Daemon.reset();
    m_Scanner.reset();
}

void TstWatcherModule::beginFacadeTest()
{
    m_Notifications = CFSNotification::s_Count.loadAcquire();
    m_ScanJobs = CFileSystemScanJob::getCount();
    m_Managements = CWatcherThreadManagement::liveCount();
    m_Status.reset(new CStatusRecorder);
    m_Daemon.reset(new CFakeCommandConsumer);
    m_Scanner.reset(new CScanJobRecorder);
    CFileSystemWatcher *facade = CFileSystemWatcher::instance();
    QVERIFY(facade->registerStatusInfoConsumer(m_Status.get()));
    QVERIFY(facade->registerFSEventControlCommandConsumer(m_Daemon.get()));
    for (quint32 id : {7u, 8u, 9u})
        QVERIFY(facade->registerScanJobConsumer(m_Scanner.get(), id));
}

void TstWatcherModule::endFacadeTest()
{
    CFileSystemWatcher *facade = CFileSystemWatcher::instance();
    for (quint32 id : {7u, 8u, 9u}) {
        facade->shutDownWatcher(id);
        facade->removeWatcher(id);
        QVERIFY(facade->unregisterScanJobConsumer(m_Scanner.get(), id));
    }
    QVERIFY(facade->unregisterFSEventControlCommandConsumer(m_Daemon.get()));
    QVERIFY(facade->unregisterStatusInfoConsumer(m_Status.get()));
    // Managements removed in the running module's thread go there; every payload is released.
    QTRY_COMPARE_WITH_TIMEOUT(CWatcherThreadManagement::liveCount(), m_Managements, C_WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(CFSNotification::s_Count.loadAcquire(), m_Notifications, C_WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(CFileSystemScanJob::getCount(), m_ScanJobs, C_WAIT_MS);
}

void TstWatcherModule::facadeShutDownBeforeStartUp()
{
    // The program may end before the daemon's channel stood and the module started: that stop
    // is no fault and leaves nothing running.
    CFileSystemWatcher *facade = CFileSystemWatcher::instance();
    TestSupport::LogCapture log;
    QVERIFY(facade->shutDown());
    QVERIFY(facade->shutDown());
    QCOMPARE(log.lines(QtCriticalMsg) + log.lines(QtWarningMsg), QStringList());
    QVERIFY(!facade->isStarted());
    QVERIFY(facade->getThread()->isNotStarted());
}

void TstWatcherModule::moduleStartAndStop()
{
    CFileSystemWatcher *facade = CFileSystemWatcher::instance();
    beginFacadeTest();

    QVERIFY(facade->startUp());
    QVERIFY(!facade->startUp());
    QVERIFY(facade->isStarted());
    QTRY_COMPARE_WITH_TIMEOUT(m_Status->reports(), QStringList({"startingUp 1 0", "started 1 0"}), C_WAIT_MS);
    QCOMPARE(facade->getWatcher()->thread(), static_cast<QThread *>(facade->getThread()));

    for (quint32 id : {7u, 8u}) {
        QVERIFY(facade->addWatcher(id, settingsOf(id)));
        QVERIFY(facade->startUpWatcher(id));
        // Managements live in the module's thread with the worker.
        QVERIFY(facade->isWatcherRunning(id));
    }
    QCOMPARE(m_Daemon->commands(), QStringList({"AddWatcher 7 " + rootOf(7), "AddWatcher 8 " + rootOf(8)}));
    drainModule();
    m_Status->clear();
    m_Daemon->clear();

    // The stop runs in the module's thread: the daemon is told to quit, every space watcher stops,
    // the entries stay.
    QVERIFY(facade->shutDown());
    QVERIFY(!facade->isStarted());
    const QStringList down = {"shuttingDown 1 0", "shuttingDown 2 7", "shutDown 2 7", "shuttingDown 2 8",
        "shutDown 2 8", "shutDown 1 0"};
    QTRY_COMPARE_WITH_TIMEOUT(m_Status->reports(), down, C_WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(m_Daemon->commands(), QStringList({"ShutDown 0 "}), C_WAIT_MS);
    QVERIFY(facade->hasWatcher(7) && facade->hasWatcher(8));
    QVERIFY(!facade->isWatcherRunning(7) && !facade->isWatcherRunning(8));
    // A second stop finds the module down and reports nothing.
    QVERIFY(facade->shutDown());
    drainModule();
    QCOMPARE(m_Status->reports(), down);
    QCOMPARE(m_Daemon->commands(), QStringList({"ShutDown 0 "}));

    // Started again in its thread (the daemon's channel came back): the spaces the stop took down
    // watch again, the daemon hears their folders again, and each space is scanned.
    m_Status->clear();
    m_Daemon->clear();
    QVERIFY(facade->startUp());
    QVERIFY(facade->isStarted());
    const QStringList up = {"startingUp 1 0", "started 1 0", "startingUp 2 7", "started 2 7", "started 2 7",
        "startingUp 2 8", "started 2 8", "started 2 8"};
    QTRY_COMPARE_WITH_TIMEOUT(withoutActivity(m_Status->reports()), up, C_WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(m_Daemon->commands(),
        QStringList({"AddWatcher 7 " + rootOf(7), "AddWatcher 8 " + rootOf(8)}), C_WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_Scanner->jobs(), QStringList({"7 " + rootOf(7), "8 " + rootOf(8)}), C_WAIT_MS);
    QVERIFY(facade->isWatcherRunning(7) && facade->isWatcherRunning(8));

    endFacadeTest();
}

void TstWatcherModule::notificationsReachTheirSpace()
{
    CFileSystemWatcher *facade = CFileSystemWatcher::instance();
    beginFacadeTest();
    QVERIFY(facade->startUp() || facade->isStarted());

    CNotificationRecorder &ruleEngine7 = m_RuleEngine[0];
    CNotificationRecorder &ruleEngine8 = m_RuleEngine[1];
    CNotificationRecorder &ruleEngine9 = m_RuleEngine[2];
    QVERIFY(!facade->registerFSNotificationConsumer(nullptr, 7));
    for (quint32 id : {7u, 8u}) {
        QVERIFY(facade->addWatcher(id, settingsOf(id)));
        QVERIFY(facade->startUpWatcher(id));
    }
    QVERIFY(facade->registerFSNotificationConsumer(&ruleEngine7, 7));
    QVERIFY(facade->registerFSNotificationConsumer(&ruleEngine8, 8));
    // Space 9 has no watcher yet: the registration waits for it.
    QVERIFY(facade->registerFSNotificationConsumer(&ruleEngine9, 9));
    QVERIFY(facade->isFSNotificationConsumerRegistered(&ruleEngine9, 9));

    CFakeNotificationProducer &channel = m_Channel;
    QVERIFY(facade->registerFSNotificationProducer(&channel));
    TestSupport::LogCapture log({QtCriticalMsg, QtWarningMsg});
    channel.send(CFakeNotificationProducer::make(7, CFSJobTypes::eCreateFile, "/docs/", "a.txt"));
    channel.send(CFakeNotificationProducer::make(8, CFSJobTypes::eDeleteFile, "/", "b.txt"));
    channel.send(CFakeNotificationProducer::make(9, CFSJobTypes::eCreateFile, "/", "c.txt"));
    QTRY_COMPARE_WITH_TIMEOUT(
        ruleEngine7.notifications(), QStringList({"7 CreateFile /docs/a.txt"}), C_WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(ruleEngine8.notifications(), QStringList({"8 DeleteFile /b.txt"}), C_WAIT_MS);
    // The notification of a space without a watcher is logged and released.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("with no active watcher !!!")), C_WAIT_MS);
    QVERIFY(log.contains(QStringLiteral("received notification for space: 9")));
    // Expected when a space's watcher has gone (or is not there yet): no critical fault.
    QVERIFY2(log.lines(QtCriticalMsg).filter(QStringLiteral("no active watcher")).isEmpty(),
        qPrintable(log.text()));
    QVERIFY(ruleEngine9.notifications().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(CFSNotification::s_Count.loadAcquire(), m_Notifications, C_WAIT_MS);

    // Once the space has its watcher, the consumer that registered early gets its notifications;
    // a stopped space's watcher lets nothing through.
    QVERIFY(facade->addWatcher(9, settingsOf(9)));
    QVERIFY(facade->startUpWatcher(9));
    QVERIFY(facade->shutDownWatcher(8));
    channel.send(CFakeNotificationProducer::make(8, CFSJobTypes::eCreateFile, "/", "late.txt"));
    channel.send(CFakeNotificationProducer::make(9, CFSJobTypes::eModifyFile, "/", "c.txt"));
    QTRY_COMPARE_WITH_TIMEOUT(ruleEngine9.notifications(), QStringList({"9 ModifyFile /c.txt"}), C_WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(CFSNotification::s_Count.loadAcquire(), m_Notifications, C_WAIT_MS);
    QCOMPARE(ruleEngine8.notifications(), QStringList({"8 DeleteFile /b.txt"}));
    // The busy and ready reports frame each notification let through, after the space's start.
    QTRY_VERIFY_WITH_TIMEOUT(m_Status->reports().contains(QStringLiteral("ready 2 9")), C_WAIT_MS);
    const QStringList reports = m_Status->reports();
    QVERIFY(reports.indexOf(QStringLiteral("busy 2 7")) > reports.indexOf(QStringLiteral("started 2 7")));
    QVERIFY(reports.indexOf(QStringLiteral("ready 2 7")) > reports.indexOf(QStringLiteral("busy 2 7")));

    QVERIFY(facade->unregisterFSNotificationProducer(&channel));
    for (quint32 id : {7u, 8u, 9u}) {
        CNotificationRecorder *consumer = id == 7 ? &ruleEngine7 : id == 8 ? &ruleEngine8 : &ruleEngine9;
        QVERIFY(facade->unregisterFSNotificationConsumer(consumer, id));
        QVERIFY(!facade->isFSNotificationConsumerRegistered(consumer, id));
    }
    endFacadeTest();
}

void TstWatcherModule::reconnectSendsAddWatcherAgain()
{
    CFileSystemWatcher *facade = CFileSystemWatcher::instance();
    beginFacadeTest();
    QVERIFY(facade->startUp() || facade->isStarted());

    // 7 watches, 8 was never started, 9 was stopped by the supervisor.
    for (quint32 id : {7u, 8u, 9u})
        QVERIFY(facade->addWatcher(id, settingsOf(id)));
    QVERIFY(facade->startUpWatcher(7));
    QVERIFY(facade->startUpWatcher(9));
    QVERIFY(facade->shutDownWatcher(9));
    m_Daemon->clear();
    QVERIFY(m_Scanner->jobs().isEmpty());

    // A new channel's command consumer: the daemon behind it hears the watched folder, and the
    // space is scanned for what changed meanwhile. Registered twice, it is connected once.
    CFakeCommandConsumer &channel = m_NewChannel;
    QVERIFY(facade->registerFSEventControlCommandConsumer(&channel));
    const QStringList again = {"AddWatcher 7 " + rootOf(7)};
    QCOMPARE(channel.commands(), again);
    QCOMPARE(m_Daemon->commands(), again);
    QTRY_COMPARE_WITH_TIMEOUT(m_Scanner->jobs(), QStringList({"7 " + rootOf(7)}), C_WAIT_MS);
    QVERIFY(facade->registerFSEventControlCommandConsumer(&channel));
    QCOMPARE(channel.commands(), again);

    // The supervisor's hook for a channel set up again behind a consumer that stayed.
    channel.clear();
    m_Scanner->clear();
    facade->resendWatchers();
    QCOMPARE(channel.commands(), again);
    QTRY_COMPARE_WITH_TIMEOUT(m_Scanner->jobs(), QStringList({"7 " + rootOf(7)}), C_WAIT_MS);
    QVERIFY(facade->unregisterFSEventControlCommandConsumer(&channel));

    // With no consumer at all the commands go nowhere and are released (the leak checks see it).
    QVERIFY(facade->unregisterFSEventControlCommandConsumer(m_Daemon.get()));
    QVERIFY(facade->shutDownWatcher(7));
    QVERIFY(facade->startUpWatcher(7));
    QVERIFY(facade->registerFSEventControlCommandConsumer(m_Daemon.get()));

    endFacadeTest();
}

void TstWatcherModule::boundedShutdown()
{
    CFileSystemWatcher *facade = CFileSystemWatcher::instance();
    beginFacadeTest();
    QVERIFY(facade->startUp() || facade->isStarted());
    QVERIFY(facade->addWatcher(7, settingsOf(7)));
    QVERIFY(facade->startUpWatcher(7));
    drainModule();
    m_Status->clear();

    // The module's thread ends within its bounds (true: it was never terminated); the worker's
    // stop runs on the way and the worker comes back to this thread.
    QVERIFY(facade->stopDeamon());
    // The worker's stop has run by the time the stop returns, without this thread's loop.
    QVERIFY(!facade->getWatcher()->isRunning());
    QVERIFY(facade->getThread()->isFinished());
    QVERIFY(!facade->isStarted());
    QCOMPARE(facade->getWatcher()->thread(), QThread::currentThread());
    QTRY_COMPARE_WITH_TIMEOUT(m_Status->reports(),
        QStringList({"shuttingDown 1 0", "shuttingDown 2 7", "shutDown 2 7", "shutDown 1 0"}), C_WAIT_MS);
    QVERIFY(facade->stopDeamon());

    // Removed with the thread gone, the management goes at once.
    QVERIFY(facade->removeWatcher(7));
    QCOMPARE(CWatcherThreadManagement::liveCount(), m_Managements);

    // The module starts again in a new run of its thread.
    drainModule();
    m_Status->clear();
    QVERIFY(facade->startUp());
    QTRY_COMPARE_WITH_TIMEOUT(m_Status->reports(), QStringList({"startingUp 1 0", "started 1 0"}), C_WAIT_MS);
    QVERIFY(facade->stopDeamon());
    endFacadeTest();
}

void TstWatcherModule::ownMovesBeforeTheWatchAreForgotten_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("kept");
    // "move <space> <name>": the synchroniser's own move of <name> in that space is expected.
    QTest::newRow("the space's watch starts")
        << QStringList {"move 7 a", "move 8 b", "add 7", "start 7"} << QStringList {"8 b"};
    QTest::newRow("a move after the start")
        << QStringList {"move 7 a", "add 7", "start 7", "move 7 c"} << QStringList {"7 c"};
    QTest::newRow("added, not started") << QStringList {"move 7 a", "add 7"} << QStringList {"7 a"};
    QTest::newRow("asked again") << QStringList {"add 7", "start 7", "move 7 a", "readd"} << QStringList {};
    QTest::newRow("stopped") << QStringList {"add 7", "start 7", "move 7 a", "stop 7"} << QStringList {"7 a"};
}

// The daemon reports nothing of what a new watch finds: the entries of the synchroniser's moves
// made in a space before its folder is watched (the start's put-backs) go when the watch is asked
// for, so that they cannot take a real change for ours.
void TstWatcherModule::ownMovesBeforeTheWatchAreForgotten()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, kept);
    CParkingMoves &moves = CParkingMoves::shared();
    moves.clear();
    QList<QPair<quint32, QString>> expected;
    CFakeCommandConsumer daemon;
    {
        CWatcher watcher;
        QVERIFY(watcher.registerIFSEventControlCommandConsumer(&daemon));
        for (const QString &step : qAsConst(script)) {
            const QStringList parts = step.split(QLatin1Char(' '));
            const uint id = parts.value(1).toUInt();
            if (parts.at(0) == QLatin1String("move")) {
                moves.expect(
                    id, QStringLiteral("/"), parts.at(2), false, CParkingMoves::eLeft, {5, 0}, QString());
                expected.append(qMakePair(quint32(id), parts.at(2)));
            } else if (parts.at(0) == QLatin1String("add")) {
                QVERIFY(watcher.addWatcher(id, settingsOf(id)));
            } else if (parts.at(0) == QLatin1String("start")) {
                QVERIFY(watcher.startUpWatcher(id));
            } else if (parts.at(0) == QLatin1String("stop")) {
                QVERIFY(watcher.shutDownWatcher(id));
            } else if (parts.at(0) == QLatin1String("readd")) {
                QCOMPARE(watcher.reAddWatchers(), 1);
            }
        }
    }
    QStringList left;
    for (const auto &move : qAsConst(expected))
        if (moves.take(move.first, QStringLiteral("/"), move.second, false, CParkingMoves::eLeft, 5))
            left.append(QString::number(move.first) + QLatin1Char(' ') + move.second);
    moves.clear();
    QCOMPARE(left, kept);
}

QTEST_MAIN(TstWatcherModule)
#include "tst_watchermodule.moc"
