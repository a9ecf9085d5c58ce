/*
 * A file event without fields of its own: both stream methods hand over to CEventsFile, and the
 * XML form is what writeFileEventGroup writes. Its type id and its copy are what set it apart.
 */
#include "CEventFileModified.h"

#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

CEventFileModified::CEventFileModified(QObject *parent)
    : CEventsFile(parent)
{
}

CEventFileModified::CEventFileModified(const CEventFileModified &other)
    : CEventsFile(other)
{
}

CEventFileModified::~CEventFileModified() { }

QDataStream &CEventFileModified::serializeObject(QDataStream &stream)
{
    // Takes no lock here, as no field of this class is touched.
    return CEventsFile::serializeObject(stream);
}

QDataStream &CEventFileModified::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    return CEventsFile::deSerializeObject(stream, streamVersion);
}

void CEventFileModified::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    writeFileEventGroup(factory);
}

QV_EVENT_IDENTITY(CEventFileModified, C_EVENTTYPE_FILE_MODIFIED, 1000)
QV_EVENT_COPY(CEventFileModified, CEventFileModified)
