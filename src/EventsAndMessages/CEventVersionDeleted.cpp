#include "CEventVersionDeleted.h"

#include "ClassTypeIDs.h"
#include "EventClassHelpers.h"

CEventVersionDeleted::CEventVersionDeleted(QObject *parent)
    : CEventFileDeleted(parent)
{
}

CEventVersionDeleted::CEventVersionDeleted(const CEventVersionDeleted &other)
    : CEventFileDeleted(other)
{
}

CEventVersionDeleted::~CEventVersionDeleted() { }

unsigned char CEventVersionDeleted::getClassTypeID() const
{
    return C_EVENTTYPE_VERSION_DELETED;
}

QV_EVENT_COPY(CEventVersionDeleted, CEventVersionDeleted)
