/*
 * Implements a move event and, on top of it, one that also carries a new name. Each class writes
 * its base's part first and then its own fields under m_Lock, which gives file data, new path,
 * global id and local id of the target parent and, for the second class, the new name. Reading
 * follows the same order. The getters and setters take the same lock, one field at a time.
 */
#include "CEventFileMoved.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

#include "EventsAndMessages/CSerializeXmlFactory.h"

// ---- CEventFileMoved -------------------------------------------------------

CEventFileMoved::CEventFileMoved(QObject *parent)
    : CEventsFile(parent)
    , m_NewPath(emptyEventText())
    , m_TargetParentGlobalID(emptyEventText())
    , m_TargetLocalParentID(0)
{
}

// The base constructor copies the file data; the three target fields must be listed here or a
// copied event would lose its destination.
CEventFileMoved::CEventFileMoved(const CEventFileMoved &other)
    : CEventsFile(other)
    , m_NewPath(other.m_NewPath)
    , m_TargetParentGlobalID(other.m_TargetParentGlobalID)
    , m_TargetLocalParentID(other.m_TargetLocalParentID)
{
}

CEventFileMoved::~CEventFileMoved() { }

QDataStream &CEventFileMoved::serializeObject(QDataStream &stream)
{
    CEventsFile::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeString(stream, m_NewPath);
    ASerializeFactory::writeString(stream, m_TargetParentGlobalID);
    ASerializeFactory::writeUInt(stream, m_TargetLocalParentID);
    return stream;
}

QDataStream &CEventFileMoved::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventsFile::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_NewPath = ASerializeFactory::readString(stream);
    m_TargetParentGlobalID = ASerializeFactory::readString(stream);
    m_TargetLocalParentID = ASerializeFactory::readUInt(stream);
    return stream;
}

void CEventFileMoved::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    const QString none;
    writeFileEventGroup(factory);
    factory.writeValue(
        QStringLiteral("newPath"), QVariant(m_NewPath), CSerializeXmlFactory::eAttrNone, none, none);
    // The global id is passed together with m_GlobalSpaceID, the local id below without a space.
    factory.writeValue(QStringLiteral("targetParentFileId"), QVariant(m_TargetParentGlobalID),
        CSerializeXmlFactory::eAttrGlobalFileID, m_GlobalSpaceID, none);
    factory.writeValue(QStringLiteral("targetParentLocalID"), QVariant(m_TargetLocalParentID),
        CSerializeXmlFactory::eAttrLocalFileID, none, none);
}

QString CEventFileMoved::getNewPath()
{
    QMutexLocker lock(&m_Lock);
    return m_NewPath;
}

// Each setter locks for itself, so path, global id and local id do not change as one unit. Fill
// the event before other threads can see it.
void CEventFileMoved::setNewPath(const QString &newPath)
{
    QMutexLocker lock(&m_Lock);
    m_NewPath = newPath;
}

QString CEventFileMoved::getTargetParentGlobalID()
{
    QMutexLocker lock(&m_Lock);
    return m_TargetParentGlobalID;
}

void CEventFileMoved::setTargetParentGlobalID(const QString &targetParentGlobalID)
{
    QMutexLocker lock(&m_Lock);
    m_TargetParentGlobalID = targetParentGlobalID;
}

unsigned int CEventFileMoved::getTargetLocalParentID()
{
    QMutexLocker lock(&m_Lock);
    return m_TargetLocalParentID;
}

void CEventFileMoved::setTargetLocalParentID(unsigned int targetLocalParentID)
{
    QMutexLocker lock(&m_Lock);
    m_TargetLocalParentID = targetLocalParentID;
}

// These macros supply the bodies of getClassTypeID, getClassVersion and copyEvent that the header
// declares.
QV_EVENT_IDENTITY(CEventFileMoved, C_EVENTTYPE_FILE_MOVED, 1000)
QV_EVENT_COPY(CEventFileMoved, CEventFileMoved)

// ---- CEventFileMovedAndRenamed ---------------------------------------------

CEventFileMovedAndRenamed::CEventFileMovedAndRenamed(QObject *parent)
    : CEventFileMoved(parent)
    , m_NewName(emptyEventText())
{
}

CEventFileMovedAndRenamed::CEventFileMovedAndRenamed(const CEventFileMovedAndRenamed &other)
    : CEventFileMoved(other)
    , m_NewName(other.m_NewName)
{
}

CEventFileMovedAndRenamed::~CEventFileMovedAndRenamed() { }

QDataStream &CEventFileMovedAndRenamed::serializeObject(QDataStream &stream)
{
    // The base locks m_Lock itself and releases it before returning. Taking the lock above this
    // call would lock it twice in one thread, which blocks forever unless the mutex is recursive.
    CEventFileMoved::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeString(stream, m_NewName);
    return stream;
}

QDataStream &CEventFileMovedAndRenamed::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    // The base has to consume its path and both parent ids first; only then does the stream stand
    // at the new name.
    CEventFileMoved::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_NewName = ASerializeFactory::readString(stream);
    return stream;
}

void CEventFileMovedAndRenamed::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    // Wraps the whole move part in a parent of the moved type, so the new name stands beside that
    // part and not inside it. The start and end calls must stay paired around the base call.
    factory.writeParent(C_EVENTTYPE_FILE_MOVED);
    CEventFileMoved::serializeObjectXml(factory);
    factory.writeEndParent();
    factory.writeValue(QStringLiteral("newName"), QVariant(m_NewName), CSerializeXmlFactory::eAttrNone,
        QString(), QString());
}

QString CEventFileMovedAndRenamed::getNewName()
{
    QMutexLocker lock(&m_Lock);
    return m_NewName;
}

void CEventFileMovedAndRenamed::setNewName(const QString &newName)
{
    QMutexLocker lock(&m_Lock);
    m_NewName = newName;
}

QV_EVENT_IDENTITY(CEventFileMovedAndRenamed, C_EVENTTYPE_FILE_MOVEDANDRENAMED, 1000)
QV_EVENT_COPY(CEventFileMovedAndRenamed, CEventFileMovedAndRenamed)
