#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncDelays.h"
#include "synchronizer/CSyncFrame.h"

#include "synchronizer/CFSJobSynchronizer.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionCreated.h"
#include "EventsAndMessages/CEventVersionCreatedResolvingConflict.h"
#include "EventsAndMessages/CEventVersionMakeCurrent.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/ClassTypeIDs.h"
#include "EventsAndMessages/QVEvents.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CHistoryText.h"
#include "history/CHistoryFactory.h"
#include "history/CHistoryRelay.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CFSSpaceObserver.h"
#include "synchronizer/CSynchronizer.h"
#include "synchronizer/SyncHandlerSupport.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QCoreApplication>
#include <QPair>
#include <QSet>

#include <cxxabi.h>
#include <exception>
#include <functional>

namespace {

const char *const cUnknownExceptionNote = " (unknown exception)";
// The most own returns one commit takes: the batch's writes run after the turn's passes, while
// the archiver waits for the lock, so they stay a short part of the turn.
const int cTurnBatchMax = 64;
// The most received files one group's transaction takes (the turn's bounds end it sooner when the
// files are larger): its row locks are held while the group's contents are decoded and forced.
const int cReceivedGroupMax = 64;
// A lock conflict is tried again in place this many times, after a pause that starts here and
// doubles; then the event keeps its row and is fed again as any other.
const int cInPlaceTries = 5;
const unsigned long cInPlaceFirstPauseMsecs = 20;

} // namespace

CSyncBookkeeping::CSyncBookkeeping(CSyncContext &context)
    : ASyncPart(context)
{
}

CSyncBookkeeping::~CSyncBookkeeping()
{
    endRun();
}

void CSyncBookkeeping::endRun()
{
    m_HistoryEntries.reset();
}

// A failure of work that the server rolled back and that the same work done again gets past: a
// lock wait time-out or a deadlock with another connection, or the concurrent duplicate the
// database API makes of a deadlock while it numbers a version. A lost connection is none of them:
// whether its commit came through is not known.
bool CSyncBookkeeping::isTransientFailure(const CException *e)
{
    if (dynamic_cast<const Exceptions::CDBAPIException *>(e))
        return e->getPrimaryErrorCode() == CDBAPIErrorCodes::ePrimaryConcurrentDuplicate;
    return CDBConnection::isLockConflict(e);
}

bool CSyncBookkeeping::isConnectionLoss(const CException *e)
{
    // Also a commit whose outcome could not be looked up: the row is fed again, and finds its work
    // done or not.
    return (CDBConnection::isRetryableError(e) && !CDBConnection::isLockConflict(e))
        || CDBConnection::isOutcomeUnknown(e);
}

namespace {

// The space's sync status; 0 when the space model does not know it.
unsigned int spaceSyncState(quint32 spaceID)
{
    unsigned int state = 0;
    CExternalSpaceController *spaces = CExternalSpaceController::instance();
    if (!spaces || !spaces->getSpaceSyncStateForSpace(spaceID, state)) {
        QV_LOG_WARNING << "Could not get SyncState " << spaceID;
        state = 0;
    }
    return state;
}

// Whether the GUI's progress counters hear of a finished incoming event: every event of another
// device, every download-finished event, and every event while the space is silenced (status 1).
bool reportsFinished(unsigned int syncState, unsigned int classTypeID, const QString &creatorID)
{
    if (syncState == 1 || classTypeID == C_EVENTTYPE_BLOB_DOWNLOADED)
        return true;
    const CGlobalData *data = QV2GlobalData();
    const QString device = data ? data->getGlobalDeviceID() : QString();
    return creatorID.compare(device, Qt::CaseInsensitive) != 0;
}

// A file name of the event's file record; empty when it has none.
QString fileNameOf(AEvent *event)
{
    CEventFileInfo *info = event->getFileInfo();
    return info ? info->getFileName() : QString();
}

} // namespace

bool CSyncBookkeeping::eventInRowGone(bool deleted, unsigned int syncState, quint32 eventID,
    quint32 classTypeID, const QString &creatorID, quint32 spaceID, bool transient)
{
    CSynchronizer *queue = synchronizer();
    if (!deleted) {
        if (transient) {
            QV_LOG_WARNING << "event in kept for its next delivery after a transient database failure"
                           << eventID;
        } else {
            QV_LOG_CRITICAL << "failed to delete event in db" << eventID;
        }
        if (queue) {
            queue->forgetEventID(eventID);
            if (transient)
                queue->noteKeptRow(spaceID);
        }
        return false;
    }
    m_InPlaceTries.remove(eventID);
    delays().endWaitIfWaited(eventID);
    if (queue)
        queue->removeEventIDFromList(eventID);
    if (reportsFinished(syncState, classTypeID, creatorID))
        emit worker().eventInFinished(classTypeID);
    return true;
}

