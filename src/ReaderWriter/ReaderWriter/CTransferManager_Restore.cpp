#include "ReaderWriter/ReaderWriter/CTransferManager.h"

#include "CJobContainer.h"
#include "ReaderWriter/HostServerCom/CSlotManager.h"
#include "ReaderWriter/TransferCommands/ATransferCommand.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVExceptionGuard.h"

#include "ReaderWriter/HostServerCom/CDelete.h"
#include "ReaderWriter/HostServerCom/CDownload.h"
#include "ReaderWriter/HostServerCom/CPutLog.h"
#include "ReaderWriter/HostServerCom/CUpload.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDeleteBlob.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDownloadBlob.h"
#include "ReaderWriter/TransferCommands/CTransferCommandSendMessages.h"
#include "ReaderWriter/TransferCommands/CTransferCommandUploadBlob.h"

#include <QMutexLocker>
#include <QStringList>

namespace {

// Takes the operation out of its command and lets it go once its current signal has returned.
template <typename Command, typename Operation>
bool dropRestoreOperation(ATransferCommand &command, QObject *receiver, Operation *(Command::*get)() const,
    void (Command::*set)(Operation *))
{
    auto *typed = dynamic_cast<Command *>(&command);
    if (!typed)
        return false;
    if (Operation *operation = (typed->*get)()) {
        (typed->*set)(nullptr);
        operation->disconnect(receiver);
        operation->deleteLater();
    }
    return true;
}

CPutLog *putLogOf(const CTransferCommandSendMessages &command)
{
    // The class's own test: getTransfer() throws without an operation.
    return command.CTransferCommandSendMessages::isEmptyMessage() ? nullptr : command.getTransfer();
}

} // namespace

bool CTransferManager::isRestoreNecessary(unsigned long long spaceID, unsigned long long restoreID,
    unsigned long long logNumber, unsigned long long logPosition)
{
    bool necessary = true;
    qvExceptionGuard(__FUNCTION__, "isRestoreNecessary failed.", "Unkown exception.", [&] {
        if (spaceID > 0xFFFFFFFFull)
            return;
        QString position;
        if (!dataBase()->getLogPositionForSpace(uint(spaceID), position))
            return;
        if (position.isEmpty())
            position = QStringLiteral("0:0");
        const QStringList parts = position.split(QLatin1Char(':'), Qt::KeepEmptyParts);
        if (parts.size() != 2) {
            QV_LOG_CRITICAL << "Could not split logPosition: " << position;
            return;
        }
        // A part that is no number reads as 0.
        const quint64 page = parts.at(0).toULongLong(nullptr, 10);
        const quint64 offset = parts.at(1).toULongLong(nullptr, 10);
        // (page, offset) is one position: the server lost what we read only when its end lies
        // before ours. A later page with a smaller offset is further on, not behind.
        if (page > logNumber || (page == logNumber && offset > logPosition))
            return;
        necessary = false;
        emit doCorrectRestoreID(quint32(spaceID), restoreID);
    });
    return necessary;
}

void CTransferManager::onLogCorrectRestoreID(
    quint64 spaceID, quint64 restoreID, quint64 logNumber, quint64 logPosition)
{
    if (!isRestoreNecessary(spaceID, restoreID, logNumber, logPosition))
        return;
    const QString spaceText = QString::number(spaceID);
    emit doNewBlobInProgress(quint32(spaceID), quint32(spaceID), spaceText, tr("Meta-Daten"), 0, 2);
    emit doTransferMessage(eMsgDisabledToRestore, spaceText, quint32(spaceID), 0, 0);
}

void CTransferManager::onCorrectRestoreID(
    quint64 id, quint64 restoreID, quint64 logNumber, quint64 logPosition)
{
    QMutexLocker locker(&m_Mutex);
    // The report ends the transfer's attempt like any other result; a late one changes nothing.
    // The depot answered it.
    if (!endAttempt(id, 1))
        return;
    CJobContainer *container = CJobContainer::instance();
    QSharedPointer<ATransferCommand> command = container->getUploadByID(id);
    if (!command)
        command = container->getDownload(id);
    if (!command)
        command = container->getDeleteByID(id);
    if (command) {
        command->setInTransfer(false);
        command->setFailed(true);
        if (isRestoreNecessary(command->getSpaceID(), restoreID, logNumber, logPosition)) {
            // The space waits for its restore: no further tries until the queue's reset.
            command->setRetrys(0);
            emit doTransferMessage(
                eMsgDisabledToRestore, command->getGlobalID(), command->getSpaceID(), 0, 0);
        } else {
            // The server's new id is accepted: every waiting command of the space carries it from
            // now on, and a prepared operation that still holds the old one is made again, so the
            // next try does not meet the same refusal.
            adoptRestoreID(*command, restoreID, true);
            const quint32 spaceID = command->getSpaceID();
            QList<QString> ids;
            container->getAllUploadGlobalFileIDsBySpaceID(spaceID, ids);
            for (const QString &gid : qAsConst(ids)) {
                if (QSharedPointer<ATransferCommand> other = container->getUploadByGlobalID(spaceID, gid))
                    adoptRestoreID(*other, restoreID, false);
            }
            ids.clear();
            container->getAllDownloadGlobalFileIDsBySpaceID(spaceID, ids);
            for (const QString &gid : qAsConst(ids)) {
                if (QSharedPointer<ATransferCommand> other = container->getDownloadByGlobalID(spaceID, gid))
                    adoptRestoreID(*other, restoreID, false);
            }
            retryPolicy().noteFailure(*command, CNetworkState::monotonicNowMs());
        }
    }
    CSlotManager::instance()->releaseSlot(id);
    start();
}

void CTransferManager::dropPreparedOperation(ATransferCommand &command)
{
    if (command.isEmptyMessage() || command.isInTransfer())
        return;
    if (dropRestoreOperation<CTransferCommandUploadBlob, CUpload>(
            command, this, &CTransferCommandUploadBlob::getUpload, &CTransferCommandUploadBlob::setUpload))
        return;
    if (dropRestoreOperation<CTransferCommandDownloadBlob, CDownload>(command, this,
            &CTransferCommandDownloadBlob::getDownload, &CTransferCommandDownloadBlob::setDownload))
        return;
    if (dropRestoreOperation<CTransferCommandDeleteBlob, CDelete>(
            command, this, &CTransferCommandDeleteBlob::getDelete, &CTransferCommandDeleteBlob::setDelete))
        return;
    if (auto *messages = dynamic_cast<CTransferCommandSendMessages *>(&command)) {
        if (CPutLog *putLog = putLogOf(*messages)) {
            messages->setTransfer(nullptr);
            putLog->disconnect(this);
            putLog->deleteLater();
        }
    }
}

void CTransferManager::adoptRestoreID(ATransferCommand &command, quint64 restoreID, bool reporter)
{
    CTransferUrl2 url = command.getSpaceURL();
    const int type = url.getType();
    if (type != CTransferUrl2::eQV2 && type != CTransferUrl2::eQVP)
        return;
    const bool changed = url.getRestoreID() != qint64(restoreID);
    if (changed) {
        url.setRestoreID(qint64(restoreID));
        command.setSpaceURL(url);
    }
    // The reporter's operation was made with the id the server refused, whatever its URL says now.
    if (changed || reporter)
        dropPreparedOperation(command);
}
