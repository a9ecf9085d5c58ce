#include "CEventFolderRenamed.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

#include "EventsAndMessages/CSerializeXmlFactory.h"

CEventFolderRenamed::CEventFolderRenamed(QObject *parent)
    : CEventsFile(parent)
    , m_NewFileName(emptyEventText())
{
}

CEventFolderRenamed::CEventFolderRenamed(const CEventFolderRenamed &other)
    : CEventsFile(other)
    , m_NewFileName(other.m_NewFileName)
{
    // The id lists start empty in a copy.
}

CEventFolderRenamed::~CEventFolderRenamed() { }

QDataStream &CEventFolderRenamed::serializeObject(QDataStream &stream)
{
    CEventsFile::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeString(stream, m_NewFileName);
    return stream;
}

QDataStream &CEventFolderRenamed::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventsFile::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_NewFileName = ASerializeFactory::readString(stream);
    return stream;
}

void CEventFolderRenamed::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    writeFileEventGroup(factory);
    factory.writeValue(QStringLiteral("newFileName"), QVariant(m_NewFileName),
        CSerializeXmlFactory::eAttrNone, QString(), QString());
}

QString CEventFolderRenamed::getNewFileName()
{
    QMutexLocker lock(&m_Lock);
    return m_NewFileName;
}

void CEventFolderRenamed::setNewFileName(const QString &newFileName)
{
    QMutexLocker lock(&m_Lock);
    m_NewFileName = newFileName;
}

void CEventFolderRenamed::addLocalID(unsigned int localID)
{
    EventLists::addUnique(m_LocalFileIDs, localID);
}

void CEventFolderRenamed::addLocalIDs(const QList<unsigned int> &localIDs)
{
    EventLists::addAllUnique(m_LocalFileIDs, localIDs);
}

void CEventFolderRenamed::addGlobalID(const QString &globalID)
{
    EventLists::addUnique(m_GlobalFileIDs, globalID);
}

void CEventFolderRenamed::addGlobalIDs(const QStringList &globalIDs)
{
    EventLists::addAllUnique(m_GlobalFileIDs, globalIDs);
}

QV_EVENT_IDENTITY(CEventFolderRenamed, C_EVENTTYPE_FOLDER_RENAMED, 1000)
QV_EVENT_COPY(CEventFolderRenamed, CEventFolderRenamed)
