#pragma once

#include "InterfacePayloadTypes.h"

#include <QList>

class QObject;
class IFSEventControlCommandConsumer;

// Producer side of the pair for the control commands to the file-system events daemon. The producing
// class inherits it next to its QObject base, returns itself from getIFSEventControlCommandProducer() and
// declares these Qt signals, connected in this order:
// controlCommand(CFSEventControlCommand*)
class IFSEventControlCommandProducer
{
public:
    // The object that carries the pair's signals. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIFSEventControlCommandProducer() const;
    // Connects the pair's signals to the consumer's slots and lists the consumer on this side.
    virtual bool registerIFSEventControlCommandConsumer(IFSEventControlCommandConsumer *consumer);
    // Removes those connections and takes the consumer off this side's list.
    virtual bool unregisterIFSEventControlCommandConsumer(IFSEventControlCommandConsumer *consumer);
    virtual ~IFSEventControlCommandProducer();

protected:
    // Consumers registered through this side; not owned, never null, never twice.
    QList<IFSEventControlCommandConsumer *> m_FSEventControlCommandConsumers;
};
