#pragma once

#include <QList>

class QObject;
class IArchiveManagerStatusConsumer;

// Producer side of the pair for the archive-access handshake. The producing class inherits it next to its
// QObject base, returns itself from getIArchiveManagerStatusProducer() and declares these Qt signals,
// connected in this order:
// doStopArchiveAccess(), doStartArchiveAccess(), doAbortStopArchiveAccess()
// They are always posted. The consumer answers with its signal doStoppedArchiveAccess(), which reaches
// onStoppedArchiveAccess() below.
class IArchiveManagerStatusProducer
{
public:
    // The object that carries the pair's signals. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIArchiveManagerStatusProducer() const;
    // Slot of the producing class: its consumer answers the handshake with this signal.
    virtual void onStoppedArchiveAccess() = 0;
    // Connects the pair's signals to the consumer's slots and lists the consumer on this side.
    virtual bool registerIArchiveManagerStatusConsumer(IArchiveManagerStatusConsumer *consumer);
    // Removes those connections and takes the consumer off this side's list.
    virtual bool unregisterIArchiveManagerStatusConsumer(IArchiveManagerStatusConsumer *consumer);
    virtual ~IArchiveManagerStatusProducer();

protected:
    // Consumers registered through this side; not owned, never null, never twice.
    QList<IArchiveManagerStatusConsumer *> m_ArchiveManagerStatusConsumers;
};