bool CSyncBookkeeping::deleteEventInRow(quint32 spaceID, quint32 eventID, quint32 classTypeID,
    const QString &creatorID, const std::function<void()> &writes, AEvent *inPlace, bool *retried)
{
    const unsigned int syncState = spaceSyncState(spaceID);
    bool deleted = false;
    bool transient = false;
    bool conflict = false;
    try {
        CDBFileSystemAPI *db = dataBase();
        if (!writes) {
            deleted = db->deleteEventIn(spaceID, eventID);
        } else {
            deleted = db->inTransactionAllOrNothing([&] {
                writes();
                return db->deleteEventIn(spaceID, eventID);
            });
        }
    } catch (abi::__forced_unwind &) {
        throw;
    } catch (CException *e) {
        // A row kept by a lost connection is fed again in this run as well: should the delete have
        // gone through after all, the feed finds nothing, and otherwise the event is applied again.
        // A lock conflict rolled the writes back with the deletion: the event is tried again in
        // place, or (told below) kept as for a lost connection.
        conflict = isTransientFailure(e);
        transient = conflict || isConnectionLoss(e);
        QV_LOG(conflict     ? QtDebugMsg
                : transient ? QtWarningMsg
                            : CException::logLevelOf(e))
            << "Failed to deleteEventIn" << eventID << (e ? e->what() : cUnknownExceptionNote);
        delete e;
    } catch (const std::exception &e) {
        QV_LOG_CRITICAL << "Failed to deleteEventIn" << eventID << e.what();
    } catch (...) {
        QV_LOG_CRITICAL << "Failed to deleteEventIn" << eventID << cUnknownExceptionNote;
    }
    if (!deleted && conflict && retriesInPlace(inPlace, SyncHandler::EThrown::eLockConflict)) {
        if (retried)
            *retried = true;
        return false;
    }
    return eventInRowGone(deleted, syncState, eventID, classTypeID, creatorID, spaceID, transient);
}

bool CSyncBookkeeping::finishEventInWith(AEvent *event, const std::function<void()> &writes)
{
    if (!event)
        return false;
    bool retried = false;
    const bool deleted = deleteEventInRow(event->getSpaceID(), event->getEventID(), event->getClassTypeID(),
        event->getGlobalCreatorID(), writes, event, &retried);
    if (retried)
        return false;
    if (deleted)
        announceArrival(event);
    IGuardedEmit::deleteEvent(event);
    return deleted;
}

void CSyncBookkeeping::announceArrival(AEvent *event)
{
    CSynchronizer *queue = synchronizer();
    if (!queue || !event)
        return;
    const quint32 spaceID = event->getSpaceID();
    // What the event made or changed: a version and its file, a folder.
    if (auto *made = dynamic_cast<CEventsFile *>(event))
        queue->earlierArrived(spaceID, made->getGlobalID().toLatin1());
    QString fileGlobalID;
    if (auto *version = dynamic_cast<CEventVersionCreated *>(event))
        fileGlobalID = version->getRelatedFileGlobalID();
    else if (auto *current = dynamic_cast<CEventVersionMakeCurrent *>(event))
        fileGlobalID = current->getRelatedFileGlobalID();
    else if (auto *resolving = dynamic_cast<CEventVersionCreatedResolvingConflict *>(event))
        fileGlobalID = resolving->getRelatedFileGlobalID();
    if (!fileGlobalID.isEmpty())
        queue->earlierArrived(spaceID, fileGlobalID.toLatin1());
}

bool CSyncBookkeeping::retriesInPlace(AEvent *event, const CException *e, bool ownActionToo)
{
    return isTransientFailure(e) && retriesInPlace(event, SyncHandler::EThrown::eLockConflict, ownActionToo);
}

bool CSyncBookkeeping::retriesInPlace(AEvent *event, SyncHandler::EThrown thrown, bool ownActionToo)
{
    CSynchronizer *queue = synchronizer();
    // The user's own action keeps its own road (its outgoing row is written by its caller); an
    // event a handler made and applied inside the pass is ended by that handler.
    if (thrown != SyncHandler::EThrown::eLockConflict || !event || !queue || event->getEventID() == 0
        || !context().inLoop() || event->getEventID() != context().passEventID()
        || (!ownActionToo && context().isOwnGuiEvent(event)))
        return false;
    const quint32 eventID = event->getEventID();
    int &tries = m_InPlaceTries[eventID];
    if (tries >= cInPlaceTries) {
        m_InPlaceTries.remove(eventID);
        QV_LOG_WARNING << "event" << eventID << "of space" << event->getSpaceID() << "met a lock conflict"
                       << cInPlaceTries + 1 << "times running: its row is kept and fed again";
        return false;
    }
    ++tries;
    // What the group held was rolled back with the conflict's transaction: its events are fed again.
    settleReceivedGroup();
    const unsigned long pause = cInPlaceFirstPauseMsecs << (tries - 1);
    QV_LOG_DEBUG << "event" << eventID << "of space" << event->getSpaceID()
                 << "met a lock conflict: tried again in place after" << pause << "ms, try" << tries;
    // The head of its space's queue, its id still known: nothing behind it is applied before it.
    queue->onReinsertSynchronizerJob(event);
    worker().backOff(pause);
    return true;
}

