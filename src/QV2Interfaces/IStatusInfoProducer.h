#pragma once

#include "CModuleTypes.h"

#include <QList>
#include <QString>
#include <QtGlobal>

class QObject;
class IStatusInfoConsumer;

// Producer side of the pair for module status reports. The producing class inherits it next to its QObject
// base, returns itself from getIStatusInfoProducer() and declares these Qt signals, connected in this order:
// startingUp(quint32,quint32), started(quint32,quint32), shuttingDown(quint32,quint32),
// shutDown(quint32,quint32), ready(quint32,quint32), busy(quint32,quint32), abort(quint32,quint32),
// overload(quint32,quint32)
class IStatusInfoProducer
{
public:
    // The object that carries the pair's signals. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIStatusInfoProducer() const;
    // Connects the pair's signals to the consumer's slots and lists the consumer on this side.
    virtual bool registerIStatusInfoConsumer(IStatusInfoConsumer *consumer);
    // Removes those connections and takes the consumer off this side's list.
    virtual bool unregisterIStatusInfoConsumer(IStatusInfoConsumer *consumer);
    virtual ~IStatusInfoProducer();

    // The module type as the status signals carry it; -1 for a value outside the table.
    static int moduleToInt(CModuleTypes::_ModuleType_ type);
    // The module's name, "Undefined" for a value outside the table.
    static QString moduleToString(CModuleTypes::_ModuleType_ type);

protected:
    // Consumers registered through this side; not owned, never null, never twice.
    QList<IStatusInfoConsumer *> m_StatusInfoConsumers;
};
