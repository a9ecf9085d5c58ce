#pragma once

#include "cryptography/CBlobConverter.h"

#include <QList>
#include <QString>
#include <QtGlobal>

class QObject;
class IDelayedFileEventInfoProducer;

// Consumer side of the pair for delayed and skipped file events. The consuming class inherits it next to its
// QObject base, returns itself from getIDelayedFileEventInfoConsumer() and declares the slots below as Qt
// slots.
class IDelayedFileEventInfoConsumer
{
public:
    // Slots of the consuming class, one per signal of the pair.
    virtual void onFileEventDelayed(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
        const QString &name, CBlobConverter::TConvertError error)
        = 0;
    virtual void onBlobExchangeDelayed(quint32 spaceID, quint32 eventID, quint8 eventType,
        const QString &path, const QString &name, CBlobConverter::TConvertError error)
        = 0;
    virtual void onFileEventSkipped(quint32 spaceID, quint32 eventID, quint8 eventType, const QString &path,
        const QString &name, CBlobConverter::TConvertError error)
        = 0;
    // The object that carries the pair's slots. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIDelayedFileEventInfoConsumer() const;
    // Connects the producer's signals to this side's slots and lists the producer on this side.
    virtual bool registerIDelayedFileEventInfoProducer(IDelayedFileEventInfoProducer *producer);
    // Removes those connections and takes the producer off this side's list.
    virtual bool unregisterIDelayedFileEventInfoProducer(IDelayedFileEventInfoProducer *producer);
    virtual ~IDelayedFileEventInfoConsumer();

protected:
    // Producers registered through this side; not owned, never null, never twice.
    QList<IDelayedFileEventInfoProducer *> m_DelayedFileEventInfoProducers;
};
