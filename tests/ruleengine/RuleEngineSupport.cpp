/*
 * Fills a heap-allocated notification with the space's id and the caller's values, emits it
 * through the guarded hand-over and only then releases it; the emit still needs the object, so the
 * order matters.
 */
#include "RuleEngineSupport.h"

#include "EventsAndMessages/CFSNotification.h"
#include "EventsAndMessages/CGuardedHandOver.h"

namespace RuleEngineTest {

void CNotificationSource::send(int type, quint64 fsid, const QString &path, const QString &name)
{
    auto *notification = new CFSNotification;
    notification->type = static_cast<CFSJobTypes::TFSJobType>(type);
    notification->spaceId = m_SpaceID;
    notification->fsid = fsid;
    notification->path = path;
    notification->name = name;
    CGuardedHandOver::emitCopy(this, &CNotificationSource::newFSNotification, notification);
    IGuardedEmit::deleteEvent(notification);
}

} // namespace RuleEngineTest
