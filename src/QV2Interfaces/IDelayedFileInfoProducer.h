#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class QObject;
class IDelayedFileInfoConsumer;

// Producer side of the pair for delayed files. The producing class inherits it next to its QObject base,
// returns itself from getIDelayedFileInfoProducer() and declares these Qt signals, connected in this order:
// fileDelayed(quint32,QString,QString,quint32), fileUnDelayed(quint32,QString,QString,quint32)
class IDelayedFileInfoProducer
{
public:
    // The object that carries the pair's signals. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIDelayedFileInfoProducer() const;
    // Connects the pair's signals to the consumer's slots and lists the consumer on this side.
    virtual bool registerIDelayedFileInfoConsumer(IDelayedFileInfoConsumer *consumer);
    // Removes those connections and takes the consumer off this side's list.
    virtual bool unregisterIDelayedFileInfoConsumer(IDelayedFileInfoConsumer *consumer);
    virtual ~IDelayedFileInfoProducer();

protected:
    // Consumers registered through this side; not owned, never null, never twice.
    QList<IDelayedFileInfoConsumer *> m_DelayedFileInfoConsumers;
};
