#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncCreate.h"
#include "synchronizer/CSyncDelays.h"
#include "synchronizer/CSyncDelete.h"
#include "synchronizer/CSyncDownload.h"
#include "synchronizer/CSyncMarker.h"
#include "synchronizer/CSyncParking.h"
#include "synchronizer/CSyncRelocate.h"
#include "synchronizer/CSyncVersions.h"

#include "EventsAndMessages/ClassTypeIDs.h"
#include "EventsAndMessages/EventKinds.h"
#include "EventsAndMessages/QVEvents.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2Interfaces/CModuleTypes.h"
#include "QV2Interfaces/CWatchDogSpaceLocker.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "fsapi/CFSOperations.h"
#include "history/CHistoryFactory.h"
#include "synchronizer/CSynchronizer.h"
#include "threading/CBasicThread.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QElapsedTimer>
#include <QFile>

#include <exception>

#include <sys/stat.h>

namespace {

// The pause after a refused space lock: longer when the refused space is the only one with jobs.
const unsigned long cBackOffAloneMsecs = 500;
const unsigned long cBackOffManyMsecs = 200;
// A turn: the passes of one space under one take of its lock. The archiver, whose next job waits
// for the lock meanwhile, gives up after a second: a turn stays well below that.
const int cTurnPasses = 200;
const qint64 cTurnMsecs = 250;

qint64 monotonicMsecs()
{
    static QElapsedTimer clock;
    static const bool started = (clock.start(), true);
    Q_UNUSED(started)
    return clock.elapsed();
}

int synchronizerModule()
{
    return IStatusInfoProducer::moduleToInt(CModuleTypes::eSynchronizer);
}

} // namespace

CFSJobSynchronizer::CFSJobSynchronizer(QObject *parent, CSynchronizer *synchronizer)
    : QObject(parent)
    , m_Context(std::make_unique<CSyncContext>(*this, synchronizer))
{
}

CFSJobSynchronizer::~CFSJobSynchronizer()
{
    endTurn();
    m_Context.reset();
}

QObject *CFSJobSynchronizer::getIGuiNotificationProducer() const
{
    return const_cast<CFSJobSynchronizer *>(this);
}

QObject *CFSJobSynchronizer::getIScanJobProducer() const
{
    return const_cast<CFSJobSynchronizer *>(this);
}

QObject *CFSJobSynchronizer::getIEventProducer() const
{
    return const_cast<CFSJobSynchronizer *>(this);
}

QObject *CFSJobSynchronizer::getIHistoryEventProducer() const
{
    return const_cast<CFSJobSynchronizer *>(this);
}

QObject *CFSJobSynchronizer::getIDelayedFileEventInfoProducer() const
{
    return const_cast<CFSJobSynchronizer *>(this);
}

void CFSJobSynchronizer::setDataBaseName(const QString &dataBaseName)
{
    m_Context->setDataBaseName(dataBaseName);
}

void CFSJobSynchronizer::setDataBaseHook(const TDataBaseHook &hook)
{
    m_Context->setDataBaseHook(hook);
}

void CFSJobSynchronizer::setClock(const TClock &clock)
{
    m_Context->setClock(clock);
}

void CFSJobSynchronizer::setDiskStepHook(const CSyncParking::TDiskStepHook &hook)
{
    m_Context->parking().setDiskStepHook(hook);
}

void CFSJobSynchronizer::setSleep(const TSleep &sleep)
{
    m_Sleep = sleep;
}

void CFSJobSynchronizer::setTurnClock(const TTurnClock &clock)
{
    m_TurnClock = clock;
}

qint64 CFSJobSynchronizer::turnMsecs() const
{
    return m_TurnClock ? m_TurnClock() : monotonicMsecs();
}

void CFSJobSynchronizer::backOff(unsigned long msecs)
{
    if (m_Sleep)
        m_Sleep(msecs);
    else
        CBasicThread::msleep(msecs);
}

int CFSJobSynchronizer::startProcessing()
{
    QV_LOG_DEBUG << "entering startProcessing() ...";
    m_Context->readSettings();
    // What waited for an earlier event before this start: its end is told to the ledger.
    qvExceptionGuard(
        __FUNCTION__, "read the waiting events", " exception catched ...", [&] { delays().loadWaitsOnce(); });
    // selfRunning answers for the calling thread: the worker thread until it is told to stop, and
    // any other running thread (a test driving the loop in its own thread) until the queue is empty.
    m_Context->setInLoop(true);
    while (CBasicThread::selfRunning()) {
        AEvent *event = nullptr;
        if (!synchronizer())
            break;
        // A turn goes on with its own space's next event while it lasts, then the round robin
        // takes over again.
        if (m_Turn.lock
            && !(turnGoesOn() && synchronizer()->getNextSynchronizerJobOfSpace(m_Turn.spaceID, &event)))
            endTurn();
        if (!event && !synchronizer()->getNextSynchronizerJob(&event))
            break;
        if (!runPass(event))
            break;
    }
    m_Context->setInLoop(false);
    endTurn();
    bookkeeping().endRun();
    m_Context->endRun();
    QV_LOG_DEBUG << "leaving startProcessing() ...";
    return 0;
}

