#include "CDownLoadMessageListener.h"

#include "IniFile/CGlobalData.h"
#include "QV2DataModules/CExternalSpaceController.h"
#include "ReaderWriter/EventsAndMessages/CEventDownloadFinished.h"
#include "dbapi/CDBSpaceModelAPI.h"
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
    for (const QString &versionID : versionIDs) {
        if (!versionID.endsWith(QLatin1Char('M')))
            continue;
        std::unique_ptr<CEventUploadFinished, IGuardedEmit::Releaser> event(new CEventUploadFinished());
        event->setGlobalID(versionID);
        event->setGlobalCreatorID(deviceID);
        event->setSpaceID(spaceID);
        event->setGlobalSpaceID(globalSpaceID);
        emitEventCopy(&CDownLoadMessageListener::doNewEventForHistory, event.get());
    }
    QV_LOG_DEBUG << "uploaded: " << fileName << msgID << "this message must appear only once per file!!";
    removeDataBaseEntryTransferOut(spaceID, msgID);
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
