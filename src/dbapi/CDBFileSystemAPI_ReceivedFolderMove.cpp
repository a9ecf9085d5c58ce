// Applying received folder renames and moves: the folder's row, the live rows
// below it and the listed rows in the trash below it follow; a move into a
// trashed folder takes the live subtree into the trash.
#include "CDBFileSystemAPI.h"

#include "EventsAndMessages/CEventFolderMoved.h"
#include "EventsAndMessages/CEventFolderRenamed.h"
#include "threading/LogMessageTemplate.h"

#include <QDateTime>

bool CDBFileSystemAPI::renameDirectory(CEventFolderRenamed *event)
{
    if (!event)
        qvThrowAssert("event", __FILE__, __LINE__);
    SReceivedFolderChange change;
    change.newName = event->getNewFileName();
    change.listed = event->getGlobalFileIDs();
    requireAcceptableReceivedName(__FUNCTION__, change.newName);
    return applyReceivedFolderChange(__FUNCTION__, event, change);
}

bool CDBFileSystemAPI::moveDirectory(CEventFolderMoved *event)
{
    if (!event)
        qvThrowAssert("event", __FILE__, __LINE__);
    SReceivedFolderChange change;
    change.move = true;
    change.targetGlobalID = event->getTargetParentGlobalID();
    change.eventNewPath = event->getNewPath();
    change.listed = event->getGlobalFileIDs();
    return applyReceivedFolderChange(__FUNCTION__, event, change);
}

bool CDBFileSystemAPI::moveAndRenameDirectory(CEventFolderMovedAndRenamed *event)
{
    if (!event)
        qvThrowAssert("event", __FILE__, __LINE__);
    SReceivedFolderChange change;
    change.move = true;
    change.targetGlobalID = event->getTargetParentGlobalID();
    change.eventNewPath = event->getNewPath();
    change.newName = event->getNewName();
    change.listed = event->getGlobalFileIDs();
    requireAcceptableReceivedName(__FUNCTION__, change.newName);
    return applyReceivedFolderChange(__FUNCTION__, event, change);
}

QString CDBFileSystemAPI::movedReceivedTreePath(
    const QString &path, const QString &oldContentPath, const QString &newContentPath)
{
    // Only the leading part that is the folder's own content path is
    // replaced, byte for byte; anything else is not below the folder.
    if (!path.startsWith(oldContentPath))
        return QString();
    return newContentPath + path.mid(oldContentPath.size());
}

