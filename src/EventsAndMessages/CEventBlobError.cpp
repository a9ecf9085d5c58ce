#include "CEventBlobError.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

CEventBlobError::CEventBlobError(QObject *parent)
    : CEventsError(parent)
    , m_LocalID(0)
    , m_GlobalID(emptyEventText())
{
}

CEventBlobError::CEventBlobError(const CEventBlobError &other)
    : CEventsError(other)
    , m_LocalID(other.m_LocalID)
    , m_GlobalID(other.m_GlobalID)
{
}

CEventBlobError::~CEventBlobError() { }

QDataStream &CEventBlobError::serializeObject(QDataStream &stream)
{
    CEventsError::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeUInt(stream, m_LocalID);
    ASerializeFactory::writeString(stream, m_GlobalID);
    return stream;
}

QDataStream &CEventBlobError::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventsError::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_LocalID = ASerializeFactory::readUInt(stream);
    m_GlobalID = ASerializeFactory::readString(stream);
    return stream;
}

void CEventBlobError::setLocalID(unsigned int localID)
{
    QMutexLocker lock(&m_Lock);
    m_LocalID = localID;
}

void CEventBlobError::setGlobalID(const QString &globalID)
{
    QMutexLocker lock(&m_Lock);
    m_GlobalID = globalID;
}

QV_EVENT_IDENTITY(CEventBlobError, C_EVENTTYPE_BLOB_ERROR, 1001)
QV_EVENT_COPY(CEventBlobError, CEventsError)
