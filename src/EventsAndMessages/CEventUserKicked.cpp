#include "CEventUserKicked.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

#include "EventsAndMessages/CSerializeXmlFactory.h"

CEventUserKicked::CEventUserKicked(QObject *parent)
    : CEventsUser(parent)
    , m_ToKickUserName(emptyEventText())
    , m_ToKickUserRegServer(emptyEventText())
    , m_ToKickGlobalUserID(emptyEventText())
{
}

CEventUserKicked::CEventUserKicked(const CEventUserKicked &other)
    : CEventsUser(other)
    , m_ToKickUserName(other.m_ToKickUserName)
    , m_ToKickUserRegServer(other.m_ToKickUserRegServer)
    , m_ToKickGlobalUserID(other.m_ToKickGlobalUserID)
{
}

CEventUserKicked::~CEventUserKicked() { }

QDataStream &CEventUserKicked::serializeObject(QDataStream &stream)
{
    CEventsUser::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeString(stream, m_ToKickUserName);
    ASerializeFactory::writeString(stream, m_ToKickUserRegServer);
    ASerializeFactory::writeString(stream, m_ToKickGlobalUserID);
    return stream;
}

QDataStream &CEventUserKicked::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventsUser::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_ToKickUserName = ASerializeFactory::readString(stream);
    m_ToKickUserRegServer = ASerializeFactory::readString(stream);
    m_ToKickGlobalUserID = ASerializeFactory::readString(stream);
    return stream;
}

void CEventUserKicked::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    const QString none;
    factory.writeParent(C_EVENTTYPE_BASE);
    CEventsUser::serializeObjectXml(factory);
    factory.writeEndParent();
    factory.writeValue(QStringLiteral("toKickUserName"), QVariant(m_ToKickUserName),
        CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(QStringLiteral("toKickUserRegServer"), QVariant(m_ToKickUserRegServer),
        CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(QStringLiteral("toKickUserId"), QVariant(m_ToKickGlobalUserID),
        CSerializeXmlFactory::eAttrNone, none, none);
}

QV_EVENT_IDENTITY(CEventUserKicked, C_EVENTTYPE_USER_KICKED, 1000)
QV_EVENT_COPY(CEventUserKicked, CEventUserKicked)
