#include "CDownLoadMessageListener.h"

#include "IniFile/CGlobalData.h"
#include "QV2DataModules/CExternalSpaceController.h"
#include "ReaderWriter/EventsAndMessages/CEventDownloadFinished.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "history/CHistoryFactory.h"
#include "history/CHistoryRelay.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QMutexLocker>

#include <memory>

void CDownLoadMessageListener::onMessageFileUploaded(quint32 msgID, quint32 spaceID, const QString &fileName)
{
    QMutexLocker locker(&m_Mutex);
    if (m_State.loadAcquire() == eFinalized)
        return;
    QString globalSpaceID;
    if (!CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalSpaceID)) {
        QV_LOG_CRITICAL << "Could not get GlobalID " << spaceID;
        return;
    }
    QList<QString> versionIDs;
    bool packageKnown = true;
    qvExceptionGuard(__FUNCTION__, "getPackageGlobalVersionIDs failed.", "Unkown exception.", [&]() {
        if (!dataBase()->uploadPackageExists(spaceID, fileName)) {
            QV_LOG_WARNING << "uploadPackageExists failed" << fileName << "spaceID" << spaceID;
            packageKnown = false;
            return;
        }
        dataBase()->getPackageGlobalVersionIDs(spaceID, fileName, versionIDs);
    });
    if (!packageKnown)
        return;
    const QString deviceID = QV2GlobalData()->getGlobalDeviceID();
    // The package's history entries are stored in the transaction that deletes its row: a crash
    // before the commit leaves the row (state 777), and the next start finishes the package with
    // its entries once; after the commit neither comes again.
    QList<CHistoryItem> entries;
    bool removed = false;
    const bool committed = qvExceptionGuard(__FUNCTION__, "removeDataBaseEntryTransferOut failed.", "Unkown exception.", [&]() {
        CDBSpaceModelAPI *db = dataBase();
        if (!m_HistoryEntries)
            m_HistoryEntries = std::make_unique<CHistoryFactory>(db);
        db->inTransaction([&] {
            entries.clear();
            for (const QString &versionID : qAsConst(versionIDs)) {
                if (!versionID.endsWith(QLatin1Char('M')))
                    continue;
                std::unique_ptr<CEventUploadFinished, IGuardedEmit::Releaser> event(new CEventUploadFinished());
                event->setGlobalID(versionID);
                event->setGlobalCreatorID(deviceID);
                event->setSpaceID(spaceID);
                event->setGlobalSpaceID(globalSpaceID);
                CHistoryItem item;
                if (m_HistoryEntries->eventInTransaction(event.get(), item) == CHistoryFactory::eStored)
                    entries.append(item);
            }
            removed = db->deleteTransferOut(spaceID, msgID);
            if (!removed)
                QV_LOG_CRITICAL << "could not delete transferout:" << spaceID << msgID;
        });
    });
    // A failed commit (its answer lost, or the entries rolled back for the next start to make
    // again) announces nothing: the row's deletion ran in the body before the commit.
    if (committed && removed && !entries.isEmpty())
        emitAfterCommit([entries]() { CHistoryRelay::instance()->announce(entries); }, nullptr);
    QV_LOG_DEBUG << "uploaded: " << fileName << msgID << "this message must appear only once per file!!";
}

bool CDownLoadMessageListener::createDownladFinishedEventAndEmit(const QString &globalID, quint32 spaceID)
{
    QString globalSpaceID;
    if (!CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalSpaceID)) {
        QV_LOG_CRITICAL << "Could not getGlobalIDForSpace" << spaceID;
        return false;
    }
    auto *event = new CEventDownloadFinished();
    event->setGlobalID(globalID);
    event->setSpaceID(spaceID);
    event->setGlobalSpaceID(globalSpaceID);
    if (!insertEventIntoEventInAndEmit(event)) {
        QV_LOG_CRITICAL << "unable to insert event into eventIn";
        return false;
    }
    return true;
}
