#include "CEventSpaceDeleteSpace.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

CEventSpaceDeleteSpace::CEventSpaceDeleteSpace(QObject *parent)
    : CEventsSpace(parent)
    , m_DeleteMessage(emptyEventText())
    , m_UserName(emptyEventText())
{
}

CEventSpaceDeleteSpace::CEventSpaceDeleteSpace(const CEventSpaceDeleteSpace &other)
    : CEventsSpace(other)
    , m_DeleteMessage(other.m_DeleteMessage)
    , m_UserName(other.m_UserName)
{
}

CEventSpaceDeleteSpace::~CEventSpaceDeleteSpace() { }

QDataStream &CEventSpaceDeleteSpace::serializeObject(QDataStream &stream)
{
    CEventsSpace::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeString(stream, m_DeleteMessage);
    ASerializeFactory::writeString(stream, m_UserName);
    return stream;
}

QDataStream &CEventSpaceDeleteSpace::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventsSpace::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_DeleteMessage = ASerializeFactory::readString(stream);
    m_UserName = ASerializeFactory::readString(stream);
    return stream;
}

QV_EVENT_IDENTITY(CEventSpaceDeleteSpace, C_EVENTTYPE_SPACE_DELETED, 1000)
QV_EVENT_COPY(CEventSpaceDeleteSpace, CEventSpaceDeleteSpace)