void CSyncBookkeeping::keepRowAfterFailure(
    AEvent *event, SyncHandler::EThrown thrown, QString *scanRoot, bool ownActionToo)
{
    if (!event || retriesInPlace(event, thrown, ownActionToo))
        return;
    if (scanRoot && !scanRoot->isEmpty())
        generateScanJob(
            event->getSpaceID(), event->getGlobalSpaceID().toLatin1(), *scanRoot, *scanRoot, true);
    releaseEventKeepRow(event);
}

void CSyncBookkeeping::releaseEventWaiting(AEvent *event)
{
    if (!event)
        return;
    settleReceivedGroup();
    m_LastKeptRow = event->getEventID();
    IGuardedEmit::deleteEvent(event);
}

void CSyncBookkeeping::finishOwnReturnInTurn(
    AEvent *event, const std::function<void()> &writes, const QString &refreshPath)
{
    SBatchedReturn batched;
    batched.writes = writes;
    batched.refreshPath = refreshPath;
    joinTurnBatch(event, batched);
}

void CSyncBookkeeping::finishOwnCreationInTurn(AEvent *event, const QByteArray &fileGlobalID,
    const QByteArray &versionGlobalID, const QString &targetPath, const QString &refreshPath)
{
    if (!event)
        return;
    const quint32 spaceID = event->getSpaceID();
    const QDateTime eventTime = event->getEventTimeStamp();
    SBatchedReturn batched;
    batched.writes = [this, spaceID, fileGlobalID, versionGlobalID, targetPath, eventTime] {
        unsigned int fileID = 0;
        unsigned int versionID = 0;
        QByteArray knownFileGlobalID;
        dataBase()->getIDsByGlobalVersionID(spaceID, versionGlobalID, fileID, versionID, knownFileGlobalID);
        frame().lowerNameConfirmed(spaceID, fileID, eventTime, targetPath);
        if (!dataBase()->setVersionNumber(spaceID, fileGlobalID, versionGlobalID))
            QV_LOG_CRITICAL << "Failed to set versionNumber";
    };
    batched.refreshPath = refreshPath;
    batched.ownCreation = true;
    batched.fileGlobalID = fileGlobalID;
    batched.versionGlobalID = versionGlobalID;
    batched.eventTime = eventTime;
    joinTurnBatch(event, batched);
}

void CSyncBookkeeping::joinTurnBatch(AEvent *event, SBatchedReturn batched)
{
    if (!event)
        return;
    if (!context().inLoop() || !mayJoinTurnBatch(event)) {
        flushTurnBatch();
        emit worker().refreshDBPathInfo(event->getSpaceID(), batched.refreshPath);
        finishEventInWith(event, batched.writes);
        return;
    }
    batched.spaceID = event->getSpaceID();
    batched.eventID = event->getEventID();
    batched.classTypeID = event->getClassTypeID();
    batched.globalCreatorID = event->getGlobalCreatorID();
    m_TurnBatch.append(batched);
    // Its id stays known to the queue until the batch commits: a second delivery meanwhile is
    // refused as already handled.
    IGuardedEmit::deleteEvent(event);
    if (m_TurnBatch.size() >= cTurnBatchMax)
        flushTurnBatch();
}

void CSyncBookkeeping::flushTurnBatch()
{
    if (m_TurnBatch.isEmpty())
        return;
    // The batch's transaction is its own, never the received group's.
    settleReceivedGroup();
    // Taken out first: a failure below must not find the batch again.
    const QList<SBatchedReturn> batch = m_TurnBatch;
    m_TurnBatch.clear();
    QHash<quint32, unsigned int> syncStates;
    for (const SBatchedReturn &item : batch) {
        if (!syncStates.contains(item.spaceID))
            syncStates.insert(item.spaceID, spaceSyncState(item.spaceID));
    }
    bool committed = false;
    // A lock wait or deadlock with another connection (under load the batch's locks are held
    // longer) rolled the whole batch back: the one-by-one road below is its retry, no fault.
    qvExceptionGuardLevelled(
        __FUNCTION__, "commit the turn's returns", cUnknownExceptionNote,
        [&] {
            CDBFileSystemAPI *db = dataBase();
            // Own file creations alone (one space, see mayJoinTurnBatch) settle together; what
            // that read does not settle plainly goes one by one in the same transaction.
            QList<CDBAPI::SOwnReturn> together;
            for (const SBatchedReturn &item : batch) {
                if (!item.ownCreation) {
                    together.clear();
                    break;
                }
                CDBAPI::SOwnReturn one;
                one.eventID = item.eventID;
                one.fileGlobalID = item.fileGlobalID;
                one.versionGlobalID = item.versionGlobalID;
                one.eventTime = item.eventTime;
                together.append(one);
            }
            committed = db->inTransactionAllOrNothing([&] {
                if (!together.isEmpty() && db->settleOwnReturns(batch.constFirst().spaceID, together))
                    return true;
                for (const SBatchedReturn &item : batch) {
                    if (item.writes)
                        item.writes();
                    if (!db->deleteEventIn(item.spaceID, item.eventID))
                        return false;
                }
                return true;
            });
        },
        [](const CException *) {}, CSyncBookkeeping::isTransientFailure);
    QSet<QPair<quint32, QString>> refreshed;
    for (const SBatchedReturn &item : batch) {
        if (committed) {
            eventInRowGone(
                true, syncStates.value(item.spaceID), item.eventID, item.classTypeID, item.globalCreatorID);
        } else {
            // Nothing of the batch was kept: each one alone, as if it had never been batched.
            const bool deleted = deleteEventInRow(
                item.spaceID, item.eventID, item.classTypeID, item.globalCreatorID, item.writes);
            // A row kept is fed again in this run, not only at the next start.
            if (!deleted && synchronizer())
                synchronizer()->noteKeptRow(item.spaceID);
        }
        const QPair<quint32, QString> place(item.spaceID, item.refreshPath);
        if (!refreshed.contains(place)) {
            refreshed.insert(place);
            emit worker().refreshDBPathInfo(item.spaceID, item.refreshPath);
        }
    }
    if (!committed)
        QV_LOG_WARNING << "the turn's" << batch.size() << "returns were committed one by one";
}

