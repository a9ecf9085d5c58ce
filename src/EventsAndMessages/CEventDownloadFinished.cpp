#include "CEventDownloadFinished.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

#include "EventsAndMessages/CSerializeXmlFactory.h"

// ---- CEventDownloadFinished ------------------------------------------------

CEventDownloadFinished::CEventDownloadFinished(QObject *parent)
    : AEvent(parent)
{
}

CEventDownloadFinished::CEventDownloadFinished(const CEventDownloadFinished &other)
    : AEvent(other)
    , m_GlobalID(other.m_GlobalID)
{
}

CEventDownloadFinished::~CEventDownloadFinished() { }

QDataStream &CEventDownloadFinished::serializeObject(QDataStream &stream)
{
    AEvent::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeString(stream, m_GlobalID);
    return stream;
}

QDataStream &CEventDownloadFinished::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    AEvent::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_GlobalID = ASerializeFactory::readString(stream);
    return stream;
}

void CEventDownloadFinished::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    factory.writeParent(C_EVENTTYPE_BASE);
    AEvent::serializeObjectXml(factory);
    factory.writeEndParent();
    // No file qualifier: the serialiser finds the version's file itself.
    factory.writeValue(QStringLiteral("versionId"), QVariant(m_GlobalID),
        CSerializeXmlFactory::eAttrGlobalVersionID, m_GlobalSpaceID, QString());
}

QV_EVENT_IDENTITY(CEventDownloadFinished, C_EVENTTYPE_BLOB_DOWNLOADED, 1000)
QV_EVENT_COPY(CEventDownloadFinished, IGuardedEmit)

// ---- CEventUploadFinished --------------------------------------------------

CEventUploadFinished::CEventUploadFinished(QObject *parent)
    : CEventDownloadFinished(parent)
{
}

CEventUploadFinished::CEventUploadFinished(const CEventUploadFinished &other)
    : CEventDownloadFinished(other)
{
}

CEventUploadFinished::~CEventUploadFinished() { }

QV_EVENT_IDENTITY(CEventUploadFinished, C_EVENTTYPE_BLOB_UPLOADED, 1000)
QV_EVENT_COPY(CEventUploadFinished, IGuardedEmit)
