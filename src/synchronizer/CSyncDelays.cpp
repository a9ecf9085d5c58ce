#include "synchronizer/CSyncDelays.h"

#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncBookkeeping.h"
#include "synchronizer/CSyncFrame.h"

#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/CEventDownloadFinished.h"
#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CDBVersionEntry.h"
#include "fsapi/CDiskFull.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "synchronizer/CSynchronizer.h"
#include "synchronizer/SyncEventInFlags.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <functional>
#include <limits>

// What becomes of an incoming event that cannot be applied now. Its incoming row always stays
// (status 5, 6 or 7) for the reader-writer's retry; the event itself is let go with its id
// forgotten at once, so that a delivery of the same event later in this run is applied.

namespace {

using namespace SyncEventIn;

// The waits from before a run read at its first wait: at most this many (the rest are bounded by
// the ledger's kind).
const int cWaitsLoadedAtMost = 10000;

typedef void (CFSJobSynchronizer::*TPutAsideSignal)(quint32 spaceID, quint32 eventID, quint8 eventType,
    const QString &path, const QString &name, CBlobConverter::TConvertError error);

// The ledger's row of a received event that waits for `awaited` (key: its incoming row's id).
CDBAPI::SLedgerRow ledgerRowOf(
    ELedgerKind kind, AEvent *event, const QByteArray &awaited, const QString &pathAndName)
{
    CDBAPI::SLedgerRow row;
    row.spaceID = event->getSpaceID();
    row.kind = kind;
    row.key = QByteArray::number(event->getEventID());
    row.detail = awaited;
    row.name = pathAndName;
    row.cause = event->getClassTypeID();
    return row;
}

void logEvent(const char *what, AEvent *event, const QString &path, const QString &name)
{
    QV_LOG_DEBUG << what;
    QV_LOG_DEBUG << "spaceID:" << event->getSpaceID() << "eventID:" << event->getEventID()
                 << "eventType:" << quint32(event->getClassTypeID());
    QV_LOG_DEBUG << "path:" << path << "name:" << name;
}

// Writes the status of the event's incoming rows. A refusal of the database is logged and the
// hand-over goes on: the rows keep their status (waiting rows are loaded again at the next
// start), and the event must be let go in any case.
void updateEventInStatus(AEvent *event, const std::function<bool()> &update)
{
    bool updated = false;
    // A thrown failure was told by the guard at its own level (an outage is a Warning).
    const bool noException = qvExceptionGuard(
        "updateEventInStatus", "update eventIn state", " (unknown exception)", [&] { updated = update(); });
    if (!updated)
        QV_LOG(noException ? QtCriticalMsg : QtWarningMsg)
            << "failed to update eventIn state in db" << event->getEventID();
}

// The common end of a delay or skip: the GUI is told when asked to, and the event is let go while
// its row stays for the retry.
void finishPutAside(CFSJobSynchronizer *worker, AEvent *event, TPutAsideSignal signal, const QString &path,
    const QString &name, CBlobConverter::TConvertError error, bool notify)
{
    if (notify) {
        const quint8 eventType = event->getClassTypeID();
        emit(worker->*signal)(event->getSpaceID(), event->getEventID(), eventType, path, name, error);
        emit worker->eventInFinished(eventType);
    }
    // Put aside while the exchange into the space folder meets the full disk: taken again as soon
    // as there is room, not at the retry's next period.
    CSynchronizer *queue = worker->context().synchronizer();
    if (queue && CDiskFull::instance()->isFull(CDiskFull::eExchange))
        queue->noteWaitsForRoom();
    worker->context().bookkeeping().releaseEventKeepRow(event);
}

} // namespace

CSyncDelays::CSyncDelays(CSyncContext &context)
    : ASyncPart(context)
{
}

