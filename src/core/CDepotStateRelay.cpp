#include "CDepotStateRelay.h"

#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "spaceFacts/CSpaceController.h"
#include "threading/QVAssert.h"

CDepotStateRelay::CDepotStateRelay(CSpaceController *spaces)
    : QObject(spaces)
    , m_Spaces(spaces)
{
    CNetworkState *state = CNetworkState::instance();
    // Queued into this thread: the network state reports from the transfer threads.
    const bool connected = connect(state, &CNetworkState::doDepotStateChanged, this,
                               &CDepotStateRelay::onUpdate, Qt::QueuedConnection)
        && connect(state, &CNetworkState::doSyncStateChanged, this, &CDepotStateRelay::onUpdate,
            Qt::QueuedConnection);
    if (!connected)
        qvThrowAssert("connected", __FILE__, __LINE__);
    onUpdate();
}

void CDepotStateRelay::onUpdate()
{
    CNetworkState *state = CNetworkState::instance();
    // Read when the slot runs, not from the signal: a burst of changes ends in the latest set.
    const bool online = state->getSyncState() == CNetworkState::eOnline;
    const QSet<quint32> away = online ? state->getUnreachableDepots() : QSet<quint32>();
    m_Spaces->onDepotStates(away, online ? state->getLoginRefusedDepots() : QSet<quint32>(),
        online ? state->getWaitingWork() : QHash<quint32, QDateTime>());
    // One history line a spell: a depot that answers again ends its spell.
    for (auto it = m_Told.begin(); it != m_Told.end();) {
        if (away.contains(it.key()))
            ++it;
        else
            it = m_Told.erase(it);
    }
    for (const quint32 spaceID : away) {
        const CDepotAwayCause cause = CDepotAwayCause::ofSpace(spaceID);
        if (!cause.isNamed())
            continue;
        const auto told = m_Told.constFind(spaceID);
        if (told != m_Told.constEnd() && told->sameCause(cause))
            continue;
        m_Told.insert(spaceID, cause);
        emit doDepotAway(spaceID, cause.historyText(false));
    }
}
