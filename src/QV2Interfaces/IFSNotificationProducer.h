#pragma once

#include "InterfacePayloadTypes.h"

#include <QList>

class QObject;
class IFSNotificationConsumer;

// Producer side of the pair for file-system notifications. The producing class inherits it next to its
// QObject base, returns itself from getIFSNotificationProducer() and declares these Qt signals, connected in
// this order:
// newFSNotification(CFSNotification*)
class IFSNotificationProducer
{
public:
    // The object that carries the pair's signals. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIFSNotificationProducer() const;
    // Connects the pair's signals to the consumer's slots and lists the consumer on this side.
    virtual bool registerIFSNotificationConsumer(IFSNotificationConsumer *consumer);
    // Removes those connections and takes the consumer off this side's list.
    virtual bool unregisterIFSNotificationConsumer(IFSNotificationConsumer *consumer);
    virtual ~IFSNotificationProducer();

protected:
    // Consumers registered through this side; not owned, never null, never twice.
    QList<IFSNotificationConsumer *> m_FSNotificationConsumers;
};
