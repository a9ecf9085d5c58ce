#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class QObject;
class ISpaceObserverNotificationProducer;

// Consumer side of the pair for space root folder changes. The consuming class inherits it next to its
// QObject base, returns itself from getISpaceObserverNotificationConsumer() and declares the slots below as
// Qt slots.
class ISpaceObserverNotificationConsumer
{
public:
    // Slots of the consuming class, one per signal of the pair.
    virtual void onSpaceRootPathChanged(
        quint32 spaceID, const QString &newSpaceRootPath, const QString &oldSpaceRootPath)
        = 0;
    virtual void onSpaceRootPathLost(quint32 spaceID, const QString &lostSpaceRootPath) = 0;
    virtual void onInvalidSpaceRootPath(quint32 spaceID, const QString &spaceRootPath) = 0;
    // The object that carries the pair's slots. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getISpaceObserverNotificationConsumer() const;
    // Connects the producer's signals to this side's slots and lists the producer on this side.
    virtual bool registerISpaceObserverNotificationProducer(ISpaceObserverNotificationProducer *producer);
    // Removes those connections and takes the producer off this side's list.
    virtual bool unregisterISpaceObserverNotificationProducer(ISpaceObserverNotificationProducer *producer);
    virtual ~ISpaceObserverNotificationConsumer();

protected:
    // Producers registered through this side; not owned, never null, never twice.
    QList<ISpaceObserverNotificationProducer *> m_SpaceObserverNotificationProducers;
};
