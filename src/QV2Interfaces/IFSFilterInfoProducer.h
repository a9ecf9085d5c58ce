#pragma once

#include "QV2Interfaces/CFSFilterTypes.h"

#include <QList>
#include <QString>
#include <QtGlobal>

class QObject;
class IFSFilterInfoConsumer;

// Producer side of the pair for filtered and invalid paths. The producing class inherits it next to its
// QObject base, returns itself from getIFSFilterInfoProducer() and declares these Qt signals, connected in
// this order:
// pathFiltered(quint32,QString,QString,quint32), pathInvalid(quint32,QString,QString)
class IFSFilterInfoProducer
{
public:
    // The object that carries the pair's signals. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIFSFilterInfoProducer() const;
    // Connects the pair's signals to the consumer's slots and lists the consumer on this side.
    virtual bool registerIFSFilterInfoConsumer(IFSFilterInfoConsumer *consumer);
    // Removes those connections and takes the consumer off this side's list.
    virtual bool unregisterIFSFilterInfoConsumer(IFSFilterInfoConsumer *consumer);
    virtual ~IFSFilterInfoProducer();

    // The filter type as the filter signals carry it; 0 for a value that is no filter type.
    static int typeToInt(CFSFilterTypes::_FSFilterType_ type);

protected:
    // Consumers registered through this side; not owned, never null, never twice.
    QList<IFSFilterInfoConsumer *> m_FSFilterInfoConsumers;
};
