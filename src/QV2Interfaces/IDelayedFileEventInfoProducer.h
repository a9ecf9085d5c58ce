#pragma once

#include "cryptography/CBlobConverter.h"

#include <QList>
#include <QString>
#include <QtGlobal>

class QObject;
class IDelayedFileEventInfoConsumer;

// Producer side of the pair for delayed and skipped file events. The producing class inherits it next to its
// QObject base, returns itself from getIDelayedFileEventInfoProducer() and declares these Qt signals,
// connected in this order:
// fileEventDelayed(quint32,quint32,quint8,QString,QString,CBlobConverter::TConvertError),
// blobExchangeDelayed(quint32,quint32,quint8,QString,QString,CBlobConverter::TConvertError),
// fileEventSkipped(quint32,quint32,quint8,QString,QString,CBlobConverter::TConvertError)
class IDelayedFileEventInfoProducer
{
public:
    // The object that carries the pair's signals. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIDelayedFileEventInfoProducer() const;
    // Connects the pair's signals to the consumer's slots and lists the consumer on this side.
    virtual bool registerIDelayedFileEventInfoConsumer(IDelayedFileEventInfoConsumer *consumer);
    // Removes those connections and takes the consumer off this side's list.
    virtual bool unregisterIDelayedFileEventInfoConsumer(IDelayedFileEventInfoConsumer *consumer);
    virtual ~IDelayedFileEventInfoProducer();

protected:
    // Consumers registered through this side; not owned, never null, never twice.
    QList<IDelayedFileEventInfoConsumer *> m_DelayedFileEventInfoConsumers;
};
