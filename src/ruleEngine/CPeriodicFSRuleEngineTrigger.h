#pragma once

#include "QV2Interfaces/IFSRuleEngineJobProducer.h"
#include "QV2Interfaces/IStatusInfoProducer.h"

#include <QObject>

class IStatusInfoConsumer;

// The periodic trigger of the rule engine: the least the program needs until the rule engine is
// built. It reports its status; it emits no rule-engine job yet.
class CPeriodicFSRuleEngineTrigger : public QObject,
                                     public IStatusInfoProducer,
                                     public IFSRuleEngineJobProducer
{
    Q_OBJECT

public:
    explicit CPeriodicFSRuleEngineTrigger(QObject *parent = nullptr);
    ~CPeriodicFSRuleEngineTrigger() override;

    QObject *getIStatusInfoProducer() const override;
    QObject *getIFSRuleEngineJobProducer() const override;

    bool registerStatusInfoConsumer(IStatusInfoConsumer *consumer);
    bool unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer);
    bool isStarted() const;

public slots:
    void startTrigger();
    void stopTrigger();

signals:
    void startingUp(quint32 type, quint32 spaceID);
    void started(quint32 type, quint32 spaceID);
    void shuttingDown(quint32 type, quint32 spaceID);
    void shutDown(quint32 type, quint32 spaceID);
    void ready(quint32 type, quint32 spaceID);
    void busy(quint32 type, quint32 spaceID);
    void abort(quint32 type, quint32 spaceID);
    void overload(quint32 type, quint32 spaceID);

    void newFSRuleEngineJob(CFSRuleEngineJob *job);

private:
    bool m_Started;
};
