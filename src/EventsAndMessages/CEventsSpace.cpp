/*
 * Passes construction, copying and streaming straight on to AEvent, so the stream gets no bytes
 * from this class itself.
 */
#include "CEventsSpace.h"

#include <QMutexLocker>

CEventsSpace::CEventsSpace(QObject *parent)
    : AEvent(parent)
{
}

CEventsSpace::CEventsSpace(const CEventsSpace &other)
    : AEvent(other)
{
}

CEventsSpace::~CEventsSpace() { }

QDataStream &CEventsSpace::serializeObject(QDataStream &stream)
{
    return AEvent::serializeObject(stream);
}

QDataStream &CEventsSpace::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    return AEvent::deSerializeObject(stream, streamVersion);
}

unsigned char CEventsSpace::getClassTypeID() const
{
    throw "groupclass! instantiate subclass!";
}

CEventsSpace *CEventsSpace::copyEvent()
{
    // The copy is finished before the locker is destroyed, so m_Lock is held for the whole copy.
    QMutexLocker lock(&m_Lock);
    return new CEventsSpace(*this);
}