void CFSJobSynchronizer::processEvent(AEvent *event)
{
    runPass(event);
}

bool CFSJobSynchronizer::runPass(AEvent *event)
{
    // Who holds the caller's reference of the event: the pass (not handed on yet), the handler
    // (while the pass holds one more of its own, so the event outlives a handler that throws), or
    // nobody here any more.
    enum EHolding
    {
        eOwned,
        eHeld,
        eGone
    };
    EHolding holding = eOwned;
    quint32 spaceID = 0;
    bool reportedBusy = false;
    bool thrown = false;

    // The space lock of this pass: the turn's when it is this space's, else taken now.
    std::unique_ptr<CWatchDogSpaceLocker> locker;
    if (m_Turn.lock && event && m_Turn.spaceID == event->getSpaceID())
        locker = std::move(m_Turn.lock);
    else
        endTurn();
    // The end of a run the guard caught is told at the level of what it caught (an outage is a
    // Warning).
    QtMsgType caughtLevel = QtCriticalMsg;
    const bool ok = qvExceptionGuard(__FUNCTION__, "process event", " exception catched ...", [&] {
        try {
            if (!event)
                qvThrowAssert("event", __FILE__, __LINE__);
            spaceID = event->getSpaceID();
            bool locked = locker && locker->isLocked();
            bool waited = false;
            if (!locked) {
                locker
                    = std::make_unique<CWatchDogSpaceLocker>(synchronizerModule(), spaceID, false, &locked);
                // The archiver's jobs follow each other without a gap: when this space is the only
                // one waiting, the pass waits for the running job to end (as long as its back-off
                // would have slept) and takes its turn before the next job, instead of being
                // refused until the archiver's queue is empty.
                // (A test's sleep hook stands for the whole back-off: no wait then.)
                if (!locked && !m_Sleep && synchronizer()
                    && synchronizer()->getSynchronizerJobSpaceCount() <= 1) {
                    locked = locker->lockBehindArchiver(
                        synchronizerModule(), spaceID, int(cBackOffAloneMsecs), &waited);
                }
                if (locked) {
                    m_Turn.spaceID = spaceID;
                    m_Turn.passes = 0;
                    m_Turn.startedMs = turnMsecs();
                }
            }
            ++m_Turn.passes;
            if (!locked) {
                locker.reset();
                QV_LOG_DEBUG << "space" << spaceID << "locked, reinserting job ...";
                holding = eGone;
                if (!synchronizer()) {
                    bookkeeping().releaseEventKeepRow(event);
                    return;
                }
                // Back to the head of its space's list; a short pause when other spaces wait, so
                // that the round robin moves on to them (a wait in vain was the pause already).
                synchronizer()->onReinsertSynchronizerJob(event);
                if (!waited)
                    backOff(synchronizer()->getSynchronizerJobSpaceCount() <= 1 ? cBackOffAloneMsecs
                                                                                : cBackOffManyMsecs);
                return;
            }
            if (synchronizer()) {
                synchronizer()->emitBusy(spaceID);
                reportedBusy = true;
            }
            const unsigned int classTypeID = event->getClassTypeID();
            QV_LOG_DEBUG << "EventID:" << event->getEventID() << "ClassType:" << classTypeID;

            event->onEmitting(1);
            holding = eHeld;
            const bool deactivated = synchronizer() && synchronizer()->isSpaceDeactivated(spaceID);
            // The turn's batched returns commit before any other kind of step, so that every
            // step after them reads what they wrote.
            if (deactivated || !bookkeeping().mayJoinTurnBatch(event))
                bookkeeping().flushTurnBatch();
            // So does the group of received files (a full one too).
            if (deactivated || !bookkeeping().mayJoinReceivedGroup(event))
                bookkeeping().settleReceivedGroup();
            if (deactivated) {
                // Not applied while the space's synchronisation is off: delayed or skipped.
                delays().delayFileEvent(
                    event, QString(), QString(), CBlobConverter::TConvertError(0), false, true);
            } else {
                // The one event a lock conflict puts back at the head of the queue.
                m_Context->setPassEventID(event->getEventID());
                if (!dispatchEvent(event)) {
                    QV_LOG_CRITICAL << "Unknown Event ClassTypeID:" << classTypeID;
                    // No handler will ever apply it: its row goes instead of coming back at every
                    // start.
                    bookkeeping().cleanUpEventIn(event, true, true);
                }
            }
            holding = eGone;
            IGuardedEmit::deleteEvent(event);
        } catch (CException *e) {
            // A program exception ends the run (below); the thread management starts a new one
            // while jobs remain.
            caughtLevel = CException::logLevelOf(e);
            throw;
        } catch (std::exception *e) {
            thrown = true;
            QV_LOG_CRITICAL << (e ? e->what() : "");
            delete e;
        } catch (const std::exception &e) {
            thrown = true;
            QV_LOG_CRITICAL << e.what();
        }
    });
    m_Context->setPassEventID(0);
    if (!ok)
        QV_LOG(caughtLevel) << "exception catched ...";

    if (!ok || thrown) {
        // Whatever the failure left in hand is let go with its row kept: never leaked, and applied
        // again on its next delivery instead of being replayed now.
        if (holding == eOwned) {
            bookkeeping().releaseEventKeepRow(event);
        } else if (holding == eHeld) {
            if (event->getConnectionCount() > 1)
                bookkeeping().releaseEventKeepRow(event);
            IGuardedEmit::deleteEvent(event);
        }
        // A row put off for an outgoing row that was never written stays: the user's action is
        // not lost with it.
        bookkeeping().dropDeferredEventIns();
    }
    if (reportedBusy)
        synchronizer()->emitReady(spaceID);

    const bool flushed = qvExceptionGuard(__FUNCTION__, "flushDeferredEventIns", " exception catched ...",
        [&] { bookkeeping().flushDeferredEventIns(); });
    // A clean pass of the job loop keeps the lock for the next one of its space; any failure gives
    // it back. The batched returns commit while the lock is still held.
    const bool keepsTurn = context().inLoop() && ok && flushed && !thrown && locker && locker->isLocked()
        && m_Turn.spaceID == spaceID;
    const bool batchFlushed = keepsTurn
        || qvExceptionGuard(__FUNCTION__, "flushTurnBatch", " exception catched ...",
            [&] { bookkeeping().flushTurnBatch(); });
    // The received group too commits while the lock is still held.
    if (!keepsTurn)
        bookkeeping().settleReceivedGroup();
    if (keepsTurn)
        m_Turn.lock = std::move(locker);
    return ok && flushed && batchFlushed;
}

