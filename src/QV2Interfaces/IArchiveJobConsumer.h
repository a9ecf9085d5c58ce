#pragma once

#include "InterfacePayloadTypes.h"

#include <QList>

class QObject;
class IArchiveJobProducer;

// Consumer side of the pair for archive jobs. The consuming class inherits it next to its QObject base,
// returns itself from getIArchiveJobConsumer() and declares the slots below as Qt slots.
class IArchiveJobConsumer
{
public:
    // Every slot that receives a guarded payload by pointer releases it once with
    // IGuardedEmit::deleteEvent when done with it; the producer raised the count by the
    // number of receivers before emitting.
    virtual void onNewArchiveJob(CArchiveJob *job) = 0;
    // The object that carries the pair's slots. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIArchiveJobConsumer() const;
    // Connects the producer's signals to this side's slots and lists the producer on this side.
    virtual bool registerIArchiveJobProducer(IArchiveJobProducer *producer);
    // Removes those connections and takes the producer off this side's list.
    virtual bool unregisterIArchiveJobProducer(IArchiveJobProducer *producer);
    virtual ~IArchiveJobConsumer();

protected:
    // Producers registered through this side; not owned, never null, never twice.
    QList<IArchiveJobProducer *> m_ArchiveJobProducers;
};
