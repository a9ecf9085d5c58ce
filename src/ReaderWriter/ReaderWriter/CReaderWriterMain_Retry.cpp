// The incoming events the synchroniser held back (skipped 7, delayed 6, blob exchange delayed 5)
// are taken up again: at every start, on the held-back period, when the database server answers
// again and when the synchroniser asks (room again for its exchange). While the exchange into a
// space folder waits for room on its file system, every retry but the start's leaves that folder's
// events to the room watch: each try would only meet the full disk again, per held file. Room on
// one file system takes up the folders on it, not those of another that is still full.
#include "CReaderWriterMain.h"

#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventDownloadFinished.h"
#include "EventsAndMessages/CEventsFile.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBEventInEntry.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "fsapi/CDiskFull.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QHash>

#include <algorithm>

namespace {

constexpr quint32 cRetryStatusReady = 1;
constexpr quint32 cRetryStatusBlobDelayed = 5;
constexpr quint32 cRetryStatusDelayed = 6;
constexpr quint32 cRetryStatusSkipped = 7;
// The creator type of the user's own actions in this program's GUI.
constexpr unsigned char cOwnGuiCreatorType = 6;

QList<quint32> retrySpacesOf(const QList<CDBEventInEntry> &rows)
{
    QList<quint32> spaces;
    for (const CDBEventInEntry &row : rows) {
        if (!spaces.contains(row.getSpaceID()))
            spaces.append(row.getSpaceID());
    }
    return spaces;
}

// Events whose blob the synchroniser waits for: a download-finished event takes their place.
bool retryWaitsForBlob(quint32 classTypeID)
{
    switch (classTypeID) {
    case 5:
    case 20:
    case 23:
    case 25:
    case 59:
    case 62:
        return true;
    default:
        return false;
    }
}

} // namespace

void CReaderWriterMain::onRetryExchanges()
{
    CDiskFull *disk = CDiskFull::instance();
    if (!disk->isFull(CDiskFull::eExchange)) {
        retryExchanges({});
        return;
    }
    // Judged by the file system of each space folder: a folder on one where the exchange waits
    // for room and no look found any since waits on; one on another goes on. A space whose folder
    // cannot be looked at is taken up as before, too.
    QHash<quint32, bool> judged;
    retryExchanges([disk, &judged](quint32 spaceID) {
        auto known = judged.constFind(spaceID);
        if (known != judged.constEnd())
            return known.value();
        QString root;
        quint64 device = 0;
        const bool waits = CExternalSpaceController::instance()->getSpacePathForSpace(spaceID, root)
            && CDiskFull::fileSystemOf(root, device) && disk->waitsForRoom(CDiskFull::eExchange, device);
        if (waits)
            QV_LOG_DEBUG << "the held events of space" << spaceID << "wait for room, not for the period";
        judged.insert(spaceID, waits);
        return waits;
    });
}

void CReaderWriterMain::retryExchanges(const std::function<bool(quint32)> &leave)
{
    qvExceptionGuard(__FUNCTION__, "onRetryExchanges failed.", " Unkown exception.", [&] {
        const ASerializeFactory factory;
        retryHeldBack(cRetryStatusSkipped, factory, leave);
        retryHeldBack(cRetryStatusDelayed, factory, leave);
        retryBlobExchanges(factory, leave);
        // A held event's join may have been applied unseen, or its bound run out.
        emit doReleaseHeldEvents(0);
    });
}

void CReaderWriterMain::retryExchangesOnPeriod()
{
    onRetryExchanges();
}

void CReaderWriterMain::onDataBaseAnswering()
{
    // Before the start, the start takes them up; a stop under way or done takes nothing up.
    if (m_InWorkerWait || m_Terminating || (state() != eStarting && state() != eReady))
        return;
    QV_LOG_DEBUG << "the database answers again: the held-back events go on";
    onRetryExchanges();
}

void CReaderWriterMain::retryHeldBack(
    quint32 status, const ASerializeFactory &factory, const std::function<bool(quint32)> &leave)
{
    QList<CDBEventInEntry> rows;
    if (!dataBase()->getAllEventsInDelayedList(rows, status) || rows.isEmpty())
        return;
    if (leave)
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                       [&](const CDBEventInEntry &row) { return leave(row.getSpaceID()); }),
            rows.end());
    // Every space that has rows in this state is taken up, not only the oldest row's.
    for (const quint32 space : retrySpacesOf(rows)) {
        dataBase()->setSpaceError(space, 0);
        dataBase()->updateEventsStateInByOldState(space, cRetryStatusReady, status);
        emit doActivateDelayedSyncSpace(space);
    }
    for (const CDBEventInEntry &row : qAsConst(rows)) {
        if (AEvent *event = eventOfRow(row, factory, true))
            onLoadedNewEvent(event);
    }
}

