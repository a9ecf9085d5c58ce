#pragma once

#include "InterfacePayloadTypes.h"

#include <QList>

class QObject;
class IArchiveJobConsumer;

// Producer side of the pair for archive jobs. The producing class inherits it next to its QObject base,
// returns itself from getIArchiveJobProducer() and declares these Qt signals, connected in this order:
// newArchiveJob(CArchiveJob*)
class IArchiveJobProducer
{
public:
    // The object that carries the pair's signals. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIArchiveJobProducer() const;
    // Connects the pair's signals to the consumer's slots and lists the consumer on this side.
    virtual bool registerIArchiveJobConsumer(IArchiveJobConsumer *consumer);
    // Removes those connections and takes the consumer off this side's list.
    virtual bool unregisterIArchiveJobConsumer(IArchiveJobConsumer *consumer);
    virtual ~IArchiveJobProducer();

protected:
    // Consumers registered through this side; not owned, never null, never twice.
    QList<IArchiveJobConsumer *> m_ArchiveJobConsumers;
};
