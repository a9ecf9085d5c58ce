#include "CEventUserMarker.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

#include "EventsAndMessages/CSerializeXmlFactory.h"

CEventUserMarker::CEventUserMarker(QObject *parent)
    : CEventsUser(parent)
    , markerGlobalID(emptyEventText())
    , userType(CRightMap::ERightFlags())
{
}

CEventUserMarker::CEventUserMarker(const CEventUserMarker &other)
    : CEventsUser(other)
    , markerGlobalID(other.markerGlobalID)
    , userType(other.userType)
{
}

CEventUserMarker::~CEventUserMarker() { }

QDataStream &CEventUserMarker::serializeObject(QDataStream &stream)
{
    CEventsUser::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeString(stream, markerGlobalID);
    ASerializeFactory::writeInt(stream, qint32(int(userType)));
    return stream;
}

QDataStream &CEventUserMarker::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventsUser::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    markerGlobalID = ASerializeFactory::readString(stream);
    userType = CRightMap::ERightFlags(QFlag(int(ASerializeFactory::readUInt(stream))));
    return stream;
}

void CEventUserMarker::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    const QString none;
    factory.writeParent(C_EVENTTYPE_BASE);
    CEventsUser::serializeObjectXml(factory);
    factory.writeEndParent();
    factory.writeValue(QStringLiteral("markerGlobalID"), QVariant(markerGlobalID),
        CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(
        QStringLiteral("userType"), QVariant(int(userType)), CSerializeXmlFactory::eAttrNone, none, none);
}

QV_EVENT_IDENTITY(CEventUserMarker, C_EVENTTYPE_USER_MARKER, 1000)
QV_EVENT_COPY(CEventUserMarker, CEventUserMarker)
