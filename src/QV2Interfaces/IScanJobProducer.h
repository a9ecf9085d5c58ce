#pragma once

#include "InterfacePayloadTypes.h"

#include <QList>

class QObject;
class IScanJobConsumer;

// Producer side of the pair for scan jobs. The producing class inherits it next to its QObject base, returns
// itself from getIScanJobProducer() and declares these Qt signals, connected in this order:
// newFileSystemScanJob(CFileSystemScanJob*)
class IScanJobProducer
{
public:
    // The object that carries the pair's signals. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIScanJobProducer() const;
    // Connects the pair's signals to the consumer's slots and lists the consumer on this side.
    virtual bool registerIScanJobConsumer(IScanJobConsumer *consumer);
    // Removes those connections and takes the consumer off this side's list.
    virtual bool unregisterIScanJobConsumer(IScanJobConsumer *consumer);
    virtual ~IScanJobProducer();

protected:
    // Consumers registered through this side; not owned, never null, never twice.
    QList<IScanJobConsumer *> m_ScanJobConsumers;
};
