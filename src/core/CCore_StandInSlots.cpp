// Stand-ins of the core's slots for spaces, members, invitations, files, versions and transfers:
// the least the program needs until those slots are built. Most log that they were asked and
// release an event handed over; the online gate and the space wizard's start work already.
#include "CCore.h"

#include "IniFile/CIniFileSettings.h"
#include "QV2DataModules/CSpaceController.h"
#include "ReaderWriter/EventsAndMessages/AEvent.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "threading/LogMessageTemplate.h"

namespace {

void notAvailable(const char *what)
{
    QV_LOG_WARNING << what << "is not available yet";
}

} // namespace

void CCore::onFileEvent(AEvent *newEvent)
{
    // Not kept: this hold is released so that the event does not stay in memory.
    notAvailable(__FUNCTION__);
    IGuardedEmit::deleteEvent(newEvent);
}

void CCore::onSelectedVForAddComment(quint32 spaceID, quint32 versionID, quint32 fileID)
{
    Q_UNUSED(fileID);
    Q_UNUSED(versionID);
    Q_UNUSED(spaceID);
    notAvailable(__FUNCTION__);
}

void CCore::onSelectedFForDelete(quint32 spaceID, quint32 fileID)
{
    Q_UNUSED(fileID);
    Q_UNUSED(spaceID);
    notAvailable(__FUNCTION__);
}

