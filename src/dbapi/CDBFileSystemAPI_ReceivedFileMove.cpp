// Applying received file renames and moves: the file's row follows, and for a
// move its trash state follows the target folder's.
#include "CDBFileSystemAPI.h"

#include "EventsAndMessages/CEventFileMoved.h"
#include "EventsAndMessages/CEventFileRenamed.h"
#include "threading/LogMessageTemplate.h"

#include <QDateTime>

bool CDBFileSystemAPI::renameFile(CEventFileRenamed *event)
{
    if (!event)
        qvThrowAssert("event", __FILE__, __LINE__);
    const unsigned int spaceID = event->getSpaceID();
    const SReceivedTreePlace place = receivedTreePlace(event);
    const QString newName = event->getNewFileName();
    const QString globalID = event->getGlobalID();
    const QString parentGlobalID = event->getParentGlobalID();
    requireAcceptableReceivedName(__FUNCTION__, newName);
    return inFileTreeFrame([&]() -> bool {
        const SReceivedTreeRow parent
            = requireReceivedTreeFolder(__FUNCTION__, spaceID, parentGlobalID, place.path);
        const SReceivedTreeRow file = requireReceivedTreeEntry(__FUNCTION__, spaceID, globalID, place, false);
        if (!parent.isDeleted) {
            const QString parentPath = parent.contentPath();
            if (parentPath != place.path) {
                QV_LOG_WARNING << " ---- Attempt to rename File ------------- "
                               << "GlobalFileID:" << globalID << "ParentGlobalFileID:" << parentGlobalID
                               << "SourcePath(parentDirPath):" << parentPath
                               << "Path(from event):" << place.path
                               << " ---------------------------------------------- ";
            }
        }
        // The row keeps its Path: the name is checked where the file lies.
        // A live file is always checked, so that no two live rows share a
        // place; only the file's own row is no clash.
        if (!parent.isDeleted || !file.isDeleted)
            requireReceivedTreeNameFree(__FUNCTION__, spaceID, file.path, newName, file.localID);
        CDBFileEntry entry;
        entry.setID(file.localID);
        entry.setSpaceID(spaceID);
        CDBFileEntry target;
        target.setSpaceID(spaceID);
        target.setName(newName);
        bool result = renameFileEntry(entry, target, true);
        bool ran = false;
        const bool confirmed = confirmReceivedTreeName(event, spaceID, file.localID, ran);
        if (ran)
            result = confirmed;
        return result;
    });
}

bool CDBFileSystemAPI::moveFile(CEventFileMoved *event, bool &trashStateChanged)
{
    if (!event)
        qvThrowAssert("event", __FILE__, __LINE__);
    return moveReceivedFile(__FUNCTION__, event, QString(), trashStateChanged);
}

bool CDBFileSystemAPI::moveAndRenameFile(CEventFileMovedAndRenamed *event, bool &trashStateChanged)
{
    if (!event)
        qvThrowAssert("event", __FILE__, __LINE__);
    const QString newName = event->getNewName();
    requireAcceptableReceivedName(__FUNCTION__, newName);
    // The name check refuses an empty name, so it never reads as a plain move.
    return moveReceivedFile(__FUNCTION__, event, newName, trashStateChanged);
}

bool CDBFileSystemAPI::moveReceivedFile(
    const char *function, CEventFileMoved *event, const QString &newName, bool &trashStateChanged)
{
    const unsigned int spaceID = event->getSpaceID();
    const SReceivedTreePlace place = receivedTreePlace(event);
    const QString newPath = event->getNewPath();
    const bool rename = !newName.isNull();
    // The caller's flag changes only when the whole move has been applied.
    bool stateChanged = false;
    bool stateStepRan = false;
    const bool applied = inFileTreeFrame([&]() -> bool {
        requireReceivedTreeFolder(function, spaceID, event->getParentGlobalID(), place.path);
        const SReceivedTreeRow file
            = requireReceivedTreeEntry(function, spaceID, event->getGlobalID(), place, false);
        const SReceivedTreeRow target
            = requireReceivedTreeFolder(function, spaceID, event->getTargetParentGlobalID(), newPath);
        const QString targetPath = target.contentPath();
        if (targetPath != newPath) {
            QV_LOG_IN(function, QtWarningMsg) << "TargetPath in DB:" << targetPath;
            QV_LOG_IN(function, QtWarningMsg) << "TargetPath from Event:" << newPath;
        }
        const QString name = rename ? newName : file.name;
        if (!target.isDeleted)
            requireReceivedTreeNameFree(function, spaceID, targetPath, name, file.localID);

        CDBFileEntry entry;
        entry.setID(file.localID);
        entry.setSpaceID(spaceID);
        CDBFileEntry moved;
        moved.setSpaceID(spaceID);
        moved.setPath(targetPath);
        bool result = false;
        if (rename) {
            moved.setName(name);
            result = moveAndRenameFileEntry(entry, moved, true);
        } else {
            result = moveFileEntry(entry, moved, true);
        }
        bool ran = false;
        const bool confirmed = confirmReceivedTreeName(event, spaceID, file.localID, ran);
        if (ran)
            result = confirmed;

        if (file.isDeleted && !target.isDeleted) {
            QV_LOG_IN(function, QtWarningMsg) << "File" << file.path << file.name << "is deleted, target path"
                                              << targetPath << "is not deleted ! --> untrashing file";
            result = untrashFileEntry(file.localID);
            stateChanged = result;
            stateStepRan = true;
        } else if (!file.isDeleted && target.isDeleted) {
            QV_LOG_IN(function, QtWarningMsg)
                << "File" << file.path << file.name << "is not deleted, target path" << targetPath
                << "is deleted ! --> trashing file";
            result = trashFileEntry(file.localID, QDateTime::currentDateTimeUtc());
            stateChanged = result;
            stateStepRan = true;
        }
        return result;
    });
    if (stateStepRan)
        trashStateChanged = stateChanged;
    return applied;
}
