#pragma once

#include "InterfacePayloadTypes.h"

#include <QList>

class QObject;
class IFSNotificationProducer;

// Consumer side of the pair for file-system notifications. The consuming class inherits it next to its
// QObject base, returns itself from getIFSNotificationConsumer() and declares the slots below as Qt slots.
class IFSNotificationConsumer
{
public:
    // Every slot that receives a guarded payload by pointer releases it once with
    // IGuardedEmit::deleteEvent when done with it; the producer raised the count by the
    // number of receivers before emitting.
    virtual void onNewFSNotification(CFSNotification *notification) = 0;
    // The object that carries the pair's slots. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIFSNotificationConsumer() const;
    // Connects the producer's signals to this side's slots and lists the producer on this side.
    virtual bool registerIFSNotificationProducer(IFSNotificationProducer *producer);
    // Removes those connections and takes the producer off this side's list.
    virtual bool unregisterIFSNotificationProducer(IFSNotificationProducer *producer);
    virtual ~IFSNotificationConsumer();

protected:
    // Producers registered through this side; not owned, never null, never twice.
    QList<IFSNotificationProducer *> m_FSNotificationProducers;
};
