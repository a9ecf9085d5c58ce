#pragma once

#include "InterfacePayloadTypes.h"

#include <QList>

class QObject;
class IFSEventControlCommandProducer;

// Consumer side of the pair for the control commands to the file-system events daemon. The consuming
// class inherits it next to its QObject base, returns itself from getIFSEventControlCommandConsumer() and
// declares the slots below as Qt slots.
class IFSEventControlCommandConsumer
{
public:
    // Every slot that receives a guarded payload by pointer releases it once with
    // IGuardedEmit::deleteEvent when done with it; the producer raised the count by the
    // number of receivers before emitting.
    virtual void onControlCommand(CFSEventControlCommand *command) = 0;
    // The object that carries the pair's slots. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIFSEventControlCommandConsumer() const;
    // Connects the producer's signals to this side's slots and lists the producer on this side.
    virtual bool registerIFSEventControlCommandProducer(IFSEventControlCommandProducer *producer);
    // Removes those connections and takes the producer off this side's list.
    virtual bool unregisterIFSEventControlCommandProducer(IFSEventControlCommandProducer *producer);
    virtual ~IFSEventControlCommandConsumer();

protected:
    // Producers registered through this side; not owned, never null, never twice.
    QList<IFSEventControlCommandProducer *> m_FSEventControlCommandProducers;
};
