/*
 * Carries a local and a global id for an item and for its parent through copying, the binary
 * stream and XML. Both output forms start with the AEvent part and then add the four ids. The
 * binary form relies on order alone, while the XML form gives each id a name and an attribute
 * kind. Resetting local data zeroes the two numeric ids and keeps the two global strings.
 */
#include "CEventsFile.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"

#include "EventsAndMessages/CSerializeXmlFactory.h"

#include <QMutexLocker>

CEventsFile::CEventsFile(QObject *parent)
    : AEvent(parent)
    , m_LocalID(0)
    , m_GlobalID(emptyEventText())
    , m_ParentGlobalID(emptyEventText())
    , m_LocalParentID(0)
{
}

CEventsFile::CEventsFile(const CEventsFile &other)
    : AEvent(other)
    , m_LocalID(other.m_LocalID)
    , m_GlobalID(other.m_GlobalID)
    , m_ParentGlobalID(other.m_ParentGlobalID)
    , m_LocalParentID(other.m_LocalParentID)
{
}

CEventsFile::~CEventsFile() { }

QDataStream &CEventsFile::serializeObject(QDataStream &stream)
{
    // The base part is written before this method takes m_Lock, so the lock taken here covers only
    // the four ids.
    AEvent::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeUInt(stream, m_LocalID);
    ASerializeFactory::writeString(stream, m_GlobalID);
    ASerializeFactory::writeString(stream, m_ParentGlobalID);
    ASerializeFactory::writeUInt(stream, m_LocalParentID);
    return stream;
}

QDataStream &CEventsFile::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    AEvent::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    // The reads repeat the write order of serializeObject. No field names are written, so swapping
    // two reads would put one id's bytes into another field.
    m_LocalID = ASerializeFactory::readUInt(stream);
    m_GlobalID = ASerializeFactory::readString(stream);
    m_ParentGlobalID = ASerializeFactory::readString(stream);
    m_LocalParentID = ASerializeFactory::readUInt(stream);
    return stream;
}

void CEventsFile::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    const QString none;
    factory.writeParent(C_EVENTTYPE_BASE);
    AEvent::serializeObjectXml(factory);
    factory.writeEndParent();
    factory.writeValue(
        QStringLiteral("localID"), QVariant(m_LocalID), CSerializeXmlFactory::eAttrLocalFileID, none, none);
    // Both global ids are written together with m_GlobalSpaceID; the local ids pass an empty
    // string in that place.
    factory.writeValue(QStringLiteral("fileId"), QVariant(m_GlobalID),
        CSerializeXmlFactory::eAttrGlobalFileID, m_GlobalSpaceID, none);
    factory.writeValue(QStringLiteral("parentId"), QVariant(m_ParentGlobalID),
        CSerializeXmlFactory::eAttrParentGlobalFileID, m_GlobalSpaceID, none);
    factory.writeValue(QStringLiteral("parentLocalID"), QVariant(m_LocalParentID),
        CSerializeXmlFactory::eAttrParentLocalFileID, none, none);
}

unsigned char CEventsFile::getClassTypeID() const
{
    throw "groupclass! instantiate subclass!";
}

void CEventsFile::resetLocalData()
{
    AEvent::resetLocalData();
    QMutexLocker lock(&m_Lock);
    m_LocalID = 0;
    m_LocalParentID = 0;
}

void CEventsFile::setLocalID(unsigned int localID)
{
    QMutexLocker lock(&m_Lock);
    m_LocalID = localID;
}

void CEventsFile::setGlobalID(const QString &globalID)
{
    QMutexLocker lock(&m_Lock);
    m_GlobalID = globalID;
}

void CEventsFile::setLocalParentID(unsigned int localParentID)
{
    QMutexLocker lock(&m_Lock);
    m_LocalParentID = localParentID;
}

void CEventsFile::writeFileEventGroup(CSerializeXmlFactory &factory) const
{
    factory.writeParent(C_EVENTTYPE_BASE);
    // The class-qualified call bypasses virtual dispatch. With a plain call, a subclass override
    // that uses this helper would call itself without end.
    CEventsFile::serializeObjectXml(factory);
    factory.writeEndParent();
}
