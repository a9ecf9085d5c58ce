#pragma once

#include "QV2Interfaces/IFSRuleEngineJobProducer.h"
#include "QV2Interfaces/IStatusInfoProducer.h"

#include <QMutex>
#include <QObject>

class CFSRuleEngineJob;
class IStatusInfoConsumer;
class QTimer;

// Asks the rule engine for a cycle on a timer (every 2000 ms unless told otherwise). The engine
// runs a cycle only when something arrived since its last one, so a quiet tick costs one job.
// Lives in the GUI thread; its jobs reach the engine's thread by queued connections.
class CPeriodicFSRuleEngineTrigger : public QObject,
                                     public IFSRuleEngineJobProducer,
                                     public IStatusInfoProducer
{
    Q_OBJECT

public:
    static const unsigned int C_DEFAULT_INTERVAL_MS = 2000;

    explicit CPeriodicFSRuleEngineTrigger(QObject *parent = nullptr);
    ~CPeriodicFSRuleEngineTrigger() override;

    QObject *getIFSRuleEngineJobProducer() const override;
    QObject *getIStatusInfoProducer() const override;

    bool registerStatusInfoConsumer(IStatusInfoConsumer *consumer);
    bool unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer);

    // The stored interval (changed only by setTriggerInterval) and whether the timer runs.
    unsigned int triggerInterval() const;
    bool isStarted() const;
    // The period the timer runs with now, -1 before the first start.
    int activeInterval() const;

public slots:
    // Starts (or restarts) the timer with `msec`; the stored interval stays as it is.
    void startTrigger(unsigned int msec = C_DEFAULT_INTERVAL_MS);
    // Only after a start.
    void stopTrigger();
    // Stores the interval and restarts the timer with it.
    void setTriggerInterval(unsigned int msec);
    void onTimeOut();

signals:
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
    QTimer *m_Trigger;
    mutable QMutex m_Mutex;
    unsigned int m_Interval;
};
