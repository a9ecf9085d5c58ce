#pragma once

#include "CFSRuleEngineDeamonThread.h"
#include "threading/CSingleton.h"

#include <QMutex>
#include <QObject>

class CFSRuleEngine;
class IArchiveJobConsumer;
class IFSNotificationConsumer;
class IFSNotificationProducer;
class IFSRuleEngineJobProducer;
class IStatusInfoConsumer;

// The rule engine as the supervisor sees it: a facade in the GUI thread that owns the engine's
// thread and forwards the wiring to the engine's interfaces. The engine itself (built, with its
// rules loaded, when the module is built) works in that thread.
class CFSRuleEngineModule : public QObject, public CSingleton<CFSRuleEngineModule>
{
    Q_OBJECT
    friend class CSingleton<CFSRuleEngineModule>;

public:
    ~CFSRuleEngineModule() override;

    // The receiver the space watchers feed; null without an engine.
    IFSNotificationConsumer *getFSNotificationConsumer();
    // Whether the engine's thread runs (or is starting).
    bool isStarted() const;
    // The engine's thread, for callers that wait on it.
    const CFSRuleEngineDeamonThread &thread() const { return m_Thread; }

    bool registerStatusInfoConsumer(IStatusInfoConsumer *consumer);
    bool unregisterStatusInfoConsumer(IStatusInfoConsumer *consumer);
    bool registerArchiveJobConsumer(IArchiveJobConsumer *consumer);
    bool unregisterArchiveJobConsumer(IArchiveJobConsumer *consumer);
    bool registerFSRuleEngineJobProducer(IFSRuleEngineJobProducer *producer);
    bool unregisterFSRuleEngineJobProducer(IFSRuleEngineJobProducer *producer);
    bool registerFSNotificationProducer(IFSNotificationProducer *producer);
    bool unregisterFSNotificationProducer(IFSNotificationProducer *producer);

public slots:
    bool startUp();
    bool shutDown();

private:
    CFSRuleEngineModule();

    bool startDeamon();
    bool stopDeamon();
    void wireThread();

    QMutex m_Mutex;
    CFSRuleEngine *m_Engine;
    CFSRuleEngineDeamonThread m_Thread;
    // The thread's start and end reach the engine through connections made once: made again on a
    // second start they would report every start and end twice.
    bool m_Wired;
};
