#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class QObject;
class IGuiNotificationConsumer;

// Producer side of the pair for notifications for the GUI. The producing class inherits it next to its
// QObject base, returns itself from getIGuiNotificationProducer() and declares these Qt signals, connected
// in this order:
// refreshDBPathInfo(quint32,QString), doUpdateVersionsByPath(quint32,QString),
// refreshTrash(quint32,int,quint64), conflictDetected(quint32,QString,QString),
// nameCollisionDetected(quint32,QString,QString), eventInStarted(quint32), eventInFinished(quint32),
// eventOutStarted(quint32), eventOutFinished(quint32)
class IGuiNotificationProducer
{
public:
    // The object that carries the pair's signals. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIGuiNotificationProducer() const;
    // Connects the pair's signals to the consumer's slots and lists the consumer on this side.
    virtual bool registerIGuiNotificationConsumer(IGuiNotificationConsumer *consumer);
    // Removes those connections and takes the consumer off this side's list.
    virtual bool unregisterIGuiNotificationConsumer(IGuiNotificationConsumer *consumer);
    virtual ~IGuiNotificationProducer();

protected:
    // Consumers registered through this side; not owned, never null, never twice.
    QList<IGuiNotificationConsumer *> m_GuiNotificationConsumers;
};
