/*
 * Holds the identity of a member: a local id, names, global user and device ids, and the two
 * numeric registration-server ids. Setters fill these fields, and the streaming, XML and copy
 * methods pass them on after the AEvent part. The accessors, the binary methods and copyEvent take
 * m_Lock, so a field isn't changed by a setter while one of them uses it. Each accessor locks for
 * itself, so two calls in a row may see values from before and after another thread's change.
 */
#include "CEventsUser.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"

#include "EventsAndMessages/CSerializeXmlFactory.h"

#include <QMutexLocker>

CEventsUser::CEventsUser(QObject *parent)
    : AEvent(parent)
    , m_LocalUserID(0)
    , m_UserName(emptyEventText())
    , m_RegServerName(emptyEventText())
    , m_MemberGlobalUserID(emptyEventText())
    , m_GlobalDeviceID(emptyEventText())
    , m_RegServerUserID(0)
    , m_RegServerDeviceID(0)
{
}

CEventsUser::CEventsUser(const CEventsUser &other)
    : AEvent(other)
    , m_LocalUserID(other.m_LocalUserID)
    , m_UserName(other.m_UserName)
    , m_RegServerName(other.m_RegServerName)
    , m_MemberGlobalUserID(other.m_MemberGlobalUserID)
    , m_GlobalDeviceID(other.m_GlobalDeviceID)
    , m_RegServerUserID(other.m_RegServerUserID)
    , m_RegServerDeviceID(other.m_RegServerDeviceID)
{
}

CEventsUser::~CEventsUser() { }

QDataStream &CEventsUser::serializeObject(QDataStream &stream)
{
    // The AEvent part must come first because deSerializeObject reads it first. The lock is taken
    // after that call and then held across all seven writes, so no setter can change a field
    // halfway through the record.
    AEvent::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeInt(stream, m_LocalUserID);
    ASerializeFactory::writeString(stream, m_UserName);
    ASerializeFactory::writeString(stream, m_RegServerName);
    ASerializeFactory::writeString(stream, m_MemberGlobalUserID);
    ASerializeFactory::writeString(stream, m_GlobalDeviceID);
    ASerializeFactory::writeInt(stream, m_RegServerUserID);
    ASerializeFactory::writeInt(stream, m_RegServerDeviceID);
    return stream;
}

QDataStream &CEventsUser::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    AEvent::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    // The order and the integer or string kind of each read must match serializeObject, as no
    // field names are written. A new field therefore needs the same position in both methods. The
    // stream version is used only by the base call, so this class reads one fixed layout.
    m_LocalUserID = ASerializeFactory::readInt(stream);
    m_UserName = ASerializeFactory::readString(stream);
    m_RegServerName = ASerializeFactory::readString(stream);
    m_MemberGlobalUserID = ASerializeFactory::readString(stream);
    m_GlobalDeviceID = ASerializeFactory::readString(stream);
    m_RegServerUserID = ASerializeFactory::readInt(stream);
    m_RegServerDeviceID = ASerializeFactory::readInt(stream);
    return stream;
}

void CEventsUser::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    const QString none;
    factory.writeParent(C_EVENTTYPE_FILE_CREATED);
    AEvent::serializeObjectXml(factory);
    factory.writeEndParent();
    // This is the one value marked eAttrInternal. The registration-server ids are numeric too, but
    // are written with eAttrNone like the names.
    factory.writeValue(QStringLiteral("localUserID"), QVariant(m_LocalUserID),
        CSerializeXmlFactory::eAttrInternal, none, none);
    factory.writeValue(
        QStringLiteral("userName"), QVariant(m_UserName), CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(QStringLiteral("regServerName"), QVariant(m_RegServerName),
        CSerializeXmlFactory::eAttrNone, none, none);
    // The element globalUserId takes its value from m_MemberGlobalUserID, so it names the member
    // concerned.
    factory.writeValue(QStringLiteral("globalUserId"), QVariant(m_MemberGlobalUserID),
        CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(QStringLiteral("globalDeviceId"), QVariant(m_GlobalDeviceID),
        CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(QStringLiteral("regServerUserId"), QVariant(m_RegServerUserID),
        CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(QStringLiteral("regServerDeviceId"), QVariant(m_RegServerDeviceID),
        CSerializeXmlFactory::eAttrNone, none, none);
}

unsigned char CEventsUser::getClassTypeID() const
{
    // This throws a character pointer, which only a matching or catch-all handler receives. A
    // concrete subclass has to override the method before its type id can be asked for.
    throw "groupclass! instantiate subclass!";
}

void CEventsUser::resetLocalData()
{
    AEvent::resetLocalData();
    QMutexLocker lock(&m_Lock);
    // Only the local user id is cleared. The registration-server ids, global ids and names survive
    // the reset.
    m_LocalUserID = 0;
}

CEventsUser *CEventsUser::copyEvent()
{
    // The copy constructor reads the source fields without locking in this class, so the lock is
    // taken here and kept until the new object is complete. The caller receives a heap object.
    QMutexLocker lock(&m_Lock);
    return new CEventsUser(*this);
}

int CEventsUser::getLocalUserID()
{
    QMutexLocker lock(&m_Lock);
    return m_LocalUserID;
}

void CEventsUser::setLocalUserID(int localUserID)
{
    QMutexLocker lock(&m_Lock);
    m_LocalUserID = localUserID;
}

QString CEventsUser::getUserName()
{
    QMutexLocker lock(&m_Lock);
    // The returned string is constructed before the locker is destroyed, so the caller gets a
    // value of its own that a later setUserName doesn't change.
    return m_UserName;
}

void CEventsUser::setUserName(const QString &userName)
{
    QMutexLocker lock(&m_Lock);
    m_UserName = userName;
}

QString CEventsUser::getRegServerName()
{
    QMutexLocker lock(&m_Lock);
    return m_RegServerName;
}

void CEventsUser::setRegServerName(const QString &regServerName)
{
    QMutexLocker lock(&m_Lock);
    m_RegServerName = regServerName;
}

QString CEventsUser::getGlobalUserID()
{
    QMutexLocker lock(&m_Lock);
    return m_MemberGlobalUserID;
}

void CEventsUser::setGlobalUserID(const QString &globalUserID)
{
    QMutexLocker lock(&m_Lock);
    m_MemberGlobalUserID = globalUserID;
}

QString CEventsUser::getGlobalDeviceID()
{
    QMutexLocker lock(&m_Lock);
    return m_GlobalDeviceID;
}

void CEventsUser::setGlobalDeviceID(const QString &globalDeviceID)
{
    QMutexLocker lock(&m_Lock);
    m_GlobalDeviceID = globalDeviceID;
}

int CEventsUser::getRegServerUserID()
{
    QMutexLocker lock(&m_Lock);
    return m_RegServerUserID;
}

void CEventsUser::setRegServerUserID(int regServerUserID)
{
    QMutexLocker lock(&m_Lock);
    m_RegServerUserID = regServerUserID;
}

int CEventsUser::getRegServerDeviceID()
{
    QMutexLocker lock(&m_Lock);
    return m_RegServerDeviceID;
}

void CEventsUser::setRegServerDeviceID(int regServerDeviceID)
{
    QMutexLocker lock(&m_Lock);
    m_RegServerDeviceID = regServerDeviceID;
}
