#include "CEventVersionConflictIgnored.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"

CEventVersionConflictIgnored::CEventVersionConflictIgnored(QObject *parent)
    : CEventFileCreated(parent)
    , m_RelatedFileLocalID(0)
{
}

CEventVersionConflictIgnored::CEventVersionConflictIgnored(const CEventVersionConflictIgnored &other)
    : CEventFileCreated(other)
    , m_RelatedFileGlobalID(other.m_RelatedFileGlobalID)
    , m_RelatedFileLocalID(other.m_RelatedFileLocalID)
{
    m_ConflictedVersionLocalIDs = other.m_ConflictedVersionLocalIDs;
    m_ConflictedVersionGlobalIDs = other.m_ConflictedVersionGlobalIDs;
}

CEventVersionConflictIgnored::~CEventVersionConflictIgnored() { }

QDataStream &CEventVersionConflictIgnored::serializeObject(QDataStream &stream)
{
    CEventFileCreated::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeString(stream, m_RelatedFileGlobalID);
    ASerializeFactory::writeUInt(stream, m_RelatedFileLocalID);
    ASerializeFactory::writeUIntList(stream, m_ConflictedVersionLocalIDs);
    ASerializeFactory::writeStringList(stream, m_ConflictedVersionGlobalIDs);
    return stream;
}

QDataStream &CEventVersionConflictIgnored::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    // The same four values for every class version.
    CEventFileCreated::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_RelatedFileGlobalID = ASerializeFactory::readString(stream);
    m_RelatedFileLocalID = ASerializeFactory::readUInt(stream);
    ASerializeFactory::readUIntList(stream, m_ConflictedVersionLocalIDs);
    m_ConflictedVersionGlobalIDs = ASerializeFactory::readStringList(stream);
    return stream;
}

QV_EVENT_IDENTITY(CEventVersionConflictIgnored, C_EVENTTYPE_VERSION_CONFLICT_IGNORED, 1001)
QV_EVENT_COPY(CEventVersionConflictIgnored, IGuardedEmit)
