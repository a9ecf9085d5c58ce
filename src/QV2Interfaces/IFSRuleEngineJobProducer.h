#pragma once

#include "InterfacePayloadTypes.h"

#include <QList>

class QObject;
class IFSRuleEngineJobConsumer;

// Producer side of the pair for rule-engine jobs. The producing class inherits it next to its QObject base,
// returns itself from getIFSRuleEngineJobProducer() and declares these Qt signals, connected in this order:
// newFSRuleEngineJob(CFSRuleEngineJob*)
class IFSRuleEngineJobProducer
{
public:
    // The object that carries the pair's signals. The default has none, so a class that does
    // not override it cannot be registered.
    virtual QObject *getIFSRuleEngineJobProducer() const;
    // Connects the pair's signals to the consumer's slots and lists the consumer on this side.
    virtual bool registerIFSRuleEngineJobConsumer(IFSRuleEngineJobConsumer *consumer);
    // Removes those connections and takes the consumer off this side's list.
    virtual bool unregisterIFSRuleEngineJobConsumer(IFSRuleEngineJobConsumer *consumer);
    virtual ~IFSRuleEngineJobProducer();

protected:
    // Consumers registered through this side; not owned, never null, never twice.
    QList<IFSRuleEngineJobConsumer *> m_FSRuleEngineJobConsumers;
};
