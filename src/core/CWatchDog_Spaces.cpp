// Space states: activating, joining, observing, ignoring, read-only, scanning and deleting a
// space, and stopping and restarting archive access.
#include "CWatchDog.h"

#include "IniFile/CIniFileSettings.h"
#include "ReaderWriter/ReaderWriter/CReaderWriterMain.h"
#include "ReaderWriter/ReaderWriter/CReaderWriterThread.h"
#include "archiver/CFileSystemArchiver.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "scanner/CFileSystemScanner.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CFSSpaceObserver.h"
#include "spaceFacts/CSpaceModel.h"
#include "synchronizer/CExchangeLeftovers.h"
#include "synchronizer/CFileSystemSynchronizer.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"
#include "watcher/CFileSystemWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>

#include <cxxabi.h>

namespace {

// Length in milliseconds of one waitEvents pass in onStopArchiveAccess. Against the 60000 ms bound
// below, the drain loop makes about 60 passes at most if each runs its full length.
const int C_EVENT_WAIT_MS = 1000;
// A stop of archive access that does not drain within this bound ends as aborted.
const int C_ARCHIVE_STOP_BOUND_MS = 60000;
// The pseudo module that reports a lost or invalid root folder.
const quint32 C_ROOT_FOLDER_MODULE = 4096;

// Adds the slash just when it is missing, so "/data/a" and "/data/a/" both give "/data/a/". An
// empty path would become "/", which is why the callers use it after a successful path lookup.
QString withSeparator(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

} // namespace

// Brings up a new or a known space: record, modules, observer, watcher, then the ready report.
// doSpaceReady is held back until the end and depends on isActive, because scanOnStartUp is
// connected to it and would otherwise ask for a scan of a space that is not complete.
void CWatchDog::onActivateSpace(quint32 spaceID)
{
    // An unknown ID yields a null pointer and adds no entry to the table; that null is what marks
    // the space as new.
    TSpacePtr space = m_Spaces.value(spaceID);
    const bool isNew = !space;
    if (isNew)
        space = resetSpace(spaceID);
    space->addActiveModule(QFlags<CModuleTypes::_ModuleType_>(CWatchDogSpace::C_LOCAL_MODULES));
    space->setSpaceState(CWatchDogSpace::eReady);
    if (isNew)
        emit doNewSpaceForPolling(spaceID);

    QString rootPath;
    // rootPath counts just when the lookup returns true. Without a root the space keeps its
    // record, but gets neither observer nor watcher from this call.
    if (CExternalSpaceController::instance()->getSpacePathForSpace(spaceID, rootPath)) {
        // If the folder cannot be observed, this call runs through onSpaceRootPathLost into
        // onAbort before it returns, so the state set above cannot be relied on afterwards.
        onStartObservingSpace(spaceID, withSeparator(rootPath));
        createWatcherForSpace(spaceID, QString(), QString(), false);
    } else {
        QV_LOG_WARNING << "Could not get root for Space " << spaceID;
    }

    // The record may have gone meanwhile (a lost root folder does not remove it, a deletion does).
    space = m_Spaces.value(spaceID);
    if (!space)
        return;
    const bool active = space->isActive();
    QV_LOG_DEBUG << (active ? "true" : "false");
    if (active) {
        space->setSpaceState(CWatchDogSpace::eReady);
        emit doSpaceReady(spaceID);
    }
}

// A space that has a record keeps its state: eJoining is set for a new record alone, so a repeated
// join does not throw a ready space back. No watcher is created and doSpaceReady is not emitted;
// that is left to onActivateSpace.
void CWatchDog::onTryJoinSpace(quint32 spaceID)
{
    if (!m_Spaces.contains(spaceID)) {
        const TSpacePtr space = resetSpace(spaceID);
        space->addActiveModule(QFlags<CModuleTypes::_ModuleType_>(CWatchDogSpace::C_LOCAL_MODULES));
        space->setSpaceState(CWatchDogSpace::eJoining);
    }
    QString rootPath;
    if (CExternalSpaceController::instance()->getSpacePathForSpace(spaceID, rootPath))
        onStartObservingSpace(spaceID, withSeparator(rootPath));
    // Emitted for known spaces too, and also when no root path was found, whereas onActivateSpace
    // announces just the new ones.
    emit doNewSpaceForPolling(spaceID);
}

// The three steps share one try block, so an exception in one skips those after it. It ends here
// as a log entry, and onStartObservingSpace goes on to load the filter and observe the folder.
void CWatchDog::restoreExchangeLeftovers(quint32 spaceID, const QString &spaceRootPath)
{
    // A connection belongs to the thread that opened it: this one is the supervisor's own, for
    // this step only, under a name no worker uses.
    const CSpaceModel *model = CExternalSpaceController::instance()->getModel();
    CDBFileSystemAPI db(CDBFileSystemAPI::threadConnectionName() + QStringLiteral("_leftovers"),
        model ? model->dataBaseName() : QString());
    db.initialize();
    try {
        // Returns a count, as the two steps below do; a count of zero is not logged, so a start
        // with nothing left over stays quiet.
        const int removed = CExchangeLeftovers::removeInterruptedWrites(spaceRootPath);
        if (removed > 0)
            QV_LOG_WARNING << "removed" << removed << "temporary file(s) of interrupted writes in space"
                           << spaceID;
        const int kept = CExchangeLeftovers::restoreKept(spaceID, spaceRootPath, &db);
        if (kept > 0)
            QV_LOG_WARNING << "put back" << kept << "item(s) a removal kept in the exchange folder of space"
                           << spaceID;
        const int restored = CExchangeLeftovers::restore(spaceID, spaceRootPath, &db);
        if (restored > 0)
            QV_LOG_WARNING << "restored" << restored << "file(s) left by an interrupted exchange in space"
                           << spaceID;
    } catch (abi::__forced_unwind &) {
        // With GCC's runtime, thread cancellation unwinds the stack by this exception. A handler
        // that ended without rethrowing it would make the runtime abort the process.
        throw;
    } catch (CException *e) {
        // The parked files stay where they are and are tried again at the next start.
        QV_LOG(CException::logLevelOf(e)) << "could not restore parked files of space" << spaceID
                                          << (e ? e->what() : CException::cNoExceptionMessage);
        // The exception is thrown as a pointer, so this handler owns it. Deleting null does
        // nothing, which matches the null test in the log line.
        delete e;
    }
}

// Can be called repeatedly for the same space: an unchanged folder stays observed, a changed one
// replaces the old. When there is no observer, or it refuses the folder, the space is handled as
// one that lost its root.
void CWatchDog::onStartObservingSpace(quint32 spaceID, const QString &spaceRootPath)
{
    // Leftovers and filter are handled before the test for an existing observation, so they are
    // redone on every call, even when the folder turns out to be unchanged.
    restoreExchangeLeftovers(spaceID, spaceRootPath);
    loadFSSpaceFilter(spaceID, spaceRootPath);
    if (m_SpaceObserver) {
        // A space observed already (joined, then activated; or activated again) has lost nothing:
        // the same folder stays observed, another one takes its place.
        if (m_SpaceObserver->isObserved(spaceID)) {
            // cleanPath drops a trailing slash. onStartUp passes the path as looked up while
            // onActivateSpace appends a slash, so "/data/a" and "/data/a/" must compare equal or
            // the observation would be torn down and set up again.
            if (QDir::cleanPath(m_SpaceObserver->observedPath(spaceID)) == QDir::cleanPath(spaceRootPath))
                return;
            m_SpaceObserver->removeSpace(spaceID);
        }
        if (m_SpaceObserver->addSpace(spaceID, spaceRootPath))
            return;
    }
    QV_LOG_WARNING << "Could not observe Space " << spaceID << spaceRootPath;
    onSpaceRootPathLost(spaceID, spaceRootPath);
}

// Also called directly by onStartObservingSpace. A missing observer or a failed removal is just
// logged; onAbort still runs, with the pseudo module, since the cause is the folder and not one of
// the worker modules.
void CWatchDog::onSpaceRootPathLost(quint32 spaceID, const QString &lostSpaceRootPath)
{
    Q_UNUSED(lostSpaceRootPath)
    unregisterArchiveJobConsumer(spaceID);
    if (!m_SpaceObserver || !m_SpaceObserver->removeSpace(spaceID))
        QV_LOG_WARNING << "Could not Stop Space-Observer!";
    onAbort(C_ROOT_FOLDER_MODULE, spaceID);
}

// Unlike onSpaceRootPathLost, this passes the path on by signal and leaves the observer's entry as
// it is.
void CWatchDog::onInvalidSpaceRootPath(quint32 spaceID, const QString &spaceRootPath)
{
    unregisterArchiveJobConsumer(spaceID);
    emit doInvalidSpaceRootPath(spaceID, spaceRootPath);
    onAbort(C_ROOT_FOLDER_MODULE, spaceID);
}

// Takes the space out of archiver, scanner, synchronizer and observer but keeps its record in
// m_Spaces. onRemoveIgnoreSpace is the way back.
void CWatchDog::onAddIgnoreSpace(quint32 spaceID)
{
    QV_LOG_DEBUG << "ignore space:" << spaceID;
    if (m_Fsarchiver) {
        // Deactivated first, then emptied: in the other order a job accepted between the two calls
        // could stay in the queue.
        m_Fsarchiver->deactivateSpace(spaceID);
        m_Fsarchiver->removeAllJobs(spaceID);
    }
    if (m_Fsscanner)
        m_Fsscanner->deactivateSpace(spaceID);
    if (m_Fssynchronizer) {
        m_Fssynchronizer->deactivateSpace(spaceID);
        m_Fssynchronizer->removeAllJobs(spaceID);
    }
    // A space ignored while its root was not observed (not yet, or no more) has no observer to
    // stop: nothing failed.
    if (m_SpaceObserver && !m_SpaceObserver->isObserved(spaceID))
        QV_LOG_DEBUG << "space" << spaceID << "was not observed";
    else if (!m_SpaceObserver || !m_SpaceObserver->removeSpace(spaceID))
        QV_LOG_CRITICAL << "Could not Stop Space-Observer!";
    unregisterArchiveJobConsumer(spaceID);
}

// Activation lets new work in; the jobs dropped by onAddIgnoreSpace are not brought back. The root
// has to be observed again because ignoring removed it from the observer.
void CWatchDog::onRemoveIgnoreSpace(quint32 spaceID)
{
    QV_LOG_DEBUG << "remove ignore space:" << spaceID;
    if (m_Fsarchiver)
        m_Fsarchiver->activateSpace(spaceID);
    if (m_Fsscanner)
        m_Fsscanner->activateSpace(spaceID);
    if (m_Fssynchronizer)
        m_Fssynchronizer->activateSpace(spaceID);
    QString rootPath;
    if (CExternalSpaceController::instance()->getSpacePathForSpace(spaceID, rootPath))
        onStartObservingSpace(spaceID, rootPath);
    else
        QV_LOG_WARNING << "Could not get rootPath for Space " << spaceID;
    createWatcherForSpace(spaceID, QString(), QString(), false);
}

// Archiver and scanner are stopped as for an ignored space, but the synchronizer stays active,
// keeps its jobs and just notes the space as read-only. The observer is not touched either.
void CWatchDog::onSetReadOnlySpace(quint32 spaceID)
{
    QV_LOG_DEBUG << "set readonly space:" << spaceID;
    if (m_Fsarchiver) {
        m_Fsarchiver->deactivateSpace(spaceID);
        m_Fsarchiver->removeAllJobs(spaceID);
    }
    if (m_Fsscanner)
        m_Fsscanner->deactivateSpace(spaceID);
    if (m_Fssynchronizer)
        m_Fssynchronizer->addReadOnlySpace(spaceID);
    unregisterArchiveJobConsumer(spaceID);
}

// No onStartObservingSpace here, unlike onRemoveIgnoreSpace: setting read-only left the
// observation in place.
void CWatchDog::onUnSetReadOnlySpace(quint32 spaceID)
{
    QV_LOG_DEBUG << "unset readonly space:" << spaceID;
    if (m_Fsarchiver)
        m_Fsarchiver->activateSpace(spaceID);
    if (m_Fsscanner)
        m_Fsscanner->activateSpace(spaceID);
    if (m_Fssynchronizer)
        m_Fssynchronizer->removeReadOnlySpace(spaceID);
    createWatcherForSpace(spaceID, QString(), QString(), false);
}

// Needs both the root path and the global ID; if either lookup fails, it logs and emits nothing.
// The signal reaches m_ScanTrigger, which is registered with the scanner as a producer of scan
// jobs.
void CWatchDog::onSpaceForScann(quint32 spaceID)
{
    CExternalSpaceController *facade = CExternalSpaceController::instance();
    QString rootPath;
    if (!facade->getSpacePathForSpace(spaceID, rootPath)) {
        QV_LOG_WARNING << "Could not get SpacePath for Space " << spaceID;
        return;
    }
    QString globalID;
    if (!facade->getGlobalIDForSpace(spaceID, globalID)) {
        QV_LOG_WARNING << "Could not get GlobalID for Space " << spaceID;
        return;
    }
    emit doExecuteScanJob(spaceID, rootPath, globalID);
}

// Connected to doSpaceReady, so it runs whenever a space is reported ready, after a restart of
// archive access too, and not just once per program start.
void CWatchDog::scanOnStartUp(quint32 spaceID)
{
    if (m_StartMode == 0)
        return;
    if (!CIniFileSettings::instance()->isScannOnStart())
        return;
    QFlags<CRightMap::ERightFlag> rights;
    if (!CExternalSpaceController::instance()->getLocalUserRights(spaceID, rights)) {
        QV_LOG_WARNING << "failed to get spaceController";
        return;
    }
    // A space the user may not change is not scanned.
    if (rights.testFlag(CRightMap::eFileChange))
        onSpaceForScann(spaceID);
}

void CWatchDog::onSpaceDeleted(quint32 spaceID)
{
    removeSpace(spaceID);
}

void CWatchDog::onReactiveDelaySyncSpace(quint32 spaceID)
{
    if (m_Fssynchronizer)
        m_Fssynchronizer->activateSpace(spaceID);
}

// Deactivates the spaces, ends the reader-writer thread and waits for the spaces to drain. Events
// flow during the waits, so an abort or a start request can arrive meanwhile; flags carry both.
// doStoppedArchiveAccess is emitted after a full drain, not after an abort.
void CWatchDog::onStopArchiveAccess()
{
    // Held until return, across the waits and the nested onStartArchiveAccess, which locks it
    // again on the same thread; m_Mutex therefore has to be recursive.
    QMutexLocker locker(&m_Mutex);
    if (m_StoppingArchiveAccess)
        return;
    m_StoppingArchiveAccess = true;
    // Cleared so that an abort meant for an earlier stop does not end this one.
    m_StopArchiveAccessAborted = false;

    QV_LOG_DEBUG << "Oberflaeche reseten";
    emit doResetSpaces();

    const QList<quint32> ids = m_Spaces.keys();
    for (quint32 id : ids) {
        QV_LOG_DEBUG << "Deaktiviere Space " << id;
        if (m_Fsscanner)
            m_Fsscanner->deactivateSpace(id);
        if (m_Fsarchiver)
            m_Fsarchiver->deactivateSpace(id);
        if (m_Fssynchronizer)
            m_Fssynchronizer->deactivateSpace(id);
        if (m_FsWatcher)
            m_FsWatcher->shutDownWatcher(id);
    }

    QV_LOG_DEBUG << "RW aus";
    emit endRW();
    QCoreApplication::processEvents();

    QV_LOG_DEBUG << "Thread beenden";
    stopReaderWriterThread("waiting for RW-Shutdown");

    // The thread has been ended by now, so the module is taken out by hand and no report from it
    // is awaited.
    for (const TSpacePtr &space : qAsConst(m_Spaces))
        space->removeActiveModule(CModuleTypes::eReaderWriter);
    waitEvents(C_EVENT_WAIT_MS);

    // Every space drained, or an abort; the bound ends the wait like an abort.
    QElapsedTimer waited;
    waited.start();
    forever
    {
        bool drained = true;
        for (const TSpacePtr &space : qAsConst(m_Spaces)) {
            // Read into a variable before the && below, so each space is asked and logged even
            // after one has been found still up.
            const bool down = space->isRWDown();
            QV_LOG_DEBUG << *space;
            drained = drained && down;
        }
        if ((drained && !m_StopArchiveAccessAborted) || m_StopArchiveAccessAborted)
            break;
        if (waited.elapsed() >= C_ARCHIVE_STOP_BOUND_MS) {
            // From here a timeout is treated like a requested abort, so both leave through the
            // same branch below.
            m_StopArchiveAccessAborted = true;
            break;
        }
        QV_LOG_DEBUG << "waiting for shutdown ...";
        waitEvents(C_EVENT_WAIT_MS);
    }

    if (m_StopArchiveAccessAborted) {
        QV_LOG_WARNING << "stop archive access aborted ...";
        // Has to be cleared before the pending start runs; otherwise onStartArchiveAccess would
        // see a stop in progress, note itself as pending again and return.
        m_StoppingArchiveAccess = false;
        if (m_StartArchiveAccessPending) {
            onStartArchiveAccess();
            m_StartArchiveAccessPending = false;
        }
        return;
    }
    m_StopArchiveAccessAborted = false;
    QV_LOG_DEBUG << "all down!";
    // m_StoppingArchiveAccess is still set during this emission, so a start called directly from a
    // connected slot is noted as pending and carried out below.
    emit doStoppedArchiveAccess();
    m_StoppingArchiveAccess = false;
    if (m_StartArchiveAccessPending) {
        m_StartArchiveAccessPending = false;
        onStartArchiveAccess();
    }
}

// Undoes onStopArchiveAccess: activates modules and watcher per space, then starts the
// reader-writer thread. The reader-writer module is not added to the records here; that follows in
// onReaderWriterReady.
void CWatchDog::onStartArchiveAccess()
{
    QMutexLocker locker(&m_Mutex);
    // A start during a stop is remembered, not lost: onStopArchiveAccess runs it once it has
    // finished.
    if (m_StoppingArchiveAccess) {
        m_StartArchiveAccessPending = true;
        return;
    }
    if (m_StartingArchiveAccess)
        return;
    m_StartingArchiveAccess = true;
    m_StopArchiveAccessAborted = false;
    QV_LOG_DEBUG << QThread::currentThread() << m_Spaces.size();

    const QList<quint32> ids = m_Spaces.keys();
    for (quint32 id : ids) {
        QV_LOG_DEBUG << "Aktiviere Space " << id;
        if (m_Fsscanner)
            m_Fsscanner->activateSpace(id);
        if (m_Fsarchiver)
            m_Fsarchiver->activateSpace(id);
        if (m_Fssynchronizer)
            m_Fssynchronizer->activateSpace(id);
        if (m_FsWatcher)
            m_FsWatcher->startUpWatcher(id);
    }

    if (m_ReaderWriterMain && m_ReaderWriterThread) {
        QV_LOG_DEBUG << QThread::currentThread() << m_ReaderWriterMain->thread();
        m_ReaderWriterThread->startThread(m_ReaderWriterMain, QThread::currentThread()->priority());
    }
    m_StartingArchiveAccess = false;
}

// Takes no lock, because onStopArchiveAccess holds m_Mutex while it waits. Without a running stop
// the flag has no effect, as the next start or stop clears it.
void CWatchDog::onStopArchiveAccessAborted()
{
    m_StopArchiveAccessAborted = true;
    wakeWaits();
}
