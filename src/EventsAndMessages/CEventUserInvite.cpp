#include "CEventUserInvite.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

CEventUserInvite::CEventUserInvite(QObject *parent)
    : CEventsUser(parent)
    , m_ToInviteUserName(emptyEventText())
    , m_ToInviteUserRights(CRightMap::ERightFlags())
    , m_ToInviteUserEmail(emptyEventText())
    , m_ToInviteUserRegServer(emptyEventText())
{
}

CEventUserInvite::CEventUserInvite(const CEventUserInvite &other)
    : CEventsUser(other)
    , m_ToInviteUserName(other.m_ToInviteUserName)
    , m_ToInviteUserRights(other.m_ToInviteUserRights)
    , m_ToInviteUserEmail(other.m_ToInviteUserEmail)
    , m_ToInviteUserRegServer(other.m_ToInviteUserRegServer)
{
}

CEventUserInvite::~CEventUserInvite() { }

QDataStream &CEventUserInvite::serializeObject(QDataStream &stream)
{
    CEventsUser::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeString(stream, m_ToInviteUserName);
    ASerializeFactory::writeInt(stream, qint32(int(m_ToInviteUserRights)));
    ASerializeFactory::writeString(stream, m_ToInviteUserEmail);
    ASerializeFactory::writeString(stream, m_ToInviteUserRegServer);
    return stream;
}

QDataStream &CEventUserInvite::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventsUser::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_ToInviteUserName = ASerializeFactory::readString(stream);
    m_ToInviteUserRights = CRightMap::ERightFlags(QFlag(int(ASerializeFactory::readUInt(stream))));
    m_ToInviteUserEmail = ASerializeFactory::readString(stream);
    m_ToInviteUserRegServer = ASerializeFactory::readString(stream);
    return stream;
}

QV_EVENT_IDENTITY(CEventUserInvite, C_EVENTTYPE_USER_INVITE, 1000)
QV_EVENT_COPY(CEventUserInvite, CEventUserInvite)
