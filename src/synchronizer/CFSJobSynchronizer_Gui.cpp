#include "synchronizer/CFSJobSynchronizer.h"

// Placeholder bodies: replaced by the real members.
#include "ReaderWriter/EventsAndMessages/QVEvents.h"
#include "synchronizer/CSynchronizer.h"

bool CFSJobSynchronizer::processGuiDeleteFileEvent(CEventFileDeleted *event)
{
    Q_UNUSED(event);
    return false;
}

bool CFSJobSynchronizer::processGuiRenameFileEvent(CEventFileRenamed *event)
{
    Q_UNUSED(event);
    return false;
}

bool CFSJobSynchronizer::processGuiUndeleteFileEvent(CEventFileUndeleted *event)
{
    Q_UNUSED(event);
    return false;
}

bool CFSJobSynchronizer::processGuiMoveFileEvent(CEventFileMoved *event)
{
    Q_UNUSED(event);
    return false;
}

bool CFSJobSynchronizer::processGuiMoveAndRenameFileEvent(CEventFileMovedAndRenamed *event)
{
    Q_UNUSED(event);
    return false;
}

bool CFSJobSynchronizer::processGuiCreateDirectoryEvent(CEventFolderCreated *event)
{
    Q_UNUSED(event);
    return false;
}

bool CFSJobSynchronizer::processGuiDeleteDirectoryEvent(CEventFolderDeleted *event)
{
    Q_UNUSED(event);
    return false;
}

bool CFSJobSynchronizer::processGuiRenameDirectoryEvent(CEventFolderRenamed *event)
{
    Q_UNUSED(event);
    return false;
}

bool CFSJobSynchronizer::processGuiMoveDirectoryEvent(CEventFolderMoved *event)
{
    Q_UNUSED(event);
    return false;
}

bool CFSJobSynchronizer::processGuiMoveAndRenameDirectoryEvent(CEventFolderMovedAndRenamed *event)
{
    Q_UNUSED(event);
    return false;
}

bool CFSJobSynchronizer::processGuiDeleteFileFinallyEvent(CEventFileDeletedFinally *event)
{
    Q_UNUSED(event);
    return false;
}

bool CFSJobSynchronizer::processGuiRecoverFileFromTrashEvent(CEventFileRecoveredFromTrash *event)
{
    Q_UNUSED(event);
    return false;
}
