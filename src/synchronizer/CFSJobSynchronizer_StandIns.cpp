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

bool CFSJobSynchronizer::processRenameDirectoryEvent(CEventFolderRenamed *event)
{
    return standIn(this, event, __FUNCTION__);
}
