/*
 * Declares the trigger that turns a direct request into a job: a caller invokes the slot, and
 * newFSRuleEngineJob carries the job to what is connected. Status goes out through a second group
 * of signals, meant for the registered consumers. QObject stands first among the bases because moc
 * requires that order under multiple inheritance.
 */
#pragma once

#include "QV2Interfaces/IFSRuleEngineJobProducer.h"
#include "QV2Interfaces/IStatusInfoProducer.h"

#include <QMutex>
#include <QObject>

class CFSRuleEngineJob;
class IStatusInfoConsumer;

// Asks the rule engine for a cycle on request (the periodic trigger does it on a timer).
class CFSRuleEngineTrigger : public QObject, public IFSRuleEngineJobProducer, public IStatusInfoProducer
{
    Q_OBJECT

public:
    explicit CFSRuleEngineTrigger(QObject *parent = nullptr);
    ~CFSRuleEngineTrigger() override;

    QObject *getIFSRuleEngineJobProducer() const override;
    QObject *getIStatusInfoProducer() const override;

    bool registerStatusInfoConsumer(IStatusInfoConsumer *consumer);
    bool unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer);

public slots:
    // The job always runs without a limit; the argument is not used.
    void onDoTriggerEngine(long runLimit);

signals:
    // Each status signal exists with and without a space ID, so a connect() by member pointer has
    // to pick one with qOverload.
    void startingUp(quint32 type, quint32 spaceID);
    void started(quint32 type, quint32 spaceID);
    void shuttingDown(quint32 type, quint32 spaceID);
    void shutDown(quint32 type, quint32 spaceID);
    void ready(quint32 type, quint32 spaceID);
    void busy(quint32 type, quint32 spaceID);
    void abort(quint32 type, quint32 spaceID);
    void overload(quint32 type, quint32 spaceID);
    void startingUp(quint32 type);
    void started(quint32 type);
    void shuttingDown(quint32 type);
    void shutDown(quint32 type);
    void ready(quint32 type);
    void busy(quint32 type);
    void abort(quint32 type);
    void overload(quint32 type);

    void newFSRuleEngineJob(CFSRuleEngineJob *job);

private:
    // Not mutable, so the const getters cannot lock it.
    QMutex m_Mutex;
};
