#pragma once

#include "QV2Interfaces/CModuleTypes.h"

#include <QAtomicInt>
#include <QDebug>
#include <QFlags>
#include <QReadWriteLock>
#include <QStringList>
#include <QtGlobal>

// The supervisor's record of one space: the space's read/write lock with the module that took it
// last, the space's state flags and the modules that are active for it. Records live in the
// supervisor's space table and never move while they are in use: a copy gets its own new, unlocked
// lock, so a lock is never shared or moved between records.
class CWatchDogSpace
{
public:
    enum _SpaceState_
    {
        eReady = 0,
        eArchiving = 0x01,
        eScanning = 0x02,
        eSynchronizing = 0x04,
        eDeleting = 0x10,
        eJoining = 0x20,
        eInactive = -1
    };
    Q_DECLARE_FLAGS(TSpaceState, _SpaceState_)

    // The modules that activation and joining add: scanner, archiver, synchroniser, rule engine,
    // rule-engine trigger, reader-writer and socket API.
    static const int C_LOCAL_MODULES = 1276;

    // Exists only for containers: reports a failed assertion and makes a record for space 0.
    CWatchDogSpace();
    explicit CWatchDogSpace(quint32 spaceID);
    CWatchDogSpace(const CWatchDogSpace &other);
    CWatchDogSpace &operator=(const CWatchDogSpace &other);
    virtual ~CWatchDogSpace();

    quint32 getSpaceID() const { return m_SpaceID; }

    void setSpaceState(TSpaceState state) { m_SpaceState.storeRelease(int(state)); }
    TSpaceState getSpaceState() const { return TSpaceState(m_SpaceState.loadAcquire()); }
    // Only the exact value -1 counts as inactive.
    bool isInactive() const { return m_SpaceState.loadAcquire() == int(eInactive); }

    void addActiveModule(QFlags<CModuleTypes::_ModuleType_> modules);
    void removeActiveModule(QFlags<CModuleTypes::_ModuleType_> modules);
    // True when every given flag is set; an empty set gives true.
    bool isActiveModule(QFlags<CModuleTypes::_ModuleType_> modules) const;
    QFlags<CModuleTypes::_ModuleType_> getActiveModuleFlags() const
    {
        return QFlags<CModuleTypes::_ModuleType_>(m_ActiveModules);
    }
    // Names of the set flags, lowest bit first.
    QStringList getActiveModules() const;

    // No module is active.
    bool isDown() const { return m_ActiveModules == 0; }
    // Every module the space needs has started (reads the space facade).
    bool isActive() const;
    // The reader-writer is drained while the local modules still run (reads the space facade).
    bool isRWDown() const;

    // The module that took the lock last, 0 after any release.
    int getLockingModule() const { return m_LockingModule.loadAcquire(); }

    friend QDebug operator<<(QDebug debug, const CWatchDogSpace &space);

private:
    friend class CWatchDog;

    // What the space facade says about the space; false when a look-up failed (logged).
    bool readFacade(bool &needsWatcher, quint32 *syncState = nullptr, quint32 *deleted = nullptr,
        int *rights = nullptr) const;

    QReadWriteLock m_Lock;
    // Written by whichever worker takes or releases the lock, read by the next requester.
    QAtomicInt m_LockingModule;
    quint32 m_SpaceID;
    // Changed in the GUI thread, read by lock requests from workers.
    QAtomicInt m_SpaceState;
    int m_ActiveModules;

    // Workers that hold or wait for m_Lock, and those that hold it. The supervisor keeps a record
    // that is in use out of reach of new requests but alive until its last user has gone.
    QAtomicInt m_Users;
    QAtomicInt m_Holders;
    // Synchronisers waiting for the archiver's running job (CWatchDog::lockBehindArchiver).
    QAtomicInt m_TurnWaiters;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CWatchDogSpace::TSpaceState)

// The supervisor's record of one socket-API configuration (a channel client or server).
class CWatchDogPeer
{
public:
    enum _PeerState_
    {
        eDisconnected = 0,
        eAborted = 1,
        eConnected = 2
    };
    Q_DECLARE_FLAGS(TPeerState, _PeerState_)

    // Exists only for containers: reports a failed assertion and makes a record for peer 0.
    CWatchDogPeer();
    explicit CWatchDogPeer(quint32 peerID);
    CWatchDogPeer(const CWatchDogPeer &other) = default;
    CWatchDogPeer &operator=(const CWatchDogPeer &other) = default;
    virtual ~CWatchDogPeer();

    quint32 getPeerID() const { return m_PeerID; }
    TPeerState getState() const { return TPeerState(m_PeerState); }
    void setState(TPeerState state) { m_PeerState = int(state); }
    bool isConnected() const { return m_PeerState == int(eConnected); }

private:
    quint32 m_PeerID;
    int m_PeerState;
};
