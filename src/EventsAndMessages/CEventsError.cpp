/*
 * Adds one message text to the common event state and carries it through construction, copying and
 * the binary stream; writing and reading both handle the AEvent part first and the text second.
 */
#include "CEventsError.h"

#include "ASerializeFactory.h"

#include <QMutexLocker>

CEventsError::CEventsError(QObject *parent)
    : AEvent(parent)
    , m_ErrorMessage(emptyEventText())
{
}

CEventsError::CEventsError(const CEventsError &other)
    : AEvent(other)
    , m_ErrorMessage(other.m_ErrorMessage)
{
}

CEventsError::~CEventsError() { }

QDataStream &CEventsError::serializeObject(QDataStream &stream)
{
    AEvent::serializeObject(stream);
    QMutexLocker lock(&m_Lock);
    ASerializeFactory::writeString(stream, m_ErrorMessage);
    return stream;
}

QDataStream &CEventsError::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    AEvent::deSerializeObject(stream, streamVersion);
    QMutexLocker lock(&m_Lock);
    m_ErrorMessage = ASerializeFactory::readString(stream);
    return stream;
}

unsigned char CEventsError::getClassTypeID() const
{
    // The thrown value is a plain character pointer, so a handler for std::exception doesn't catch
    // it.
    throw "groupclass! instantiate subclass!";
}

CEventsError *CEventsError::copyEvent()
{
    QMutexLocker lock(&m_Lock);
    return new CEventsError(*this);
}
