#include "CEventUserDataChangedOptData.h"

#include "ASerializeFactory.h"
#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

#include "EventsAndMessages/CSerializeXmlFactory.h"

CEventUserDataChangedOptData::CEventUserDataChangedOptData(QObject *parent)
    : CEventsUser(parent)
    , newFirstName(emptyEventText())
    , newLastName(emptyEventText())
    , newEMail(emptyEventText())
{
}

CEventUserDataChangedOptData::CEventUserDataChangedOptData(const CEventUserDataChangedOptData &other)
    : CEventsUser(other)
    , newFirstName(other.newFirstName)
    , newLastName(other.newLastName)
    , newEMail(other.newEMail)
{
}

CEventUserDataChangedOptData::~CEventUserDataChangedOptData() { }

QDataStream &CEventUserDataChangedOptData::serializeObject(QDataStream &stream)
{
    CEventsUser::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeString(stream, newFirstName);
    ASerializeFactory::writeString(stream, newLastName);
    ASerializeFactory::writeString(stream, newEMail);
    return stream;
}

QDataStream &CEventUserDataChangedOptData::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    CEventsUser::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    newFirstName = ASerializeFactory::readString(stream);
    newLastName = ASerializeFactory::readString(stream);
    newEMail = ASerializeFactory::readString(stream);
    return stream;
}

void CEventUserDataChangedOptData::serializeObjectXml(CSerializeXmlFactory &factory) const
{
    const QString none;
    factory.writeParent(C_EVENTTYPE_BASE);
    CEventsUser::serializeObjectXml(factory);
    factory.writeEndParent();
    factory.writeValue(
        QStringLiteral("newFirstName"), QVariant(newFirstName), CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(
        QStringLiteral("newLastName"), QVariant(newLastName), CSerializeXmlFactory::eAttrNone, none, none);
    factory.writeValue(
        QStringLiteral("newEMail"), QVariant(newEMail), CSerializeXmlFactory::eAttrNone, none, none);
}

QV_EVENT_IDENTITY(CEventUserDataChangedOptData, C_EVENTTYPE_USER_OPTDATA_CHANGED, 1000)
QV_EVENT_COPY(CEventUserDataChangedOptData, CEventUserDataChangedOptData)
