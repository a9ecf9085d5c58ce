#pragma once

#include "CModuleTypes.h"

#include <QList>
#include <QString>
#include <QtGlobal>

class QObject;
class IStatusInfoProducer;

// Consumer side of the pair for module status reports. The consuming class inherits it next to its QObject
// base, returns itself from getIStatusInfoConsumer() and declares the slots below as Qt slots (the
// supervisor gives their space id the default 0).
class IStatusInfoConsumer
{
public:
    // Slots of the consuming class, one per signal of the pair.
    virtual void onStartingUp(quint32 type, quint32 spaceID) = 0;
    virtual void onStarted(quint32 type, quint32 spaceID) = 0;
    virtual void onShuttingDown(quint32 type, quint32 spaceID) = 0;
    virtual void onShutDown(quint32 type, quint32 spaceID) = 0;
    virtual void onReady(quint32 type, quint32 spaceID) = 0;
    virtual void onBusy(quint32 type, quint32 spaceID) = 0;
    virtual void onAbort(quint32 type, quint32 spaceID) = 0;
    virtual void onOverload(quint32 type, quint32 spaceID) = 0;
    // The object that carries the pair's slots. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIStatusInfoConsumer() const;
    // Connects the producer's signals to this side's slots and lists the producer on this side.
    virtual bool registerIStatusInfoProducer(IStatusInfoProducer *producer);
    // Removes those connections and takes the producer off this side's list.
    virtual bool unregisterIStatusInfoProducer(IStatusInfoProducer *producer);
    virtual ~IStatusInfoConsumer();

    // The module type of a received number; -1 for a number outside the table.
    static CModuleTypes::_ModuleType_ intToModule(quint32 type);
    // The module's name, "Undefined" for a number outside the table.
    static QString intToString(quint32 type);

protected:
    // Producers registered through this side; not owned, never null, never twice.
    QList<IStatusInfoProducer *> m_StatusInfoProducers;
};