void CFSJobSynchronizer::endTurn()
{
    // Committed while the turn's lock is still held.
    qvExceptionGuard(
        __FUNCTION__, "flushTurnBatch", " exception catched ...", [&] { bookkeeping().flushTurnBatch(); });
    bookkeeping().settleReceivedGroup();
    m_Turn.lock.reset();
    m_Turn.passes = 0;
}

bool CFSJobSynchronizer::turnGoesOn() const
{
    return m_Turn.passes < cTurnPasses && turnMsecs() - m_Turn.startedMs < cTurnMsecs;
}

bool CFSJobSynchronizer::dispatchEvent(AEvent *event)
{
    // Only the user's own actions in this program's GUI take the GUI handlers; an event received
    // from another member is applied as received, whatever creator type it carries.
    const bool gui = context().isOwnGuiEvent(event);
    // The family the table files the class under takes it.
    using EventKinds::ESyncFamily;
    switch (EventKinds::syncFamily(event->getClassTypeID())) {
    case ESyncFamily::eCreate:
        return createHandler().apply(event, gui);
    case ESyncFamily::eDelete:
        return deleteHandler().apply(event, gui);
    case ESyncFamily::eRelocate:
        return relocateHandler().apply(event, gui);
    case ESyncFamily::eVersion:
        return versionHandler().apply(event, gui);
    case ESyncFamily::eDownload:
        return downloadHandler().apply(event, gui);
    case ESyncFamily::eMarker:
        return markerHandler().apply(event, gui);
    case ESyncFamily::eNone:
        return false;
    }
    return false;
}

// ---- The handlers: each goes to its family ------------------------------------------------------

bool CFSJobSynchronizer::processCreateFileEvent(CEventFirstFileCreated *event)
{
    return createHandler().processCreateFileEvent(event);
}

bool CFSJobSynchronizer::processCreateDirectoryEvent(CEventFolderCreated *event)
{
    return createHandler().processCreateDirectoryEvent(event);
}

bool CFSJobSynchronizer::processDownloadFinishedEvent(CEventDownloadFinished *event)
{
    return downloadHandler().processDownloadFinishedEvent(event);
}

