// What every recording of a local change shares for its outgoing events: the
// space's global id, the creator, the common fields and the queue row.
#include "CDBFileSystemAPI.h"

#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventsFile.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

// A new outgoing event, waiting to be packed into a message.
const unsigned int cNewEventOutStatus = 1;

QMutex &spaceGlobalIDLookupLock()
{
    static QMutex lock;
    return lock;
}

CDBFileSystemAPI::SpaceGlobalIDLookup &spaceGlobalIDLookupSlot()
{
    static CDBFileSystemAPI::SpaceGlobalIDLookup lookup;
    return lookup;
}

} // namespace

void CDBFileSystemAPI::setSpaceGlobalIDLookup(const SpaceGlobalIDLookup &lookup)
{
    QMutexLocker locker(&spaceGlobalIDLookupLock());
    spaceGlobalIDLookupSlot() = lookup;
}

QString CDBFileSystemAPI::spaceGlobalID(unsigned int spaceID)
{
    SpaceGlobalIDLookup lookup;
    {
        // Called without the lock: the look-up takes the facade's own lock.
        QMutexLocker locker(&spaceGlobalIDLookupLock());
        lookup = spaceGlobalIDLookupSlot();
    }
    QString globalID;
    if (lookup && !lookup(spaceID, globalID))
        globalID.clear();
    return globalID;
}

QString CDBFileSystemAPI::creatorIDText(const QByteArray &creatorID)
{
    const int end = creatorID.indexOf('\0');
    return QString::fromLatin1(end < 0 ? creatorID : creatorID.left(end));
}

CEventFileInfo *CDBFileSystemAPI::fillLocalChangeEvent(CEventsFile *event, unsigned int spaceID,
    unsigned int entryID, unsigned int parentID, const QString &path, const QString &name,
    const QByteArray &creatorID)
{
    event->setGlobalUserID(creatorIDText(creatorID));
    event->setLocalID(entryID);
    event->setSpaceID(spaceID);
    event->setGlobalSpaceID(spaceGlobalID(spaceID));
    event->setLocalParentID(parentID);
    CEventFileInfo *info = new CEventFileInfo();
    info->setFilePath(path);
    info->setFileName(name);
    event->setFileInfo(info);
    event->setCreatorType(cLocalChangeCreatorType);
    return info;
}

bool CDBFileSystemAPI::queueOutgoingEvent(unsigned int spaceID, AEvent *event)
{
    QByteArray bytes;
    ASerializeFactory().writeToByteArray(event, bytes);
    unsigned int eventID = 0;
    const bool written = insertEventOut(spaceID, bytes, eventID, cNewEventOutStatus);
    event->setEventID(eventID);
    return written;
}
