#pragma once

#include "threading/CSingleton.h"

#include <QAtomicInt>
#include <QMetaType>
#include <QObject>

// The program's synchronisation state (online or stopped); the transfer scheduler follows it. The
// least the program needs until the reader-writer is built.
class CNetworkState : public QObject, public CSingleton<CNetworkState>
{
    Q_OBJECT
    friend class CSingleton<CNetworkState>;

public:
    enum ESyncState
    {
        eStopped = 0, // offline
        eOnline = 1
    };
    Q_ENUM(ESyncState)

    // Whether the registration server answered the last request.
    enum ENetworkState
    {
        eNotReachable = 0,
        eReachable = 1
    };
    Q_ENUM(ENetworkState)

    ~CNetworkState() override;

    // Stores the state; when it changed, emits doSyncStateChanged. Stores "general/online" as
    // (state == online) either way.
    void setSyncState(ESyncState state);
    ESyncState getSyncState() const;
    // Stores the registration server's reachability; emits doRegserverStateChanged when it changed.
    // Any thread.
    void setRegserverState(ENetworkState state);
    ENetworkState getRegserverState() const;

signals:
    void doSyncStateChanged(CNetworkState::ESyncState state);
    void doRegserverStateChanged(CNetworkState::ENetworkState state);

private:
    CNetworkState();

    QAtomicInt m_SyncState;
    // Unknown until the first request: neither of the two states, so the first one is announced.
    QAtomicInt m_RegserverState;
};

Q_DECLARE_METATYPE(CNetworkState::ESyncState)
Q_DECLARE_METATYPE(CNetworkState::ENetworkState)