void CSyncDelays::skipFileEvent(
    AEvent *event, QString path, QString name, CBlobConverter::TConvertError error, bool notify)
{
    if (!event) {
        QV_LOG_CRITICAL << "event pointer is null";
        return;
    }
    const quint32 spaceID = event->getSpaceID();
    logEvent("skipping file event ...", event, path, name);
    bookkeeping().createErrorSkippedEventAndEmitToHistory(event);
    updateEventInStatus(event, [&] { return dataBase()->updateEventsStateIn(spaceID, cFileEventSkipped); });
    finishPutAside(&worker(), event, &CFSJobSynchronizer::fileEventSkipped, path, name, error, notify);
}

void CSyncDelays::delayFileEvent(
    AEvent *event, QString path, QString name, CBlobConverter::TConvertError error, bool notify, bool force)
{
    if (!event) {
        QV_LOG_CRITICAL << "event pointer is null";
        return;
    }
    bookkeeping().settleReceivedGroup();
    const quint32 spaceID = event->getSpaceID();
    unsigned int syncStatus = 0;
    CExternalSpaceController::instance()->getSpaceSyncStateForSpace(spaceID, syncStatus);
    if (syncStatus != 0) {
        QV_LOG_WARNING << "SpaceSyncStatus != 0. Can not delay file Event, skipping ...";
        skipFileEvent(event, path, name, error, notify);
        return;
    }
    if (!force && context().syncStopOnFailure()) {
        skipFileEvent(event, path, name, error, notify);
        return;
    }

    logEvent("delaying file event ...", event, path, name);
    updateEventInStatus(event, [&] { return dataBase()->updateEventsStateIn(spaceID, cFileEventDelayed); });
    // Every further event of the space waits until the delayed ones are retried.
    if (notify && synchronizer())
        synchronizer()->deactivateSpace(spaceID);
    finishPutAside(&worker(), event, &CFSJobSynchronizer::fileEventDelayed, path, name, error, notify);
}

void CSyncDelays::delayBlobExchange(
    AEvent *event, QString path, QString name, CBlobConverter::TConvertError error, bool notify)
{
    if (!event) {
        QV_LOG_CRITICAL << "event pointer is null";
        return;
    }
    const quint32 spaceID = event->getSpaceID();
    const quint32 eventID = event->getEventID();
    logEvent("delaying blob exchange ...", event, path, name);
    // Only this event waits; the space goes on.
    updateEventInStatus(
        event, [&] { return dataBase()->updateEventInState(spaceID, eventID, cBlobExchangeDelayed); });
    finishPutAside(&worker(), event, &CFSJobSynchronizer::blobExchangeDelayed, path, name, error, notify);
}

