#pragma once

#include "InterfacePayloadTypes.h"

#include <QList>
#include <QString>
#include <QtGlobal>

class QObject;
class IEventConsumer;

// Producer side of the pair for events. The producing class inherits it next to its QObject base, returns
// itself from getIEventProducer() and declares these Qt signals, connected in this order:
// doActivateSpace(quint32), newEvent(AEvent*), doDeleteFileFinally(quint32,QString),
// doReDownloadBlob(quint32,QString,QString)
class IEventProducer
{
public:
    // The object that carries the pair's signals. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIEventProducer() const;
    // Connects the pair's signals to the consumer's slots and lists the consumer on this side.
    virtual bool registerIEventConsumer(IEventConsumer *consumer);
    // Removes those connections and takes the consumer off this side's list.
    virtual bool unregisterIEventConsumer(IEventConsumer *consumer);
    virtual ~IEventProducer();

protected:
    // Consumers registered through this side; not owned, never null, never twice.
    QList<IEventConsumer *> m_EventConsumers;
};
