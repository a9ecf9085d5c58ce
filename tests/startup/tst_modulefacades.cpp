/*
 * Drives the program's modules through their process-wide instances and checks the status reports,
 * signals, return values, files and folders that result. The reports are queued, so a test acts,
 * calls deliverQueued() and then compares what its recorder holds. Because the instances outlive a
 * single test, the tests take back the consumers and spaces they registered. initTestCase() has to
 * come first: it moves the home folder under a temporary one before settings or modules are used.
 * The reader-writer and daemon tests build their own objects instead and end the thread or process
 * they started.
 */
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2Interfaces/IStatusInfoConsumer.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "ReaderWriter/ReaderWriter/CReaderWriterMain.h"
#include "ReaderWriter/ReaderWriter/CReaderWriterThread.h"
#include "TestSupport.h"
#include "UserHome.h"
#include "archiveManager/CArchiveManager.h"
#include "archiver/CFileSystemArchiver.h"
#include "fsEventsDeamon/CFSDaemonController.h"
#include "ruleEngine/CFSRuleEngineModule.h"
#include "scanner/CFileSystemScanner.h"
#include "socketApi/CApiModule.h"
#include "spaceFacts/CFSSpaceObserver.h"
#include "synchronizer/CFileSystemSynchronizer.h"
#include "system/CProcess.h"
#include "watcher/CFileSystemWatcher.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include "StatusRecorder.h"

#include <functional>
#include <memory>

namespace {

// One module as the supervisor drives it.
struct SModule
{
    // The functions fetch the instance when they are called, so filling the table in
    // facadeReportsItsStatus() touches no module by itself.
    std::function<bool(IStatusInfoConsumer *)> registerConsumer;
    std::function<bool(IStatusInfoConsumer *)> unregisterConsumer;
    std::function<void()> start;
    std::function<void()> stop;
};

// Gives the two lines a start or a stop should leave in the recorder, each as name, type and id.
// Type 5 and id 41 with "startingUp" and "started" give "startingUp 5 41" and "started 5 41". The
// id stays 0 for a module as a whole and is the space or configuration number otherwise.
QStringList reports(const char *first, const char *second, quint32 type, quint32 id = 0)
{
    return {QStringLiteral("%1 %2 %3").arg(QLatin1String(first)).arg(type).arg(id),
        QStringLiteral("%1 %2 %3").arg(QLatin1String(second)).arg(type).arg(id)};
}

// Runs the reports the modules have queued so far. The watcher module reports from its own
// thread: what that thread was asked to do is done first.
void deliverQueued()
{
    // The flag is shared with the queued call, which may still run after a time-out has ended this
    // function; a local variable would be gone by then. It is atomic because the watcher's thread
    // sets it and this one reads it.
    auto reached = std::make_shared<QAtomicInt>(0);
    // Events posted to one object are handled in the order they were posted, so once this call has
    // run, the requests queued for the watcher before it are done too.
    QMetaObject::invokeMethod(
        CFileSystemWatcher::instance()->getWatcher(), [reached] { reached->storeRelease(1); },
        Qt::QueuedConnection);
    // On a time-out the macro leaves this helper alone: the failure is recorded and the calling
    // test goes on to its next line.
    QTRY_VERIFY_WITH_TIMEOUT(reached->loadAcquire() == 1, 10000);
    // The flag may be set at the first look, without a turn of this thread's event loop. This call
    // is what then hands the queued reports to the recorder.
    QCoreApplication::processEvents();
}

} // namespace

// Qt Test runs the slots in the order they are declared here, not in the order of the definitions
// below, and runs a slot's _data function before it.
class TestModuleFacades : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void facadeReportsItsStatus_data();
    void facadeReportsItsStatus();
    void spaceWatchersReportAsWatcher();
    void facadesRecordSpaces();
    void apiModulePeersAndConfigurations();
    void spaceObserverChecksRootFolders();
    void archiveFolders_data();
    void archiveFolders();
    void networkState_data();
    void networkState();
    void readerWriterMainStates();
    void daemonJobFile();
    void daemonProgramStarts();
    void readerWriterMainInItsThread();

