#include "CEventFolderMoved.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

#include "EventsAndMessages/CSerializeXmlFactory.h"

// ---- CEventFolderMoved -----------------------------------------------------

CEventFolderMoved::CEventFolderMoved(QObject *parent)
    : CEventsFile(parent)
    , m_NewPath(emptyEventText())
    , m_TargetParentGlobalID(emptyEventText())
    , m_TargetLocalParentID(0)
{
}

CEventFolderMoved::CEventFolderMoved(const CEventFolderMoved &other)
    : CEventsFile(other)
    , m_NewPath(other.m_NewPath)
    , m_LocalFileIDs(other.m_LocalFileIDs)
    , m_GlobalFileIDs(other.m_GlobalFileIDs)
    , m_TargetParentGlobalID(other.m_TargetParentGlobalID)
    , m_TargetLocalParentID(other.m_TargetLocalParentID)
{
}

CEventFolderMoved::~CEventFolderMoved() { }

QDataStream &CEventFolderMoved::serializeObject(QDataStream &stream)
{
    CEventsFile::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeString(stream, m_NewPath);
    ASerializeFactory::writeUIntList(stream, m_LocalFileIDs);
    ASerializeFactory::writeStringList(stream, m_GlobalFileIDs);
    ASerializeFactory::writeString(stream, m_TargetParentGlobalID);
    ASerializeFactory::writeUInt(stream, m_TargetLocalParentID);
    return stream;
}

QDataStream &CEventFolderMoved::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventsFile::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_NewPath = ASerializeFactory::readString(stream);
    ASerializeFactory::readUIntList(stream, m_LocalFileIDs);
    m_GlobalFileIDs = ASerializeFactory::readStringList(stream);
    m_TargetParentGlobalID = ASerializeFactory::readString(stream);
    m_TargetLocalParentID = ASerializeFactory::readUInt(stream);
    return stream;
}

void CEventFolderMoved::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    const QString none;
    writeFileEventGroup(factory);
    factory.writeValue(
        QStringLiteral("newPath"), QVariant(m_NewPath), CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(QStringLiteral("localFileIDs"), QVariant(EventLists::toVariantList(m_LocalFileIDs)),
        CSerializeXmlFactory::eAttrLocalFileID, none, none);
    factory.writeValue(QStringLiteral("globalFileIDs"), QVariant(m_GlobalFileIDs),
        CSerializeXmlFactory::eAttrGlobalFileID, m_GlobalSpaceID, none);
    factory.writeValue(QStringLiteral("targetParentFileId"), QVariant(m_TargetParentGlobalID),
        CSerializeXmlFactory::eAttrParentGlobalFileID, m_GlobalSpaceID, none);
    factory.writeValue(QStringLiteral("targetParentLocalID"), QVariant(m_TargetLocalParentID),
        CSerializeXmlFactory::eAttrLocalFileID, none, none);
}

QString CEventFolderMoved::getNewPath()
{
    QMutexLocker lock(&m_Lock);
    return m_NewPath;
}

void CEventFolderMoved::setNewPath(const QString &newPath)
{
    QMutexLocker lock(&m_Lock);
    m_NewPath = newPath;
}

void CEventFolderMoved::addLocalID(unsigned int localID)
{
    EventLists::addUnique(m_LocalFileIDs, localID);
}

void CEventFolderMoved::addLocalIDs(const QList<unsigned int> &localIDs)
{
    EventLists::addAllUnique(m_LocalFileIDs, localIDs);
}

void CEventFolderMoved::addGlobalID(const QString &globalID)
{
    EventLists::addUnique(m_GlobalFileIDs, globalID);
}

void CEventFolderMoved::addGlobalIDs(const QStringList &globalIDs)
{
    EventLists::addAllUnique(m_GlobalFileIDs, globalIDs);
}

QString CEventFolderMoved::getTargetParentGlobalID()
{
    QMutexLocker lock(&m_Lock);
    return m_TargetParentGlobalID;
}

void CEventFolderMoved::setTargetParentGlobalID(const QString &targetParentGlobalID)
{
    QMutexLocker lock(&m_Lock);
    m_TargetParentGlobalID = targetParentGlobalID;
}

unsigned int CEventFolderMoved::getTargetLocalParentID()
{
    QMutexLocker lock(&m_Lock);
    return m_TargetLocalParentID;
}

void CEventFolderMoved::setTargetLocalParentID(unsigned int targetLocalParentID)
{
    QMutexLocker lock(&m_Lock);
    m_TargetLocalParentID = targetLocalParentID;
}

QV_EVENT_IDENTITY(CEventFolderMoved, C_EVENTTYPE_FOLDER_MOVED, 1000)
QV_EVENT_COPY(CEventFolderMoved, CEventFolderMoved)

// ---- CEventFolderMovedAndRenamed -------------------------------------------

CEventFolderMovedAndRenamed::CEventFolderMovedAndRenamed(QObject *parent)
    : CEventFolderMoved(parent)
    , m_NewName(emptyEventText())
{
}

CEventFolderMovedAndRenamed::CEventFolderMovedAndRenamed(const CEventFolderMovedAndRenamed &other)
    : CEventFolderMoved(other)
    , m_NewName(other.m_NewName)
{
}

CEventFolderMovedAndRenamed::~CEventFolderMovedAndRenamed() { }

QDataStream &CEventFolderMovedAndRenamed::serializeObject(QDataStream &stream)
{
    CEventFolderMoved::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeString(stream, m_NewName);
    return stream;
}

QDataStream &CEventFolderMovedAndRenamed::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventFolderMoved::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_NewName = ASerializeFactory::readString(stream);
    return stream;
}

void CEventFolderMovedAndRenamed::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    factory.writeParent(C_EVENTTYPE_FOLDER_MOVED);
    CEventFolderMoved::serializeObjectXml(factory);
    factory.writeEndParent();
    factory.writeValue(QStringLiteral("newName"), QVariant(m_NewName), CSerializeXmlFactory::eAttrNone,
        QString(), QString());
}

QString CEventFolderMovedAndRenamed::getNewName()
{
    QMutexLocker lock(&m_Lock);
    return m_NewName;
}

void CEventFolderMovedAndRenamed::setNewName(const QString &newName)
{
    QMutexLocker lock(&m_Lock);
    m_NewName = newName;
}

QV_EVENT_IDENTITY(CEventFolderMovedAndRenamed, C_EVENTTYPE_FOLDER_MOVEDANDRENAMED, 1000)
QV_EVENT_COPY(CEventFolderMovedAndRenamed, CEventFolderMovedAndRenamed)
