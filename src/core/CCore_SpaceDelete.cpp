// Ending the use of a space on this device: the local deletion through a space deleter in its
// own thread, the leave announced through the space's log, and what the core does with the
// deleter's result.
#include "CCore.h"

#include "EventsAndMessages/CEventUserLeaves.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "core/CSpaceDeleter.h"
#include "core/CSpaceDeleterThread.h"
#include "core/CWatchDog.h"
#include "dbapi/CDBSpaceModelAPI.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceFacts/CSpaceModel.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"
#include "threading/QVExceptionGuard.h"

namespace {

const quint32 cSpaceLeftMark = 5;
const quint32 cDeleteNoticeType = 1;
const quint32 cDeleteNoticeInterval = 10000;

// Whether a delete or leave request can reach the servers now: synchronising and the connection
// there (the depots answer, and the registration server does when the account has one: a local
// account has none, and is not offline for that).
bool spaceEndCanReachServer()
{
    CNetworkState *state = CNetworkState::instance();
    return state->getSyncState() == CNetworkState::eOnline
        && !state->isConnectionLost(QV2GlobalData()->hasRegistrationServer());
}

} // namespace

void CCore::startSpaceDeleter(quint32 spaceID, const QString &spaceName, const QString &globalSpaceID,
    const QString &spacePath, bool inFS, bool inArchive, bool onServer, bool inDB, bool forRecovery,
    bool notAllowedToJoin)
{
    auto *thread = new CSpaceDeleterThread;
    // The deleter works on the database the space model reads.
    auto *deleter = new CSpaceDeleter(CExternalSpaceController::instance()->getModel()->dataBaseName());
    const bool connResult = forRecovery ? bool(connect(deleter, &CSpaceDeleter::finished, this,
                                &CCore::onToRecoverSpaceDeleted, Qt::AutoConnection))
        : notAllowedToJoin
        ? bool(connect(
            deleter, &CSpaceDeleter::finished, this,
            [this](quint32 spaceID, quint32 result, QString spaceName, QString) {
                onSpaceDeleteFinished(spaceID, result, spaceName);
            },
            Qt::AutoConnection))
        : bool(connect(deleter, &CSpaceDeleter::finished, this,
            QOverload<quint32, quint32, QString, QString>::of(&CCore::onSpaceDeleteFinished),
            Qt::AutoConnection));
    if (!connResult) {
        delete deleter;
        delete thread;
        qvThrowAssert("connResult", __FILE__, __LINE__);
    }
    // A finished deleter and its thread are freed; a later deletion of the same space replaces
    // the entry only while the earlier one still runs.
    connect(
        thread, &CBasicThread::threadFinished, this,
        [this, thread, deleter, spaceID] {
            if (m_SpaceDeleters.value(spaceID) == thread)
                m_SpaceDeleters.remove(spaceID);
            thread->wait();
            deleter->deleteLater();
            thread->deleteLater();
        },
        Qt::QueuedConnection);
    deleter->initDeleteSpace(spaceID, spaceName, globalSpaceID, spacePath, inFS, inArchive, onServer, inDB);
    m_SpaceDeleters.insert(spaceID, thread);
    if (!globalSpaceID.isEmpty())
        m_EndedSpaceGlobalIDs.insert(globalSpaceID);
    thread->startThread(deleter, QThread::InheritPriority);
}

void CCore::onDeleteSpaceLocaly(quint32 spaceID, QString spaceName)
{
    bool delInFS = true;
    if (!emit doGetDeleteLocallySettings(spaceID, spaceName, delInFS))
        return;
    CWatchDog::instance()->onAddIgnoreSpace(spaceID);
    QString globalSpaceID;
    if (!CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalSpaceID))
        QV_LOG_WARNING << "Could not get GlobalID for Space " << spaceID;
    QString spacePath;
    if (!CExternalSpaceController::instance()->getSpacePathForSpace(spaceID, spacePath))
        QV_LOG_WARNING << spaceID;
    emit doRemoveSpaceForPolling(spaceID);
    startSpaceDeleter(spaceID, spaceName, globalSpaceID, spacePath, delInFS, true, false, false);
    emit doRemoveTransfersForSpace(spaceID);
}

void CCore::onSpaceDeletedOnServer(quint32 spaceID, bool delInFS, bool delInArch)
{
    emit doRemoveSpaceForPolling(spaceID);
    CWatchDog::instance()->onAddIgnoreSpace(spaceID);
    QString globalSpaceID;
    QString spacePath;
    QString spaceName;
    CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalSpaceID);
    CExternalSpaceController::instance()->getSpacePathForSpace(spaceID, spacePath);
    m_SpaceController->getSpaceNameForSpace(spaceID, spaceName);
    startSpaceDeleter(spaceID, spaceName, globalSpaceID, spacePath, delInFS, delInArch, false, false);
    emit doRemoveTransfersForSpace(spaceID);
}

