// What the supervisor does with one space once the modules run: activating and joining it,
// leaving it alone while it is ignored or read-only, scanning it at start, a root folder that
// cannot be observed, and stopping and restarting archive access for the archive manager.
#include "DBAPITestSupport.h"
#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/ReaderWriter/CReaderWriterMain.h"
#include "ReaderWriter/ReaderWriter/CReaderWriterThread.h"
#include "TestSupport.h"
#include "WatchDogSupport.h"
#include "archiver/CFileSystemArchiver.h"
#include "core/CGUIFileEventBuffer.h"
#include "core/CWatchDog.h"
#include "ruleEngine/CFSRuleEngineModule.h"
#include "scanner/CFileSystemScanner.h"
#include "spaceFacts/CFSSpaceObserver.h"
#include "spaceFacts/CSpaceController.h"
#include "synchronizer/CFileSystemSynchronizer.h"
#include "watcher/CFileSystemWatcher.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

typedef CModuleTypes M;

const int C_WAIT_MS = 60000;

int countFor(const QSignalSpy &spy, quint32 spaceID)
{
    int n = 0;
    for (const QList<QVariant> &args : spy)
        n += args.at(0).toUInt() == spaceID ? 1 : 0;
    return n;
}

bool modulesWorkOn(quint32 spaceID)
{
    return CFileSystemArchiver::instance()->isSpaceActive(spaceID)
        && CFileSystemScanner::instance()->isSpaceActive(spaceID)
        && CFileSystemSynchronizer::instance()->isSpaceActive(spaceID);
}

// Whether a lock attempt failed only because another worker holds the lock for the moment (a
// scanner waits for a scan, and is refused while the archiver or the synchroniser holds it).
bool heldByAnother(CWatchDog::TLockOutcome outcome)
{
    return outcome == CWatchDog::eTimedOut || outcome == CWatchDog::eRefused;
}

bool modulesLeaveAlone(quint32 spaceID)
{
    return !CFileSystemArchiver::instance()->isSpaceActive(spaceID)
        && !CFileSystemScanner::instance()->isSpaceActive(spaceID)
        && !CFileSystemSynchronizer::instance()->isSpaceActive(spaceID);
}

} // namespace

class TstWatchDogSpaces : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void activateAndJoin();
    void ignoredSpace();
    void readOnlySpace();
    void scanOnStart_data();
    void scanOnStart();
    void rootFolderNotObservable();
    void rootFolderMoved();
    void archiveAccessStopAndStart();
    void archiveAccessStopAborted();
    void exchangeLeftoverRestored();

private:
    quint32 space(const char *name) const { return m_Ids.value(QString::fromLatin1(name)); }
    QString root(const char *name) const { return m_Roots.value(QString::fromLatin1(name)); }
    CWatchDogSpace record(quint32 spaceID) const
    {
        CWatchDogSpace r(0);
        CWatchDog::instance()->getSpaceRecord(spaceID, r);
        return r;
    }

    std::unique_ptr<TestSupport::TempDir> m_Dir;
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CSpaceController> m_Controller;
    std::unique_ptr<CGUIFileEventBuffer> m_GuiBuffer;
    QHash<QString, quint32> m_Ids;
    QHash<QString, QString> m_Roots;
};