bool CSyncDelays::waitForEarlier(
    AEvent *event, const QByteArray &awaited, const QString &path, const QString &name, ENeverCame neverCame)
{
    CSynchronizer *queue = synchronizer();
    // The user's own actions, and this device's own coming back, name only what this database has
    // held: they never wait.
    if (!event || !queue || event->getEventID() == 0 || awaited.isEmpty() || context().isOwnGuiEvent(event)
        || CSyncFrame::isOwnDeviceEvent(event->getGlobalCreatorID()))
        return false;
    const quint32 spaceID = event->getSpaceID();
    const quint32 eventID = event->getEventID();
    CDBFileSystemAPI *db = dataBase();
    loadWaitsOnce();
    // The ledger keeps the wait's looks and how long it ran: its bound outlives restarts.
    const CLedgerSchedule schedule = waitSchedule();
    const qint64 now = queue->currentTime().toMSecsSinceEpoch();
    const QByteArray key = QByteArray::number(eventID);
    if (neverCame == ENeverCame::eGivenUp) {
        // Given up before: kept, and taken up again only by the arrival of what it needs.
        CDBAPI::SLedgerRow given;
        if (db->ledgerGet(spaceID, ELedgerKind::eEventGivenUp, key, given) && given.detail == awaited) {
            keepGivenUp(event, awaited, now);
            return true;
        }
    }
    CDBAPI::SLedgerRow row;
    const bool known = db->ledgerGet(spaceID, ELedgerKind::eWaitingEvent, key, row) && row.detail == awaited;
    if (known) {
        // Only the time the program ran counts: never the days it was off or the machine slept;
        // and the reads of the space's log that reached its end without the earlier event (counted
        // in the row by the reader).
        const qint64 ran = qMax<qint64>(0, row.size)
            + schedule.ranSinceLastLook(row.looks, row.nextLookMs, queue->waitsRunStartMs(), now);
        if (schedule.hasRunOut(ran, row.counter)) {
            QV_LOG_WARNING << "event" << eventID << "of space" << spaceID << "for" << path + name
                           << "waited for" << awaited << "while the program ran" << ran / 60000 << "minutes ("
                           << row.looks + 1 << "looks," << row.counter
                           << "reads of the log to its end ): taken as never coming";
            db->ledgerRemove(spaceID, ELedgerKind::eWaitingEvent, key);
            if (neverCame == ENeverCame::eAppliedWithout) {
                quint32 waitedSpace = 0;
                queue->takeWaited(eventID, waitedSpace);
                return false;
            }
            // Kept with its row: should the earlier event come after all, it is applied in its turn.
            CDBAPI::SLedgerRow kept = ledgerRowOf(ELedgerKind::eEventGivenUp, event, awaited, path + name);
            kept.nextLookMs = now;
            db->ledgerPut(kept, now);
            bookkeeping().tellNeverCame(event, awaited, path, name);
            keepGivenUp(event, awaited, now);
            return true;
        }
        row.looks += 1;
        row.size = ran;
        row.nextLookMs = schedule.nextLookAt(row.looks, now);
        // The reads counted meanwhile by the reader's thread stay.
        db->ledgerLookedFor(spaceID, ELedgerKind::eWaitingEvent, key, row.looks, row.nextLookMs, row.size);
    } else {
        row = ledgerRowOf(ELedgerKind::eWaitingEvent, event, awaited, path + name);
        row.size = 0;
        row.nextLookMs = schedule.nextLookAt(0, now);
        db->ledgerPut(row, now);
    }
    const QDateTime next = QDateTime::fromMSecsSinceEpoch(row.nextLookMs, Qt::UTC);
    QV_LOG_DEBUG << "event" << eventID << "of space" << spaceID << "for" << path + name << "waits for"
                 << awaited << "- look" << row.looks << "next at" << next.toString(Qt::ISODate);
    // Its row stays as it is: a restart feeds it again, and it looks again then.
    queue->noteWaitsForEarlier(spaceID, eventID, awaited, next);
    bookkeeping().releaseEventWaiting(event);
    return true;
}

bool CSyncDelays::waitForFolder(
    AEvent *event, const QByteArray &folder, const QString &path, const QString &name)
{
    if (!event)
        return false;
    // Read first: a wait lets the event go.
    const quint32 spaceID = event->getSpaceID();
    if (!waitForEarlier(event, folder, path, name))
        return false;
    int held = 0;
    if (spaceSpells().admit(QStringLiteral("awaits-folder:%1").arg(spaceID), &held))
        QV_LOG(QtInfoMsg) << "events of space" << spaceID
                          << "wait for folders whose own events have not come yet, first" << path + name
                          << CSpaceSpellLog::THeldBack {held};
    return true;
}

void CSyncDelays::keepGivenUp(AEvent *event, const QByteArray &awaited, qint64 nowMs)
{
    // No look is due any more: only the arrival wakes it (and a restart feeds it once).
    const QDateTime never = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC).addYears(100);
    synchronizer()->noteWaitsForEarlier(event->getSpaceID(), event->getEventID(), awaited, never);
    bookkeeping().releaseEventWaiting(event);
}

bool CSyncDelays::waitIfEarlierUnknown(
    AEvent *event, const CException *e, const QString &path, const QString &name)
{
    const auto *unknown = dynamic_cast<const Exceptions::CDBEarlierUnknown *>(e);
    return unknown && waitForEarlier(event, unknown->awaited(), path, name);
}

