/*
 * Gives a file event one extra flag, m_Archived, and carries it through copying, the binary stream
 * and the XML form. Both stream methods let CEventsFile handle its part first and then take m_Lock
 * for the flag, so the bool sits right behind the base data and must be read in that same place.
 */
#include "CEventFileCreated.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

#include "EventsAndMessages/CSerializeXmlFactory.h"

CEventFileCreated::CEventFileCreated(QObject *parent)
    : CEventsFile(parent)
    , m_Archived(false)
{
}

CEventFileCreated::CEventFileCreated(const CEventFileCreated &other)
    : CEventsFile(other)
    , m_Archived(other.m_Archived)
{
}

CEventFileCreated::~CEventFileCreated() { }

QDataStream &CEventFileCreated::serializeObject(QDataStream &stream)
{
    CEventsFile::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeBool(stream, m_Archived);
    return stream;
}

QDataStream &CEventFileCreated::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventsFile::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_Archived = ASerializeFactory::readBool(stream);
    return stream;
}

void CEventFileCreated::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    writeFileEventGroup(factory);
    factory.writeValue(QStringLiteral("archived"), QVariant(m_Archived), CSerializeXmlFactory::eAttrNone,
        QString(), QString());
}

// The last argument of the second macro matches the return type the header declares for copyEvent.
QV_EVENT_IDENTITY(CEventFileCreated, C_EVENTTYPE_FILE_CREATED, 1000)
QV_EVENT_COPY(CEventFileCreated, IGuardedEmit)
