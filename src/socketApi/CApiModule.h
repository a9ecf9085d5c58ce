#pragma once

#include "CApiModuleImpl.h"
#include "QV2Interfaces/IStatusInfoProducer.h"
#include "threading/CBasicThread.h"
#include "threading/CSingleton.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

// The socket-API module's thread.
class CApiModuleThread : public CBasicThread
{
    Q_OBJECT

public:
    CApiModuleThread();
};

// The socket-API module as the program sees it: it owns the module thread and the worker,
// starts and stops the thread, and passes status consumers and identifier look-ups to the worker.
class CApiModule : public QObject, public IStatusInfoProducer, public CSingleton<CApiModule>
{
    Q_OBJECT
    friend class CSingleton<CApiModule>;

public:
    ~CApiModule() override;

    QObject *getIStatusInfoProducer() const override;
    bool registerIStatusInfoConsumer(IStatusInfoConsumer *consumer) override;
    bool unregisterIStatusInfoConsumer(IStatusInfoConsumer *consumer) override;

    // The client identifier of the configuration with that id; empty when there is none.
    QString getIdentifierByConfigID(quint32 configID) const;
    // The client identifier that the main program's configuration for its connection to the
    // file-system events daemon carries.
    static QString fsEventsDaemonIdentifier();
    bool isStarted() const;
    CApiModuleImpl *worker() { return &m_Impl; }
    // Any thread: the worker starts the configuration's peer again (see CApiModuleImpl::reconnectPeer).
    void reconnectPeer(quint32 configID);

    // How long a stop may take: the peers' bound for closing their channels and the thread's for
    // its end. Whoever must see the thread ended waits that long (with its events flowing) and
    // then calls stopThread().
    static constexpr int cStopBoundMs = 6000;

    bool startThread();
    // Ends the thread now: asks it to end, waits a little, then ends it by force (logged).
    bool stopThread();
    // The module's thread, whose end (QThread::finished, then ended()) closes a stop.
    QThread *moduleThread() { return &m_Thread; }

    // For tests that drive the supervisor without channels: a table of configurations as a
    // refresh would announce it, and peer reports as the worker relays them.
    void setConfigurations(const QHash<quint32, QString> &identifiers);
    void reportPeerConnected(quint32 configID);
    void reportPeerDisconnected(quint32 configID);
    void reportPeerAborted(quint32 configID);

public slots:
    bool onModuleStartUp();
    // Asks the worker to close its peers' channels in the module thread, which then ends by
    // itself; returns at once (the end is announced by ended()). Peers that do not close within
    // their bound do not hold the thread.
    bool onModuleShutDown();

signals:
    void configsRefreshed(QList<quint32> validIds);
    // The module's thread has ended (after a stop, or when it was ended otherwise).
    void ended();

private:
    CApiModule();
    // With m_Mutex held (or alone in the destructor).
    bool endThread();
    void onPeersLate(int round);
    void onThreadEnded();

    QMutex m_Mutex;
    CApiModuleThread m_Thread;
    CApiModuleImpl m_Impl;
    bool m_Wired;
    // A stop asked for and not ended yet; its round tells a late bound of an earlier stop apart.
    bool m_Stopping = false;
    int m_StopRound = 0;
    QMetaObject::Connection m_StopWatch;
    mutable QMutex m_InjectedMutex;
    QHash<quint32, QString> m_Injected;
};
