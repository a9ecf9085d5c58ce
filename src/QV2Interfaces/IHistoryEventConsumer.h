#pragma once

#include "InterfacePayloadTypes.h"

#include <QList>

class QObject;
class IHistoryEventProducer;

// Consumer side of the pair for events for the history. The consuming class inherits it next to its QObject
// base, returns itself from getIHistoryEventConsumer() and declares the slots below as Qt slots.
class IHistoryEventConsumer
{
public:
    // Every slot that receives a guarded payload by pointer releases it once with
    // IGuardedEmit::deleteEvent when done with it; the producer raised the count by the
    // number of receivers before emitting.
    virtual void onNewHistoryEvent(AEvent *event) = 0;
    // The object that carries the pair's slots. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIHistoryEventConsumer() const;
    // Connects the producer's signals to this side's slots and lists the producer on this side.
    virtual bool registerIHistoryEventProducer(IHistoryEventProducer *producer);
    // Removes those connections and takes the producer off this side's list.
    virtual bool unregisterIHistoryEventProducer(IHistoryEventProducer *producer);
    virtual ~IHistoryEventConsumer();

protected:
    // Producers registered through this side; not owned, never null, never twice.
    QList<IHistoryEventProducer *> m_HistoryEventProducers;
};
