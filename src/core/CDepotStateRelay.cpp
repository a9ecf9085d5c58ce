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
    m_Spaces->onDepotStates(online ? state->getUnreachableDepots() : QSet<quint32>(),
        online ? state->getLoginRefusedDepots() : QSet<quint32>(),
        online ? state->getWaitingWork() : QHash<quint32, QDateTime>());
}
