#include "CTransferManager.h"

#include "ReaderWriter/TransferCommands/ATransferCommand.h"
#include "threading/LogMessageTemplate.h"

// Preparing downloads. Not built yet: every preparation fails, so the commands stay queued and
// nothing is fetched.

bool CTransferManager::prepareBlobDownload(QSharedPointer<ATransferCommand> &command)
{
    QV_LOG_WARNING << "blob download not built yet:" << command->getGlobalID();
    return false;
}
