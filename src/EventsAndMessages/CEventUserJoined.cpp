#include "CEventUserJoined.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

#include "EventsAndMessages/CSerializeXmlFactory.h"

CEventUserJoined::CEventUserJoined(QObject *parent)
    : CEventsUser(parent)
    , m_LastName(emptyEventText())
    , m_FirstName(emptyEventText())
    , m_EMail(emptyEventText())
    , m_UserType(CRightMap::ERightFlags())
    , m_DeviceName(emptyEventText())
    , m_DeviceStatus(0)
    , m_RegistrationEMail(emptyEventText())
{
}

CEventUserJoined::CEventUserJoined(const CEventUserJoined &other)
    : CEventsUser(other)
    , m_LastName(other.m_LastName)
    , m_FirstName(other.m_FirstName)
    , m_EMail(other.m_EMail)
    , m_UserType(other.m_UserType)
    , m_DeviceName(other.m_DeviceName)
    , m_DeviceStatus(other.m_DeviceStatus)
    , m_RegistrationEMail(other.m_RegistrationEMail)
{
}

CEventUserJoined::~CEventUserJoined() { }

QDataStream &CEventUserJoined::serializeObject(QDataStream &stream)
{
    CEventsUser::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeString(stream, m_LastName);
    ASerializeFactory::writeString(stream, m_FirstName);
    ASerializeFactory::writeString(stream, m_EMail);
    ASerializeFactory::writeInt(stream, qint32(int(m_UserType)));
    ASerializeFactory::writeString(stream, m_DeviceName);
    ASerializeFactory::writeUInt(stream, m_DeviceStatus);
    ASerializeFactory::writeString(stream, m_RegistrationEMail);
    return stream;
}

QDataStream &CEventUserJoined::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventsUser::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_LastName = ASerializeFactory::readString(stream);
    m_FirstName = ASerializeFactory::readString(stream);
    m_EMail = ASerializeFactory::readString(stream);
    m_UserType = CRightMap::ERightFlags(QFlag(int(ASerializeFactory::readUInt(stream))));
    m_DeviceName = ASerializeFactory::readString(stream);
    m_DeviceStatus = ASerializeFactory::readUInt(stream);
    // Values that came with class version 1001: the full version recorded by
    // compareVersions decides, not the byte argument.
    if (streamVersionUnlocked() > 1000) {
        m_RegistrationEMail = ASerializeFactory::readString(stream);
    }
    return stream;
}

void CEventUserJoined::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    const QString none;
    factory.writeParent(C_EVENTTYPE_BASE);
    CEventsUser::serializeObjectXml(factory);
    factory.writeEndParent();
    factory.writeValue(
        QStringLiteral("lastName"), QVariant(m_LastName), CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(
        QStringLiteral("firstName"), QVariant(m_FirstName), CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(
        QStringLiteral("eMail"), QVariant(m_EMail), CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(
        QStringLiteral("userType"), QVariant(int(m_UserType)), CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(
        QStringLiteral("ueviceName"), QVariant(m_DeviceName), CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(QStringLiteral("deviceStatus"), QVariant(m_DeviceStatus),
        CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(QStringLiteral("registrationEMail"), QVariant(m_RegistrationEMail),
        CSerializeXmlFactory::eAttrNone, none, none);
}

QV_EVENT_IDENTITY(CEventUserJoined, C_EVENTTYPE_USER_JOINED, 1001)
QV_EVENT_COPY(CEventUserJoined, CEventUserJoined)
