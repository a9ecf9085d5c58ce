// Applying received deletions: files and folders into the trash, versions or
// whole files removed for good.
#include "CDBFileSystemAPI.h"

#include "EventsAndMessages/CEventFileDeleted.h"
#include "EventsAndMessages/CEventFolderDeleted.h"
#include "threading/LogMessageTemplate.h"

namespace {
const unsigned char cUserInterfaceCreator = 6;

QList<QByteArray> latin1List(const QStringList &texts)
{
    QList<QByteArray> bytes;
    bytes.reserve(texts.size());
    for (const QString &text : texts)
        bytes.append(text.toLatin1());
    return bytes;
}
} // namespace

bool CDBFileSystemAPI::trashFile(CEventFileDeleted *event)
{
    if (!event)
        qvThrowAssert("event", __FILE__, __LINE__);
    const unsigned int spaceID = event->getSpaceID();
    const SReceivedTreePlace place = receivedTreePlace(event);
    const QDateTime trashTime = event->getDeleteTimeStamp();
    return inFileTreeFrame([&]() -> bool {
        requireReceivedTreeFolder(__FUNCTION__, spaceID, event->getParentGlobalID(), place.path);
        const SReceivedTreeRow file
            = requireReceivedTreeEntry(__FUNCTION__, spaceID, event->getGlobalID(), place, false);
        if (file.isDeleted)
            return false;
        return trashFileEntry(file.localID, trashTime);
    });
}

bool CDBFileSystemAPI::trashDirectory(CEventFolderDeleted *event)
{
    if (!event)
        qvThrowAssert("event", __FILE__, __LINE__);
    const unsigned int spaceID = event->getSpaceID();
    const SReceivedTreePlace place = receivedTreePlace(event);
    const QDateTime trashTime = event->getDeleteTimeStamp();
    const QString globalID = event->getGlobalID();
    const QString parentGlobalID = event->getParentGlobalID();
    const QStringList listed = event->getGlobalFileIDs();
    return inFileTreeFrame([&]() -> bool {
        const SReceivedTreeRow parent
            = requireReceivedTreeFolder(__FUNCTION__, spaceID, parentGlobalID, place.path);
        const QString parentContentPath = parent.contentPath();
        const SReceivedTreeRow folder
            = requireReceivedTreeEntry(__FUNCTION__, spaceID, globalID, place, true);
        if (place.path != parentContentPath) {
            QV_LOG_WARNING << " ---- Attempt to trash Directory ------------- "
                           << "GlobalFileID:" << globalID << "ParentGlobalFileID:" << parentGlobalID
                           << "SourcePath(parentDirPath):" << parentContentPath
                           << "Path(from event):" << place.path
                           << " ---------------------------------------------- ";
        }
        // What lies below the folder is found where the folder's own row is:
        // an entry the user has moved out of it meanwhile stays where it is.
        const QString contentPath = folder.contentPath();
        bool result = false;
        if (!folder.isDeleted) {
            QList<unsigned int> contentIDs;
            if (getExistingDirContentIDs(spaceID, contentPath, contentIDs, true)) {
                QList<QVariant> ids {QVariant(folder.localID)};
                for (unsigned int id : contentIDs)
                    ids.append(QVariant(id));
                result = trashFileEntries(ids, trashTime);
            } else {
                result = trashFileEntry(folder.localID, trashTime);
            }
        }
        const QHash<QString, SReceivedTreeRow> listedRows = findReceivedTreeRows(spaceID, listed);
        QSet<QString> handled;
        for (const QString &listedID : listed) {
            const auto found = listedRows.constFind(listedID);
            // An id listed twice is handled once: the row read no longer shows it trashed.
            if (found == listedRows.constEnd() || found->isDeleted || !insertOnce(handled, listedID))
                continue;
            const SReceivedTreeRow &row = *found;
            if (!row.path.startsWith(contentPath)) {
                QV_LOG_WARNING << "listed entry lies outside the deleted folder, left alone:" << listedID;
                continue;
            }
            result = trashFileEntry(row.localID, trashTime);
        }
        return result;
    });
}

