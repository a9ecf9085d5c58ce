#include "CEventSpaceUpdateVersion.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

CEventSpaceUpdateVersion::CEventSpaceUpdateVersion(QObject *parent)
    : CEventsSpace(parent)
    , m_NewSpaceVersion(0)
{
}

CEventSpaceUpdateVersion::CEventSpaceUpdateVersion(const CEventSpaceUpdateVersion &other)
    : CEventsSpace(other)
    , m_NewSpaceVersion(other.m_NewSpaceVersion)
{
}

CEventSpaceUpdateVersion::~CEventSpaceUpdateVersion() { }

QDataStream &CEventSpaceUpdateVersion::serializeObject(QDataStream &stream)
{
    CEventsSpace::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeInt(stream, m_NewSpaceVersion);
    return stream;
}

QDataStream &CEventSpaceUpdateVersion::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventsSpace::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_NewSpaceVersion = ASerializeFactory::readInt(stream);
    return stream;
}

QV_EVENT_IDENTITY(CEventSpaceUpdateVersion, C_EVENTTYPE_UPDATE_SPACEVERSION, 1000)
QV_EVENT_COPY(CEventSpaceUpdateVersion, CEventSpaceUpdateVersion)