void CSyncBookkeeping::cleanUpEventIn(AEvent *event, bool deleteRow, bool release)
{
    if (!event) {
        QV_LOG_CRITICAL << "event pointer is null";
        return;
    }
    // An event that ends outside the received group does so after the group committed.
    settleReceivedGroup();
    const quint32 eventID = event->getEventID();
    const quint32 spaceID = event->getSpaceID();
    if (deleteRow && eventID != 0 && m_RowDeletedWithExchange == eventID) {
        // The exchange's record took the row with it: only the bookkeeping is left.
        m_RowDeletedWithExchange = 0;
        eventInRowGone(
            true, spaceSyncState(spaceID), eventID, event->getClassTypeID(), event->getGlobalCreatorID());
        announceArrival(event);
    } else if (deleteRow) {
        if (!release && context().isOwnGuiEvent(event)) {
            // The user's own action: its incoming row goes only once its outgoing row is written
            // (finishDeferredEventIn), so a failure in between loses nothing.
            SDeferredEventIn deferred;
            deferred.spaceID = spaceID;
            deferred.classTypeID = event->getClassTypeID();
            deferred.globalCreatorID = event->getGlobalCreatorID();
            m_DeferredEventIns.insert(eventID, deferred);
        } else {
            // A lock conflict of the deletion tries an event let go here again in place.
            bool retried = false;
            if (deleteEventInRow(spaceID, eventID, event->getClassTypeID(), event->getGlobalCreatorID(), {},
                    release ? event : nullptr, &retried))
                announceArrival(event);
            if (retried)
                return;
        }
    }
    if (release)
        IGuardedEmit::deleteEvent(event);
}

void CSyncBookkeeping::cleanUpEventOut(AEvent *event, bool deleteRow)
{
    if (!event) {
        QV_LOG_CRITICAL << "event pointer is null";
        return;
    }
    if (deleteRow) {
        const quint32 eventID = event->getEventID();
        const quint32 spaceID = event->getSpaceID();
        bool deleted = false;
        // A thrown failure was told by the guard at its own level (an outage is a Warning).
        const bool noException = qvExceptionGuard(__FUNCTION__, "deleteEventOut", cUnknownExceptionNote,
            [&] { deleted = dataBase()->deleteEventOut(spaceID, eventID); });
        if (!deleted)
            QV_LOG(noException ? QtCriticalMsg : QtWarningMsg) << "failed to delete event in db" << eventID;
    }
    IGuardedEmit::deleteEvent(event);
}

bool CSyncBookkeeping::finishDeferredEventIn(AEvent *event)
{
    if (!event)
        return false;
    const auto it = m_DeferredEventIns.find(event->getEventID());
    if (it == m_DeferredEventIns.end())
        return false;
    const SDeferredEventIn deferred = it.value();
    const quint32 eventID = it.key();
    m_DeferredEventIns.erase(it);
    return deleteEventInRow(deferred.spaceID, eventID, deferred.classTypeID, deferred.globalCreatorID);
}

void CSyncBookkeeping::flushDeferredEventIns()
{
    // Taken out first: the bookkeeping of one row must not see the map being walked.
    if (m_DeferredEventIns.isEmpty())
        return;
    settleReceivedGroup();
    const QHash<quint32, SDeferredEventIn> deferred = m_DeferredEventIns;
    m_DeferredEventIns.clear();
    for (auto it = deferred.cbegin(); it != deferred.cend(); ++it)
        deleteEventInRow(it->spaceID, it.key(), it->classTypeID, it->globalCreatorID);
}

