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

    ~CNetworkState() override;

    // Stores the state; when it changed, emits doSyncStateChanged. Stores "general/online" as
    // (state == online) either way.
    void setSyncState(ESyncState state);
    ESyncState getSyncState() const;

signals:
    void doSyncStateChanged(CNetworkState::ESyncState state);

private:
    CNetworkState();

    QAtomicInt m_SyncState;
};

Q_DECLARE_METATYPE(CNetworkState::ESyncState)