void TstWatchDogSpaces::initTestCase()
{
    // The modules' threads still log while the next test function starts.
    TestSupport::keepOtherThreadsOutOfTestLog();
    m_Dir = std::make_unique<TestSupport::TempDir>();
    QVERIFY(m_Dir->isValid());
    m_Fixture = std::make_unique<DBAPITest::CFixture>("watchdogspaces");
    QVERIFY(m_Fixture->isValid());
    CExternalSpaceController::instance()->getModel()->setDataBaseName(m_Fixture->dataBaseName());
    m_Controller = std::make_unique<CSpaceController>();
    QVERIFY(m_Fixture->clear());
    // alpha and beta: the user may change files; reader: he may only read.
    const QList<QPair<const char *, unsigned int>> rows
        = {{"alpha", 1 | 1024}, {"beta", 1 | 1024}, {"reader", 1}};
    for (const auto &row : rows) {
        WatchDogTest::SSpace s;
        s.name = QString::fromLatin1(row.first);
        s.globalId = QByteArray("G-") + row.first;
        s.root = m_Dir->filePath(s.name) + QLatin1Char('/');
        QVERIFY(QDir().mkpath(s.root));
        s.rights = row.second;
        const quint32 id = WatchDogTest::addSpace(*m_Fixture, s);
        QVERIFY(id);
        m_Ids.insert(s.name, id);
        m_Roots.insert(s.name, s.root);
    }
    m_Controller->onInitModel();

    m_GuiBuffer = std::make_unique<CGUIFileEventBuffer>();
    CWatchDog *dog = CWatchDog::instance();
    dog->setGuiRefresher(m_GuiBuffer.get());
    dog->setStartMode(1);
    dog->onStartUp();
    // The modules and the reader-writer run; the watcher daemon module does not.
    QTRY_COMPARE_WITH_TIMEOUT(dog->getReaderWriterMain()->state(), 2, C_WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(
        record(space("reader")).isActiveModule(QFlags<M::_ModuleType_>(CWatchDogSpace::C_LOCAL_MODULES)),
        C_WAIT_MS);
}

void TstWatchDogSpaces::cleanupTestCase()
{
    CWatchDog::instance()->onShutdown();
    if (m_Controller)
        m_Controller->finalize();
    m_Controller.reset();
    m_Fixture.reset();
}

void TstWatchDogSpaces::cleanup()
{
    // Every test function starts with alpha worked on by all modules at its own folder, whatever
    // the one before left when it failed half-way.
    CWatchDog *dog = CWatchDog::instance();
    const quint32 alpha = space("alpha");
    if (CFileSystemSynchronizer::instance()->isSpaceReadOnly(alpha))
        dog->onUnSetReadOnlySpace(alpha);
    if (!modulesWorkOn(alpha) || !CFSSpaceObserver::instance()->isObserved(alpha))
        dog->onRemoveIgnoreSpace(alpha);
    if (CFSSpaceObserver::instance()->observedPath(alpha) != root("alpha"))
        dog->onSpaceRootPathChanged(alpha, root("alpha"), CFSSpaceObserver::instance()->observedPath(alpha));
    QVERIFY(modulesWorkOn(alpha));
    QVERIFY(!CFileSystemSynchronizer::instance()->isSpaceReadOnly(alpha));
    QCOMPARE(CFSSpaceObserver::instance()->observedPath(alpha), root("alpha"));
}

void TstWatchDogSpaces::activateAndJoin()
{
    CWatchDog *dog = CWatchDog::instance();
    CFileSystemWatcher *watcher = CFileSystemWatcher::instance();
    QSignalSpy polling(dog, &CWatchDog::doNewSpaceForPolling);
    QSignalSpy ready(dog, &CWatchDog::doSpaceReady);
    QSignalSpy broken(dog, &CWatchDog::doActivateBrokenSpace);
    const quint32 alpha = space("alpha");

    // A space without a record gets one, and the reader-writer is asked to poll it.
    dog->onSpaceDeleted(alpha);
    QVERIFY(!dog->getSpaceIDs().contains(alpha));
    dog->onActivateSpace(alpha);
    QCOMPARE(countFor(polling, alpha), 1);
    QCOMPARE(int(record(alpha).getSpaceState()), int(CWatchDogSpace::eReady));
    QVERIFY(record(alpha).isActiveModule(QFlags<M::_ModuleType_>(CWatchDogSpace::C_LOCAL_MODULES)));
    QCOMPARE(CFSSpaceObserver::instance()->observedPath(alpha), root("alpha"));
    QVERIFY(watcher->hasWatcher(alpha));
    QVERIFY(watcher->isFSNotificationConsumerRegistered(
        CFSRuleEngineModule::instance()->getFSNotificationConsumer(), alpha));
    // A watcher that lost events asks the scanner for a scan of its space.
    QVERIFY(
        watcher->isScanJobConsumerRegistered(CFileSystemScanner::instance()->getScanJobConsumer(), alpha));
    // Ready once its watcher has reported started.
    QTRY_COMPARE_WITH_TIMEOUT(countFor(ready, alpha), 1, C_WAIT_MS);
    // The activation starts a scan of the space, which holds its lock for a while (and may hand
    // it on to the archiver): the scanner gets the lock once they have let go of it, and nothing
    // else refuses it. Attempts stop at the first outcome that is not a holder's.
    CWatchDog::TLockOutcome outcome = CWatchDog::eTimedOut;
    bool released = false;
    const auto lockWhenFree = [&] {
        if (heldByAnother(outcome)) {
            outcome = dog->lockSpace(M::eScanner, alpha, 0);
            released = outcome == CWatchDog::eLocked && dog->unlock(M::eScanner, alpha);
        }
        return !heldByAnother(outcome);
    };
    QTRY_VERIFY_WITH_TIMEOUT(lockWhenFree(), C_WAIT_MS);
    QCOMPARE(int(outcome), int(CWatchDog::eLocked));
    QVERIFY(released);

    // Activated again: no new polling, ready at once, and the folder observed already is no loss.
    dog->onActivateSpace(alpha);
    QCOMPARE(countFor(polling, alpha), 1);
    QCOMPARE(countFor(ready, alpha), 2);
    QVERIFY(CFSSpaceObserver::instance()->isObserved(alpha));

    // Joining: a record in the joining state, observed, without watcher, polled on every join.
    const quint32 beta = space("beta");
    watcher->removeWatcher(beta);
    dog->onSpaceDeleted(beta);
    CFSSpaceObserver::instance()->removeSpace(beta);
    dog->onTryJoinSpace(beta);
    QCOMPARE(int(record(beta).getSpaceState()), int(CWatchDogSpace::eJoining));
    QVERIFY(CFSSpaceObserver::instance()->isObserved(beta));
    QVERIFY(!watcher->hasWatcher(beta));
    QVERIFY(dog->lock(M::eSynchronizer, beta, 0));
    dog->onTryJoinSpace(beta);
    QCOMPARE(record(beta).getLockingModule(), int(M::eSynchronizer));
    QVERIFY(dog->unlock(M::eSynchronizer, beta));
    QCOMPARE(countFor(polling, beta), 2);
    QCOMPARE(countFor(ready, beta), 0);
    // The joined space is activated: ready, watched, and not taken for a lost root folder.
    dog->onActivateSpace(beta);
    QCOMPARE(countFor(polling, beta), 2);
    QCOMPARE(int(record(beta).getSpaceState()), int(CWatchDogSpace::eReady));
    QVERIFY(watcher->hasWatcher(beta));
    QVERIFY(CFSSpaceObserver::instance()->isObserved(beta));
    QTRY_COMPARE_WITH_TIMEOUT(countFor(ready, beta), 1, C_WAIT_MS);
    QCOMPARE(broken.size(), 0);
}

void TstWatchDogSpaces::ignoredSpace()
{
    CWatchDog *dog = CWatchDog::instance();
    CFileSystemWatcher *watcher = CFileSystemWatcher::instance();
    const quint32 alpha = space("alpha");
    dog->onActivateSpace(alpha);
    QVERIFY(watcher->hasWatcher(alpha));

    dog->onAddIgnoreSpace(alpha);
    QVERIFY(modulesLeaveAlone(alpha));
    QVERIFY(!CFSSpaceObserver::instance()->isObserved(alpha));
    QVERIFY(!watcher->hasWatcher(alpha));
    QVERIFY(!watcher->isFSNotificationConsumerRegistered(
        CFSRuleEngineModule::instance()->getFSNotificationConsumer(), alpha));
    QVERIFY(
        !watcher->isScanJobConsumerRegistered(CFileSystemScanner::instance()->getScanJobConsumer(), alpha));
    {
        // Ignored once more while its root is not observed: no observer to stop, nothing failed.
        // Only this thread's lines count: the log poller's thread logs for the spaces meanwhile.
        TestSupport::LogCapture log(TestSupport::LogCapture::eThisThread);
        dog->onAddIgnoreSpace(alpha);
        QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.text()));
        QVERIFY(modulesLeaveAlone(alpha));
    }

    dog->onRemoveIgnoreSpace(alpha);
    QVERIFY(modulesWorkOn(alpha));
    QCOMPARE(CFSSpaceObserver::instance()->observedPath(alpha), root("alpha"));
    QVERIFY(watcher->hasWatcher(alpha));
}

