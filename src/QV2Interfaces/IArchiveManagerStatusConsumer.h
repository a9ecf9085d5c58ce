#pragma once

#include <QList>

class QObject;
class IArchiveManagerStatusProducer;

// Consumer side of the pair for the archive-access handshake. The consuming class inherits it next to its
// QObject base, returns itself from getIArchiveManagerStatusConsumer() and declares the slots below as Qt
// slots. It also declares the Qt signal doStoppedArchiveAccess(), its answer to the producer.
class IArchiveManagerStatusConsumer
{
public:
    // The object that carries the pair's slots. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIArchiveManagerStatusConsumer() const;
    // Slots of the consuming class, one per signal of the pair.
    virtual void onStopArchiveAccess() = 0;
    virtual void onStartArchiveAccess() = 0;
    virtual void onStopArchiveAccessAborted() = 0;
    // Connects the producer's signals to this side's slots and lists the producer on this side.
    virtual bool registerIArchiveManagerStatusProducer(IArchiveManagerStatusProducer *producer);
    // Removes those connections and takes the producer off this side's list.
    virtual bool unregisterIArchiveManagerStatusProducer(IArchiveManagerStatusProducer *producer);
    virtual ~IArchiveManagerStatusConsumer();

protected:
    // Producers registered through this side; not owned, never null, never twice.
    QList<IArchiveManagerStatusProducer *> m_ArchiveManagerStatusProducers;
};
