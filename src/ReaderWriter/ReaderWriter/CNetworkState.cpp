#include "CNetworkState.h"

#include "IniFile/CIniFileSettings.h"
#include "threading/LogMessageTemplate.h"

CNetworkState::CNetworkState()
    : QObject(nullptr)
    , m_SyncState(CIniFileSettings::instance()->getOnlineState() ? eOnline : eStopped)
    , m_TransferFlags(0)
    , m_RegserverState(-1)
{
    qRegisterMetaType<CNetworkState::ESyncState>("CNetworkState::ESyncState");
    qRegisterMetaType<CNetworkState::ENetworkState>("CNetworkState::ENetworkState");
}

CNetworkState::~CNetworkState() { }

void CNetworkState::setSyncState(ESyncState state)
{
    const int previous = m_SyncState.fetchAndStoreOrdered(int(state));
    CIniFileSettings::instance()->setOnlineState(state == eOnline);
    if (previous == int(state))
        return;
    QV_LOG_DEBUG << "sync state" << int(state);
    emit doSyncStateChanged(state);
}

CNetworkState::ESyncState CNetworkState::getSyncState() const
{
    return ESyncState(m_SyncState.loadAcquire());
}

void CNetworkState::setTransferFlags(QFlags<CNetworkState::ETransferFlag> flags)
{
    const int previous = m_TransferFlags.fetchAndStoreOrdered(int(flags));
    if (previous != int(flags))
        emit doTransferFlagsChanged(int(flags));
}

QFlags<CNetworkState::ETransferFlag> CNetworkState::getTransferFlags() const
{
    return QFlags<CNetworkState::ETransferFlag>(m_TransferFlags.loadAcquire());
}

void CNetworkState::setRegserverState(ENetworkState state)
{
    const int previous = m_RegserverState.fetchAndStoreOrdered(int(state));
    if (previous == int(state))
        return;
    QV_LOG_DEBUG << "registration server state" << int(state);
    emit doRegserverStateChanged(state);
}

CNetworkState::ENetworkState CNetworkState::getRegserverState() const
{
    const int state = m_RegserverState.loadAcquire();
    return state == int(eReachable) ? eReachable : eNotReachable;
}