void CSyncDelays::endWaitIfWaited(quint32 eventID)
{
    CSynchronizer *queue = synchronizer();
    quint32 spaceID = 0;
    if (!queue || !queue->takeWaited(eventID, spaceID))
        return;
    // A ledger row left behind is bounded by its kind and looked at no more once its row is gone.
    qvExceptionGuard(__FUNCTION__, "end a wait in the ledger", " (unknown exception)", [&] {
        CDBFileSystemAPI *db = dataBase();
        const QByteArray key = QByteArray::number(eventID);
        db->ledgerRemove(spaceID, ELedgerKind::eWaitingEvent, key);
        CDBAPI::SLedgerRow given;
        if (!db->ledgerGet(spaceID, ELedgerKind::eEventGivenUp, key, given))
            return;
        db->ledgerRemove(spaceID, ELedgerKind::eEventGivenUp, key);
        // The person was told it was given up: now that what it needed came, they are told so.
        QV_LOG(QtInfoMsg) << "event" << eventID << "of space" << spaceID << "for" << given.name
                          << "given up before: what it waited for came after all";
        bookkeeping().tellCameAfterAll(spaceID, given.detail, given.name);
    });
}

void CSyncDelays::loadWaitsOnce()
{
    CSynchronizer *queue = synchronizer();
    if (!queue || !queue->waitsToLoad())
        return;
    // The waits count the time they run from here on.
    const qint64 runStart = queue->currentTime().toMSecsSinceEpoch();
    // The waits kept from before this run, and the events given up but kept: their ends are told
    // to the ledger too.
    QList<QPair<quint32, quint32>> events;
    const qint64 farAhead = std::numeric_limits<qint64>::max() / 2;
    for (const ELedgerKind kind : {ELedgerKind::eWaitingEvent, ELedgerKind::eEventGivenUp}) {
        QList<CDBAPI::SLedgerRow> rows;
        if (!dataBase()->ledgerDue(0, kind, farAhead, cWaitsLoadedAtMost, rows))
            return;
        for (const CDBAPI::SLedgerRow &row : qAsConst(rows)) {
            bool ok = false;
            const quint32 eventID = row.key.toUInt(&ok);
            if (ok)
                events.append(qMakePair(eventID, quint32(row.spaceID)));
        }
    }
    queue->noteWaitedBefore(events);
    queue->setWaitsLoaded(runStart);
}

CLedgerSchedule CSyncDelays::waitSchedule()
{
    CIniFileSettings *settings = CIniFileSettings::instance();
    return settings ? settings->ledgerSchedule(ELedgerKind::eWaitingEvent)
                    : CLedgerSchedule(ELedgerKind::eWaitingEvent);
}

void CSyncDelays::startReDownloadBlob(const quint32 &spaceID, const quint32 &fileID, const QString &fileName)
{
    unsigned int syncStatus = 0;
    unsigned int downloadContent = 0;
    // A space that cannot be read is not asked to download anything.
    if (!CExternalSpaceController::instance()->getSpaceSyncStateForSpace(spaceID, syncStatus)
        || !CExternalSpaceController::instance()->getDownloadContentStatusForSpace(spaceID, downloadContent))
        return;
    if (syncStatus != 0 || (downloadContent & cDownloadContentMetaDataOnly) != 0)
        return;

    // Read without row locks (this look-up's flag is the other way round): nothing here is written
    // back, and no transaction is open.
    QList<QByteArray> globalIDs;
    if (!dataBase()->getAllUnarchivedVersionGlobalIDsByFileID(spaceID, fileID, globalIDs, true)) {
        QV_LOG_CRITICAL << "failed to get versionGlobalIDs for file" << spaceID << fileID << fileName;
        return;
    }
    for (const QByteArray &globalID : qAsConst(globalIDs)) {
        const QString globalVersionID = idText(globalID);
        // A blob given up as damaged is not fetched again: a new version of the file ends it.
        CDBVersionEntry version;
        if (dataBase()->getVersionEntryByGlobalID(spaceID, globalID, version) && version.isCorrupted()) {
            QV_LOG_DEBUG << "not fetched again, given up as damaged:" << globalVersionID;
            continue;
        }
        QV_LOG_DEBUG << "starting reDownload for vid:" << globalVersionID;
        emit worker().doReDownloadBlob(spaceID, globalVersionID, fileName);
        if ((downloadContent & C_SPACE_DOWNLOADCONTENT_ONLY_CURRENT) != 0)
            break;
    }
}