void TstWatchDogSpaces::readOnlySpace()
{
    CWatchDog *dog = CWatchDog::instance();
    CFileSystemWatcher *watcher = CFileSystemWatcher::instance();
    CFileSystemSynchronizer *synchronizer = CFileSystemSynchronizer::instance();
    const quint32 alpha = space("alpha");
    dog->onActivateSpace(alpha);

    dog->onSetReadOnlySpace(alpha);
    QVERIFY(!CFileSystemArchiver::instance()->isSpaceActive(alpha));
    QVERIFY(!CFileSystemScanner::instance()->isSpaceActive(alpha));
    // Received changes still arrive; only local ones are no longer taken.
    QVERIFY(synchronizer->isSpaceActive(alpha));
    QVERIFY(synchronizer->isSpaceReadOnly(alpha));
    QVERIFY(!watcher->hasWatcher(alpha));
    QVERIFY(CFSSpaceObserver::instance()->isObserved(alpha));

    dog->onUnSetReadOnlySpace(alpha);
    QVERIFY(modulesWorkOn(alpha));
    QVERIFY(!synchronizer->isSpaceReadOnly(alpha));
    QVERIFY(watcher->hasWatcher(alpha));
}

void TstWatchDogSpaces::scanOnStart_data()
{
    QTest::addColumn<int>("startMode");
    QTest::addColumn<int>("scanSetting");
    QTest::addColumn<QString>("spaceName");
    QTest::addColumn<bool>("scanned");
    QTest::newRow("started by hand") << 1 << 2 << "alpha" << true;
    QTest::newRow("autostart") << 0 << 2 << "alpha" << false;
    QTest::newRow("scan at start switched off") << 1 << 0 << "alpha" << false;
    QTest::newRow("user may not change files") << 1 << 2 << "reader" << false;
}

