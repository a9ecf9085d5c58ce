#include "CEventUserRightsChanged.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

#include "EventsAndMessages/CSerializeXmlFactory.h"

CEventUserRightsChanged::CEventUserRightsChanged(QObject *parent)
    : CEventsUser(parent)
    , m_NewRights(CRightMap::ERightFlags())
    , m_TargetUserID(0)
    , m_GlobalTargetUserID(emptyEventText())
{
}

CEventUserRightsChanged::CEventUserRightsChanged(const CEventUserRightsChanged &other)
    : CEventsUser(other)
    , m_NewRights(other.m_NewRights)
    , m_TargetUserID(other.m_TargetUserID)
    , m_GlobalTargetUserID(other.m_GlobalTargetUserID)
{
}

CEventUserRightsChanged::~CEventUserRightsChanged() { }

QDataStream &CEventUserRightsChanged::serializeObject(QDataStream &stream)
{
    CEventsUser::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeInt(stream, qint32(int(m_NewRights)));
    ASerializeFactory::writeUInt(stream, m_TargetUserID);
    ASerializeFactory::writeString(stream, m_GlobalTargetUserID);
    return stream;
}

QDataStream &CEventUserRightsChanged::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventsUser::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_NewRights = CRightMap::ERightFlags(QFlag(int(ASerializeFactory::readUInt(stream))));
    m_TargetUserID = ASerializeFactory::readUInt(stream);
    m_GlobalTargetUserID = ASerializeFactory::readString(stream);
    return stream;
}

void CEventUserRightsChanged::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    const QString none;
    factory.writeParent(C_EVENTTYPE_BASE);
    CEventsUser::serializeObjectXml(factory);
    factory.writeEndParent();
    factory.writeValue(
        QStringLiteral("newRights"), QVariant(int(m_NewRights)), CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(QStringLiteral("targetUserId"), QVariant(m_TargetUserID),
        CSerializeXmlFactory::eAttrInternal, none, none);
    factory.writeValue(QStringLiteral("globalTargetUserId"), QVariant(m_GlobalTargetUserID),
        CSerializeXmlFactory::eAttrNone, none, none);
}

QV_EVENT_IDENTITY(CEventUserRightsChanged, C_EVENTTYPE_USER_RIGHTS_CHANGED, 1000)
QV_EVENT_COPY(CEventUserRightsChanged, CEventUserRightsChanged)
