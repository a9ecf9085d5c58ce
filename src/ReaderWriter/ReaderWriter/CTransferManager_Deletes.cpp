#include "CTransferManager.h"

#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "threading/LogMessageTemplate.h"

#include <QMutexLocker>

// Delete results. Not built yet: a result only ends its attempt and frees its slot (no
// operation is ever prepared for these commands yet).

void CTransferManager::onDeleteFinished(quint64 id)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_WARNING << "delete results not built yet:" << id;
    if (endAttempt(id))
        CSlotManager::instance()->releaseSlot(id);
}

void CTransferManager::onDeleteFailedInternal(quint64 id, AProtocol::TInternalErrorType error)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_WARNING << "delete results not built yet:" << id << int(error);
    if (endAttempt(id))
        CSlotManager::instance()->releaseSlot(id);
}