private:
    // Kept for the whole run, because the tests put their folders below it and the redirected home
    // lies in it.
    std::unique_ptr<TestSupport::TempDir> m_Dir;
    // Ends in a slash; archiveFolders() appends folder names to it directly.
    QString m_UserFolder;
};

void TestModuleFacades::initTestCase()
{
    m_Dir.reset(new TestSupport::TempDir);
    QVERIFY(m_Dir->isValid());
    // The home is redirected before the global data is first used, so no path of the real user's
    // home is picked up.
    m_UserFolder = TestSupport::redirectHome(*m_Dir);
    // The reader-writer engine's log poller polls the registration server: a closed port here,
    // never the default host outside.
    QV2GlobalData()->setRegServerUrl(QStringLiteral("127.0.0.1:1"));
}

void TestModuleFacades::facadeReportsItsStatus_data()
{
    // The name is the key into the table of modules in facadeReportsItsStatus(), and the type is
    // the number its reports must carry.
    QTest::addColumn<QString>("module");
    QTest::addColumn<quint32>("type");
    QTest::newRow("watcher daemon") << "watcher" << quint32(CModuleTypes::eWatcherDeamon);
    // The socket-API module's thread and worker report from the module thread;
    // tests/socketapimodule checks those reports.
    QTest::newRow("archive manager") << "archiveManager" << quint32(CModuleTypes::eArchiveManager);
}

void TestModuleFacades::facadeReportsItsStatus()
{
    QFETCH(QString, module);
    QFETCH(quint32, type);

    const QHash<QString, SModule> modules = {
        {"watcher",
            {[](IStatusInfoConsumer *c) {
                 return CFileSystemWatcher::instance()->registerStatusInfoConsumer(c);
             },
                [](IStatusInfoConsumer *c) {
                    return CFileSystemWatcher::instance()->unregisterStatusInfoConsumer(c);
                },
                [] { CFileSystemWatcher::instance()->startUp(); },
                [] { CFileSystemWatcher::instance()->shutDown(); }}},
        {"archiveManager",
            {[](IStatusInfoConsumer *c) {
                 return CArchiveManager::instance()->registerStatusInfoConsumer(c);
             },
                [](IStatusInfoConsumer *c) {
                    return CArchiveManager::instance()->unregisterStatusInfoConsumer(c);
                },
                [] { CArchiveManager::instance()->startUp(); },
                [] { CArchiveManager::instance()->shutDown(); }}},
    };
    // Indexing a constant hash returns a copy, which this reference keeps alive to the end of the
    // test. A name missing from the table would give empty functions, and calling one throws.
    const SModule &m = modules[module];
    CStatusRecorder recorder;
    QVERIFY(m.registerConsumer(&recorder));

    // A module that never started reports nothing when it is stopped.
    m.stop();
    // Reports arrive late, so an empty recorder means something once the queue has been run.
    deliverQueued();
    QCOMPARE(recorder.reports(), QStringList());

    // The reports come from the event loop, after the start request has returned, and once.
    m.start();
    QCOMPARE(recorder.reports(), QStringList());
    m.start();
    deliverQueued();
    // Two starts leave a single pair: the second one finds the module started or starting and adds
    // nothing.
    QCOMPARE(recorder.reports(), reports("startingUp", "started", type));

    recorder.clear();
    m.stop();
    m.stop();
    deliverQueued();
    QCOMPARE(recorder.reports(), reports("shuttingDown", "shutDown", type));

    // The recorder lives on this function's stack while the module lives on, so it has to be taken
    // out before the function ends.
    QVERIFY(m.unregisterConsumer(&recorder));
    m.start();
    m.stop();
    deliverQueued();
    // The recorder was not cleared, so the two lines of the earlier stop are still there. Had it
    // stayed registered, this start and stop would have made them six.
    QCOMPARE(recorder.reports(), reports("shuttingDown", "shutDown", type));
}

