#include "CEventUserMetaData.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

#include "EventsAndMessages/CSerializeXmlFactory.h"

CEventUserMetaData::CEventUserMetaData(QObject *parent)
    : CEventsUser(parent)
    , globalSpaceID(emptyEventText())
    , type(emptyEventText())
    , name(emptyEventText())
    , value(emptyEventText())
{
}

CEventUserMetaData::CEventUserMetaData(const CEventUserMetaData &other)
    : CEventsUser(other)
    , globalSpaceID(other.globalSpaceID)
    , type(other.type)
    , name(other.name)
    , value(other.value)
{
}

CEventUserMetaData::~CEventUserMetaData() { }

QDataStream &CEventUserMetaData::serializeObject(QDataStream &stream)
{
    CEventsUser::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeString(stream, globalSpaceID);
    ASerializeFactory::writeString(stream, type);
    ASerializeFactory::writeString(stream, name);
    ASerializeFactory::writeString(stream, value);
    return stream;
}

QDataStream &CEventUserMetaData::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventsUser::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    globalSpaceID = ASerializeFactory::readString(stream);
    type = ASerializeFactory::readString(stream);
    name = ASerializeFactory::readString(stream);
    value = ASerializeFactory::readString(stream);
    return stream;
}

void CEventUserMetaData::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    const QString none;
    factory.writeParent(C_EVENTTYPE_BASE);
    CEventsUser::serializeObjectXml(factory);
    factory.writeEndParent();
    factory.writeValue(QStringLiteral("globalSpaceID"), QVariant(globalSpaceID),
        CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(QStringLiteral("type"), QVariant(type), CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(QStringLiteral("name"), QVariant(name), CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(QStringLiteral("value"), QVariant(value), CSerializeXmlFactory::eAttrNone, none, none);
}

QV_EVENT_IDENTITY(CEventUserMetaData, C_EVENTTYPE_USER_META_DATA, 1000)
QV_EVENT_COPY(CEventUserMetaData, CEventUserMetaData)