void TstWatchDogSpaces::scanOnStart()
{
    QFETCH(int, startMode);
    QFETCH(int, scanSetting);
    QFETCH(QString, spaceName);
    QFETCH(bool, scanned);
    CWatchDog *dog = CWatchDog::instance();
    CIniFileSettings::instance()->setScannOnStart(scanSetting);
    dog->setStartMode(startMode);
    const quint32 id = m_Ids.value(spaceName);
    QSignalSpy scans(dog, &CWatchDog::doExecuteScanJob);
    dog->scanOnStartUp(id);
    dog->setStartMode(1);
    QCOMPARE(scans.size(), scanned ? 1 : 0);
    if (scanned) {
        QCOMPARE(scans.at(0).at(0).toUInt(), id);
        QCOMPARE(scans.at(0).at(1).toString(), m_Roots.value(spaceName));
        QCOMPARE(scans.at(0).at(2).toString(), QStringLiteral("G-") + spaceName);
    }
}

void TstWatchDogSpaces::rootFolderNotObservable()
{
    CWatchDog *dog = CWatchDog::instance();
    const quint32 reader = space("reader");
    QSignalSpy broken(dog, &CWatchDog::doActivateBrokenSpace);
    QSignalSpy ready(dog, &CWatchDog::doSpaceReady);
    TestSupport::LogCapture log;
    const QString gone = m_Dir->filePath(QStringLiteral("gone/"));
    dog->onStartObservingSpace(reader, gone);
    QVERIFY2(log.contains(QStringLiteral("Could not observe Space")), qPrintable(log.text()));
    QCOMPARE(broken.size(), 1);
    QCOMPARE(broken.at(0).at(0).toUInt(), reader);
    QCOMPARE(broken.at(0).at(1).toInt(), 6);
    QCOMPARE(countFor(ready, reader), 1);
    QVERIFY(!CFSSpaceObserver::instance()->isObserved(reader));
    // Back at its folder, it is observed again.
    dog->onStartObservingSpace(reader, root("reader"));
    QVERIFY(CFSSpaceObserver::instance()->isObserved(reader));
}

