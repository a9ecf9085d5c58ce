#pragma once

#include "InterfacePayloadTypes.h"

#include <QList>

class QObject;
class IHistoryEventConsumer;

// Producer side of the pair for events for the history. The producing class inherits it next to its QObject
// base, returns itself from getIHistoryEventProducer() and declares these Qt signals, connected in this
// order:
// newHistoryEvent(AEvent*)
class IHistoryEventProducer
{
public:
    // The object that carries the pair's signals. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIHistoryEventProducer() const;
    // Connects the pair's signals to the consumer's slots and lists the consumer on this side.
    virtual bool registerIHistoryEventConsumer(IHistoryEventConsumer *consumer);
    // Removes those connections and takes the consumer off this side's list.
    virtual bool unregisterIHistoryEventConsumer(IHistoryEventConsumer *consumer);
    virtual ~IHistoryEventProducer();

protected:
    // Consumers registered through this side; not owned, never null, never twice.
    QList<IHistoryEventConsumer *> m_HistoryEventConsumers;
};