void TestModuleFacades::spaceWatchersReportAsWatcher()
{
    CFileSystemWatcher *watcher = CFileSystemWatcher::instance();
    CStatusRecorder recorder;
    QVERIFY(watcher->registerStatusInfoConsumer(&recorder));
    const quint32 space = 41;
    const CWatcherSettings settings(space, "GID41", "/r/", "/r/", QByteArray(), 51, 0);

    // A space without a watcher can be neither started nor stopped; both calls say so by returning
    // false.
    QVERIFY(!watcher->startUpWatcher(space));
    QVERIFY(!watcher->shutDownWatcher(space));
    QVERIFY(watcher->addWatcher(space, {settings}));
    // A space holds one watcher entry: a second one is refused, and the comparison below shows
    // that the first settings stay.
    QVERIFY(!watcher->addWatcher(space, {CWatcherSettings()}));
    QCOMPARE(watcher->watcherSettings(space), QList<CWatcherSettings>({settings}));

    // The space's own watcher reports started once more when it watches.
    const QString startedAgain
        = QStringLiteral("started %1 %2").arg(quint32(CModuleTypes::eWatcher)).arg(space);
    QVERIFY(watcher->startUpWatcher(space));
    deliverQueued();
    // Three lines are due for space 41: "startingUp", "started" and the second "started".
    QCOMPARE(
        recorder.reports(), reports("startingUp", "started", CModuleTypes::eWatcher, space) << startedAgain);

    // The module going down takes its space watchers with it, inside its own stop.
    recorder.clear();
    // The space's watcher is running already, so the module's start adds its own two lines and
    // none for the space.
    watcher->startUp();
    watcher->shutDown();
    deliverQueued();
    // Six lines in a fixed order: the module's start pair, its "shuttingDown", the space's stop
    // pair, then its "shutDown". The module may not report itself down while a space watcher is
    // still going down.
    QCOMPARE(recorder.reports(),
        reports("startingUp", "started", CModuleTypes::eWatcherDeamon)
            + QStringList(reports("shuttingDown", "shutDown", CModuleTypes::eWatcherDeamon).first())
            + reports("shuttingDown", "shutDown", CModuleTypes::eWatcher, space)
            + QStringList(reports("shuttingDown", "shutDown", CModuleTypes::eWatcherDeamon).last()));
    QVERIFY(!watcher->isWatcherRunning(space));

    recorder.clear();
    // The module's stop ended the space's watcher but kept its entry, so it starts again without a
    // new addWatcher().
    QVERIFY(watcher->startUpWatcher(space));
    // Removing a running watcher stops it first, which is why the stop pair is expected below
    // without a call to shutDownWatcher().
    QVERIFY(watcher->removeWatcher(space));
    QVERIFY(!watcher->removeWatcher(space));
    QVERIFY(!watcher->hasWatcher(space));
    deliverQueued();
    QCOMPARE(recorder.reports(),
        (reports("startingUp", "started", CModuleTypes::eWatcher, space) << startedAgain)
            + reports("shuttingDown", "shutDown", CModuleTypes::eWatcher, space));

    IFSNotificationConsumer *consumer = CFSRuleEngineModule::instance()->getFSNotificationConsumer();
    // A null consumer is refused. A real one is registered for a given space and asked for with
    // the same space.
    QVERIFY(!watcher->registerFSNotificationConsumer(nullptr, space));
    QVERIFY(watcher->registerFSNotificationConsumer(consumer, space));
    QVERIFY(watcher->isFSNotificationConsumerRegistered(consumer, space));
    QVERIFY(watcher->unregisterFSNotificationConsumer(consumer, space));
    QVERIFY(!watcher->isFSNotificationConsumerRegistered(consumer, space));
    QVERIFY(watcher->unregisterStatusInfoConsumer(&recorder));
}

