#include "CNetworkState.h"

#include "IniFile/CIniFileSettings.h"
#include "threading/LogMessageTemplate.h"

CNetworkState::CNetworkState()
    : QObject(nullptr)
    , m_SyncState(CIniFileSettings::instance()->getOnlineState() ? eOnline : eStopped)
{
    qRegisterMetaType<CNetworkState::ESyncState>("CNetworkState::ESyncState");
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
