// Slots of the core that the program declares but wires to no signal: a comment on a selected
// version and a deletion of a selected file go through their own slots (onAddComment, the file
// commands of the main controller), and the file events reach the core through the history. They
// stay for callers that connect them; the one that receives an event releases its hold on it.
#include "CCore.h"

#include "EventsAndMessages/AEvent.h"

void CCore::onFileEvent(AEvent *newEvent)
{
    // Not kept: the hold is released so that the event does not stay in memory.
    IGuardedEmit::deleteEvent(newEvent);
}

void CCore::onSelectedVForAddComment(quint32 spaceID, quint32 versionID, quint32 fileID)
{
    Q_UNUSED(fileID);
    Q_UNUSED(versionID);
    Q_UNUSED(spaceID);
}

void CCore::onSelectedFForDelete(quint32 spaceID, quint32 fileID)
{
    Q_UNUSED(fileID);
    Q_UNUSED(spaceID);
}