bool CDBFileSystemAPI::deleteFileFinally(CEventFileDeletedFinally *event, QList<QString> &versionGlobalIDs)
{
    if (!event)
        qvThrowAssert("event", __FILE__, __LINE__);
    const unsigned int spaceID = event->getSpaceID();
    const SReceivedTreePlace place = receivedTreePlace(event);
    const QString globalID = event->getGlobalID();
    const QList<QByteArray> listed = latin1List(event->getGlobalVersionIDs());
    const bool fromUserInterface = event->getCreatorType() == cUserInterfaceCreator;
    return inFileTreeFrame([&]() -> bool {
        // A folder row is never removed this way: its content would be left
        // without a folder.
        const SReceivedTreeRow file = requireReceivedTreeEntry(__FUNCTION__, spaceID, globalID, place, false);
        const unsigned int fileID = file.localID;
        QList<QByteArray> all;
        QList<QByteArray> deleted;
        // These two lock the rows they read when their flag is false.
        getAllVersionGlobalIDsByFileID(spaceID, fileID, all, false);
        getAllDeletedVersionGlobalIDsByFileID(spaceID, fileID, deleted, false);
        QV_LOG_DEBUG << "deleteFileFinally" << globalID << "all versions:" << all << "listed:" << listed;

        if (listed != all)
            return deleteReceivedVersions(
                spaceID, fileID, fromUserInterface, listed, all, deleted, versionGlobalIDs);

        deleteTransferLoadEntriesByFileID(spaceID, fileID);
        deleteTransferOutEntriesByFileID(spaceID, fileID);
        if (fromUserInterface) {
            deleteNotificationMessageByFileID(spaceID, fileID);
            for (const QByteArray &versionID : listed) {
                if (deleted.contains(versionID))
                    continue;
                versionGlobalIDs.append(QString::fromLatin1(versionID));
                addVersionToDelete(spaceID, versionID, false);
            }
        }
        deleteVersionMetaEntriesByFileID(spaceID, fileID);
        deleteParentVersionEntriesByFileID(spaceID, fileID);
        deleteVersionEntriesByFileID(spaceID, fileID);
        resetHistoryEntriesByFileID(spaceID, fileID);
        deleteFileMetaEntriesByFileID(spaceID, fileID);
        return deleteFileEntryByFileID(spaceID, fileID);
    });
}

bool CDBFileSystemAPI::deleteReceivedVersions(unsigned int spaceID, unsigned int fileID,
    bool fromUserInterface, const QList<QByteArray> &listed, const QList<QByteArray> &all,
    const QList<QByteArray> &deleted, QList<QString> &versionGlobalIDs)
{
    QList<unsigned int> conflicted;
    const bool wasConflicted = versionConflictsExists(spaceID, fileID, conflicted, true);
    QList<QByteArray> remaining = all;
    for (const QByteArray &versionGlobalID : listed) {
        remaining.removeAll(versionGlobalID);
        unsigned int versionID = 0;
        // Only the file's own versions: a version of another file named in
        // the event is not this event's to remove.
        if (!all.contains(versionGlobalID)
            || !globalVersionIDExists(spaceID, versionGlobalID, versionID, true)) {
            QV_LOG_WARNING << "globalVersionID to delete finally not found"
                           << QString::fromLatin1(versionGlobalID);
            continue;
        }
        deleteTransferLoadEntry(spaceID, versionGlobalID);
        if (!fromUserInterface) {
            deleteNotificationMessageByFileID(spaceID, fileID);
            if (!deleted.contains(versionGlobalID)) {
                versionGlobalIDs.append(QString::fromLatin1(versionGlobalID));
                addVersionToDelete(spaceID, versionGlobalID, false);
            }
        }
        deleteVersionMetaEntries(spaceID, fileID, versionID);
        deleteParentVersionEntry(spaceID, fileID, versionID);
        deleteVersionEntry(spaceID, fileID, versionID);
        resetHistoryEntriesByVersionID(spaceID, fileID, versionID);
    }
    deleteFileMetaEntriesByFileID(spaceID, fileID);

    if (deleted == remaining) {
        // Only versions in the trash are left: the file goes with them.
        for (const QByteArray &versionGlobalID : deleted) {
            unsigned int versionID = 0;
            if (!globalVersionIDExists(spaceID, versionGlobalID, versionID, true))
                continue;
            deleteVersionMetaEntries(spaceID, fileID, versionID);
            deleteParentVersionEntry(spaceID, fileID, versionID);
            deleteVersionEntry(spaceID, fileID, versionID);
        }
        resetHistoryEntriesByFileID(spaceID, fileID);
        return deleteFileEntryByFileID(spaceID, fileID);
    }

    bool result = renumberVersions(spaceID, fileID);
    QList<unsigned int> stillConflicted;
    // The bit is cleared only where it is set: a file whose mark was already
    // gone would otherwise fail the whole removal.
    if (wasConflicted && !versionConflictsExists(spaceID, fileID, stillConflicted, true)
        && isFileConflicted(spaceID, fileID, true))
        result = unsetConflicted(spaceID, fileID);
    return result;
}
