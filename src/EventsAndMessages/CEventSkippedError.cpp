#include "CEventSkippedError.h"

#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

CEventSkippedError::CEventSkippedError(QObject *parent)
    : CEventsError(parent)
{
}

CEventSkippedError::CEventSkippedError(const CEventSkippedError &other)
    : CEventsError(other)
{
}

CEventSkippedError::~CEventSkippedError() { }

QDataStream &CEventSkippedError::serializeObject(QDataStream &stream)
{
    return CEventsError::serializeObject(stream);
}

QDataStream &CEventSkippedError::deSerializeObject(QDataStream &stream, unsigned char streamVersion)
{
    return CEventsError::deSerializeObject(stream, streamVersion);
}

QV_EVENT_IDENTITY(CEventSkippedError, C_EVENTTYPE_EVENT_SKIPPED_ERROR, 1000)
QV_EVENT_COPY(CEventSkippedError, CEventsError)