void TestModuleFacades::facadesRecordSpaces()
{
    CFileSystemScanner *scanner = CFileSystemScanner::instance();
    CFileSystemArchiver *archiver = CFileSystemArchiver::instance();
    CFileSystemSynchronizer *synchronizer = CFileSystemSynchronizer::instance();
    const quint32 space = 7;

    // Space 7 was not announced to these modules, yet it counts as active: a space is active until
    // it is deactivated.
    QVERIFY(scanner->isSpaceActive(space) && archiver->isSpaceActive(space)
        && synchronizer->isSpaceActive(space));
    scanner->deactivateSpace(space);
    archiver->deactivateSpace(space);
    synchronizer->deactivateSpace(space);
    QVERIFY(!scanner->isSpaceActive(space) && !archiver->isSpaceActive(space)
        && !synchronizer->isSpaceActive(space));
    // Deactivating 7 must leave its neighbour 8 alone.
    QVERIFY(scanner->isSpaceActive(space + 1));
    scanner->activateSpace(space);
    archiver->activateSpace(space);
    synchronizer->activateSpace(space);
    QVERIFY(scanner->isSpaceActive(space) && archiver->isSpaceActive(space)
        && synchronizer->isSpaceActive(space));

    // Read-only is a mark of its own beside the active state, so the space stays active while it
    // is set.
    synchronizer->addReadOnlySpace(space);
    QVERIFY(synchronizer->isSpaceReadOnly(space));
    QVERIFY(synchronizer->isSpaceActive(space));
    synchronizer->removeReadOnlySpace(space);
    QVERIFY(!synchronizer->isSpaceReadOnly(space));

    // The scanner's consumer and the archiver's archive-job consumer are the facades themselves,
    // so the wiring between them connects.
    QVERIFY(archiver->registerScanJobConsumer(scanner->getScanJobConsumer()));
    QVERIFY(scanner->registerArchiveJobConsumer(archiver->getArchiveJobConsumer()));
    // The wiring is undone in both directions, so the two instances do not stay connected for
    // later tests.
    QVERIFY(archiver->unregisterScanJobConsumer(scanner->getScanJobConsumer()));
    QVERIFY(scanner->unregisterArchiveJobConsumer(archiver->getArchiveJobConsumer()));
}

void TestModuleFacades::apiModulePeersAndConfigurations()
{
    CApiModule *api = CApiModule::instance();
    QSignalSpy refreshed(api, &CApiModule::configsRefreshed);
    // The configurations are passed with 9 before 3, and the signal lists their ids in rising
    // order, 3 and then 9.
    api->setConfigurations({{9, "peer.nine"}, {3, CApiModule::fsEventsDaemonIdentifier()}});
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(refreshed.at(0).at(0).value<QList<quint32>>(), QList<quint32>({3, 9}));
    QCOMPARE(api->getIdentifierByConfigID(3), CApiModule::fsEventsDaemonIdentifier());
    // An id that is not configured gives an empty name, not an error.
    QCOMPARE(api->getIdentifierByConfigID(4), QString());

    CStatusRecorder recorder;
    QVERIFY(api->registerIStatusInfoConsumer(&recorder));
    api->reportPeerConnected(3);
    api->reportPeerAborted(9);
    api->reportPeerDisconnected(3);
    // The three calls have returned, but their reports wait for the event loop.
    QCOMPARE(recorder.reports(), QStringList());
    deliverQueued();
    // Five lines in the order of the calls: two for the connection of 3, one abort for 9, two for
    // the disconnection of 3.
    QCOMPARE(recorder.reports(),
        reports("startingUp", "started", CModuleTypes::eSocketApi, 3) + QStringList {"abort 1024 9"}
            + reports("shuttingDown", "shutDown", CModuleTypes::eSocketApi, 3));
    QVERIFY(api->unregisterIStatusInfoConsumer(&recorder));
    // An empty list takes the two peers out of the shared module again.
    api->setConfigurations({});
}

