// The user's folder commands: make a new folder (on disk here, or through the synchroniser when it
// cannot be made here), trash a folder with its contents, move and rename a folder.
#include "CGenerateEvent.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFolderCreated.h"
#include "EventsAndMessages/CEventFolderDeleted.h"
#include "EventsAndMessages/CEventFolderMoved.h"
#include "EventsAndMessages/CEventFolderRenamed.h"
#include "IniFile/CGlobalIDGenerator.h"
#include "dbapi/CDBAPI.h"
#include "fsapi/CFSOperations.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"

namespace {

// Live files and folders below a folder's path-and-name, at every depth.
QStringList generatorFolderContent(CDBAPI *db, quint32 spaceID, const QString &contentPath)
{
    QList<QString> ids;
    db->getExistingDirContentGlobalIDs(spaceID, contentPath, ids, false);
    return QStringList(ids);
}

} // namespace

void CGenerateEvent::onCreateNewDirectory(quint32 spaceID, quint32 targetParentFID, QString name)
{
    runAction(
        __FUNCTION__, "onCreateNewDirectory failed.", spaceID, CRightMap::eFileChange, [&](SAction &action) {
            const char *const function = "onCreateNewDirectory";
            QString spacePath;
            if (!CExternalSpaceController::instance()->getSpacePathForSpace(spaceID, spacePath)) {
                QV_LOG_IN(function, QtCriticalMsg) << "Could not get SpacePath for Space " << spaceID;
                return;
            }
            if (!isAcceptableName(function, name))
                return;
            const SRow parent = fileRow(spaceID, targetParentFID);
            const QString targetPath = pathAndName(parent.path, parent.name);
            const QString absolutePath = CPathOperations::makeAbsolutePath(spacePath, targetPath, false);
            const QString fullPath = absolutePath + name;
            QV_LOG_IN(function, QtDebugMsg) << "targetPath:" << targetPath;
            QV_LOG_IN(function, QtDebugMsg) << "absolutePath:" << absolutePath;
            QV_LOG_IN(function, QtDebugMsg) << "pathAndName:" << fullPath;
            // The folder is written here directly: it must stay inside the space, whatever links the
            // path holds.
            if (!CSpacePathGuard::isSafeRelativePath(targetPath)
                || !CSpacePathGuard::isInsideSpace(spacePath, targetPath, name)) {
                QV_LOG_IN(function, QtCriticalMsg) << "refused folder outside the space:" << fullPath;
                return;
            }

            bool byEvent = CPathOperations::isPathTooLong(spacePath, targetPath, name, true);
            if (!byEvent && !fileSystem()->directoryExists(absolutePath)) {
                QV_LOG_IN(function, QtCriticalMsg) << "Path doesn't exist:" << absolutePath;
                byEvent = true;
            }
            if (!byEvent) {
                const bool made = fileSystem()->createDirectory(
                    fullPath, QDateTime(), QDateTime(), QDateTime(), IFSOperations::eFSAttributeNone, false);
                QV_LOG_IN(function, QtDebugMsg) << made;
                return;
            }

            auto *event = new CEventFolderCreated();
            action.event = event;
            event->setLocalParentID(targetParentFID);
            // The new folder's identity for every member: the synchroniser records it under this id.
            event->setGlobalID(CGlobalIDGenerator::createGlobalID());
            event->setGlobalSpaceID(action.globalSpaceID);
            action.info = new CEventFileInfo();
            action.info->setFilePath(targetPath);
            action.info->setFileName(name);
            action.info->setFileTimeStamp(QDateTime::currentDateTimeUtc());
        });
}

void CGenerateEvent::onTrashDirectory(quint32 spaceID, quint32 fID, quint32 parentFID)
{
    const QDateTime deleted = QDateTime::currentDateTimeUtc();
    runAction(
        __FUNCTION__, "onTrashDirectory failed.", spaceID, CRightMap::eFileChange, [&](SAction &action) {
            auto *event = new CEventFolderDeleted();
            action.event = event;
            event->setLocalID(fID);
            event->setDeleteTimeStamp(deleted);
            action.info = new CEventFileInfo();

            const SRow folder = fileRow(spaceID, fID);
            const QString folderPath = pathAndName(folder.path, folder.name);
            const QByteArray parent = parentGlobalID(spaceID, parentFID);
            const QStringList content = generatorFolderContent(dataBase(), spaceID, folderPath);
            QV_LOG_IN("onTrashDirectory", QtDebugMsg) << "pathAndName:" << folderPath;
            QV_LOG_IN("onTrashDirectory", QtDebugMsg) << "globalFID:" << folder.globalID;
            QV_LOG_IN("onTrashDirectory", QtDebugMsg) << "globalParentFID" << parent;
            QV_LOG_IN("onTrashDirectory", QtDebugMsg) << "globalContentIDs" << content;

            fillRecord(action.info, folder);
            event->setGlobalSpaceID(action.globalSpaceID);
            event->setGlobalID(idText(folder.globalID));
            event->setParentGlobalID(idText(parent));
            event->addGlobalIDs(content);
        });
}