void TstWatchDogSpaces::rootFolderMoved()
{
    CWatchDog *dog = CWatchDog::instance();
    CFileSystemWatcher *watcher = CFileSystemWatcher::instance();
    const quint32 alpha = space("alpha");
    dog->onActivateSpace(alpha);
    QVERIFY(watcher->hasWatcher(alpha));
    const QString moved = m_Dir->filePath(QStringLiteral("alpha-moved/"));
    // What the supervisor has done when each of its signals goes out.
    QStringList steps;
    QMetaObject::Connection scan = connect(dog, &CWatchDog::doExecuteScanJob, this,
        [&](quint32 id, const QString &path, const QString &globalID) {
            steps << QStringLiteral("scan %1 %2 %3 watcher:%4")
                         .arg(id)
                         .arg(path, globalID)
                         .arg(watcher->hasWatcher(alpha));
        });
    QMetaObject::Connection changed = connect(dog, &CWatchDog::doSpaceRootPathChanged, this,
        [&](quint32 id, const QString &newPath, const QString &oldPath) {
            steps << QStringLiteral("changed %1 %2 %3 watcher:%4")
                         .arg(id)
                         .arg(newPath, oldPath)
                         .arg(watcher->hasWatcher(alpha));
        });
    dog->onSpaceRootPathChanged(alpha, moved, root("alpha"));
    disconnect(scan);
    disconnect(changed);
    // The old watcher goes before the scan at the new place; the new one exists before the news.
    QCOMPARE(steps,
        QStringList({QStringLiteral("scan %1 %2 G-alpha watcher:0").arg(alpha).arg(moved),
            QStringLiteral("changed %1 %2 %3 watcher:1").arg(alpha).arg(moved, root("alpha"))}));
    QCOMPARE(watcher->watcherSettings(alpha).size(), 1);
    QCOMPARE(watcher->watcherSettings(alpha).at(0).getRootPath(), moved);
    // Back to where the model says it is.
    dog->onSpaceRootPathChanged(alpha, root("alpha"), moved);
}

void TstWatchDogSpaces::archiveAccessStopAndStart()
{
    CWatchDog *dog = CWatchDog::instance();
    CFileSystemWatcher *watcher = CFileSystemWatcher::instance();
    CReaderWriterMain *rw = dog->getReaderWriterMain();
    const quint32 alpha = space("alpha");
    dog->onActivateSpace(alpha);
    QTRY_VERIFY_WITH_TIMEOUT(watcher->isWatcherRunning(alpha) && record(alpha).isActive(), C_WAIT_MS);
    QCOMPARE(rw->state(), 2);

    QSignalSpy reset(dog, &CWatchDog::doResetSpaces);
    QSignalSpy stopped(dog, &CWatchDog::doStoppedArchiveAccess);
    QSignalSpy ready(dog, &CWatchDog::doSpaceReady);
    // A second request while the stop runs changes nothing.
    QMetaObject::invokeMethod(dog, "onStopArchiveAccess", Qt::QueuedConnection);
    dog->onStopArchiveAccess();
    QCOMPARE(reset.size(), 1);
    QCOMPARE(stopped.size(), 1);
    const QList<quint32> ids = dog->getSpaceIDs();
    for (quint32 id : ids) {
        QVERIFY(modulesLeaveAlone(id));
        QVERIFY(!record(id).isActiveModule(M::eReaderWriter));
    }
    QVERIFY(!watcher->isWatcherRunning(alpha));
    QCOMPARE(rw->state(), 3);
    QVERIFY(dog->getReaderWriterThread()->QThread::isFinished());
    QCOMPARE(rw->thread(), QThread::currentThread());
    QCoreApplication::processEvents();
    QCOMPARE(stopped.size(), 1);

    // The archive manager is done: everything runs again, the reader-writer in its thread.
    dog->onStartArchiveAccess();
    for (quint32 id : ids)
        QVERIFY(modulesWorkOn(id));
    QVERIFY(watcher->isWatcherRunning(alpha));
    QTRY_COMPARE_WITH_TIMEOUT(rw->state(), 2, C_WAIT_MS);
    QCOMPARE(rw->thread(), static_cast<QThread *>(dog->getReaderWriterThread()));
    QTRY_VERIFY_WITH_TIMEOUT(
        countFor(ready, alpha) >= 1 && record(alpha).isActiveModule(M::eReaderWriter), C_WAIT_MS);
}

