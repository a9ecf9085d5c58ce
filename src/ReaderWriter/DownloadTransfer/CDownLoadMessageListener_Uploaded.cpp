#include "CDownLoadMessageListener.h"

#include "EventsAndMessages/CEventDownloadFinished.h"
#include "IniFile/CGlobalData.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "history/CHistoryFactory.h"
#include "history/CHistoryRelay.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QMutexLocker>

#include <memory>
#include <vector>

namespace {

// A deadlock or lock time-out makes the server roll the victim back: the package is finished
// again from the start, at once a few times, then after the retry policy's delays.
const int cUploadedAttempts = 4;

} // namespace

void CDownLoadMessageListener::onMessageFileUploaded(quint32 msgID, quint32 spaceID, const QString &fileName)
{
    QMutexLocker locker(&m_Mutex);
    if (m_State.loadAcquire() == eFinalized)
        return;
    QString globalSpaceID;
    if (!CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalSpaceID)) {
        // The space went meanwhile.
        QV_LOG_WARNING << "Could not get GlobalID " << spaceID;
        return;
    }
    const QString key = QStringLiteral("uploaded %1/%2").arg(spaceID).arg(fileName);
    for (int attempt = 1; attempt <= cUploadedAttempts; ++attempt) {
        if (finishUploadedPackage(msgID, spaceID, fileName, globalSpaceID, attempt == cUploadedAttempts)) {
            m_Retries.remove(key);
            m_UploadsAwaitingServer.remove(key);
            QV_LOG_DEBUG << "uploaded: " << fileName << msgID
                         << "this message must appear only once per file!!";
            return;
        }
        if (m_UploadedOutcomeUnknown) {
            // Done or not, the row will tell once the server answers: the finish is taken up
            // again then, and finds the row gone if it went through (its entries made once).
            QV_LOG_WARNING << "the finish of uploaded package" << fileName << "of space" << spaceID
                           << "is not known done: taken up again once the database answers";
            m_UploadsAwaitingServer.insert(key, {msgID, spaceID, fileName});
            return;
        }
    }
    // Left in the queue (state 777) the row would hold the space's uploads as pending until the
    // next start: it is offered again in this run.
    scheduleAgain(key, fileName, spaceID,
        [this, msgID, spaceID, fileName]() { onMessageFileUploaded(msgID, spaceID, fileName); });
}

bool CDownLoadMessageListener::finishUploadedPackage(
    quint32 msgID, quint32 spaceID, const QString &fileName, const QString &globalSpaceID, bool lastAttempt)
{
    const QString deviceID = QV2GlobalData()->getGlobalDeviceID();
    // The package's history entries are stored in the transaction that deletes its row: a crash
    // before the commit leaves the row (state 777), and the next start finishes the package with
    // its entries once; after the commit neither comes again. The row is deleted first: when it is
    // gone already (a notice for a package finished before, or a commit whose answer was lost)
    // no entry is made twice.
    QList<CHistoryItem> entries;
    bool removed = false;
    bool gone = false;
    bool retryable = false;
    m_UploadedOutcomeUnknown = false;
    const bool committed = qvExceptionGuardLevelled(
        __FUNCTION__, "removeDataBaseEntryTransferOut failed.", "Unkown exception.",
        [&]() {
            CDBSpaceModelAPI *db = dataBase();
            if (!m_HistoryEntries)
                m_HistoryEntries = std::make_unique<CHistoryFactory>(db);
            db->inTransaction([&] {
                entries.clear();
                removed = false;
                gone = false;
                if (!db->uploadPackageExists(spaceID, fileName)) {
                    gone = true;
                    QV_LOG_DEBUG << "uploaded package already finished:" << fileName << "spaceID" << spaceID;
                    return;
                }
                QList<QString> versionIDs;
                db->getPackageGlobalVersionIDs(spaceID, fileName, versionIDs);
                removed = db->deleteTransferOut(spaceID, msgID);
                if (!removed) {
                    QV_LOG_CRITICAL << "could not delete transferout:" << spaceID << msgID;
                    return;
                }
                // The row gone tells the commit: no mark of its own.
                db->dbConnection().markByOwnRow(
                    "tbl_transferout", QStringLiteral("SpaceID = ? AND ID = ?"), {spaceID, msgID}, false);
                // The package's entries are made together: their versions in one read, their rows
                // in one statement per table.
                std::vector<std::unique_ptr<CEventUploadFinished, IGuardedEmit::Releaser>> events;
                QList<AEvent *> burst;
                for (const QString &versionID : qAsConst(versionIDs)) {
                    if (!versionID.endsWith(QLatin1Char('M')))
                        continue;
                    events.emplace_back(new CEventUploadFinished());
                    CEventUploadFinished *event = events.back().get();
                    event->setGlobalID(versionID);
                    event->setGlobalCreatorID(deviceID);
                    event->setSpaceID(spaceID);
                    event->setGlobalSpaceID(globalSpaceID);
                    burst.append(event);
                }
                m_HistoryEntries->eventsInTransaction(burst, entries);
            });
        },
        [&](const CException *e) {
            retryable = CDBConnection::isRetryableError(e);
            m_UploadedOutcomeUnknown = CDBConnection::isOutcomeUnknown(e);
        },
        [&](const CException *e) {
            return CDBConnection::isOutcomeUnknown(e) || (!lastAttempt && CDBConnection::isRetryableError(e));
        });
    const QString key = QStringLiteral("uploaded %1/%2").arg(spaceID).arg(fileName);
    if (!committed) {
        // Its answer lost after the row's deletion: the entries are in the database exactly when
        // the row is gone, which the next finish finds out.
        if (m_UploadedOutcomeUnknown && removed)
            m_UploadEntriesUnsettled.insert(key, entries);
        // The server rolled the victim back; what the guard left open is ended before the next try.
        qvExceptionGuard(__FUNCTION__, "rollback after a failed attempt", "Unkown exception.", [&]() {
            CDBConnection &connection = dataBase()->dbConnection();
            if (connection.isInTransaction() || connection.isTransactionLost())
                connection.rollbackTransaction();
        });
        return !retryable && !m_UploadedOutcomeUnknown;
    }
    // A failed commit (its answer lost, or the entries rolled back) announces nothing. A row found
    // gone after such a commit says it went through: its entries are announced now, like those of
    // any finished package; a row still there made them anew.
    const QList<CHistoryItem> earlier = m_UploadEntriesUnsettled.take(key);
    const QList<CHistoryItem> made = removed ? entries : gone ? earlier : QList<CHistoryItem>();
    if (!made.isEmpty())
        emitAfterCommit([made]() { CHistoryRelay::instance()->announce(made); }, nullptr);
    return true;
}

bool CDownLoadMessageListener::createDownladFinishedEventAndEmit(const QString &globalID, quint32 spaceID)
{
    QString globalSpaceID;
    if (!CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalSpaceID)) {
        QV_LOG_WARNING << "Could not getGlobalIDForSpace" << spaceID;
        return false;
    }
    auto *event = new CEventDownloadFinished();
    event->setGlobalID(globalID);
    event->setSpaceID(spaceID);
    event->setGlobalSpaceID(globalSpaceID);
    if (!insertEventIntoEventInAndEmit(event)) {
        // The database's failure was told.
        QV_LOG_WARNING << "unable to insert event into eventIn";
        return false;
    }
    return true;
}
