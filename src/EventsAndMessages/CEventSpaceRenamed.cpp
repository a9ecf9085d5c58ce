#include "CEventSpaceRenamed.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

CEventSpaceRenamed::CEventSpaceRenamed(QObject *parent)
    : CEventsSpace(parent)
    , m_NewSpaceName(emptyEventText())
{
}

CEventSpaceRenamed::CEventSpaceRenamed(const CEventSpaceRenamed &other)
    : CEventsSpace(other)
    , m_NewSpaceName(other.m_NewSpaceName)
{
}

CEventSpaceRenamed::~CEventSpaceRenamed() { }

QDataStream &CEventSpaceRenamed::serializeObject(QDataStream &stream)
{
    CEventsSpace::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeString(stream, m_NewSpaceName);
    return stream;
}

QDataStream &CEventSpaceRenamed::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventsSpace::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_NewSpaceName = ASerializeFactory::readString(stream);
    return stream;
}

QV_EVENT_IDENTITY(CEventSpaceRenamed, C_EVENTTYPE_SPACE_RENAME, 1000)
QV_EVENT_COPY(CEventSpaceRenamed, CEventSpaceRenamed)