void CSyncBookkeeping::createErrorSkippedEventAndEmitToHistory(AEvent *event)
{
    if (!event || context().isOwnGuiEvent(event))
        return;
    // The placeholders are filled in one pass, so a name holding "%2" stays as it is. Stored in the
    // source language; the history window shows it translated.
    using namespace CHistoryText;
    QString text;
    switch (event->getClassTypeID()) {
    case C_EVENTTYPE_FILE_DELETED:
    case C_EVENTTYPE_FOLDER_DELETED:
        text = source(cSkipDelete).arg(fileNameOf(event));
        break;
    case C_EVENTTYPE_FILE_RENAMED:
        text = source(cSkipRename)
                   .arg(fileNameOf(event), static_cast<CEventFileRenamed *>(event)->getNewFileName());
        break;
    case C_EVENTTYPE_FILE_UNDELETED:
        text = source(cSkipUndelete).arg(fileNameOf(event));
        break;
    case C_EVENTTYPE_FILE_MOVED:
        text = source(cSkipMove).arg(fileNameOf(event), static_cast<CEventFileMoved *>(event)->getNewPath());
        break;
    case C_EVENTTYPE_FILE_MOVEDANDRENAMED: {
        CEventFileMovedAndRenamed *moved = static_cast<CEventFileMovedAndRenamed *>(event);
        text = source(cSkipMoveAndRename).arg(fileNameOf(event), moved->getNewPath(), moved->getNewName());
        break;
    }
    case C_EVENTTYPE_FOLDER_CREATED:
    case C_EVENTTYPE_FIRST_FILE_CREATED:
        text = source(cSkipCreate).arg(fileNameOf(event));
        break;
    case C_EVENTTYPE_FOLDER_RENAMED:
        text = source(cSkipRename)
                   .arg(fileNameOf(event), static_cast<CEventFolderRenamed *>(event)->getNewFileName());
        break;
    case C_EVENTTYPE_FOLDER_MOVED:
        text
            = source(cSkipMove).arg(fileNameOf(event), static_cast<CEventFolderMoved *>(event)->getNewPath());
        break;
    case C_EVENTTYPE_FOLDER_MOVEDANDRENAMED: {
        CEventFolderMovedAndRenamed *moved = static_cast<CEventFolderMovedAndRenamed *>(event);
        text = source(cSkipMoveAndRename).arg(fileNameOf(event), moved->getNewPath(), moved->getNewName());
        break;
    }
    case C_EVENTTYPE_VERSION_CREATED:
        text = source(cSkipCreateVersion).arg(fileNameOf(event));
        break;
    case C_EVENTTYPE_FILE_DELETED_FINALLY:
        text = source(cSkipDeleteFinally).arg(fileNameOf(event));
        break;
    case C_EVENTTYPE_FILE_RECOVERED_FROM_TRASH:
        text = source(cSkipRestore).arg(fileNameOf(event));
        break;
    default:
        break;
    }
    if (text.isEmpty())
        return;
    text += source(cSkipped);

    CEventSkippedError *skipped = new CEventSkippedError();
    skipped->setCreatorType(3);
    skipped->setSpaceID(event->getSpaceID());
    skipped->setGlobalCreatorID(event->getGlobalCreatorID());
    skipped->setErrorMessage(text);
    CGuardedHandOver::emitCopy<CFSJobSynchronizer, AEvent>(
        &worker(), &CFSJobSynchronizer::newHistoryEvent, skipped);
    IGuardedEmit::deleteEvent(skipped);
}

void CSyncBookkeeping::tellNeverCame(
    AEvent *event, const QByteArray &awaited, const QString &path, const QString &name)
{
    if (!event)
        return;
    QString shownPath = path;
    QString shownName = name;
    CEventFileInfo *info = event->getFileInfo();
    if (shownName.isEmpty() && info) {
        shownPath = info->getFilePath();
        shownName = info->getFileName();
    }
    // A file that never came to this device has no name here but the id it goes by.
    if (shownName.isEmpty())
        shownName = QString::fromLatin1(awaited);
    const auto *made = dynamic_cast<CEventsFile *>(event);
    const QString globalID
        = made && !made->getGlobalID().isEmpty() ? made->getGlobalID() : QString::fromLatin1(awaited);
    createBlobErrorEventAndEmitToHistory(event->getSpaceID(), globalID, shownPath, shownName,
        event->getGlobalCreatorID(), CHistoryText::source(CHistoryText::cNeverCame));
}

void CSyncBookkeeping::tellCameAfterAll(
    quint32 spaceID, const QByteArray &awaited, const QString &pathAndName)
{
    const int cut = pathAndName.lastIndexOf(QLatin1Char('/')) + 1;
    QString path = pathAndName.left(cut);
    QString name = pathAndName.mid(cut);
    if (name.isEmpty()) {
        path.clear();
        name = QString::fromLatin1(awaited);
    }
    createBlobErrorEventAndEmitToHistory(spaceID, QString::fromLatin1(awaited), path, name, QString(),
        CHistoryText::source(CHistoryText::cCameAfterAll));
}

