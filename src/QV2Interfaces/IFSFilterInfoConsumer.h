#pragma once

#include "QV2Interfaces/CFSFilterTypes.h"

#include <QList>
#include <QString>
#include <QtGlobal>

class QObject;
class IFSFilterInfoProducer;

// Consumer side of the pair for filtered and invalid paths. The consuming class inherits it next to its
// QObject base, returns itself from getIFSFilterInfoConsumer() and declares the slots below as Qt slots.
class IFSFilterInfoConsumer
{
public:
    // Slots of the consuming class, one per signal of the pair.
    virtual void onPathFiltered(quint32 spaceID, const QString &path, const QString &name, quint32 type) = 0;
    virtual void onPathInvalid(quint32 spaceID, const QString &path, const QString &name) = 0;
    // The object that carries the pair's slots. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIFSFilterInfoConsumer() const;
    // Connects the producer's signals to this side's slots and lists the producer on this side.
    virtual bool registerIFSFilterInfoProducer(IFSFilterInfoProducer *producer);
    // Removes those connections and takes the producer off this side's list.
    virtual bool unregisterIFSFilterInfoProducer(IFSFilterInfoProducer *producer);
    virtual ~IFSFilterInfoConsumer();

    // The filter type of a received number (4294967294 and 4294967295 are -2 and -1); 0 for any
    // other number that is no filter type.
    static CFSFilterTypes::_FSFilterType_ intToType(quint32 type);

protected:
    // Producers registered through this side; not owned, never null, never twice.
    QList<IFSFilterInfoProducer *> m_FSFilterInfoProducers;
};
