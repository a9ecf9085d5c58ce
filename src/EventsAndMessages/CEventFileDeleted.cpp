/*
 * Implements three stacked delete events that share the CEventsFile data but differ in what
 * follows it on the stream. The first appends a time stamp, the second puts a list of version ids
 * in its place, and the third inherits the second's form under another type id. The stream methods
 * call CEventsFile first and then lock m_Lock for their own field. Reader and writer of a class
 * must stay in step, because the order of the calls alone tells the fields apart.
 */
#include "CEventFileDeleted.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

#include "EventsAndMessages/CSerializeXmlFactory.h"

// ---- CEventFileDeleted -----------------------------------------------------

CEventFileDeleted::CEventFileDeleted(QObject *parent)
    : CEventsFile(parent)
{
}

CEventFileDeleted::CEventFileDeleted(const CEventFileDeleted &other)
    : CEventsFile(other)
    , m_DeleteTimeStamp(other.m_DeleteTimeStamp)
{
}

CEventFileDeleted::~CEventFileDeleted() { }

QDataStream &CEventFileDeleted::serializeObject(QDataStream &stream)
{
    CEventsFile::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeDateTime(stream, m_DeleteTimeStamp);
    return stream;
}

QDataStream &CEventFileDeleted::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventsFile::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_DeleteTimeStamp = ASerializeFactory::readDateTime(stream);
    return stream;
}

void CEventFileDeleted::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    writeFileEventGroup(factory);
    factory.writeValue(QStringLiteral("deleteTimeStamp"), QVariant(m_DeleteTimeStamp),
        CSerializeXmlFactory::eAttrNone, QString(), QString());
}

QDateTime CEventFileDeleted::getDeleteTimeStamp()
{
    // The return value is copied before the locker goes out of scope, so the caller holds its own
    // time stamp.
    QMutexLocker lock(&m_Lock);
    return m_DeleteTimeStamp;
}

void CEventFileDeleted::setDeleteTimeStamp(const QDateTime &timeStamp)
{
    QMutexLocker lock(&m_Lock);
    m_DeleteTimeStamp = timeStamp;
}

QV_EVENT_IDENTITY(CEventFileDeleted, C_EVENTTYPE_FILE_DELETED, 1000)
QV_EVENT_COPY(CEventFileDeleted, CEventFileDeleted)

// ---- CEventFileDeletedFinally ----------------------------------------------

CEventFileDeletedFinally::CEventFileDeletedFinally(QObject *parent)
    : CEventFileDeleted(parent)
{
}

CEventFileDeletedFinally::CEventFileDeletedFinally(const CEventFileDeletedFinally &other)
    : CEventFileDeleted(other)
    , m_GlobalVersionIDs(other.m_GlobalVersionIDs)
{
}

CEventFileDeletedFinally::~CEventFileDeletedFinally() { }

QDataStream &CEventFileDeletedFinally::serializeObject(QDataStream &stream)
{
    // Skips the delete time stamp of the direct base.
    CEventsFile::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeStringList(stream, m_GlobalVersionIDs);
    return stream;
}

QDataStream &CEventFileDeletedFinally::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    // Calls CEventsFile directly, as the writer does. Going through CEventFileDeleted would try to
    // read a time stamp where the id list begins.
    CEventsFile::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_GlobalVersionIDs = ASerializeFactory::readStringList(stream);
    return stream;
}

// The XML form leaves out the delete time stamp as well, in line with the binary form.
void CEventFileDeletedFinally::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    writeFileEventGroup(factory);
    factory.writeValue(QStringLiteral("globalVersionIDs"), QVariant(m_GlobalVersionIDs),
        CSerializeXmlFactory::eAttrGlobalFileID, m_GlobalSpaceID, QString());
}

void CEventFileDeletedFinally::addGlobalID(const QString &globalVersionID)
{
    EventLists::addUnique(m_GlobalVersionIDs, globalVersionID);
}

void CEventFileDeletedFinally::setGlobalVersionIDs(const QStringList &globalVersionIDs)
{
    // Merges instead of replacing: with A and B held, passing B and C leaves A, B and C.
    EventLists::addAllUnique(m_GlobalVersionIDs, globalVersionIDs);
}

QV_EVENT_IDENTITY(CEventFileDeletedFinally, C_EVENTTYPE_FILE_DELETED_FINALLY, 1000)
QV_EVENT_COPY(CEventFileDeletedFinally, CEventFileDeletedFinally)

// ---- CEventFileDeletedLocally ----------------------------------------------

CEventFileDeletedLocally::CEventFileDeletedLocally(QObject *parent)
    : CEventFileDeletedFinally(parent)
{
}

CEventFileDeletedLocally::CEventFileDeletedLocally(const CEventFileDeletedLocally &other)
    : CEventFileDeletedFinally(other)
{
}

CEventFileDeletedLocally::~CEventFileDeletedLocally() { }

// Stream form, XML form and class version come from CEventFileDeletedFinally, so a change to the
// layout there changes this event too.
unsigned char CEventFileDeletedLocally::getClassTypeID() const
{
    return C_EVENTTYPE_FILE_DELETED_LOCALLY;
}

// The inherited copyEvent is set up for CEventFileDeletedFinally, which has a different type id,
// so this class needs its own.
QV_EVENT_COPY(CEventFileDeletedLocally, CEventFileDeletedLocally)
