#include "CEventFolderDeleted.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

#include "EventsAndMessages/CSerializeXmlFactory.h"

CEventFolderDeleted::CEventFolderDeleted(QObject *parent)
    : CEventsFile(parent)
{
}

CEventFolderDeleted::CEventFolderDeleted(const CEventFolderDeleted &other)
    : CEventsFile(other)
    , m_LocalFileIDs(other.m_LocalFileIDs)
    , m_GlobalFileIDs(other.m_GlobalFileIDs)
    , m_DeleteTimeStamp(other.m_DeleteTimeStamp)
{
}

CEventFolderDeleted::~CEventFolderDeleted() { }

QDataStream &CEventFolderDeleted::serializeObject(QDataStream &stream)
{
    CEventsFile::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeUIntList(stream, m_LocalFileIDs);
    ASerializeFactory::writeStringList(stream, m_GlobalFileIDs);
    ASerializeFactory::writeDateTime(stream, m_DeleteTimeStamp);
    return stream;
}

QDataStream &CEventFolderDeleted::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventsFile::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::readUIntList(stream, m_LocalFileIDs);
    m_GlobalFileIDs = ASerializeFactory::readStringList(stream);
    m_DeleteTimeStamp = ASerializeFactory::readDateTime(stream);
    return stream;
}

void CEventFolderDeleted::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    const QString none;
    writeFileEventGroup(factory);
    factory.writeValue(QStringLiteral("localFileIDs"), QVariant(EventLists::toVariantList(m_LocalFileIDs)),
        CSerializeXmlFactory::eAttrLocalFileID, none, none);
    factory.writeValue(QStringLiteral("globalFileIds"), QVariant(m_GlobalFileIDs),
        CSerializeXmlFactory::eAttrGlobalFileID, m_GlobalSpaceID, none);
    factory.writeValue(QStringLiteral("deleteTimeStamp"), QVariant(m_DeleteTimeStamp),
        CSerializeXmlFactory::eAttrNone, none, none);
}

void CEventFolderDeleted::addLocalID(unsigned int localID)
{
    EventLists::addUnique(m_LocalFileIDs, localID);
}

void CEventFolderDeleted::addLocalIDs(const QList<unsigned int> &localIDs)
{
    EventLists::addAllUnique(m_LocalFileIDs, localIDs);
}

void CEventFolderDeleted::addGlobalID(const QString &globalID)
{
    EventLists::addUnique(m_GlobalFileIDs, globalID);
}

void CEventFolderDeleted::addGlobalIDs(const QStringList &globalIDs)
{
    EventLists::addAllUnique(m_GlobalFileIDs, globalIDs);
}

QV_EVENT_IDENTITY(CEventFolderDeleted, C_EVENTTYPE_FOLDER_DELETED, 1000)
QV_EVENT_COPY(CEventFolderDeleted, CEventFolderDeleted)