void CSyncDelays::startReDownloadBlob(
    const quint32 &spaceID, const QString &globalFileID, const QString &fileName)
{
    unsigned int fileID = 0;
    unsigned int currentVersionID = 0;
    QByteArray currentVersionGlobalID;
    // A file not found exactly once raises: the caller handles it.
    if (dataBase()->getIDsByGlobalFileID(
            spaceID, globalFileID.toLatin1(), fileID, currentVersionID, currentVersionGlobalID))
        startReDownloadBlob(spaceID, fileID, fileName);
}

void CSyncDelays::createDownloadFinishedEventAndDelay(
    const QString &globalSpaceID, const QString &globalVersionID, const quint32 &spaceID)
{
    std::unique_ptr<CEventDownloadFinished, IGuardedEmit::Releaser> event(new CEventDownloadFinished());
    qvExceptionGuard(__FUNCTION__, "queue a download finished event", " (unknown exception)", [&] {
        event->setGlobalSpaceID(globalSpaceID);
        event->setSpaceID(spaceID);
        event->setGlobalID(globalVersionID);
        event->setCreatorType(cCreatorTypeSynchronizer);
        event->setEventTimeStamp(context().currentTime());
        QByteArray serialized;
        if (!serializeFactory().writeToByteArray(event.get(), serialized)) {
            QV_LOG_CRITICAL << "failed to insert event in";
            return;
        }

        unsigned int syncStatus = 0;
        const bool silent
            = CExternalSpaceController::instance()->getSpaceSyncStateForSpace(spaceID, syncStatus)
            && syncStatus == 1;
        unsigned int eventID = 0;
        if (!dataBase()->insertEventIn(spaceID, serialized, eventID,
                silent ? C_EVENTIN_FLAGS_SYNCSTATE_SILENCE : C_EVENTIN_FLAGS_NOFLAGS,
                event->getGlobalCreatorID().toLatin1(), cWaiting)) {
            QV_LOG_CRITICAL << "failed to insert event in";
            return;
        }
        const CGlobalData *data = QV2GlobalData();
        if (silent
            || (data
                && event->getGlobalCreatorID().compare(data->getGlobalDeviceID(), Qt::CaseInsensitive) != 0))
            emit worker().eventInStarted(event->getClassTypeID());
        event->setEventID(eventID);
        if (!synchronizer()) {
            // No queue to take it: the stored row is loaded again at the next start.
            QV_LOG_CRITICAL << "no synchronizer queue for event" << eventID;
            return;
        }
        // The queue appends it behind the events already waiting and owns it from here.
        synchronizer()->onNewEvent(event.release());
    });
}

void CSyncDelays::createDownloadFinishedEventAndDelay(
    const QString &globalSpaceID, const quint32 &versionID, const quint32 &spaceID)
{
    try {
        // A version not found exactly once raises the database layer's exception: the caller's.
        QByteArray globalVersionID;
        if (!dataBase()->getGlobalVersionIDByID(spaceID, versionID, globalVersionID, false)) {
            QV_LOG_CRITICAL << "could not get globalVersionID by currentVersionID" << spaceID << versionID;
            return;
        }
        createDownloadFinishedEventAndDelay(globalSpaceID, idText(globalVersionID), spaceID);
    } catch (CException *) {
        throw;
    } catch (std::exception *e) {
        QV_LOG_CRITICAL << (e ? e->what() : "catched exception with null pointer");
        delete e;
    }
}