void CSyncBookkeeping::createBlobErrorEventAndEmitToHistory(const quint32 &spaceID, const QString &globalID,
    const QString &path, const QString &name, const QString &creatorID, const QString &errorMessage)
{
    CEventBlobError *error = new CEventBlobError();
    CEventFileInfo *info = new CEventFileInfo();
    info->setFileName(name);
    info->setFilePath(path);
    error->setFileInfo(info);
    error->setCreatorType(3);
    error->setGlobalCreatorID(creatorID);
    error->setSpaceID(spaceID);
    error->setGlobalID(globalID);
    error->setErrorMessage(errorMessage);
    CGuardedHandOver::emitCopy<CFSJobSynchronizer, AEvent>(
        &worker(), &CFSJobSynchronizer::newHistoryEvent, error);
    IGuardedEmit::deleteEvent(error);
}

void CSyncBookkeeping::createDownloadFinishedEventAndEmitToHistory(const quint32 &spaceID,
    const QString &globalID, const QString &path, const QString &name, const QString &creatorID)
{
    AEvent *finished = makeDownloadFinishedEvent(spaceID, globalID, path, name, creatorID);
    CGuardedHandOver::emitCopy<CFSJobSynchronizer, AEvent>(
        &worker(), &CFSJobSynchronizer::newHistoryEvent, finished);
    IGuardedEmit::deleteEvent(finished);
}

AEvent *CSyncBookkeeping::makeDownloadFinishedEvent(const quint32 &spaceID, const QString &globalID,
    const QString &path, const QString &name, const QString &creatorID)
{
    CEventDownloadFinished *finished = new CEventDownloadFinished();
    CEventFileInfo *info = new CEventFileInfo();
    info->setFileName(name);
    info->setFilePath(path);
    finished->setFileInfo(info);
    finished->setCreatorType(3);
    finished->setGlobalCreatorID(creatorID);
    finished->setSpaceID(spaceID);
    finished->setGlobalID(globalID);
    return finished;
}

void CSyncBookkeeping::historyEntryInTransaction(AEvent *event, QList<CHistoryItem> &entries)
{
    if (!event)
        return;
    CDBFileSystemAPI *db = dataBase();
    if (!m_HistoryEntries)
        m_HistoryEntries = std::make_unique<CHistoryFactory>(db);
    // A held group's entries are written together right before its commit.
    if (isTransactionHeld()) {
        m_HistoryEntries->queueInTransaction(event);
        return;
    }
    CHistoryItem item;
    if (m_HistoryEntries->eventInTransaction(event, item) == CHistoryFactory::eStored)
        entries.append(item);
}

void CSyncBookkeeping::announceHistoryEntries(const QList<CHistoryItem> &entries)
{
    if (m_HeldTransaction) {
        m_HeldAnnouncements += entries;
        return;
    }
    CHistoryRelay::instance()->announce(entries);
}

bool CSyncBookkeeping::holdTransaction()
{
    CDBConnection &connection = dataBase()->dbConnection();
    if (m_HeldTransaction || connection.isInTransaction())
        return false;
    connection.startTransaction();
    m_HeldTransaction = true;
    ++m_HeldSerial;
    m_HeldAnnouncements.clear();
    return true;
}

void CSyncBookkeeping::settleHeldTransaction()
{
    if (!m_HeldTransaction)
        return;
    try {
        // The rows the group's files left to its commit, before anything reads them.
        if (!m_GroupFiles.isEmpty() && !dataBase()->finishReceivedFiles(m_GroupFilesSpaceID, m_GroupFiles))
            Exceptions::THROW_SYSTEM_EXCEPTION_WITH_CAUSE_CDBFileSystemException(__FUNCTION__, __FILE__,
                __LINE__, "the received group's current versions could not be written", -1, -1, nullptr);
        // The group's incoming rows go with the records that applied their events.
        if (!m_GroupRows.isEmpty()) {
            int deleted = 0;
            if (!dataBase()->deleteEventsIn(m_GroupRowsSpaceID, m_GroupRows, deleted))
                Exceptions::THROW_SYSTEM_EXCEPTION_WITH_CAUSE_CDBFileSystemException(__FUNCTION__, __FILE__,
                    __LINE__, "the received group's incoming rows could not be deleted", -1, -1, nullptr);
            if (deleted != m_GroupRows.size())
                QV_LOG_CRITICAL << "the received group's incoming rows:" << deleted << "of"
                                << m_GroupRows.size() << "were still there";
        }
        if (m_HistoryEntries && m_HistoryEntries->queuedCount() > 0) {
            QList<CHistoryItem> stored;
            m_HistoryEntries->storeQueued(stored);
            m_HeldAnnouncements += stored;
        }
        dataBase()->dbConnection().commitTransaction();
    } catch (...) {
        // A failed commit leaves nothing recorded: the caller's failure handling applies.
        dropHeldTransaction();
        throw;
    }
    m_HeldTransaction = false;
    m_GroupOnly = false;
    m_GroupRows.clear();
    m_GroupFiles.clear();
    const QList<SGroupMember> group = m_ReceivedGroup;
    m_ReceivedGroup.clear();
    if (!group.isEmpty()) {
        const unsigned int syncState = spaceSyncState(group.constFirst().spaceID);
        QSet<QString> refreshed;
        for (const SGroupMember &member : group) {
            eventInRowGone(
                true, syncState, member.eventID, member.classTypeID, member.globalCreatorID, member.spaceID);
            if (CSynchronizer *queue = synchronizer()) {
                queue->earlierArrived(member.spaceID, member.versionGlobalID);
                queue->earlierArrived(member.spaceID, member.fileGlobalID);
            }
            if (!refreshed.contains(member.refreshPath)) {
                refreshed.insert(member.refreshPath);
                emit worker().refreshDBPathInfo(member.spaceID, member.refreshPath);
            }
        }
    }
    const QList<CHistoryItem> entries = m_HeldAnnouncements;
    m_HeldAnnouncements.clear();
    announceHistoryEntries(entries);
}

