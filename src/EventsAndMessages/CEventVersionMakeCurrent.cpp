#include "CEventVersionMakeCurrent.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"

CEventVersionMakeCurrent::CEventVersionMakeCurrent(QObject *parent)
    : CEventFileCreated(parent)
    , m_RelatedFileGlobalID(emptyEventText())
    , m_RelatedFileLocalID(0)
    , m_PrevVersionLocalID(0)
    , m_PrevVersionGlobalID(emptyEventText())
    , m_ClonedVersionLocalID(0)
    , m_ClonedVersionGlobalID(emptyEventText())
{
}

CEventVersionMakeCurrent::CEventVersionMakeCurrent(const CEventVersionMakeCurrent &other)
    : CEventFileCreated(other)
    , m_RelatedFileGlobalID(other.m_RelatedFileGlobalID)
    , m_RelatedFileLocalID(other.m_RelatedFileLocalID)
    , m_PrevVersionLocalID(other.m_PrevVersionLocalID)
    , m_PrevVersionGlobalID(other.m_PrevVersionGlobalID)
    , m_ClonedVersionLocalID(other.m_ClonedVersionLocalID)
    , m_ClonedVersionGlobalID(other.m_ClonedVersionGlobalID)
{
    m_ConflictedVersionLocalIDs = other.m_ConflictedVersionLocalIDs;
    m_ConflictedVersionGlobalIDs = other.m_ConflictedVersionGlobalIDs;
}

CEventVersionMakeCurrent::~CEventVersionMakeCurrent() { }

QDataStream &CEventVersionMakeCurrent::serializeObject(QDataStream &stream)
{
    CEventFileCreated::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeString(stream, m_RelatedFileGlobalID);
    ASerializeFactory::writeUInt(stream, m_RelatedFileLocalID);
    ASerializeFactory::writeUInt(stream, m_ClonedVersionLocalID);
    ASerializeFactory::writeString(stream, m_ClonedVersionGlobalID);
    ASerializeFactory::writeUIntList(stream, m_ConflictedVersionLocalIDs);
    ASerializeFactory::writeStringList(stream, m_ConflictedVersionGlobalIDs);
    ASerializeFactory::writeUInt(stream, m_PrevVersionLocalID);
    ASerializeFactory::writeString(stream, m_PrevVersionGlobalID);
    return stream;
}

QDataStream &CEventVersionMakeCurrent::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventFileCreated::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_RelatedFileGlobalID = ASerializeFactory::readString(stream);
    m_RelatedFileLocalID = ASerializeFactory::readUInt(stream);
    m_ClonedVersionLocalID = ASerializeFactory::readUInt(stream);
    m_ClonedVersionGlobalID = ASerializeFactory::readString(stream);
    ASerializeFactory::readUIntList(stream, m_ConflictedVersionLocalIDs);
    m_ConflictedVersionGlobalIDs = ASerializeFactory::readStringList(stream);
    if (streamVersionUnlocked() > 1000) {
        m_PrevVersionLocalID = ASerializeFactory::readUInt(stream);
        m_PrevVersionGlobalID = ASerializeFactory::readString(stream);
    } else {
        // Before the previous version was recorded, the cloned one stood for it.
        m_PrevVersionGlobalID = m_ClonedVersionGlobalID;
        m_PrevVersionLocalID = m_ClonedVersionLocalID;
    }
    return stream;
}

QV_EVENT_IDENTITY(CEventVersionMakeCurrent, C_EVENTTYPE_MAKE_VERSION_CURRENT, 1001)
QV_EVENT_COPY(CEventVersionMakeCurrent, IGuardedEmit)
