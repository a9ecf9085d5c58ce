#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class QObject;
class IDelayedFileInfoProducer;

// Consumer side of the pair for delayed files. The consuming class inherits it next to its QObject base,
// returns itself from getIDelayedFileInfoConsumer() and declares the slots below as Qt slots.
class IDelayedFileInfoConsumer
{
public:
    // Slots of the consuming class, one per signal of the pair.
    virtual void onFileDelayed(quint32 spaceID, const QString &path, const QString &name, quint32 fileID) = 0;
    virtual void onFileUnDelayed(quint32 spaceID, const QString &path, const QString &name, quint32 fileID)
        = 0;
    // The object that carries the pair's slots. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIDelayedFileInfoConsumer() const;
    // Connects the producer's signals to this side's slots and lists the producer on this side.
    virtual bool registerIDelayedFileInfoProducer(IDelayedFileInfoProducer *producer);
    // Removes those connections and takes the producer off this side's list.
    virtual bool unregisterIDelayedFileInfoProducer(IDelayedFileInfoProducer *producer);
    virtual ~IDelayedFileInfoConsumer();

protected:
    // Producers registered through this side; not owned, never null, never twice.
    QList<IDelayedFileInfoProducer *> m_DelayedFileInfoProducers;
};