bool CFSJobSynchronizer::processCreateVersionEvent(CEventVersionCreated *event)
{
    return versionHandler().processCreateVersionEvent(event);
}

bool CFSJobSynchronizer::processCreateVersionResolvingConflict(
    CEventVersionCreatedResolvingConflict *event, quint32 &fileID)
{
    return versionHandler().processCreateVersionResolvingConflict(event, fileID);
}

bool CFSJobSynchronizer::processGuiCreateVersionResolvingConflict(
    CEventVersionCreatedResolvingConflict *event)
{
    return versionHandler().processGuiCreateVersionResolvingConflict(event);
}

bool CFSJobSynchronizer::processIgnoreVersionConflict(CEventVersionConflictIgnored *event)
{
    return versionHandler().processIgnoreVersionConflict(event);
}

bool CFSJobSynchronizer::processGuiIgnoreVersionConflict(CEventVersionConflictIgnored *event)
{
    return versionHandler().processGuiIgnoreVersionConflict(event);
}

bool CFSJobSynchronizer::processVersionMakeCurrent(CEventVersionMakeCurrent *event, quint32 &fileID)
{
    return versionHandler().processVersionMakeCurrent(event, fileID);
}

bool CFSJobSynchronizer::processGuiVersionMakeCurrent(CEventVersionMakeCurrent *event)
{
    return versionHandler().processGuiVersionMakeCurrent(event);
}

bool CFSJobSynchronizer::processDeleteVersionFinallyEvent(CEventVersionDeleted *event)
{
    return versionHandler().processDeleteVersionFinallyEvent(event);
}

bool CFSJobSynchronizer::processGuiDeleteVersionFinallyEvent(CEventVersionDeleted *event)
{
    return versionHandler().processGuiDeleteVersionFinallyEvent(event);
}

bool CFSJobSynchronizer::processCreateVersionMeta(CEventVersionNewMeta *event)
{
    return versionHandler().processCreateVersionMeta(event);
}

void CFSJobSynchronizer::processActivateSpace(AEvent *event)
{
    markerHandler().processActivateSpace(event);
}

bool CFSJobSynchronizer::isSameFileSystem(const QString &first, const QString &second) const
{
    struct stat a;
    struct stat b;
    if (::stat(QFile::encodeName(first).constData(), &a) != 0
        || ::stat(QFile::encodeName(second).constData(), &b) != 0)
        return false;
    return a.st_dev == b.st_dev;
}

bool CFSJobSynchronizer::processRenameFileEvent(CEventFileRenamed *event)
{
    return relocateHandler().processRenameFileEvent(event);
}

bool CFSJobSynchronizer::processMoveFileEvent(CEventFileMoved *event)
{
    return relocateHandler().processMoveFileEvent(event);
}

bool CFSJobSynchronizer::processMoveAndRenameFileEvent(CEventFileMovedAndRenamed *event)
{
    return relocateHandler().processMoveAndRenameFileEvent(event);
}

bool CFSJobSynchronizer::processRenameDirectoryEvent(CEventFolderRenamed *event)
{
    return relocateHandler().processRenameDirectoryEvent(event);
}

bool CFSJobSynchronizer::processMoveDirectoryEvent(CEventFolderMoved *event)
{
    return relocateHandler().processMoveDirectoryEvent(event);
}

bool CFSJobSynchronizer::processMoveAndRenameDirectoryEvent(CEventFolderMovedAndRenamed *event)
{
    return relocateHandler().processMoveAndRenameDirectoryEvent(event);
}

bool CFSJobSynchronizer::processDeleteFileEvent(CEventFileDeleted *event)
{
    return deleteHandler().processDeleteFileEvent(event);
}

bool CFSJobSynchronizer::processDeleteDirectoryEvent(CEventFolderDeleted *event)
{
    return deleteHandler().processDeleteDirectoryEvent(event);
}

bool CFSJobSynchronizer::processUndeleteFileEvent(CEventFileUndeleted *event)
{
    return deleteHandler().processUndeleteFileEvent(event);
}

bool CFSJobSynchronizer::processRecoverFileFromTrashEvent(CEventFileRecoveredFromTrash *event)
{
    return deleteHandler().processRecoverFileFromTrashEvent(event);
}

bool CFSJobSynchronizer::processDeleteFileFinallyEvent(CEventFileDeletedFinally *event)
{
    return deleteHandler().processDeleteFileFinallyEvent(event);
}

bool CFSJobSynchronizer::processPurgeFile(CEventFileDeletedLocally *event)
{
    return deleteHandler().processPurgeFile(event);
}