void TestModuleFacades::spaceObserverChecksRootFolders()
{
    CFSSpaceObserver *observer = CFSSpaceObserver::instance();
    const QString lostRoot = m_Dir->filePath("lostRoot/");
    const QString invalidRoot = m_Dir->filePath("invalidRoot/");
    const QString keptRoot = m_Dir->filePath("keptRoot/");
    QVERIFY(QDir().mkpath(lostRoot) && QDir().mkpath(invalidRoot) && QDir().mkpath(keptRoot));
    QSignalSpy lost(observer, &CFSSpaceObserver::spaceRootPathLost);
    QSignalSpy invalid(observer, &CFSSpaceObserver::invalidSpaceRootPath);

    // A folder that does not exist and an empty path are both refused, and space 1 stays free for
    // the valid root that follows.
    QVERIFY(!observer->addSpace(1, m_Dir->filePath("missing/")));
    QVERIFY(!observer->addSpace(1, QString()));
    QVERIFY(observer->addSpace(1, lostRoot));
    // A space observed already keeps its root.
    QVERIFY(observer->addSpace(1, keptRoot));
    QCOMPARE(observer->observedPath(1), lostRoot);
    QVERIFY(observer->addSpace(2, invalidRoot));
    QVERIFY(observer->addSpace(3, keptRoot));

    observer->checkSpaces();
    QCOMPARE(lost.count() + invalid.count(), 0);

    // The two roots fail in different ways: the first is simply gone, the second gets a file of
    // the same name in its place. That is what separates a lost root from an invalid one.
    QVERIFY(QDir(lostRoot).removeRecursively());
    QVERIFY(QDir(invalidRoot).removeRecursively());
    QFile file(m_Dir->filePath("invalidRoot"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Another space on an observed root is not observed.
    QVERIFY(observer->addSpace(4, m_Dir->filePath("invalidRoot/")));
    // addSpace() returned true for space 4 although it was not taken in, so isObserved() has to be
    // asked.
    QVERIFY(!observer->isObserved(4));
    observer->checkSpaces();
    // The second check must stay silent: a broken root is reported once, as the counts of 1 below
    // show.
    observer->checkSpaces();
    QCOMPARE(lost.count(), 1);
    QCOMPARE(lost.at(0), QVariantList({1u, lostRoot}));
    QCOMPARE(invalid.count(), 1);
    QCOMPARE(invalid.at(0), QVariantList({2u, invalidRoot}));
    // A space whose root was reported is dropped from observation, while space 3, whose root is
    // intact, stays.
    QVERIFY(!observer->isObserved(1) && !observer->isObserved(2) && observer->isObserved(3));

    QVERIFY(observer->removeSpace(3));
    QVERIFY(!observer->removeSpace(3));
}

void TestModuleFacades::archiveFolders_data()
{
    QTest::addColumn<QString>("group"); // relative to the test folder; empty: unset
    QTest::addColumn<QString>("expectedGroup"); // the same; "<user>" for the user folder

    QTest::newRow("unset: the user folder") << QString() << "<user>";
    QTest::newRow("with a separator") << "groupA/"
                                      << "groupA/";
    QTest::newRow("without a separator") << "groupB"
                                         << "groupB/";
}

void TestModuleFacades::archiveFolders()
{
    QFETCH(QString, group);
    QFETCH(QString, expectedGroup);
    CIniFileSettings *settings = CIniFileSettings::instance();
    // The unset case needs its own branch, since filePath() of an empty name would give the test
    // folder itself and so a group that is set.
    settings->setDefaultArchivGroupPath(group.isEmpty() ? QString() : m_Dir->filePath(group));
    // The user folder is not known when the rows are written, so "<user>" is replaced here.
    const QString groupPath = expectedGroup == "<user>" ? m_UserFolder : m_Dir->filePath(expectedGroup);

    // Relative names only name the folder and create nothing.
    QCOMPARE(CArchiveManager::getLocalArchiveFolder(false, true), QString("archiv/"));
    // The first flag asks for the full path and the second for creating the folder; the space
    // number comes before them. With a relative name the second flag has no effect.
    QCOMPARE(CArchiveManager::getLocalPreArchive(12, false, true), QString("preArchiv/12/"));
    QCOMPARE(CArchiveManager::getLocalToDeleteFolder(false, true), QString("toDelete/"));
    QVERIFY(!QFileInfo::exists(groupPath + "archiv/"));

    QCOMPARE(CArchiveManager::getLocalArchiveFolder(true, false), groupPath + "archiv/");
    // A full path without the second flag still leaves the disk as it was.
    QVERIFY(!QFileInfo::exists(groupPath + "archiv/"));
    // Filling this array makes the calls, so all three folders exist before the loop looks at the
    // first. For space 12 both levels, "preArchiv/" and "12/", have to be created.
    const struct
    {
        QString path;
        QString expected;
    } created[] = {
        {CArchiveManager::getLocalArchiveFolder(true, true), groupPath + "archiv/"},
        {CArchiveManager::getLocalPreArchive(12, true, true), groupPath + "preArchiv/12/"},
        {CArchiveManager::getLocalToDeleteFolder(true, true), groupPath + "toDelete/"},
    };
    for (const auto &folder : created) {
        QCOMPARE(folder.path, folder.expected);
        QVERIFY2(QFileInfo(folder.path).isDir(), qPrintable(folder.path));
    }
    // An unset group is the user folder, and the setting holds it afterwards.
    if (group.isEmpty())
        QCOMPARE(settings->getDefaultArchivGroupPath(), m_UserFolder);
}

void TestModuleFacades::networkState_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("emitted");

    QTest::newRow("online to stopped") << int(CNetworkState::eOnline) << int(CNetworkState::eStopped) << true;
    QTest::newRow("stopped to online") << int(CNetworkState::eStopped) << int(CNetworkState::eOnline) << true;
    QTest::newRow("stopped again") << int(CNetworkState::eStopped) << int(CNetworkState::eStopped) << false;
    QTest::newRow("online again") << int(CNetworkState::eOnline) << int(CNetworkState::eOnline) << false;
}

void TestModuleFacades::networkState()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, emitted);
    CNetworkState *state = CNetworkState::instance();
    // The state is shared and keeps what the row before left, so each row sets its start. The spy
    // is made afterwards and does not count this change.
    state->setSyncState(CNetworkState::ESyncState(from));
    // Inverted on purpose: the setting must follow even when the state does not change.
    CIniFileSettings::instance()->setOnlineState(to != CNetworkState::eOnline);

    QSignalSpy changed(state, &CNetworkState::doSyncStateChanged);
    state->setSyncState(CNetworkState::ESyncState(to));
    QCOMPARE(changed.count(), emitted ? 1 : 0);
    if (emitted)
        QCOMPARE(changed.at(0).at(0).value<CNetworkState::ESyncState>(), CNetworkState::ESyncState(to));
    QCOMPARE(int(state->getSyncState()), to);
    // In the row "stopped again" the setting was put to online beforehand and no signal comes, yet
    // it must read offline here. The call therefore writes the setting even when the state stays
    // the same.
    QCOMPARE(CIniFileSettings::instance()->getOnlineState(), to == CNetworkState::eOnline);
}

