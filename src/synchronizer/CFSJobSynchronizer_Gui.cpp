// The user's own actions in this program's GUI: each is applied by the received-event handler of
// its class and recorded as an outgoing event on the road of CSyncOwnEvents.
#include "synchronizer/CFSJobSynchronizer.h"
#include "synchronizer/CSyncOwnEvents.h"

#include "EventsAndMessages/QVEvents.h"

bool CFSJobSynchronizer::processGuiDeleteFileEvent(CEventFileDeleted *event)
{
    const quint32 spaceID = event ? event->getSpaceID() : 0;
    return ownEvents().reportGuiTrashing(spaceID,
        ownEvents().recordOwnGuiEvent(
            event, __FUNCTION__, [&] { return processDeleteFileEvent(event); },
            CSyncOwnEvents::trashedItemFolder));
}

bool CFSJobSynchronizer::processGuiRenameFileEvent(CEventFileRenamed *event)
{
    return ownEvents().recordOwnGuiEvent(event, __FUNCTION__, [&] { return processRenameFileEvent(event); });
}

bool CFSJobSynchronizer::processGuiUndeleteFileEvent(CEventFileUndeleted *event)
{
    const quint32 spaceID = event ? event->getSpaceID() : 0;
    return ownEvents().reportGuiTrashing(spaceID,
        ownEvents().recordOwnGuiEvent(
            event, __FUNCTION__, [&] { return processUndeleteFileEvent(event); },
            [](AEvent *copy) { return static_cast<CEventFileUndeleted *>(copy)->getNewPath(); }));
}

bool CFSJobSynchronizer::processGuiMoveFileEvent(CEventFileMoved *event)
{
    return ownEvents().recordOwnGuiEvent(event, __FUNCTION__, [&] { return processMoveFileEvent(event); });
}

bool CFSJobSynchronizer::processGuiMoveAndRenameFileEvent(CEventFileMovedAndRenamed *event)
{
    return ownEvents().recordOwnGuiEvent(
        event, __FUNCTION__, [&] { return processMoveAndRenameFileEvent(event); });
}

bool CFSJobSynchronizer::processGuiCreateDirectoryEvent(CEventFolderCreated *event)
{
    return ownEvents().recordOwnGuiEvent(
        event, __FUNCTION__, [&] { return processCreateDirectoryEvent(event); });
}

bool CFSJobSynchronizer::processGuiDeleteDirectoryEvent(CEventFolderDeleted *event)
{
    const quint32 spaceID = event ? event->getSpaceID() : 0;
    return ownEvents().reportGuiTrashing(spaceID,
        ownEvents().recordOwnGuiEvent(
            event, __FUNCTION__, [&] { return processDeleteDirectoryEvent(event); },
            CSyncOwnEvents::trashedItemFolder));
}

bool CFSJobSynchronizer::processGuiRenameDirectoryEvent(CEventFolderRenamed *event)
{
    return ownEvents().recordOwnGuiEvent(
        event, __FUNCTION__, [&] { return processRenameDirectoryEvent(event); });
}

bool CFSJobSynchronizer::processGuiMoveDirectoryEvent(CEventFolderMoved *event)
{
    return ownEvents().recordOwnGuiEvent(
        event, __FUNCTION__, [&] { return processMoveDirectoryEvent(event); });
}

bool CFSJobSynchronizer::processGuiMoveAndRenameDirectoryEvent(CEventFolderMovedAndRenamed *event)
{
    return ownEvents().recordOwnGuiEvent(
        event, __FUNCTION__, [&] { return processMoveAndRenameDirectoryEvent(event); });
}

bool CFSJobSynchronizer::processGuiDeleteFileFinallyEvent(CEventFileDeletedFinally *event)
{
    return ownEvents().recordOwnGuiEvent(
        event, __FUNCTION__, [&] { return processDeleteFileFinallyEvent(event); });
}

bool CFSJobSynchronizer::processGuiRecoverFileFromTrashEvent(CEventFileRecoveredFromTrash *event)
{
    const quint32 spaceID = event ? event->getSpaceID() : 0;
    return ownEvents().reportGuiTrashing(spaceID,
        ownEvents().recordOwnGuiEvent(
            event, __FUNCTION__, [&] { return processRecoverFileFromTrashEvent(event); },
            [](AEvent *copy) {
                CEventFileInfo *info = copy->getFileInfo();
                return info ? info->getFilePath() : QString();
            }));
}
