/*
 * Turns an outgoing event into the client message that carries it, and maps class type ids between
 * the two in both directions. All three switches are expanded from the one QV_EVENT_KINDS table,
 * so a row added there reaches creation and both look-ups together.
 */
#include "CMessageFactory.h"

#include "AEvent.h"
#include "CClientMessages.h"

AClientMessage *CMessageFactory::createMessage(
    AEvent *event, const QString &globalID, int number, QObject *parent)
{
    if (!event)
        return nullptr;
    AClientMessage *message = nullptr;
    const unsigned char eventType = event->getClassTypeID();
    switch (eventType) {
// Each row becomes one case label, so two rows sharing an EventTypeID would not compile.
#define QV_MESSAGE_FOR_EVENT(TypeID, Number, Class, Base, Element, EventClass, EventTypeID, Blob)            \
    case EventTypeID:                                                                                        \
        message = new Class(globalID, number, event->getSpaceID(), parent);                                  \
        break;
        QV_EVENT_KINDS(QV_EVENT_KIND_SKIP, QV_MESSAGE_FOR_EVENT, QV_EVENT_KIND_SKIP)
#undef QV_MESSAGE_FOR_EVENT
    default:
        // Leaves before the copy is made, so there is no reference to release here.
        return nullptr;
    }
    // The message holds its own copy; the caller's event is left as it was.
    IGuardedEmit *copy = event->copyEvent();
    AEvent *related = dynamic_cast<AEvent *>(copy);
    // If the cast fails, the copy's reference is released and the message is still returned,
    // without a related event.
    if (related)
        message->setRelatedEvent(related);
    else
        IGuardedEmit::deleteEvent(copy);
    return message;
}

// The result is int because an unsigned char could not tell -1 from id 255.
int CMessageFactory::getRelatedEventTypeID(unsigned char messageTypeID)
{
    switch (messageTypeID) {
#define QV_EVENT_OF_MESSAGE(TypeID, Number, Class, Base, Element, EventClass, EventTypeID, Blob)             \
    case TypeID:                                                                                             \
        return EventTypeID;
        QV_EVENT_KINDS(QV_EVENT_KIND_SKIP, QV_EVENT_OF_MESSAGE, QV_EVENT_KIND_SKIP)
#undef QV_EVENT_OF_MESSAGE
    default:
        return -1;
    }
}

// Inverse of getRelatedEventTypeID, using the same rows with label and result swapped.
int CMessageFactory::getMessageTypeID(unsigned char eventTypeID)
{
    switch (eventTypeID) {
#define QV_MESSAGE_OF_EVENT(TypeID, Number, Class, Base, Element, EventClass, EventTypeID, Blob)             \
    case EventTypeID:                                                                                        \
        return TypeID;
        QV_EVENT_KINDS(QV_EVENT_KIND_SKIP, QV_MESSAGE_OF_EVENT, QV_EVENT_KIND_SKIP)
#undef QV_MESSAGE_OF_EVENT
    default:
        return -1;
    }
}
