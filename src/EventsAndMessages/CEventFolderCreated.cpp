#include "CEventFolderCreated.h"

#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

CEventFolderCreated::CEventFolderCreated(QObject *parent)
    : CEventsFile(parent)
{
}

CEventFolderCreated::CEventFolderCreated(const CEventFolderCreated &other)
    : CEventsFile(other)
{
}

CEventFolderCreated::~CEventFolderCreated() { }

QDataStream &CEventFolderCreated::serializeObject(QDataStream &stream)
{
    return CEventsFile::serializeObject(stream);
}

QDataStream &CEventFolderCreated::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    return CEventsFile::deSerializeObject(stream, streamVersion);
}

void CEventFolderCreated::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    writeFileEventGroup(factory);
}

QV_EVENT_IDENTITY(CEventFolderCreated, C_EVENTTYPE_FOLDER_CREATED, 1000)
QV_EVENT_COPY(CEventFolderCreated, IGuardedEmit)