void CSyncBookkeeping::dropHeldTransaction()
{
    if (!m_HeldTransaction)
        return;
    m_HeldTransaction = false;
    m_HeldAnnouncements.clear();
    if (m_HistoryEntries)
        m_HistoryEntries->dropQueued();
    // A row the record deleted comes back with the rollback.
    m_RowDeletedWithExchange = 0;
    m_GroupRows.clear();
    m_GroupFiles.clear();
    m_GroupDefersRow = 0;
    m_GroupOnly = false;
    const QList<SGroupMember> group = m_ReceivedGroup;
    m_ReceivedGroup.clear();
    qvExceptionGuard(__FUNCTION__, "roll back the held transaction", cUnknownExceptionNote,
        [this] { dataBase()->dbConnection().rollbackTransaction(); });
    if (group.isEmpty())
        return;
    // Nothing of the group was kept: each event keeps its row and is fed again in this run, alone.
    // Its content stands in place already, and its replay takes it over.
    QV_LOG_WARNING << "the group of" << group.size()
                   << "received files was rolled back, each is applied again";
    for (const SGroupMember &member : group) {
        if (!synchronizer())
            continue;
        synchronizer()->forgetEventID(member.eventID);
        synchronizer()->noteKeptRow(member.spaceID);
    }
}

bool CSyncBookkeeping::mayJoinReceivedGroup(AEvent *event) const
{
    return context().inLoop() && event && event->getClassTypeID() == C_EVENTTYPE_FIRST_FILE_CREATED
        && !context().isOwnGuiEvent(event) && !CSyncFrame::isOwnDeviceEvent(event->getGlobalCreatorID())
        && m_ReceivedGroup.size() < cReceivedGroupMax
        && (m_ReceivedGroup.isEmpty() || m_ReceivedGroup.constFirst().spaceID == event->getSpaceID());
}

bool CSyncBookkeeping::joinReceivedGroup(AEvent *event, const QString &refreshPath)
{
    const quint32 eventID = event ? event->getEventID() : 0;
    if (eventID == 0 || !m_HeldTransaction || m_RowDeletedWithExchange != eventID || m_GroupRows.isEmpty()
        || m_GroupRows.constLast() != eventID || !mayJoinReceivedGroup(event))
        return false;
    SGroupMember member;
    member.spaceID = event->getSpaceID();
    member.eventID = eventID;
    member.classTypeID = event->getClassTypeID();
    member.globalCreatorID = event->getGlobalCreatorID();
    member.refreshPath = refreshPath;
    if (auto *created = dynamic_cast<CEventVersionCreated *>(event)) {
        member.fileGlobalID = created->getRelatedFileGlobalID().toLatin1();
        member.versionGlobalID = created->getGlobalID().toLatin1();
    }
    m_ReceivedGroup.append(member);
    m_RowDeletedWithExchange = 0;
    m_GroupOnly = true;
    // Its id stays known to the queue until the group commits: a second delivery meanwhile is
    // refused as already handled.
    IGuardedEmit::deleteEvent(event);
    return true;
}

SReceivedGroupFile *CSyncBookkeeping::groupFile(unsigned int fileID)
{
    if (fileID == 0 || !m_HeldTransaction)
        return nullptr;
    for (SReceivedGroupFile &file : m_GroupFiles) {
        if (file.fileID == fileID)
            return &file;
    }
    return nullptr;
}

void CSyncBookkeeping::settleReceivedGroup()
{
    if (!m_HeldTransaction || !m_GroupOnly)
        return;
    const int size = m_ReceivedGroup.size();
    // A lock wait, a deadlock or a lost connection rolled the group back: its events are applied
    // again alone, no fault.
    if (qvExceptionGuardLevelled(
            __FUNCTION__, "commit the received group", cUnknownExceptionNote,
            [&] { settleHeldTransaction(); }, [](const CException *) {},
            [](const CException *e) {
                return CSyncBookkeeping::isTransientFailure(e) || CSyncBookkeeping::isConnectionLoss(e);
            }))
        QV_LOG_DEBUG << "committed the group of" << size << "received files";
}

