// Applying received undeletions and recoveries: a trashed file back into a
// folder, with the folders it needs.
#include "CDBFileSystemAPI.h"

#include "EventsAndMessages/CEventFileRecoveredFromTrash.h"
#include "EventsAndMessages/CEventFileUndeleted.h"

namespace {
// CurrentVersionInFSID of a live folder row: present in the space folder.
const unsigned int cFolderPresentInFS = 4294967295u;
} // namespace

bool CDBFileSystemAPI::untrashFile(CEventFileUndeleted *event)
{
    if (!event)
        qvThrowAssert("event", __FILE__, __LINE__);
    const unsigned int spaceID = event->getSpaceID();
    const SReceivedTreePlace place = receivedTreePlace(event);
    const QString newName = event->getNewName();
    const QString newPath = event->getNewPath();
    const QString targetGlobalID = event->getTargetParentGlobalID();
    requireAcceptableReceivedName(__FUNCTION__, newName);
    return inFileTreeFrame([&]() -> bool {
        const SReceivedTreeRow target
            = requireReceivedTreeFolder(__FUNCTION__, spaceID, targetGlobalID, newPath);
        const SReceivedTreeRow file
            = requireReceivedTreeEntry(__FUNCTION__, spaceID, event->getGlobalID(), place, false);
        bool result = false;
        if (file.isDeleted)
            result = restoreReceivedTreeFile(__FUNCTION__, spaceID, file, target.contentPath(), newName);
        bool ran = false;
        const bool confirmed = confirmReceivedTreeName(event, spaceID, file.localID, ran);
        return ran ? confirmed : result;
    });
}

bool CDBFileSystemAPI::recoverFile(CEventFileRecoveredFromTrash *event)
{
    if (!event)
        qvThrowAssert("event", __FILE__, __LINE__);
    const unsigned int spaceID = event->getSpaceID();
    const SReceivedTreePlace place = receivedTreePlace(event);
    const QStringList folderGlobalIDs = event->getTargetParentGlobalIDs();
    requireAcceptableReceivedName(__FUNCTION__, place.name);
    return inFileTreeFrame([&]() -> bool {
        bool result = false;
        QString workingPath = place.path;
        bool haveFolder = false;
        for (const QString &folderGlobalID : folderGlobalIDs) {
            const SReceivedTreeRow folder
                = requireReceivedTreeFolder(__FUNCTION__, spaceID, folderGlobalID, workingPath);
            if (folder.isDeleted) {
                // A live folder that took its place meanwhile is not doubled.
                requireReceivedTreeNameFree(__FUNCTION__, spaceID, folder.path, folder.name, folder.localID);
                result = untrashFileEntry(folder.localID)
                    && setCurrentVersionInFS(spaceID, folder.localID, cFolderPresentInFS);
            }
            workingPath = folder.contentPath();
            haveFolder = true;
        }
        const SReceivedTreeRow file
            = requireReceivedTreeEntry(__FUNCTION__, spaceID, event->getGlobalID(), place, false);
        // Without folders the file returns to the folder it was trashed from:
        // a path taken from the event is never stored.
        if (!haveFolder)
            workingPath = file.path;
        if (file.isDeleted)
            result = restoreReceivedTreeFile(__FUNCTION__, spaceID, file, workingPath, place.name);
        bool ran = false;
        const bool confirmed = confirmReceivedTreeName(event, spaceID, file.localID, ran);
        return ran ? confirmed : result;
    });
}
