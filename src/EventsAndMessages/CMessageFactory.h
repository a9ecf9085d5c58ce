#pragma once

#include <QString>

class AClientMessage;
class AEvent;
class QObject;

// Chooses the client message for an outgoing event.
class CMessageFactory
{
public:
    // A new message carrying a copy of the event (the caller keeps its own reference),
    // with the extended global id "<globalID>_<number>", the event's space id and blob
    // flag 0; null for no event or an event class that never leaves the device.
    static AClientMessage *createMessage(AEvent *event, const QString &globalID, int number, QObject *parent);
    // The class type id of the event a message class carries; -1 when there is none.
    static int getRelatedEventTypeID(unsigned char messageTypeID);
    // The message class type id for an event class type id; -1 when there is none.
    static int getMessageTypeID(unsigned char eventTypeID);
};
