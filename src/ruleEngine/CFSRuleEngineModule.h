#pragma once

#include "QV2Interfaces/IArchiveJobProducer.h"
#include "QV2Interfaces/IFSNotificationConsumer.h"
#include "QV2Interfaces/IFSRuleEngineJobConsumer.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "threading/CSingleton.h"

#include <QMutex>
#include <QObject>

class IStatusInfoConsumer;
class IArchiveJobConsumer;
class IFSRuleEngineJobProducer;

// The least the program needs of the rule engine until it is built: it reports its status and
// takes part in the wiring; it evaluates no rule.
class CFSRuleEngineModule : public QObject,
                            public IStatusInfoProducer,
                            public IArchiveJobProducer,
                            public IFSRuleEngineJobConsumer,
                            public IFSNotificationConsumer,
                            public CSingleton<CFSRuleEngineModule>
{
    Q_OBJECT
    friend class CSingleton<CFSRuleEngineModule>;

public:
    ~CFSRuleEngineModule() override;

    QObject *getIStatusInfoProducer() const override;
    QObject *getIArchiveJobProducer() const override;
    QObject *getIFSRuleEngineJobConsumer() const override;
    QObject *getIFSNotificationConsumer() const override;

    bool registerStatusInfoConsumer(IStatusInfoConsumer *consumer);
    bool unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer);
    bool registerArchiveJobConsumer(IArchiveJobConsumer *consumer);
    bool unregisterArchiveJobConsumer(IArchiveJobConsumer *consumer);
    bool registerFSRuleEngineJobProducer(IFSRuleEngineJobProducer *producer);
    bool unregisterFSRuleEngineJobProducer(IFSRuleEngineJobProducer *producer);
    // The consumer the space watchers feed.
    IFSNotificationConsumer *getFSNotificationConsumer();
    bool isStarted() const;

public slots:
    void startUp();
    void shutDown();
    void onNewFSRuleEngineJob(CFSRuleEngineJob *job) override;
    void onNewFSNotification(CFSNotification *notification) override;

signals:
    void startingUp(quint32 type, quint32 spaceID);
    void started(quint32 type, quint32 spaceID);
    void shuttingDown(quint32 type, quint32 spaceID);
    void shutDown(quint32 type, quint32 spaceID);
    void ready(quint32 type, quint32 spaceID);
    void busy(quint32 type, quint32 spaceID);
    void abort(quint32 type, quint32 spaceID);
    void overload(quint32 type, quint32 spaceID);

    void newArchiveJob(CArchiveJob *job);

private:
    CFSRuleEngineModule();

    mutable QMutex m_Mutex;
    bool m_Started;
};
