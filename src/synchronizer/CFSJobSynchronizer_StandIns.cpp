#include "synchronizer/CFSJobSynchronizer.h"

#include "ReaderWriter/EventsAndMessages/QVEvents.h"
#include "synchronizer/CSynchronizer.h"
#include "threading/LogMessageTemplate.h"

// The handlers that apply received file, version, folder and trash events to the space folder are
// not available yet. Until they are, each lets go of its event and keeps the event's incoming row,
// so nothing is lost: the stored row is applied once they exist.

namespace {

bool standIn(CFSJobSynchronizer *self, AEvent *event, const char *handler)
{
    QV_LOG_WARNING << handler << "is not available yet; the event keeps its incoming row";
    self->releaseEventKeepRow(event);
    return false;
}

} // namespace

bool CFSJobSynchronizer::processCreateFileEvent(CEventFirstFileCreated *event)
{
    return standIn(this, event, __FUNCTION__);
}

bool CFSJobSynchronizer::processDeleteFileEvent(CEventFileDeleted *event)
{
    return standIn(this, event, __FUNCTION__);
}

bool CFSJobSynchronizer::processRenameFileEvent(CEventFileRenamed *event)
{
    return standIn(this, event, __FUNCTION__);
}

bool CFSJobSynchronizer::processMoveFileEvent(CEventFileMoved *event)
{
    return standIn(this, event, __FUNCTION__);
}

bool CFSJobSynchronizer::processMoveAndRenameFileEvent(CEventFileMovedAndRenamed *event)
{
    return standIn(this, event, __FUNCTION__);
}

bool CFSJobSynchronizer::processCreateVersionEvent(CEventVersionCreated *event)
{
    return standIn(this, event, __FUNCTION__);
}

bool CFSJobSynchronizer::processCreateVersionResolvingConflict(CEventVersionCreatedResolvingConflict *event, quint32 &fileID)
{
    Q_UNUSED(fileID);
    return standIn(this, event, __FUNCTION__);
}

bool CFSJobSynchronizer::processGuiCreateVersionResolvingConflict(CEventVersionCreatedResolvingConflict *event)
{
    return standIn(this, event, __FUNCTION__);
}

bool CFSJobSynchronizer::processIgnoreVersionConflict(CEventVersionConflictIgnored *event)
{
    return standIn(this, event, __FUNCTION__);
}

bool CFSJobSynchronizer::processGuiIgnoreVersionConflict(CEventVersionConflictIgnored *event)
{
    return standIn(this, event, __FUNCTION__);
}

bool CFSJobSynchronizer::processVersionMakeCurrent(CEventVersionMakeCurrent *event, quint32 &fileID)
{
    Q_UNUSED(fileID);
    return standIn(this, event, __FUNCTION__);
}

bool CFSJobSynchronizer::processGuiVersionMakeCurrent(CEventVersionMakeCurrent *event)
{
    return standIn(this, event, __FUNCTION__);
}

bool CFSJobSynchronizer::processDeleteDirectoryEvent(CEventFolderDeleted *event)
{
    return standIn(this, event, __FUNCTION__);
}

bool CFSJobSynchronizer::processRenameDirectoryEvent(CEventFolderRenamed *event)
{
    return standIn(this, event, __FUNCTION__);
}

bool CFSJobSynchronizer::processMoveDirectoryEvent(CEventFolderMoved *event)
{
    return standIn(this, event, __FUNCTION__);
}

bool CFSJobSynchronizer::processMoveAndRenameDirectoryEvent(CEventFolderMovedAndRenamed *event)
{
    return standIn(this, event, __FUNCTION__);
}

