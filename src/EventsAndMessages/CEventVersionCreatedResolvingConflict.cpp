#include "CEventVersionCreatedResolvingConflict.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"

CEventVersionCreatedResolvingConflict::CEventVersionCreatedResolvingConflict(QObject *parent)
    : CEventFileCreated(parent)
    , m_RelatedFileLocalID(0)
    , m_ClonedVersionLocalID(0)
{
}

CEventVersionCreatedResolvingConflict::CEventVersionCreatedResolvingConflict(
    const CEventVersionCreatedResolvingConflict &other)
    : CEventFileCreated(other)
    , m_RelatedFileGlobalID(other.m_RelatedFileGlobalID)
    , m_RelatedFileLocalID(other.m_RelatedFileLocalID)
    , m_ClonedVersionLocalID(other.m_ClonedVersionLocalID)
    , m_ClonedVersionGlobalID(other.m_ClonedVersionGlobalID)
{
    m_PrevVersionLocalIDs = other.m_PrevVersionLocalIDs;
    m_PrevVersionGlobalIDs = other.m_PrevVersionGlobalIDs;
    m_ConflictedVersionLocalIDs = other.m_ConflictedVersionLocalIDs;
    m_ConflictedVersionGlobalIDs = other.m_ConflictedVersionGlobalIDs;
}

CEventVersionCreatedResolvingConflict::~CEventVersionCreatedResolvingConflict() { }

QDataStream &CEventVersionCreatedResolvingConflict::serializeObject(QDataStream &stream)
{
    CEventFileCreated::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeString(stream, m_RelatedFileGlobalID);
    ASerializeFactory::writeUInt(stream, m_RelatedFileLocalID);
    ASerializeFactory::writeUInt(stream, m_ClonedVersionLocalID);
    ASerializeFactory::writeString(stream, m_ClonedVersionGlobalID);
    ASerializeFactory::writeUIntList(stream, m_PrevVersionLocalIDs);
    ASerializeFactory::writeStringList(stream, m_PrevVersionGlobalIDs);
    ASerializeFactory::writeUIntList(stream, m_ConflictedVersionLocalIDs);
    ASerializeFactory::writeStringList(stream, m_ConflictedVersionGlobalIDs);
    return stream;
}

QDataStream &CEventVersionCreatedResolvingConflict::deSerializeObject(
    QDataStream &stream, unsigned char streamVersion)
{
    CEventFileCreated::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_RelatedFileGlobalID = ASerializeFactory::readString(stream);
    m_RelatedFileLocalID = ASerializeFactory::readUInt(stream);
    m_ClonedVersionLocalID = ASerializeFactory::readUInt(stream);
    m_ClonedVersionGlobalID = ASerializeFactory::readString(stream);
    ASerializeFactory::readUIntList(stream, m_PrevVersionLocalIDs);
    m_PrevVersionGlobalIDs = ASerializeFactory::readStringList(stream);
    if (streamVersionUnlocked() > 1000) {
        ASerializeFactory::readUIntList(stream, m_ConflictedVersionLocalIDs);
        m_ConflictedVersionGlobalIDs = ASerializeFactory::readStringList(stream);
    } else {
        // Before the conflicted lists existed the previous versions were the conflict.
        m_ConflictedVersionGlobalIDs = m_PrevVersionGlobalIDs;
        m_ConflictedVersionLocalIDs = m_PrevVersionLocalIDs;
    }
    return stream;
}

QV_EVENT_IDENTITY(CEventVersionCreatedResolvingConflict, C_EVENTTYPE_VERSION_CREATED_RESOLVING_CONFLICT, 1001)
QV_EVENT_COPY(CEventVersionCreatedResolvingConflict, IGuardedEmit)
