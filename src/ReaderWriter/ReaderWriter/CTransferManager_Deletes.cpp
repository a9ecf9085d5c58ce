#include "ReaderWriter/ReaderWriter/CTransferManager.h"

#include "CJobContainer.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/TransferCommands/ATransferCommand.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include <QMutexLocker>

void CTransferManager::completeDelete(const QSharedPointer<ATransferCommand> &command)
{
    qvExceptionGuard(__FUNCTION__, "onDeleteFinished failed.", "Unkown exception.", [&] {
        dataBase()->deleteTransferDeleteEntry(command->getSpaceID(), command->getGlobalID().toLatin1());
        retryPolicy().noteSuccess(command->getCommandID());
        emit doNewTransferCount(16, false, command->getCommandID());
    });
}

void CTransferManager::onDeleteFinished(quint64 id)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "Delete finished " << id;
    if (!endAttempt(id, 1))
        return;
    if (QSharedPointer<ATransferCommand> command = CJobContainer::instance()->getDeleteByID(id))
        completeDelete(command);
    CSlotManager::instance()->releaseSlot(id);
    start();
}

void CTransferManager::onDeleteFailedInternal(quint64 id, AProtocol::TInternalErrorType error)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "onDeleteFailedInternal " << id << int(error);
    // The delete that ended unclassified comes here as an unknown error: no news of the depot.
    const int answer = error == AProtocol::eUnknownError ? 0 : CDepotFailure::depotAnswerOf(error);
    if (!endAttempt(id, answer, CDepotFailure::fromInternalError(error)))
        return;
    if (QSharedPointer<ATransferCommand> command = CJobContainer::instance()->getDeleteByID(id)) {
        if (error == AProtocol::eNotFound) {
            // The object is not on the depot (any more): what the delete was for holds, and
            // trying again would only meet the same answer.
            completeDelete(command);
        } else {
            // The policy counts the failure and holds the command back for its wait.
            retryPolicy().noteFailure(*command, CNetworkState::monotonicNowMs());
            command->setFailed(true);
            command->setInTransfer(false);
        }
    }
    CSlotManager::instance()->releaseSlot(id);
    start();
}

void CTransferManager::onDeleteFailed(quint64 id)
{
    // A delete that ends failed without a classification (no key code, an abort while it ran) is
    // tried again like any other failed delete; unheard, it would hold its slot for good.
    onDeleteFailedInternal(id, AProtocol::eUnknownError);
}