bool CDBFileSystemAPI::applyReceivedFolderChange(
    const char *function, CEventsFile *event, const SReceivedFolderChange &change)
{
    const unsigned int spaceID = event->getSpaceID();
    const SReceivedTreePlace place = receivedTreePlace(event);
    const QString globalID = event->getGlobalID();
    const QString parentGlobalID = event->getParentGlobalID();
    const bool rename = !change.newName.isNull();
    return inFileTreeFrame([&]() -> bool {
        const SReceivedTreeRow parent
            = requireReceivedTreeFolder(function, spaceID, parentGlobalID, place.path);
        const SReceivedTreeRow folder = requireReceivedTreeEntry(function, spaceID, globalID, place, true);
        // The rows below the folder are found where the folder's own row is.
        const QString oldContentPath = folder.contentPath();
        const QString name = rename ? change.newName : folder.name;
        QString holderPath = folder.path;
        SReceivedTreeRow target;
        if (change.move) {
            target = requireReceivedTreeFolder(function, spaceID, change.targetGlobalID, change.eventNewPath);
            holderPath = target.contentPath();
            if (holderPath != change.eventNewPath) {
                QV_LOG_IN(function, QtWarningMsg) << "TargetPath in DB:" << holderPath;
                QV_LOG_IN(function, QtWarningMsg) << "TargetPath from Event:" << change.eventNewPath;
            }
            // A folder never moves into itself or below itself.
            if (target.localID == folder.localID || holderPath.startsWith(oldContentPath))
                throwFileSystemError(function,
                    QStringLiteral("Error: Directory %1%2 cannot be moved into its own subtree %3. [%4]")
                        .arg(folder.path, folder.name, holderPath, connectionName()),
                    "Target lies inside the moved Directory");
            if (!target.isDeleted)
                requireReceivedTreeNameFree(function, spaceID, holderPath, name, folder.localID);
        } else {
            const QString sourcePath = parent.contentPath();
            if (sourcePath != place.path) {
                QV_LOG_IN(function, QtWarningMsg)
                    << " ---- Attempt to rename Directory ------------- "
                    << "GlobalFileID:" << globalID << "ParentGlobalFileID:" << parentGlobalID
                    << "SourcePath(parentDirPath):" << sourcePath << "Path(from event):" << place.path
                    << " ---------------------------------------------- ";
            }
            // A live folder is always checked, so that no two live rows share
            // a place; only the folder's own row is no clash.
            if (!parent.isDeleted || !folder.isDeleted)
                requireReceivedTreeNameFree(function, spaceID, holderPath, name, folder.localID);
        }
        const QString newContentPath = localChangeContentPath(holderPath, name);
        const bool intoTrash = change.move && target.isDeleted && !folder.isDeleted;

        // The live rows below (with their ids for a move), read before the
        // folder's row changes.
        SLocalChangeSubtree subtree;
        if (!folder.isDeleted) {
            subtree = readLocalChangeSubtree(function, spaceID, folder.path, folder.name, change.move);
            if (change.move && !rename && !subtree.contentPaths.isEmpty()) {
                QV_LOG_IN(function, QtDebugMsg) << subtree.contentPaths;
                QV_LOG_IN(function, QtDebugMsg) << subtree.contentIDs;
            }
        }

        CDBFileEntry entry;
        entry.setID(folder.localID);
        entry.setSpaceID(spaceID);
        CDBFileEntry changed;
        changed.setSpaceID(spaceID);
        changed.setPath(holderPath);
        changed.setName(name);
        bool result = false;
        if (change.move && rename)
            result = moveAndRenameFileEntry(entry, changed, true);
        else if (change.move)
            result = moveFileEntry(entry, changed, true);
        else
            result = renameFileEntry(entry, changed, true);
        bool ran = false;
        const bool confirmed = confirmReceivedTreeName(event, spaceID, folder.localID, ran);
        if (ran)
            result = confirmed;

        const QDateTime trashTime = QDateTime::currentDateTimeUtc();
        if (intoTrash) {
            QV_LOG_IN(function, QtWarningMsg)
                << "Directory" << folder.path << folder.name << "is not deleted, target path" << holderPath
                << "is deleted ! --> trashing dir";
            result = trashFileEntry(folder.localID, trashTime);
        }
        // The live rows below: one update per distinct Path.
        result = rewriteLocalChangeSubtree(function, spaceID, subtree, newContentPath, result);
        // The listed rows below the folder that the subtree does not reach:
        // those in the trash (and, for a folder in the trash, all of them).
        const QHash<QString, SReceivedTreeRow> listedRows
            = findReceivedTreeRows(spaceID, change.listed, !folder.isDeleted);
        QSet<QString> handled;
        for (const QString &listedID : change.listed) {
            const auto found = listedRows.constFind(listedID);
            // An id listed twice is handled once: the row read no longer shows where it is now.
            if (found == listedRows.constEnd() || (!folder.isDeleted && !found->isDeleted)
                || !insertOnce(handled, listedID))
                continue;
            const SReceivedTreeRow &row = *found;
            const QString moved = movedReceivedTreePath(row.path, oldContentPath, newContentPath);
            if (moved.isNull()) {
                QV_LOG_IN(function, QtWarningMsg)
                    << "listed entry lies outside the folder, left alone:" << listedID;
                continue;
            }
            CDBFileEntry listedEntry;
            listedEntry.setID(row.localID);
            listedEntry.setSpaceID(spaceID);
            CDBFileEntry listedTarget;
            listedTarget.setSpaceID(spaceID);
            listedTarget.setPath(moved);
            result = moveFileEntry(listedEntry, listedTarget, true);
        }
        if (intoTrash && !subtree.contentIDs.isEmpty()) {
            QList<QVariant> ids;
            for (unsigned int id : subtree.contentIDs)
                ids.append(QVariant(id));
            result = trashFileEntries(ids, trashTime);
        }
        return result;
    });
}
