#include "CEventUserMetaDataBulk.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

#include "EventsAndMessages/CSerializeXmlFactory.h"

CEventUserMetaDataBulk::CEventUserMetaDataBulk(QObject *parent)
    : CEventsUser(parent)
    , globalSpaceID(emptyEventText())
{
}

CEventUserMetaDataBulk::CEventUserMetaDataBulk(const CEventUserMetaDataBulk &other)
    : CEventsUser(other)
    , globalSpaceID(other.globalSpaceID)
    , types(other.types)
    , names(other.names)
    , values(other.values)
{
}

CEventUserMetaDataBulk::~CEventUserMetaDataBulk() { }

QDataStream &CEventUserMetaDataBulk::serializeObject(QDataStream &stream)
{
    CEventsUser::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeString(stream, globalSpaceID);
    ASerializeFactory::writeStringList(stream, types);
    ASerializeFactory::writeStringList(stream, names);
    ASerializeFactory::writeStringList(stream, values);
    return stream;
}

QDataStream &CEventUserMetaDataBulk::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventsUser::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    globalSpaceID = ASerializeFactory::readString(stream);
    types = ASerializeFactory::readStringList(stream);
    names = ASerializeFactory::readStringList(stream);
    values = ASerializeFactory::readStringList(stream);
    return stream;
}

void CEventUserMetaDataBulk::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    const QString none;
    factory.writeParent(C_EVENTTYPE_BASE);
    CEventsUser::serializeObjectXml(factory);
    factory.writeEndParent();
    factory.writeValue(QStringLiteral("globalSpaceID"), QVariant(globalSpaceID),
        CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(QStringLiteral("types"), QVariant(types), CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(QStringLiteral("names"), QVariant(names), CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(
        QStringLiteral("values"), QVariant(values), CSerializeXmlFactory::eAttrNone, none, none);
}

void CEventUserMetaDataBulk::addMetaData(const QString &type, const QString &name, const QString &value)
{
    types.append(type);
    names.append(name);
    values.append(value);
}

QV_EVENT_IDENTITY(CEventUserMetaDataBulk, C_EVENTTYPE_USER_META_DATA_BULK, 1000)
QV_EVENT_COPY(CEventUserMetaDataBulk, CEventUserMetaDataBulk)