void TestModuleFacades::readerWriterMainStates()
{
    // The object stays in the test's own thread and its slots are called directly, so each state
    // can be read right after the call.
    CReaderWriterMain main;
    QSignalSpy ready(&main, &CReaderWriterMain::doReady);
    QSignalSpy termination(&main, &CReaderWriterMain::doTermination);
    QCOMPARE(main.state(), int(CReaderWriterMain::eNotStarted));

    main.onStart();
    QCOMPARE(main.state(), int(CReaderWriterMain::eReady));
    QCOMPARE(ready.count(), 1);
    main.onStart(); // ready already: nothing
    QCOMPARE(ready.count(), 1);

    main.onTermination();
    QCOMPARE(main.state(), int(CReaderWriterMain::eEnded));
    QCOMPARE(termination.count(), 1);

    // Started again after an end, as when archive access is given back.
    main.onStart();
    // The ended state is not final: a new start leads back to ready and announces it a second
    // time.
    QCOMPARE(main.state(), int(CReaderWriterMain::eReady));
    QCOMPARE(ready.count(), 2);
}

void TestModuleFacades::readerWriterMainInItsThread()
{
    CReaderWriterThread thread;
    QCOMPARE(thread.getName(), QByteArray("CReaderWriterThread"));
    auto *main = new CReaderWriterMain;
    // Connected before the thread starts, because the signal that sets off onStart() could
    // otherwise be missed.
    QVERIFY(connect(&thread, &CBasicThread::threadStarted, main, &CReaderWriterMain::onStart));
    QSignalSpy ready(main, &CReaderWriterMain::doReady);
    QVERIFY(thread.startThread(main, QThread::InheritPriority));
    // The signal may have come before this line. wait() would then wait for another one, so the
    // count is asked first.
    QVERIFY(ready.count() == 1 || ready.wait(TestSupport::cLoadedMachineMs));
    QCOMPARE(main->state(), int(CReaderWriterMain::eReady));
    // The call returns when onTermination() has finished in the other thread, so the state can be
    // read next. It would deadlock if the object lived in the calling thread.
    QVERIFY(QMetaObject::invokeMethod(main, "onTermination", Qt::BlockingQueuedConnection));
    QCOMPARE(main->state(), int(CReaderWriterMain::eEnded));
    thread.exitThread(0, 8000, true);
    QVERIFY(!thread.isRunning());
    // Deleted after the thread has ended, when it can no longer be handling events for the object.
    delete main;
}

