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

    // What is being transferred (the tray shows it).
    enum ETransferFlag
    {
        eNoTransfer = 0,
        eBlobUpload = 1,
        eDownload = 2,
        eMessageUpload = 4,
        eLogRead = 8
    };
    Q_DECLARE_FLAGS(ETransferFlags, ETransferFlag)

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
    // Stores the flags atomically; emits doTransferFlagsChanged only when they changed.
    void setTransferFlags(QFlags<CNetworkState::ETransferFlag> flags);
    QFlags<CNetworkState::ETransferFlag> getTransferFlags() const;
    // Stores the registration server's reachability; emits doRegserverStateChanged when it changed.
    // Any thread.
    void setRegserverState(ENetworkState state);
    ENetworkState getRegserverState() const;

signals:
    void doSyncStateChanged(CNetworkState::ESyncState state);
    void doTransferFlagsChanged(int flags);
    void doRegserverStateChanged(CNetworkState::ENetworkState state);

private:
    CNetworkState();

    QAtomicInt m_SyncState;
    QAtomicInt m_TransferFlags;
    // Unknown until the first request: neither of the two states, so the first one is announced.
    QAtomicInt m_RegserverState;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CNetworkState::ETransferFlags)

Q_DECLARE_METATYPE(CNetworkState::ESyncState)
Q_DECLARE_METATYPE(CNetworkState::ENetworkState)
