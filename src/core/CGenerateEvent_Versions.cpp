// The user's version commands: make a version current, delete a version, and decide a conflict
// (resolve it with one version, or ignore it).
#include "CGenerateEvent.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventVersionConflictIgnored.h"
#include "EventsAndMessages/CEventVersionCreatedResolvingConflict.h"
#include "EventsAndMessages/CEventVersionDeleted.h"
#include "EventsAndMessages/CEventVersionMakeCurrent.h"
#include "IniFile/CGlobalData.h"
#include "archiveManager/CArchiveManager.h"
#include "dbapi/CDBAPI.h"
#include "dbapi/CDBVersionEntry.h"
#include "threading/LogMessageTemplate.h"

#include <QFileInfo>

bool CGenerateEvent::fillClonedVersion(const char *function, const char *notArchivedText, SAction &action,
    quint32 fID, quint32 clonedVersionID, QString &clonedGlobalID, QString &fileGlobalID)
{
    action.info = new CEventFileInfo();
    const SRow file = fileRow(action.spaceID, fID);
    CDBVersionEntry version;
    dataBase()->getVersionEntryByLocalID(action.spaceID, clonedVersionID, version);
    if (!version.isArchived()) {
        // Only a version whose blob is here can be written into the folder again.
        QV_LOG_IN(function, QtCriticalMsg) << notArchivedText;
        IGuardedEmit::deleteEvent(action.event);
        action.event = nullptr;
        return false;
    }
    CEventFileInfo *info = action.info;
    fillRecord(info, file);
    info->setCompressed(version.isCompressed());
    info->setModificationTimeStamp(QDateTime::currentDateTimeUtc());
    info->setFileSize(version.getSize());

    clonedGlobalID = idText(version.getGlobalID());
    fileGlobalID = idText(file.globalID);
    const QString blob
        = CArchiveManager::getPathToFileInArchive(action.globalSpaceID, clonedGlobalID, true, true)
        + clonedGlobalID;
    const QFileInfo blobInfo(blob);
    const qint64 bytes = blobInfo.exists() ? blobInfo.size() : 0;
    info->setArchiveSizeInBytes(bytes);
    info->setArchiveSize(bytes >= 1024 ? bytes / 1024 : 1);
    return true;
}

void CGenerateEvent::onVersionMakeCurrent(
    quint32 spaceID, quint32 fID, QList<quint32> conflictedVersionIDs, quint32 clonedVersionID)
{
    QV_LOG_WARNING << "try to make version current" << fID << clonedVersionID;
    runAction(
        __FUNCTION__, "onVersionMakeCurrent failed.", spaceID, CRightMap::eFileChange, [&](SAction &action) {
            auto *event = new CEventVersionMakeCurrent();
            action.event = event;
            event->setRelatedFileLocalID(fID);
            event->setGlobalUserID(QV2GlobalData()->getGlobalDeviceID());
            event->setClonedVersionLocalID(clonedVersionID);
            event->setConflictedVersionLocalIDs(conflictedVersionIDs);
            QString cloned;
            QString file;
            if (!fillClonedVersion("onVersionMakeCurrent", "version to make current is not in archive",
                    action, fID, clonedVersionID, cloned, file))
                return;
            event->setGlobalSpaceID(action.globalSpaceID);
            event->setClonedVersionGlobalID(cloned);
            event->setRelatedFileGlobalID(file);
        });
}

void CGenerateEvent::onDeleteVersion(quint32 spaceID, quint32 fID, quint32 vID)
{
    const QDateTime deleted = QDateTime::currentDateTimeUtc();
    runAction(__FUNCTION__, "onDeleteVersion failed.", spaceID, CRightMap::eDeleteFileFinally,
        [&](SAction &action) {
            auto *event = new CEventVersionDeleted();
            action.event = event;
            event->setLocalID(fID);
            event->setDeleteTimeStamp(deleted);
            action.info = new CEventFileInfo();

            CDBVersionEntry version;
            dataBase()->getVersionEntryByLocalID(spaceID, vID, version);
            const QByteArray file = parentGlobalID(spaceID, version.getFileID());
            QV_LOG_IN("onDeleteVersion", QtDebugMsg)
                << "path:" << action.info->getFilePath() << "name:" << action.info->getFileName();
            QV_LOG_IN("onDeleteVersion", QtDebugMsg) << "globalVID:" << version.getGlobalID();
            QV_LOG_IN("onDeleteVersion", QtDebugMsg) << "globalParentFID" << file;

            action.info->setFilePath(QString());
            action.info->setFileName(QString());
            action.info->setFileTimeStamp(version.getCreated());
            event->setGlobalSpaceID(action.globalSpaceID);
            event->setGlobalID(idText(version.getGlobalID()));
            event->setParentGlobalID(idText(file));
        });
}

void CGenerateEvent::onIgnoreConflict(quint32 spaceID, quint32 fID, QList<quint32> conflictedVersionIDs)
{
    QV_LOG_DEBUG;
    runAction(
        __FUNCTION__, "onIgnoreConflict failed.", spaceID, CRightMap::eFileChange, [&](SAction &action) {
            auto *event = new CEventVersionConflictIgnored();
            action.event = event;
            event->setRelatedFileLocalID(fID);
            event->setGlobalUserID(QV2GlobalData()->getGlobalDeviceID());
            event->setConflictedVersionLocalIDs(conflictedVersionIDs);

            const QByteArray file = parentGlobalID(spaceID, fID);
            event->setGlobalSpaceID(action.globalSpaceID);
            event->setRelatedFileGlobalID(idText(file));
        });
}

void CGenerateEvent::onResolveConflict(quint32 spaceID, quint32 fID, QList<quint32> parentVersionIDs,
    QList<quint32> conflictedVersionIDs, quint32 clonedVersionID)
{
    QV_LOG_DEBUG;
    runAction(
        __FUNCTION__, "onResolveConflict failed.", spaceID, CRightMap::eFileChange, [&](SAction &action) {
            auto *event = new CEventVersionCreatedResolvingConflict();
            action.event = event;
            event->setRelatedFileLocalID(fID);
            event->setGlobalUserID(QV2GlobalData()->getGlobalDeviceID());
            event->setClonedVersionLocalID(clonedVersionID);
            event->setPrevVersionLocalIDs(parentVersionIDs);
            event->setConflictedVersionLocalIDs(conflictedVersionIDs);
            QString cloned;
            QString file;
            if (!fillClonedVersion("onResolveConflict", "resolving version is not in archive", action, fID,
                    clonedVersionID, cloned, file))
                return;
            event->setGlobalSpaceID(action.globalSpaceID);
            event->setClonedVersionGlobalID(cloned);
            event->setRelatedFileGlobalID(file);
        });
}