void TestModuleFacades::daemonJobFile()
{
    CFSDaemonController controller;
    const QString jobFile = QV2GlobalData()->getFSEventsDaemonPlistFile(true);
    // Makes sure that the job file lies in the test's home before the next lines remove and write
    // it.
    QVERIFY(jobFile.startsWith(m_Dir->filePath("home/")));
    // The result is not checked, since there may be no file to remove.
    QFile::remove(jobFile);
    QVERIFY(!controller.checkDaemonConfig());
    QVERIFY(controller.installDaemon());
    QVERIFY(controller.checkDaemonConfig());
    // Installing the job file leaves the file and its folder to the owner alone: 0600 and 0700.
    QCOMPARE(TestSupport::fileMode(jobFile), 0600);
    QCOMPARE(TestSupport::fileMode(QFileInfo(jobFile).absolutePath()), 0700);

    // A job file that differs from the carried one counts as changed.
    QFile file(jobFile);
    QVERIFY(file.open(QIODevice::Append));
    file.write("Extra=1\n");
    // Closing writes the added line to disk, where the controller's check will read it.
    file.close();
    QVERIFY(!controller.checkDaemonConfig());

    // Without a daemon program the program starts without file-system events.
    CFSDaemonController::Options none = controller.options();
    none.installFolder = m_Dir->filePath("no-daemon");
    CFSDaemonController without(none);
    QVERIFY(!QFileInfo::exists(without.daemonProgramPath()));
    // A daemon program that is not there counts as a successful start, not as a failure.
    QVERIFY(without.startDaeamon(10000));
}

void TestModuleFacades::daemonProgramStarts()
{
    // The build tree carries the daemon program: it comes up with its pid file in a runtime
    // folder of the test's own.
    CFSDaemonController::Options options;
    // The pid file and the job file get folders of this test, apart from those used by
    // daemonJobFile().
    options.runtimeFolder = m_Dir->filePath("runtime/");
    options.jobFolder = m_Dir->filePath("jobs/");
    options.pollIntervalMs = 50;
    CFSDaemonController controller(options);
    QVERIFY(QFileInfo(controller.daemonProgramPath()).isExecutable());
    QVERIFY(controller.installDaemon());
    // Waits at most 20 seconds; with a poll interval of 50 ms a daemon that comes up sooner is
    // noticed soon after.
    QVERIFY(controller.startDaeamon(20000));
    QVERIFY(controller.isDaemonRunning(false));
    QFile pidFile(controller.pidFilePath());
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    // The text is trimmed because a line end may follow the number. Text that is no number
    // converts to 0, and the check below stops the test before such a value is used to end a
    // process.
    const qint64 pid = pidFile.readAll().trimmed().toLongLong();
    QVERIFY(pid > 0);
    // No program connects here: end it rather than leave it to its own time-out.
    QVERIFY(CProcess::stopProcess(pid));
    // Waiting for the end keeps the daemon from outliving the test and the folders it runs in.
    QVERIFY(CProcess::waitForProcessFinished(pid, 20000));
}

QTEST_GUILESS_MAIN(TestModuleFacades)
#include "tst_modulefacades.moc"
