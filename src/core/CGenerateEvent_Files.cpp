// The user's file commands: trash, delete for good, delete on this device only, empty the trash,
// move and rename.
#include "CGenerateEvent.h"

#include "EventsAndMessages/CEventFileDeleted.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFileMoved.h"
#include "EventsAndMessages/CEventFileRenamed.h"
#include "dbapi/CDBAPI.h"
#include "threading/LogMessageTemplate.h"

void CGenerateEvent::onTrashFile(quint32 spaceID, quint32 fID, quint32 parentFID)
{
    const QDateTime deleted = QDateTime::currentDateTimeUtc();
    runAction(__FUNCTION__, "onTrashFile failed.", spaceID, CRightMap::eFileChange, [&](SAction &action) {
        auto *event = new CEventFileDeleted();
        action.event = event;
        event->setLocalID(fID);
        event->setLocalParentID(parentFID);
        event->setDeleteTimeStamp(deleted);
        fillFileEvent("onTrashFile", action, event, spaceID, fID, parentFID);
    });
}

void CGenerateEvent::fillFinalDeletion(const char *function, SAction &action, CEventFileDeletedFinally *event,
    quint32 fID, quint32 parentFID, const QDateTime &deleted)
{
    action.event = event;
    event->setLocalID(fID);
    event->setLocalParentID(parentFID);
    event->setDeleteTimeStamp(deleted);
    action.info = new CEventFileInfo();

    const SRow file = fileRow(action.spaceID, fID);
    QList<QByteArray> versions;
    // This look-up reads without locks when its flag is true.
    dataBase()->getAllVersionGlobalIDsByFileID(action.spaceID, fID, versions, true);
    QV_LOG_IN(function, QtDebugMsg) << "path:" << file.path << "name:" << file.name;
    QV_LOG_IN(function, QtDebugMsg) << "globalFID:" << file.globalID;

    fillRecord(action.info, file);
    event->setGlobalSpaceID(action.globalSpaceID);
    event->setGlobalID(idText(file.globalID));
    for (const QByteArray &version : versions)
        event->addGlobalID(idText(version));
}

void CGenerateEvent::onDeleteFile(quint32 spaceID, quint32 fID, quint32 parentFID)
{
    const QDateTime deleted = QDateTime::currentDateTimeUtc();
    runAction(
        __FUNCTION__, "onDeleteFile failed.", spaceID, CRightMap::eDeleteFileFinally, [&](SAction &action) {
            // A file is deleted for good only out of the trash; the state is read again here, since
            // the trash may have changed since the user's list was made.
            if (!isTrashed(spaceID, fID)) {
                QV_LOG_IN("onDeleteFile", QtCriticalMsg) << "file is not in the trash, not deleted:" << fID;
                return;
            }
            fillFinalDeletion(
                "onDeleteFile", action, new CEventFileDeletedFinally(), fID, parentFID, deleted);
        });
}

void CGenerateEvent::onDeleteFileLocally(quint32 spaceID, quint32 fID, quint32 parentFID)
{
    const QDateTime deleted = QDateTime::currentDateTimeUtc();
    // Only this device's copy goes: no right of the space is needed.
    runAction(
        __FUNCTION__, "onDeleteFileLocally failed.", spaceID, CRightMap::ERightFlags(), [&](SAction &action) {
            fillFinalDeletion(
                "onDeleteFileLocally", action, new CEventFileDeletedLocally(), fID, parentFID, deleted);
        });
}

void CGenerateEvent::onDeleteTrash(quint32 spaceID, QList<quint32> &fIDs)
{
    // One event per file, each with its own lock, checks and failures.
    for (int i = 0; i < fIDs.size(); ++i)
        onDeleteFile(spaceID, fIDs.at(i), 0);
}

void CGenerateEvent::onMoveFile(
    quint32 spaceID, quint32 fID, quint32 sourceParentFID, quint32 targetParentFID)
{
    runAction(__FUNCTION__, "onMoveFile failed.", spaceID, CRightMap::eFileChange, [&](SAction &action) {
        auto *event = new CEventFileMoved();
        action.event = event;
        event->setLocalID(fID);
        event->setLocalParentID(sourceParentFID);
        event->setTargetLocalParentID(targetParentFID);
        action.info = new CEventFileInfo();

        const SRow file = fileRow(spaceID, fID);
        const QByteArray source = parentGlobalID(spaceID, sourceParentFID);
        const SRow target = fileRow(spaceID, targetParentFID);
        const QString targetPath = pathAndName(target.path, target.name);
        QV_LOG_IN("onMoveFile", QtDebugMsg) << "sourcePath:" << file.path << "name:" << file.name;
        QV_LOG_IN("onMoveFile", QtDebugMsg) << "targetPath:" << targetPath;
        QV_LOG_IN("onMoveFile", QtDebugMsg) << "globalFID:" << file.globalID;
        QV_LOG_IN("onMoveFile", QtDebugMsg) << "globalSourceParentFID" << source;
        QV_LOG_IN("onMoveFile", QtDebugMsg) << "globalTargetParentFID" << target.globalID;

        fillRecord(action.info, file);
        event->setGlobalSpaceID(action.globalSpaceID);
        event->setGlobalID(idText(file.globalID));
        event->setParentGlobalID(idText(source));
        event->setTargetParentGlobalID(idText(target.globalID));
        event->setNewPath(targetPath);
    });
}

void CGenerateEvent::onRenameFile(quint32 spaceID, quint32 fID, quint32 parentFID, QString newName)
{
    runAction(__FUNCTION__, "onRenameFile failed.", spaceID, CRightMap::eFileChange, [&](SAction &action) {
        if (!isAcceptableName("onRenameFile", newName))
            return;
        auto *event = new CEventFileRenamed();
        action.event = event;
        event->setLocalID(fID);
        event->setLocalParentID(parentFID);
        event->setNewFileName(newName);
        fillFileEvent("onRenameFile", action, event, spaceID, fID, parentFID);
    });
}