void TstWatchDogSpaces::archiveAccessStopAborted()
{
    CWatchDog *dog = CWatchDog::instance();
    CReaderWriterMain *rw = dog->getReaderWriterMain();
    QTRY_COMPARE_WITH_TIMEOUT(rw->state(), 2, C_WAIT_MS);
    QSignalSpy stopped(dog, &CWatchDog::doStoppedArchiveAccess);
    TestSupport::LogCapture log;
    // The archive manager gives up and asks for the start while the stop still runs.
    QMetaObject::invokeMethod(dog, "onStopArchiveAccessAborted", Qt::QueuedConnection);
    QMetaObject::invokeMethod(dog, "onStartArchiveAccess", Qt::QueuedConnection);
    dog->onStopArchiveAccess();
    QVERIFY(log.contains(QStringLiteral("stop archive access aborted ...")));
    QCOMPARE(stopped.size(), 0);
    // The start waited for the end of the stop and then ran.
    for (quint32 id : dog->getSpaceIDs())
        QVERIFY(modulesWorkOn(id));
    QTRY_COMPARE_WITH_TIMEOUT(rw->state(), 2, C_WAIT_MS);
    QCOMPARE(stopped.size(), 0);
}

QTEST_GUILESS_MAIN(TstWatchDogSpaces)
// A file parked by an exchange that a crash cut off is back in its place before the space is
// observed, so nothing takes the missing file for a deletion.
void TstWatchDogSpaces::exchangeLeftoverRestored()
{
    const quint32 beta = space("beta");
    const QString spaceRoot = root("beta");
    const DBAPITest::SSeeded seeded = m_Fixture->seed(
        {DBAPITest::file(QStringLiteral("/"), QStringLiteral("parked.txt"), "GF-PARKED"),
            DBAPITest::version("GF-PARKED", "GV-PARKED", 1), DBAPITest::current("GF-PARKED", "GV-PARKED")},
        beta);
    QVERIFY(seeded.fileId("GF-PARKED"));
    const QString xchgOut = spaceRoot + QStringLiteral(".quorvex/.xchgOut/");
    QVERIFY(QDir().mkpath(xchgOut));
    QVERIFY(TestSupport::writeFile(xchgOut + QStringLiteral("GV-PARKED"), QByteArray("parked content")));
    // Not a version id: stays where it is.
    QVERIFY(TestSupport::writeFile(xchgOut + QStringLiteral("stray name.txt"), QByteArray("stray")));

    CWatchDog::instance()->onStartObservingSpace(beta, spaceRoot);
    QFile restored(spaceRoot + QStringLiteral("parked.txt"));
    QVERIFY(restored.open(QIODevice::ReadOnly));
    QCOMPARE(restored.readAll(), QByteArray("parked content"));
    QVERIFY(!QFileInfo::exists(xchgOut + QStringLiteral("GV-PARKED")));
    QVERIFY(QFileInfo::exists(xchgOut + QStringLiteral("stray name.txt")));
    QVERIFY(CFSSpaceObserver::instance()->isObserved(beta));
}

#include "tst_watchdogspaces.moc"
