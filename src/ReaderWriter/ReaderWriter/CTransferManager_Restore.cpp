#include "CTransferManager.h"

#include "threading/LogMessageTemplate.h"

// The restore check. Not built yet: no restore is ever detected, and corrected restore ids are
// not taken over.

bool CTransferManager::isRestoreNecessary(unsigned long long spaceID, unsigned long long restoreID,
    unsigned long long logNumber, unsigned long long logPosition)
{
    QV_LOG_WARNING << "restore check not built yet" << spaceID << restoreID << logNumber << logPosition;
    return false;
}

void CTransferManager::onLogCorrectRestoreID(quint64 spaceID, quint64 restoreID, quint64 logNumber, quint64 logPosition)
{
    QV_LOG_WARNING << "restore check not built yet; restore id of space" << spaceID << "ignored" << restoreID
                   << logNumber << logPosition;
}

void CTransferManager::onCorrectRestoreID(quint64 id, quint64 restoreID, quint64 logNumber, quint64 logPosition)
{
    QV_LOG_WARNING << "restore check not built yet; restore id of transfer" << id << "ignored" << restoreID
                   << logNumber << logPosition;
}
