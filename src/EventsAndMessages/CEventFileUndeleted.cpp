#include "CEventFileUndeleted.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

#include "EventsAndMessages/CSerializeXmlFactory.h"

CEventFileUndeleted::CEventFileUndeleted(QObject *parent)
    : CEventsFile(parent)
    , m_NewPath(emptyEventText())
    , m_NewName(emptyEventText())
    , m_TargetParentGlobalID(emptyEventText())
    , m_TargetLocalParentID(0)
{
}

CEventFileUndeleted::CEventFileUndeleted(const CEventFileUndeleted &other)
    : CEventsFile(other)
    , m_NewPath(other.m_NewPath)
    , m_NewName(other.m_NewName)
    , m_TargetParentGlobalID(other.m_TargetParentGlobalID)
    , m_TargetLocalParentID(other.m_TargetLocalParentID)
{
}

CEventFileUndeleted::~CEventFileUndeleted() { }

QDataStream &CEventFileUndeleted::serializeObject(QDataStream &stream)
{
    CEventsFile::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeString(stream, m_NewPath);
    ASerializeFactory::writeString(stream, m_NewName);
    ASerializeFactory::writeString(stream, m_TargetParentGlobalID);
    ASerializeFactory::writeUInt(stream, m_TargetLocalParentID);
    return stream;
}

QDataStream &CEventFileUndeleted::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventsFile::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_NewPath = ASerializeFactory::readString(stream);
    m_NewName = ASerializeFactory::readString(stream);
    m_TargetParentGlobalID = ASerializeFactory::readString(stream);
    m_TargetLocalParentID = ASerializeFactory::readUInt(stream);
    return stream;
}

void CEventFileUndeleted::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    const QString none;
    writeFileEventGroup(factory);
    factory.writeValue(
        QStringLiteral("newPath"), QVariant(m_NewPath), CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(
        QStringLiteral("newName"), QVariant(m_NewName), CSerializeXmlFactory::eAttrNone, none, none);
    // The socket API has always seen these two names without their leading "t".
    factory.writeValue(QStringLiteral("argetParentFileId"), QVariant(m_TargetParentGlobalID),
        CSerializeXmlFactory::eAttrGlobalFileID, m_GlobalSpaceID, none);
    factory.writeValue(QStringLiteral("argetParentLocalID"), QVariant(m_TargetLocalParentID),
        CSerializeXmlFactory::eAttrLocalFileID, none, none);
}

QString CEventFileUndeleted::getNewPath()
{
    QMutexLocker lock(&m_Lock);
    return m_NewPath;
}

void CEventFileUndeleted::setNewPath(const QString &newPath)
{
    QMutexLocker lock(&m_Lock);
    m_NewPath = newPath;
}

QString CEventFileUndeleted::getNewName()
{
    QMutexLocker lock(&m_Lock);
    return m_NewName;
}

void CEventFileUndeleted::setNewName(const QString &newName)
{
    QMutexLocker lock(&m_Lock);
    m_NewName = newName;
}

QString CEventFileUndeleted::getTargetParentGlobalID()
{
    QMutexLocker lock(&m_Lock);
    return m_TargetParentGlobalID;
}

void CEventFileUndeleted::setTargetParentGlobalID(const QString &targetParentGlobalID)
{
    QMutexLocker lock(&m_Lock);
    m_TargetParentGlobalID = targetParentGlobalID;
}

unsigned int CEventFileUndeleted::getTargetLocalParentID()
{
    QMutexLocker lock(&m_Lock);
    return m_TargetLocalParentID;
}

void CEventFileUndeleted::setTargetLocalParentID(unsigned int targetLocalParentID)
{
    QMutexLocker lock(&m_Lock);
    m_TargetLocalParentID = targetLocalParentID;
}

QV_EVENT_IDENTITY(CEventFileUndeleted, C_EVENTTYPE_FILE_UNDELETED, 1000)
QV_EVENT_COPY(CEventFileUndeleted, CEventFileUndeleted)
