#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class QObject;
class ISpaceObserverNotificationConsumer;

// Producer side of the pair for space root folder changes. The producing class inherits it next to its
// QObject base, returns itself from getISpaceObserverNotificationProducer() and declares these Qt signals,
// connected in this order:
// spaceRootPathChanged(quint32,QString,QString), spaceRootPathLost(quint32,QString),
// invalidSpaceRootPath(quint32,QString)
class ISpaceObserverNotificationProducer
{
public:
    // The object that carries the pair's signals. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getISpaceObserverNotificationProducer() const;
    // Connects the pair's signals to the consumer's slots and lists the consumer on this side.
    // Not virtual: the space observer wires its signals itself.
    bool registerISpaceObserverNotificationConsumer(ISpaceObserverNotificationConsumer *consumer);
    // Removes those connections and takes the consumer off this side's list.
    bool unregisterISpaceObserverNotificationConsumer(ISpaceObserverNotificationConsumer *consumer);
    virtual ~ISpaceObserverNotificationProducer();

protected:
    // Consumers registered through this side; not owned, never null, never twice.
    QList<ISpaceObserverNotificationConsumer *> m_SpaceObserverNotificationConsumers;
};
