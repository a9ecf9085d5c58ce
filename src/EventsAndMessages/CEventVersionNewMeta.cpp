#include "CEventVersionNewMeta.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

#include "EventsAndMessages/CSerializeXmlFactory.h"

CEventVersionNewMeta::CEventVersionNewMeta(QObject *parent)
    : CEventsFile(parent)
    , m_Type(emptyEventText())
    , m_Name(emptyEventText())
    , m_Value(emptyEventText())
    , m_MetaId(emptyEventText())
{
}

CEventVersionNewMeta::CEventVersionNewMeta(const CEventVersionNewMeta &other)
    : CEventsFile(other)
    , m_Type(other.m_Type)
    , m_Name(other.m_Name)
    , m_Value(other.m_Value)
    , m_MetaId(other.m_MetaId)
{
}

CEventVersionNewMeta::~CEventVersionNewMeta() { }

QDataStream &CEventVersionNewMeta::serializeObject(QDataStream &stream)
{
    CEventsFile::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeString(stream, m_Type);
    ASerializeFactory::writeString(stream, m_Name);
    ASerializeFactory::writeString(stream, m_Value);
    ASerializeFactory::writeString(stream, m_MetaId);
    return stream;
}

QDataStream &CEventVersionNewMeta::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventsFile::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_Type = ASerializeFactory::readString(stream);
    m_Name = ASerializeFactory::readString(stream);
    m_Value = ASerializeFactory::readString(stream);
    m_MetaId = ASerializeFactory::readString(stream);
    return stream;
}

void CEventVersionNewMeta::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    const QString none;
    writeFileEventGroup(factory);
    factory.writeValue(QStringLiteral("type"), QVariant(m_Type), CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(QStringLiteral("name"), QVariant(m_Name), CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(
        QStringLiteral("value"), QVariant(m_Value), CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(
        QStringLiteral("MetaId"), QVariant(m_MetaId), CSerializeXmlFactory::eAttrNone, none, none);
}

void CEventVersionNewMeta::setMetaData(
    const QString &metaId, const QString &type, const QString &name, const QString &value)
{
    m_MetaId = metaId;
    m_Type = type;
    m_Name = name;
    m_Value = value;
}

QV_EVENT_IDENTITY(CEventVersionNewMeta, C_EVENTTYPE_VERSION_META_CREATED, 1000)
QV_EVENT_COPY(CEventVersionNewMeta, IGuardedEmit)
