/*
 * Turns the posted start-up event into the receivedStartUpEvent signal, which lets the receiver
 * act from within the running event loop.
 */
#include "CStartUpEvent.h"

#include "threading/LogMessageTemplate.h"

CStartUpEvent::CStartUpEvent()
    : QEvent(cType)
{
}

CStartUpEvent::~CStartUpEvent() = default;

CStartUpEventListener::CStartUpEventListener()
    : QObject(nullptr)
{
}

CStartUpEventListener::~CStartUpEventListener() = default;

bool CStartUpEventListener::event(QEvent *event)
{
    // Null is tested before the type is read.
    if (!event || event->type() != CStartUpEvent::cType)
        return false;
    QV_LOG_DEBUG << "received StartUpEvent ...";
    emit receivedStartUpEvent();
    return true;
}