void CSyncBookkeeping::generateScanJob(quint32 spaceID, const QByteArray &globalID, QString &rootPath,
    const QString &directory, bool afterFailure)
{
    // The scan reads the rows of the files the group put in place.
    settleReceivedGroup();
    if (spaceSyncState(spaceID) != 0) {
        QV_LOG_WARNING << "SpaceSyncStatus != 0. Skipping scan for space:" << spaceID;
        return;
    }
    if (afterFailure) {
        // The setting is asked at the time of the failure, so switching it takes effect at once.
        if (!context().scanOnFailure(true)) {
            QV_LOG_WARNING << "skipping scan after failure (scanOnFailure disabled) ...";
            return;
        }
    }
    QString directoryToScan = directory;
    CFSSpaceObserver *observer = CFSSpaceObserver::instance();
    if (observer && !observer->spaceRootPathExists(spaceID)) {
        QV_LOG_WARNING << "lost space root path - searching ..." << spaceID << rootPath;
        const QString oldRoot = rootPath;
        if (!observer->refreshSpaceRootPath(spaceID, rootPath, dataBase())) {
            int held = 0;
            if (spaceSpells().admit(QStringLiteral("scan-lost:%1").arg(spaceID), &held))
                QV_LOG_WARNING << "failed to find space space root path" << spaceID << rootPath
                               << CSpaceSpellLog::THeldBack {held};
            return;
        }
        // A folder below the old root is the same folder below the new one.
        if (!oldRoot.isEmpty() && rootPath != oldRoot) {
            const QString oldPrefix
                = oldRoot.endsWith(QLatin1Char('/')) ? oldRoot : oldRoot + QLatin1Char('/');
            const QString newPrefix
                = rootPath.endsWith(QLatin1Char('/')) ? rootPath : rootPath + QLatin1Char('/');
            if (directoryToScan == oldRoot || directoryToScan == oldPrefix)
                directoryToScan = rootPath;
            else if (directoryToScan.startsWith(oldPrefix))
                directoryToScan = newPrefix + directoryToScan.mid(oldPrefix.size());
        }
    }
    if (rootPath.isEmpty()) {
        // Paths of the scan's jobs are relative to the root: an empty one would make them absolute.
        spaceDataCache().getSpacePath(spaceID, rootPath, dataBase());
        if (rootPath.isEmpty()) {
            int held = 0;
            if (spaceSpells().admit(QStringLiteral("scan-noroot:%1").arg(spaceID), &held))
                QV_LOG_WARNING << "no space root path, skipping scan for space:" << spaceID
                               << CSpaceSpellLog::THeldBack {held};
            return;
        }
    }
    if (directoryToScan.isEmpty())
        directoryToScan = rootPath;
    QV_LOG_DEBUG << "producing scanjob for Space:" << rootPath << "with ID:" << spaceID
                 << "to scan directory:" << directoryToScan;
    CFileSystemScanJob *job
        = new CFileSystemScanJob(CFileSystemScanJob::DefaultStrategy, CFileSystemScanJob::Equalize,
            CFileSystemScanJob::Synchronizer, directoryToScan, rootPath, globalID, spaceID, afterFailure);
    CGuardedHandOver::emitCopy(&worker(), &CFSJobSynchronizer::newFileSystemScanJob, job);
    IGuardedEmit::deleteEvent(job);
}

void CSyncBookkeeping::releaseEventKeepRow(AEvent *event, const char *cause)
{
    if (!event)
        return;
    settleReceivedGroup();
    m_LastKeptRow = event->getEventID();
    if (synchronizer()) {
        synchronizer()->forgetEventID(event->getEventID());
        // A row only the next start would read again: it is fed again in this run after a back-off.
        if (event->getEventID() != 0) {
            if (cause)
                synchronizer()->noteKeptRowFailure(
                    event->getSpaceID(), event->getEventID(), QString::fromLatin1(cause));
            else
                synchronizer()->noteKeptRow(event->getSpaceID());
        }
    }
    IGuardedEmit::deleteEvent(event);
}

bool CSyncBookkeeping::mayJoinTurnBatch(AEvent *event) const
{
    return event && event->getClassTypeID() == C_EVENTTYPE_FIRST_FILE_CREATED
        && !CSyncContext::isOwnGuiEvent(event) && CSyncFrame::isOwnDeviceEvent(event->getGlobalCreatorID())
        && (m_TurnBatch.isEmpty() || m_TurnBatch.constFirst().spaceID == event->getSpaceID());
}

void CSyncBookkeeping::addGroupFile(quint32 spaceID, const SReceivedGroupFile &file)
{
    m_GroupFiles.append(file);
    m_GroupFilesSpaceID = spaceID;
}

quint32 CSyncBookkeeping::takeGroupDefersRow()
{
    const quint32 eventID = m_GroupDefersRow;
    m_GroupDefersRow = 0;
    return eventID;
}

void CSyncBookkeeping::addGroupRow(quint32 spaceID, unsigned int eventID)
{
    m_GroupRows.append(eventID);
    m_GroupRowsSpaceID = spaceID;
}
