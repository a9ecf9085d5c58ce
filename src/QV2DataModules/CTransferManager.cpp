/*
 * Registers the transfer message type with Qt, once, on the first call.
 */
#include "CTransferManager.h"

void CTransferManager::registerMetaTypes()
{
    static const int id
        = qRegisterMetaType<CTransferManager::TTransferMessage>("CTransferManager::TTransferMessage");
    Q_UNUSED(id)
}
