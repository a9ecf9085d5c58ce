// Bringing trashed files back: to the folder they were trashed from (with the trashed folders above
// them listed for recovery), or into a folder and under a name the user chose.
#include "CGenerateEvent.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFileRecoveredFromTrash.h"
#include "EventsAndMessages/CEventFileUndeleted.h"
#include "dbapi/CDBAPI.h"
#include "misc/CPathOperations.h"
#include "misc/CSpacePathGuard.h"
#include "threading/CException.h"
#include "threading/LogMessageTemplate.h"

namespace {

// Restoring needs the right to restore and the right to change the space's files.
const CRightMap::ERightFlags cRestoreRights
    = CRightMap::ERightFlags(CRightMap::eRestoreFile) | CRightMap::eFileChange;

} // namespace

void CGenerateEvent::onRecoverFileFromTrash(quint32 spaceID, quint32 fID)
{
    runAction(__FUNCTION__, "onRecoverFileFromTrash failed.", spaceID, cRestoreRights, [&](SAction &action) {
        const char *const function = "onRecoverFileFromTrash";
        action.info = new CEventFileInfo();
        CDBAPI *db = dataBase();
        const SRow file = fileRow(spaceID, fID);
        QV_LOG_IN(function, QtDebugMsg) << "SpaceID:" << spaceID << "FileID:" << fID;
        QV_LOG_IN(function, QtDebugMsg) << "Path:" << file.path << "Name:" << file.name;

        unsigned int targetID = 0;
        QByteArray targetGlobalID;
        bool undelete = false;
        QList<unsigned int> localIDs;
        QStringList globalIDs;
        if (file.path == QLatin1String("/")) {
            QV_LOG_IN(function, QtDebugMsg) << "deleted path = root, untrashing file ...";
            db->getRootFileEntryInfo(spaceID, targetID, targetGlobalID, false);
            undelete = true;
        } else {
            QStringList paths;
            QStringList names;
            if (!CPathOperations::generateScatteredPathHierarchy(file.path, paths, names, false, true)) {
                QV_LOG_IN(function, QtCriticalMsg);
                return;
            }
            QV_LOG_IN(function, QtDebugMsg) << "pathComponents:" << paths;
            QV_LOG_IN(function, QtDebugMsg) << "nameComponents:" << names;
            if (paths.isEmpty() || names.isEmpty() || paths.size() != names.size()) {
                QV_LOG_IN(function, QtCriticalMsg);
                return;
            }
            const QString parentPath = paths.takeLast();
            const QString parentName = names.takeLast();
            if (db->directoryExists(spaceID, parentPath, parentName, targetID, targetGlobalID, false)) {
                QV_LOG_IN(function, QtDebugMsg) << "deleted path exists, untrashing file ...";
                undelete = true;
            } else {
                QV_LOG_IN(function, QtDebugMsg) << "path (partially) deleted, recovering file from trash ...";
                QV_LOG_IN(function, QtDebugMsg) << "ParentPath:" << parentPath << "ParentName:" << parentName;
                unsigned int id = 0;
                QByteArray globalID;
                db->getDeletedDirEntryIDs(spaceID, parentPath, parentName, id, globalID, false);
                localIDs.append(id);
                globalIDs.append(idText(globalID));
                if (!paths.isEmpty() && !names.isEmpty()) {
                    // The root is never part of the recovery.
                    paths.removeFirst();
                    names.removeFirst();
                }
                while (!paths.isEmpty() && !names.isEmpty()) {
                    const QString path = paths.takeLast();
                    const QString name = names.takeLast();
                    QV_LOG_IN(function, QtDebugMsg) << "ParentPath:" << path << "ParentName:" << name;
                    if (!db->directoryExists(spaceID, path, name, id, globalID, false)) {
                        try {
                            db->getDeletedDirEntryIDs(spaceID, path, name, id, globalID, false);
                        } catch (CException *e) {
                            // The folder came back meanwhile: it needs no recovery.
                            if (!db->directoryExists(spaceID, path, name, id, globalID, false))
                                throw;
                            if (e) {
                                QV_LOG_IN(function, QtCriticalMsg) << e->what();
                                delete e;
                            }
                            continue;
                        }
                    }
                    localIDs.append(id);
                    globalIDs.append(idText(globalID));
                }
                QV_LOG_IN(function, QtDebugMsg) << "TargetParentLocalIDs:" << localIDs;
                QV_LOG_IN(function, QtDebugMsg) << "TargetParentGlobalIDs:" << globalIDs;
                undelete = globalIDs.isEmpty();
            }
        }

        fillRecord(action.info, file);
        if (undelete) {
            auto *event = new CEventFileUndeleted();
            action.event = event;
            event->setLocalID(fID);
            event->setLocalParentID(0);
            event->setTargetLocalParentID(targetID);
            event->setTargetParentGlobalID(idText(targetGlobalID));
            event->setNewPath(file.path);
            event->setNewName(file.name);
            event->setGlobalSpaceID(action.globalSpaceID);
            event->setGlobalID(idText(file.globalID));
        } else {
            auto *event = new CEventFileRecoveredFromTrash();
            action.event = event;
            event->setLocalID(fID);
            event->setLocalParentID(localIDs.first());
            event->setParentGlobalID(globalIDs.first());
            event->addTargetParentLocalIDs(localIDs);
            event->addTargetParentGlobalIDs(globalIDs);
            event->setGlobalSpaceID(action.globalSpaceID);
            event->setGlobalID(idText(file.globalID));
        }
    });
}

void CGenerateEvent::onRecoverFilesFromTrash(quint32 spaceID, QList<quint32> fIDs)
{
    for (int i = 0; i < fIDs.size(); ++i)
        onRecoverFileFromTrash(spaceID, fIDs.at(i));
}

void CGenerateEvent::onUntrashFile(
    quint32 spaceID, quint32 fID, quint32 sourceParentFID, quint32 targetParentFID, QString newName)
{
    runAction(__FUNCTION__, "onUntrashFile failed.", spaceID, cRestoreRights, [&](SAction &action) {
        if (!newName.isEmpty() && !isAcceptableName("onUntrashFile", newName))
            return;
        auto *event = new CEventFileUndeleted();
        action.event = event;
        event->setLocalID(fID);
        event->setLocalParentID(sourceParentFID);
        event->setTargetLocalParentID(targetParentFID);
        event->setNewName(newName);
        action.info = new CEventFileInfo();

        const SRow file = fileRow(spaceID, fID);
        const SRow target = fileRow(spaceID, targetParentFID);
        const QString targetPath = pathAndName(target.path, target.name);
        QV_LOG_IN("onUntrashFile", QtDebugMsg) << "sourcePath:" << file.path << "sourceName:" << file.name;
        QV_LOG_IN("onUntrashFile", QtDebugMsg) << "targetPath:" << targetPath;
        QV_LOG_IN("onUntrashFile", QtDebugMsg) << "globalFID:" << file.globalID;
        QV_LOG_IN("onUntrashFile", QtDebugMsg) << "globalTargetParentFID" << target.globalID;

        fillRecord(action.info, file);
        if (newName.isEmpty())
            event->setNewName(file.name);
        event->setGlobalSpaceID(action.globalSpaceID);
        event->setGlobalID(idText(file.globalID));
        event->setTargetParentGlobalID(idText(target.globalID));
        event->setNewPath(targetPath);
    });
}
