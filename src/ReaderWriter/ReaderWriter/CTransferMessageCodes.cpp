#include "CTransferMessageCodes.h"

void CTransferMessageCodes::registerMetaTypes()
{
    static const int id
        = qRegisterMetaType<CTransferMessageCodes::TTransferMessage>("CTransferManager::TTransferMessage");
    Q_UNUSED(id)
}