void CGenerateEvent::onMoveDirectory(
    quint32 spaceID, quint32 fID, quint32 sourceParentFID, quint32 targetParentFID)
{
    runAction(__FUNCTION__, "onMoveDirectory failed.", spaceID, CRightMap::eFileChange, [&](SAction &action) {
        auto *event = new CEventFolderMoved();
        action.event = event;
        event->setLocalID(fID);
        event->setLocalParentID(sourceParentFID);
        event->setTargetLocalParentID(targetParentFID);
        action.info = new CEventFileInfo();

        const SRow folder = fileRow(spaceID, fID);
        const QString sourcePath = pathAndName(folder.path, folder.name);
        const QByteArray source = parentGlobalID(spaceID, sourceParentFID);
        const SRow target = fileRow(spaceID, targetParentFID);
        const QStringList content = generatorFolderContent(dataBase(), spaceID, sourcePath);
        const QString targetPath = pathAndName(target.path, target.name);
        QV_LOG_IN("onMoveDirectory", QtDebugMsg) << "sourcePathAndName:" << sourcePath;
        QV_LOG_IN("onMoveDirectory", QtDebugMsg) << "targetPath:" << targetPath;
        QV_LOG_IN("onMoveDirectory", QtDebugMsg) << "globalFID:" << folder.globalID;
        QV_LOG_IN("onMoveDirectory", QtDebugMsg) << "globalSourceParentFID" << source;
        QV_LOG_IN("onMoveDirectory", QtDebugMsg) << "globalTargetParentFID" << target.globalID;
        // A folder cannot go into itself or below itself.
        if (targetPath.startsWith(sourcePath)) {
            QV_LOG_IN("onMoveDirectory", QtCriticalMsg)
                << "refused move of a folder into itself:" << targetPath;
            IGuardedEmit::deleteEvent(action.event);
            action.event = nullptr;
            return;
        }

        fillRecord(action.info, folder);
        event->setGlobalSpaceID(action.globalSpaceID);
        event->setGlobalID(idText(folder.globalID));
        event->setParentGlobalID(idText(source));
        event->setTargetParentGlobalID(idText(target.globalID));
        event->setNewPath(targetPath);
        event->addGlobalIDs(content);
    });
}

void CGenerateEvent::onRenameDirectory(quint32 spaceID, quint32 fID, quint32 parentFID, QString newName)
{
    runAction(
        __FUNCTION__, "onRenameDirectory failed.", spaceID, CRightMap::eFileChange, [&](SAction &action) {
            if (!isAcceptableName("onRenameDirectory", newName))
                return;
            auto *event = new CEventFolderRenamed();
            action.event = event;
            event->setLocalID(fID);
            event->setLocalParentID(parentFID);
            event->setNewFileName(newName);
            action.info = new CEventFileInfo();

            const SRow folder = fileRow(spaceID, fID);
            const QString folderPath = pathAndName(folder.path, folder.name);
            const QByteArray parent = parentGlobalID(spaceID, parentFID);
            const QStringList content = generatorFolderContent(dataBase(), spaceID, folderPath);
            QV_LOG_IN("onRenameDirectory", QtDebugMsg) << "pathAndName:" << folderPath;
            QV_LOG_IN("onRenameDirectory", QtDebugMsg) << "globalFID:" << folder.globalID;
            QV_LOG_IN("onRenameDirectory", QtDebugMsg) << "globalParentFID" << parent;

            fillRecord(action.info, folder);
            event->setGlobalSpaceID(action.globalSpaceID);
            event->setGlobalID(idText(folder.globalID));
            event->setParentGlobalID(idText(parent));
            event->addGlobalIDs(content);
        });
}