void CReaderWriterMain::retryBlobExchanges(
    const ASerializeFactory &factory, const std::function<bool(quint32)> &leave)
{
    QList<CDBEventInEntry> rows;
    if (!dataBase()->getAllEventsInDelayedList(rows, cRetryStatusBlobDelayed) || rows.isEmpty())
        return;
    if (leave)
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                       [&](const CDBEventInEntry &row) { return leave(row.getSpaceID()); }),
            rows.end());
    for (const quint32 space : retrySpacesOf(rows))
        emit doActivateDelayedSyncSpace(space);
    for (const CDBEventInEntry &row : qAsConst(rows)) {
        AEvent *waiting = eventOfRow(row, factory, false);
        if (!waiting)
            continue;
        // The user's own action (a restore from the trash waiting for its content) is applied
        // again as itself: a download-finished event in its place would drop the action.
        if (!retryWaitsForBlob(waiting->getClassTypeID())
            || waiting->getCreatorType() == cOwnGuiCreatorType) {
            // Routed as it is; the row keeps its state.
            waiting->setEventID(row.getID());
            onLoadedNewEvent(waiting);
            continue;
        }
        CEventDownloadFinished *finished = new CEventDownloadFinished();
        finished->setSpaceID(waiting->getSpaceID());
        finished->setPlatform(waiting->getPlatform());
        finished->setEventTimeStamp(waiting->getEventTimeStamp());
        finished->setGlobalCreatorID(waiting->getGlobalCreatorID());
        finished->setGlobalSpaceID(waiting->getGlobalSpaceID());
        finished->setGlobalUserID(waiting->getGlobalUserID());
        finished->setEventID(waiting->getEventID());
        if (waiting->getClassTypeID() == 59)
            finished->setGlobalID(static_cast<CEventDownloadFinished *>(waiting)->getGlobalID());
        else if (const CEventsFile *file = dynamic_cast<const CEventsFile *>(waiting))
            finished->setGlobalID(file->getGlobalID());
        QByteArray bytes;
        factory.writeToByteArray(finished, bytes);
        const quint32 spaceID = waiting->getSpaceID();
        const QByteArray creator = waiting->getGlobalCreatorID().toLatin1();
        IGuardedEmit::deleteEvent(waiting);
        unsigned int newID = 0;
        if (!replaceWaitingRow(spaceID, row.getID(), bytes, creator, newID)) {
            IGuardedEmit::deleteEvent(finished);
            continue;
        }
        emit doEventInStarted(finished->getClassTypeID());
        finished->setEventID(newID);
        onLoadedNewEvent(finished);
    }
}

bool CReaderWriterMain::replaceWaitingRow(quint32 spaceID, unsigned int rowID, const QByteArray &bytes,
    const QByteArray &creator, unsigned int &newID)
{
    // One transaction: written apart, a stop or an answer lost between the two writes would leave
    // the waiting row beside its replacement, and the next retry would make a second
    // download-finished event of the same version.
    CDBSpaceModelAPI *db = dataBase();
    bool inserted = false;
    bool unknown = false;
    bool gone = false;
    const bool done = qvExceptionGuardLevelled(
        __FUNCTION__, "replace a waiting row", " Unkown exception.",
        [&] {
            inserted = db->inTransactionAllOrNothing([&] {
                // Only the waiting row this transaction deletes gives way: one another statement
                // took since it was read (applied, or replaced by another retry) has its event
                // already, and a replacement would be a second one.
                bool deleted = false;
                if (!db->deleteEventIn(spaceID, rowID, deleted))
                    return false;
                if (!deleted) {
                    gone = true;
                    return false;
                }
                if (!db->insertEventIn(spaceID, bytes, newID, 0, creator, cRetryStatusReady))
                    return false;
                // The replacement row tells the commit: only this transaction makes it, while other
                // statements delete waiting rows too.
                db->dbConnection().markByOwnRow(
                    "tbl_eventin", QStringLiteral("SpaceID = ? AND ID = ?"), {spaceID, newID}, true);
                return true;
            });
        },
        [&](const CException *e) { unknown = CDBConnection::isOutcomeUnknown(e); },
        [](const CException *e) {
            return CDBConnection::isOutcomeUnknown(e) || CDBConnection::isRetryableError(e);
        });
    if (done && inserted)
        return true;
    if (done && gone) {
        QV_LOG_DEBUG << "the waiting row" << rowID << "of space" << spaceID
                     << "went before its replacement: nothing to replace";
        return false;
    }
    if (unknown) {
        // Whether the replacement went in is known once the server answers: the space's stored
        // events are fed again then. A replacement that went in is routed by that feed; a waiting
        // row that stayed is replaced by the next retry.
        emit doStoredEventsFeedFailed(spaceID);
    } else if (done) {
        // The waiting row stays: its event is not lost, the next retry replaces it.
        QV_LOG_CRITICAL << "failed to insert event in";
    }
    return false;
}
