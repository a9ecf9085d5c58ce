#include "CEventUserLeaves.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

#include "EventsAndMessages/CSerializeXmlFactory.h"

CEventUserLeaves::CEventUserLeaves(QObject *parent)
    : CEventsUser(parent)
    , m_DeleteLocaly(false)
{
}

CEventUserLeaves::CEventUserLeaves(const CEventUserLeaves &other)
    : CEventsUser(other)
    , m_DeleteLocaly(other.m_DeleteLocaly)
{
}

CEventUserLeaves::~CEventUserLeaves() { }

QDataStream &CEventUserLeaves::serializeObject(QDataStream &stream)
{
    CEventsUser::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeBool(stream, m_DeleteLocaly);
    return stream;
}

QDataStream &CEventUserLeaves::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventsUser::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    // Values that came with class version 1001: the full version recorded by
    // compareVersions decides, not the byte argument.
    if (streamVersionUnlocked() > 1000) {
        m_DeleteLocaly = ASerializeFactory::readBool(stream);
    }
    return stream;
}

void CEventUserLeaves::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    const QString none;
    factory.writeParent(C_EVENTTYPE_BASE);
    CEventsUser::serializeObjectXml(factory);
    factory.writeEndParent();
    factory.writeValue(QStringLiteral("deleteLocaly"), QVariant(m_DeleteLocaly),
        CSerializeXmlFactory::eAttrInternal, none, none);
}

QV_EVENT_IDENTITY(CEventUserLeaves, C_EVENTTYPE_USER_LEAVES, 1001)
QV_EVENT_COPY(CEventUserLeaves, CEventUserLeaves)
