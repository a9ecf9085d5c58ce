#pragma once

#include "InterfacePayloadTypes.h"

#include <QList>
#include <QString>
#include <QtGlobal>

class QObject;
class IEventProducer;

// Consumer side of the pair for events. The consuming class inherits it next to its QObject base, returns
// itself from getIEventConsumer() and declares the slots below as Qt slots.
class IEventConsumer
{
public:
    // Every slot that receives a guarded payload by pointer releases it once with
    // IGuardedEmit::deleteEvent when done with it; the producer raised the count by the
    // number of receivers before emitting.
    virtual void onNewEvent(AEvent *event) = 0;
    virtual void onActivateSpace(quint32 spaceID) = 0;
    virtual void onDeleteFileFinally(quint32 spaceID, const QString &globalVersionID) = 0;
    virtual void onReDownloadBlob(quint32 spaceID, const QString &globalVersionID, const QString &fileName)
        = 0;
    // The object that carries the pair's slots. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIEventConsumer() const;
    // Connects the producer's signals to this side's slots and lists the producer on this side.
    virtual bool registerIEventProducer(IEventProducer *producer);
    // Removes those connections and takes the producer off this side's list.
    virtual bool unregisterIEventProducer(IEventProducer *producer);
    virtual ~IEventConsumer();

protected:
    // Producers registered through this side; not owned, never null, never twice.
    QList<IEventProducer *> m_EventProducers;
};
