#include "synchronizer/CFSJobSynchronizer.h"

// Placeholder bodies: replaced by the real members.
#include "ReaderWriter/EventsAndMessages/QVEvents.h"
#include "synchronizer/CSynchronizer.h"

CEventFirstFileCreated *CFSJobSynchronizer::createFirstFileCreatedEvent(CEventVersionCreated *event)
{
    Q_UNUSED(event);
    return nullptr;
}

CEventFileMoved *CFSJobSynchronizer::createFileMovedEvent(CEventFileUndeleted *event)
{
    Q_UNUSED(event);
    return nullptr;
}

CEventFileRenamed *CFSJobSynchronizer::createFileRenamedEvent(CEventFileUndeleted *event)
{
    Q_UNUSED(event);
    return nullptr;
}

CEventFileMovedAndRenamed *CFSJobSynchronizer::createFileMovedAndRenamedEvent(CEventFileUndeleted *event)
{
    Q_UNUSED(event);
    return nullptr;
}

CEventFileMoved *CFSJobSynchronizer::createFileMovedEvent(CEventFileRecoveredFromTrash *event)
{
    Q_UNUSED(event);
    return nullptr;
}

CEventFileRenamed *CFSJobSynchronizer::createFileRenamedEvent(CEventFileRecoveredFromTrash *event)
{
    Q_UNUSED(event);
    return nullptr;
}

CEventFileMovedAndRenamed *CFSJobSynchronizer::createFileMovedAndRenamedEvent(CEventFileRecoveredFromTrash *event)
{
    Q_UNUSED(event);
    return nullptr;
}

CEventFileMovedAndRenamed *CFSJobSynchronizer::createFileMovedAndRenamedEvent(CEventFileMoved *event, const QString &newName)
{
    Q_UNUSED(event);
    Q_UNUSED(newName);
    return nullptr;
}

CEventFolderMovedAndRenamed *CFSJobSynchronizer::createFolderMovedAndRenamedEvent(CEventFolderMoved *event, const QString &newName)
{
    Q_UNUSED(event);
    Q_UNUSED(newName);
    return nullptr;
}

bool CFSJobSynchronizer::forceUpdateSpaceVersion(quint32 spaceID, const QString &globalSpaceID)
{
    Q_UNUSED(spaceID);
    Q_UNUSED(globalSpaceID);
    return false;
}
