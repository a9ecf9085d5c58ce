// The delete side of the job manager: finally deleted versions and withdrawn
// published versions are deleted on the depot; the rows of tbl_transferdelete
// become commands again after a start.
#include "CJobContainer.h"
#include "CJobManager.h"
#include "ReaderWriter/TransferCommands/CTransferCommandDeleteBlob.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "dbapi/CDBTransferDeleteEntry.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

#include <QMutexLocker>

#include <memory>

namespace {

using THeldBack = CSpaceSpellLog::THeldBack;

const char cDeletesUnknown[] = " Unkown exception.";

} // namespace

bool CJobManager::addDelete(CTransferCommandDeleteBlob *command)
{
    std::unique_ptr<CTransferCommandDeleteBlob> owned(command);
    qvExceptionGuard(__FUNCTION__, "addDelete failed.", cDeletesUnknown, [&] {
        CTransferUrl2 url;
        if (!getSpaceURL(owned.get(), url)) {
            tellNoSpaceURL(owned->getSpaceID());
            return;
        }
        if (owned->m_IsPublic && !owned->getSpaceURL().isValid()) {
            QString text;
            if (CExternalSpaceController::instance()->getSpaceURLForSpace(owned->getSpaceID(), text)) {
                url.setUrl(text);
                if (!url.isValidSpaceUrl()) {
                    qvPrintAssert("transferURL.isValidSpaceUrl()", __FILE__, __LINE__);
                    return;
                }
            }
        }
        owned->setSpaceURL(url);
        CJobContainer::instance()->addJob(TTransferCommandPtr(owned.get()));
        owned.release();
    });
    return !owned;
}

void CJobManager::getAllDeletes()
{
    QList<CDBTransferDeleteEntry *> rows;
    qvExceptionGuard(__FUNCTION__, "getAllDeletes failed.", cDeletesUnknown, [&] {
        // The read answers 0 for an empty table and for a failed query alike; a
        // failure arrives as the database layer's exception and is told apart here.
        dataBase()->getAllDeletes(rows);
        for (CDBTransferDeleteEntry *row : qAsConst(rows)) {
            if (!row)
                qvThrowAssert("entry", __FILE__, __LINE__);
            const QByteArray bytes = row->getGlobalID();
            const int zero = bytes.indexOf('\0');
            const QString globalID = QString::fromLatin1(zero < 0 ? bytes : bytes.left(zero));
            if (globalID.isEmpty()) {
                QV_LOG_CRITICAL << "no globalID!";
                continue;
            }
            auto command = std::make_unique<CTransferCommandDeleteBlob>();
            command->setGlobalID(globalID);
            command->setCommandID(takeCommandID());
            command->setSpaceID(row->getSpaceID());
            command->m_IsPublic = (row->getFlags() & 1) != 0;
            // Its cause is told: a space that went meanwhile, or a failure of the queue.
            const QString key = QStringLiteral("delete:%1").arg(row->getSpaceID());
            if (int held = 0; !addDelete(command.release()) && m_SpellLog.admit(key, &held))
                QV_LOG_WARNING << "Failed to add Delete!" << THeldBack {held};
        }
    });
    qDeleteAll(rows);
}

void CJobManager::onDeleteFinally(quint32 spaceID, QString globalVersionID)
{
    QMutexLocker locker(&m_Mutex);
    QV_LOG_DEBUG << "onDeleteFinally" << spaceID << globalVersionID;
    if (!m_Online)
        return;
    auto command = std::make_unique<CTransferCommandDeleteBlob>();
    command->setGlobalID(globalVersionID);
    command->setCommandID(takeCommandID());
    command->setSpaceID(spaceID);
    if (!addDelete(command.release())) {
        // Its cause is told: a space that went meanwhile, or a failure of the queue.
        QV_LOG_WARNING << "Failed to add Delete!";
        return;
    }
    CJobContainer::instance()->removeByGlobalIDAndRelease(globalVersionID);
    recountFromContainer();
    sendNewTransferState();
    emit doNewJobs();
}

void CJobManager::onDeletePublicVersion(QSharedPointer<CTransferCommandDeleteBlob> command)
{
    QMutexLocker locker(&m_Mutex);
    if (!command)
        return;
    QV_LOG_DEBUG << "Delete Public Version: " << command->getSpaceID() << command->getGlobalID();
    qvExceptionGuard(__FUNCTION__, "onDeletePublicVersion failed.", cDeletesUnknown, [&] {
        const quint32 spaceID = command->getSpaceID();
        const QString globalID = command->getGlobalID();
        if (!dataBase()->addVersionToDelete(spaceID, globalID.toLatin1(), true)) {
            QV_LOG_CRITICAL << "Failed to insert Blob!";
            return;
        }
        CJobContainer *container = CJobContainer::instance();
        // A withdrawn file is never published after all: its pending upload goes
        // now, online or not. Uploads run before deletes, so an upload left in
        // the table would go out first when synchronisation comes on.
        bool uploadRemoved = false;
        if (TTransferCommandPtr upload = container->getUploadByGlobalID(spaceID, globalID)) {
            if (dataBase()->deleteTransferOut(upload->getSpaceID(), quint32(upload->getTransferID()))) {
                container->removeByGlobalIDAndRelease(globalID);
                uploadRemoved = true;
            }
        } else if (dataBase()->deleteTransferOutEntry(spaceID, globalID.toUtf8())) {
            uploadRemoved = true;
        }
        if (uploadRemoved) {
            emit doRemoveTransferEntry(globalID);
            if (m_BlobUploadCount > 0)
                --m_BlobUploadCount;
            sendNewTransferState();
        }
        if (!m_Online)
            return;
        auto copy = std::make_unique<CTransferCommandDeleteBlob>(*command);
        copy->setCommandID(takeCommandID());
        if (!addDelete(copy.release())) {
            QV_LOG_WARNING << "Failed to add Delete!";
            return;
        }
        if (uploadRemoved)
            emit doNewJobs();
    });
}