void CCore::onSpaceDeleteLeave(quint32 spaceID, bool delInFS, bool delInArch, bool delFrServer)
{
    // A leave removes the local copy only when the server has confirmed it: the folder choice
    // travels in the event, the other two choices do not apply.
    Q_UNUSED(delInArch);
    Q_UNUSED(delFrServer);
    emit doRemoveTransfersForSpace(spaceID);
    if (!m_SpaceController->setSpaceDeleted(spaceID, cSpaceLeftMark))
        QV_LOG_WARNING << "Could not set SpaceDeleted!" << spaceID;

    QString globalUserID;
    if (!qvExceptionGuard(__FUNCTION__, "getGlobalUserIDbySpaceID", "Unkown exception.",
            [&] { globalUserID = dataBase()->getGlobalUserIDbySpaceID(spaceID); }))
        return;
    QString globalSpaceID;
    CExternalSpaceController::instance()->getGlobalIDForSpace(spaceID, globalSpaceID);

    CGlobalData *global = QV2GlobalData();
    auto *leaves = new CEventUserLeaves;
    leaves->setGlobalUserID(globalUserID);
    leaves->setGlobalDeviceID(global->getGlobalDeviceID());
    leaves->setSpaceID(spaceID);
    leaves->setGlobalSpaceID(globalSpaceID);
    leaves->setUserName(global->getLocalUserName());
    leaves->setRegServerName(global->getRegServerName());
    leaves->setDeleteLocaly(delInFS);

    const bool handedOver = qvExceptionGuard(__FUNCTION__, "insertEventOut", "Unkown exception.", [&] {
        // Not recorded: nothing to wake the message builder for (logged).
        recordOwnEvent(leaves, spaceID, true);
    });
    IGuardedEmit::deleteEvent(leaves);
    if (handedOver)
        CWatchDog::instance()->onAddIgnoreSpace(spaceID);
}

void CCore::onSpaceToDelete(quint32 spaceID, QString spaceName)
{
    if (!checkSpaceOnline(spaceID))
        return;
    emit doGetDeleteSettings(spaceID, spaceName, spaceEndCanReachServer());
    // The first space becomes the current row again once the files tree has a selection.
}

void CCore::onSpaceToLeave(quint32 spaceID, QString spaceName)
{
    if (!checkSpaceOnline(spaceID))
        return;
    // The main controller asks the leave settings with their warnings and, when the user
    // confirms, answers with its leave signal (onSpaceDeleteLeave) before this emit returns.
    emit doGetLeaveSettings(spaceID, spaceName, spaceEndCanReachServer());
}

bool CCore::spaceRemovalUnderWay(quint32 spaceID)
{
    if (spaceID == 0)
        return false;
    if (m_SpaceDeleters.contains(spaceID))
        return true;
    bool listed = false;
    qvExceptionGuard(__FUNCTION__, "isSpaceListedForPurge", "Unkown exception.",
        [&] { listed = dataBase()->isSpaceListedForPurge(spaceID); });
    return listed;
}

void CCore::removeDeletedSpace(quint32 spaceID)
{
    QString name;
    if (!m_SpaceController->getSpaceNameForSpace(spaceID, name))
        // Another road of the same removal took it first.
        QV_LOG(QtInfoMsg) << "space" << spaceID << "already removed";
    else if (m_SpaceController->deleteSpace(spaceID))
        QV_LOG_DEBUG << "Space deleted " << spaceID;
    else
        QV_LOG_WARNING << "Space delete failed! " << spaceID;
    emit doRemoveTransfersForSpace(spaceID);
    emit doRemoveSpaceForPolling(spaceID);
}

void CCore::onSpaceDeleteFinished(quint32 spaceID, quint32 result, QString spaceName, QString spaceURL)
{
    // The history and transfer lists drop the space's rows with the model's next reset.
    emit doSpaceDeleted(spaceID);
    initializeTransferProgress();

    switch (result) {
    case CSpaceDeleter::eServerOwnProtocol:
    case CSpaceDeleter::eServerDAV:
    case CSpaceDeleter::eServerDAVS: {
        // The local copy is gone; the server step's answer arrives later, after the space has
        // left the model. Its access file is needed until the server confirms.
        QString globalSpaceID;
        m_SpaceController->getGlobalIDForSpace(spaceID, globalSpaceID);
        startServerDeletion(result, spaceID, globalSpaceID, spaceName, spaceURL);
        removeDeletedSpace(spaceID);
        break;
    }
    case CSpaceDeleter::eLocalFailed:
        // What could not be removed waits in the to-delete folder; the user is told.
        removeDeletedSpace(spaceID);
        emit doShowMessage(cDeleteNoticeType,
            tr("Der Space %1 konnte nicht vollstaendig geloescht werden.").arg(spaceName), 0,
            cDeleteNoticeInterval);
        break;
    default:
        removeDeletedSpace(spaceID);
        break;
    }

    if (m_SpaceController->getSpaceCount() == 0)
        emit doGUISpaceReset();
    emit spaceDeletedForUsers();
}

void CCore::onSpaceDeleteFinished(quint32 spaceID, quint32 result, QString spaceName)
{
    emit doShowMessageBox(tr("Info"),
        tr("Sie wurden aus dem Space entfernt. Sie koennen diesem Space nicht mehr beitreten!"), 0, 0x400);
    onSpaceDeleteFinished(spaceID, result, spaceName, QString());
}
