#include "CTransferManager.h"

#include "ReaderWriter/TransferCommands/ATransferCommand.h"
#include "threading/LogMessageTemplate.h"

// Preparing uploads, public uploads, message packages and deletes. Not built yet: every
// preparation fails, so the commands stay queued and nothing is sent.

void appendPathToBlob(CTransferUrl2 &url, const QString &globalID)
{
    Q_UNUSED(url)
    QV_LOG_WARNING << "blob paths not built yet:" << globalID;
}

bool CTransferManager::prepareMessageUpload(QSharedPointer<ATransferCommand> &command)
{
    QV_LOG_WARNING << "message upload not built yet:" << command->getGlobalID();
    return false;
}

bool CTransferManager::prepareBlobUpload(QSharedPointer<ATransferCommand> &command)
{
    QV_LOG_WARNING << "blob upload not built yet:" << command->getGlobalID();
    return false;
}

bool CTransferManager::preparePublicUpload(QSharedPointer<ATransferCommand> &command)
{
    QV_LOG_WARNING << "public upload not built yet:" << command->getGlobalID();
    return false;
}

bool CTransferManager::prepareBlobDelete(QSharedPointer<ATransferCommand> &command)
{
    QV_LOG_WARNING << "blob delete not built yet:" << command->getGlobalID();
    return false;
}
