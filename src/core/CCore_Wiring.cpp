// The core's wiring: how user actions reach the core, how the modules' results reach the GUI and
// how the supervisor's relays reach the core. Every connection is asserted: a name or signature
// that does not match its peer's declaration stops the start at once instead of leaving a silent
// gap. Where one signal has several receivers they are called in the order connected here.
#include "CCore.h"

#include "CRegServerThreads.h"
#include "QV2Interfaces/CSwitchBoard.h"
#include "ReaderWriter/EventsAndMessages/AEvent.h"
#include "ReaderWriter/EventsAndMessages/CGuardedHandOver.h"
#include "CDepotStateRelay.h"
#include "CWatchDog.h"
#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CHistoryModel.h"
#include "QV2DataModules/CHistoryModelController.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceFacts/CSpaceModel.h"
#include "QV2DataModules/CTreeModelFiles.h"
#include "QV2DataModules/CVersionModelController.h"
#include "app/CGUIFileEventBuffer.h"
#include "app/CMainController.h"
#include "threading/QVAssert.h"

namespace {

// One asserted connection; the assertion text names the result as the log readers know it.
#define QV_CORE_CONNECT(sender, signal, receiver, member, type)                                              \
    do {                                                                                                     \
        const bool connResult = QObject::connect((sender), (signal), (receiver), (member), (type));          \
        QV_THROW_ASSERT(connResult);                                                                         \
    } while (0)
#define QV_CORE_AUTO(sender, signal, receiver, member)                                                       \
    QV_CORE_CONNECT(sender, signal, receiver, member, Qt::AutoConnection)
// A question with an answer (a result or reference arguments): only a direct call inside the
// emission brings the answer back, so both ends must live in one thread.
#define QV_CORE_DIRECT(sender, signal, receiver, member)                                                     \
    do {                                                                                                     \
        const bool sameThread = (sender)->thread() == (receiver)->thread();                                  \
        QV_THROW_ASSERT(sameThread);                                                                         \
        QV_CORE_CONNECT(sender, signal, receiver, member, Qt::DirectConnection);                             \
    } while (0)

} // namespace

// The signatures stay in Qt's normalised form (no spaces), as the tables of the wiring give them.
// clang-format off
void CCore::connectGuiEventBuffer(CGUIFileEventBuffer *guiEventBuffer)
{
    QV_CORE_AUTO(guiEventBuffer, SIGNAL(doRefreshForModel(quint32,QString)), m_FileModelController,
        SLOT(onRefreshDBPathInfo(quint32,QString)));
    QV_CORE_AUTO(guiEventBuffer, SIGNAL(doRefreshTrash(quint32,int,quint64)), m_FileModelController,
        SLOT(onRefreshTrashedFiles(quint32,int,quint64)));
    QV_CORE_AUTO(guiEventBuffer, SIGNAL(doRefreshForVersionModel(quint32,QString)), m_VersionModelController,
        SLOT(onUpdateVersionsByPath(quint32,QString)));
}

void CCore::connectAll(CGUIFileEventBuffer *guiEventBuffer)
{
    CWatchDog *wd = m_WatchDog;
    CMainController *mc = m_MainController;
    const bool gui = mc && guiEventBuffer;

    // ---- Core and supervisor, both ways; the supervisor to the space and history controllers; the
    // space controller to the supervisor; the history events; the core's re-sent user events.
    QV_CORE_AUTO(this, SIGNAL(doEnd()), wd, SLOT(onShutdown()));
    QV_CORE_AUTO(this, SIGNAL(doActivateSpace(quint32)), wd, SLOT(onActivateSpace(quint32)));
    QV_CORE_AUTO(this, SIGNAL(doExecuteScannJob(quint32,QString,QString)), wd,
        SIGNAL(doExecuteScanJob(quint32,QString,QString)));
    QV_CORE_AUTO(this, SIGNAL(doSpaceSyncActiv(bool,quint32)), wd, SIGNAL(spaceSyncActiv(bool,quint32)));
    QV_CORE_AUTO(this, SIGNAL(doStartObservingSpace(quint32,QString)), wd,
        SLOT(onStartObservingSpace(quint32,QString)));
    // A guarded relay: a plain signal-to-signal connection would hold a share of every own event
    // that nobody gives back.
    QV_THROW_ASSERT(CGuardedHandOver::connect(this, &CCore::doJoinMessage, wd, &CWatchDog::doNewEvent));
    QV_CORE_AUTO(this, SIGNAL(doRemoveTransfersForSpace(quint32)), wd, SIGNAL(doRemoveTransfersForSpace(quint32)));
    QV_CORE_AUTO(this, SIGNAL(doTryJoinSpace(quint32)), wd, SLOT(onTryJoinSpace(quint32)));
    QV_CORE_AUTO(this, SIGNAL(doHeldEventsDue(quint32)), wd, SIGNAL(doReleaseHeldEvents(quint32)));
    QV_CORE_AUTO(this, SIGNAL(doAddBlobForDownload(quint32,QString,QString)), wd,
        SIGNAL(doAddBlobForDownload(quint32,QString,QString)));
    QV_CORE_AUTO(this, SIGNAL(doAddIgnoreSpace(quint32)), wd, SLOT(onAddIgnoreSpace(quint32)));
    QV_CORE_AUTO(this, SIGNAL(doRemoveIgnoreSpace(quint32)), wd, SLOT(onRemoveIgnoreSpace(quint32)));
    QV_CORE_AUTO(this, SIGNAL(doUploadPublicVersion(quint32,quint32,QString,QString,QString)), wd,
        SIGNAL(doUploadPublicVersion(quint32,quint32,QString,QString,QString)));
    QV_CORE_AUTO(this, SIGNAL(doDeletePublicVersion(quint32,QString)), wd,
        SIGNAL(doDeletePublicVersion(quint32,QString)));
    QV_CORE_AUTO(this, SIGNAL(doAbortTransfers()), wd, SIGNAL(doAbortTransfers()));
    QV_CORE_AUTO(this, SIGNAL(doRemoveSpaceForPolling(quint32)), wd, SIGNAL(doRemoveSpaceForPolling(quint32)));
    QV_CORE_AUTO(this, SIGNAL(doNewSpaceForPolling(quint32)), wd, SIGNAL(doNewSpaceForPolling(quint32)));
    QV_CORE_AUTO(this, SIGNAL(doSpaceDeleted(quint32)), wd, SLOT(onSpaceDeleted(quint32)));
    // The flag is dropped: the supervisor polls now either way.
    QV_CORE_AUTO(this, SIGNAL(doSendInvitationPollNowToThread(bool)), wd, SIGNAL(doInvitationPollNow()));

    QV_CORE_AUTO(wd, SIGNAL(doNewBlobInProgress(quint32,quint32,QString,QString,qint64,quint32)), this,
        SLOT(onNewBlobInProgress(quint32,quint32,QString,QString,qint64,quint32)));
    QV_CORE_AUTO(wd, SIGNAL(doReadyToJoinSpace(quint32,CRightMap::ERightFlags,QString)), this,
        SLOT(onReadyToJoinSpace(quint32,CRightMap::ERightFlags,QString)));
    QV_CORE_AUTO(wd, SIGNAL(doNotAllowedToJoinSpace(quint32)), this, SLOT(onNotAllowedToJoinSpace(quint32)));
    QV_CORE_AUTO(wd, SIGNAL(doActivateBrokenSpace(quint32,qint32)), this,
        SLOT(onActivateBrokenSpace(quint32,qint32)));
    QV_CORE_AUTO(wd, SIGNAL(doTransferCounts(quint32,quint32)), this, SIGNAL(doTransferCounts(quint32,quint32)));
    QV_CORE_AUTO(wd, SIGNAL(doSpaceRootPathChanged(quint32,QString,QString)), this,
        SLOT(onSpaceRootPathChanged(quint32,QString,QString)));
    QV_CORE_AUTO(wd, SIGNAL(doInvalidSpaceRootPath(quint32,QString)), this,
        SLOT(onInvalidSpaceRootPath(quint32,QString)));
    QV_CORE_AUTO(wd, SIGNAL(doFatalParserError(quint32)), this, SLOT(onFatalParserError(quint32)));
    QV_CORE_AUTO(wd, SIGNAL(doNewEventForHistory(AEvent*)), this, SLOT(onAddEventToDB(AEvent*)));
    QV_CORE_AUTO(wd, SIGNAL(doSendTransferManagerInitialized()), this, SLOT(onSendTransferManagerInitialized()));
    QV_CORE_AUTO(wd, SIGNAL(doNewUserEvent(AEvent*)), this, SLOT(onNewUserEvent(AEvent*)));
    QV_CORE_AUTO(wd, SIGNAL(doActivateSpace(quint32)), this, SLOT(onActivateSpace(quint32)));
    QV_CORE_AUTO(wd, SIGNAL(doReactiveDelaySyncSpaceGUI(quint32)), this, SLOT(onReactiveDelaySyncSpaceGUI(quint32)));
    QV_CORE_AUTO(wd, SIGNAL(doNewHistoryEvent(AEvent*)), this, SLOT(onAddEventToDB(AEvent*)));
    QV_CORE_AUTO(wd, SIGNAL(doFileEventDelayed(quint32,quint8,QString,QString,CBlobConverter::TConvertError)),
        this, SLOT(onFileEventDelayed(quint32,quint8,QString,QString,CBlobConverter::TConvertError)));
    QV_CORE_AUTO(wd, SIGNAL(doCorrectRestoreID(quint32,quint64)), this, SLOT(onCorrectRestoreID(quint32,quint64)));

    QV_CORE_AUTO(wd, SIGNAL(doSpaceReady(quint32)), m_SpaceController, SLOT(onSpaceReady(quint32)));
    QV_CORE_AUTO(wd, SIGNAL(doResetSpaces()), m_SpaceController, SLOT(onResetSpaces()));
    QV_CORE_AUTO(wd, SIGNAL(doSpaceStateChanged(quint32,quint32)), m_SpaceController,
        SLOT(onSpaceStateChanged(quint32,quint32)));
    QV_CORE_AUTO(wd, SIGNAL(doRemoveTransferEntry(QString)), m_HistoryModelController,
        SLOT(onRemoveTransferEntry(QString)));

    QV_CORE_AUTO(m_SpaceController, SIGNAL(doAddIgnoreSpace(quint32)), wd, SLOT(onAddIgnoreSpace(quint32)));
    QV_CORE_AUTO(m_SpaceController, SIGNAL(doRemoveIgnoreSpace(quint32)), wd, SLOT(onRemoveIgnoreSpace(quint32)));
    QV_CORE_AUTO(m_SpaceController, SIGNAL(doSetReadOnlySpace(quint32)), wd, SLOT(onSetReadOnlySpace(quint32)));
    QV_CORE_AUTO(m_SpaceController, SIGNAL(doUnSetReadOnlySpace(quint32)), wd, SLOT(onUnSetReadOnlySpace(quint32)));

    // Handled on a later pass of the event loop, after the emitting slot has returned.
    QV_CORE_CONNECT(this, SIGNAL(doResentNewDownloadUserEvent(AEvent*,quint32)), this,
        SLOT(onNewUserEvent(AEvent*,quint32)), Qt::QueuedConnection);
    // The entries the writers stored inside their own transactions, after each commit.
    QV_CORE_CONNECT(CHistoryRelay::instance(), SIGNAL(entriesStored(QList<CHistoryItem>)), this,
        SLOT(onHistoryEntriesStored(QList<CHistoryItem>)), Qt::QueuedConnection);

    // ---- The GUI: core and main controller both ways, the supervisor to the main controller and the
    // GUI buffer, the main controller to the supervisor, the file model controller and the relay.
    if (gui) {
        QV_CORE_AUTO(this, SIGNAL(doTransferCounts(quint32,quint32)), mc, SIGNAL(doRWTransferCounts(quint32,quint32)));
        QV_CORE_AUTO(this, SIGNAL(doSpaceRootPathChanged(quint32,QString,QString)), mc,
            SLOT(onSpaceRootPathChanged(quint32,QString,QString)));
        QV_CORE_AUTO(this, SIGNAL(doInvalidSpaceRootPath(quint32,QString)), mc,
            SLOT(onInvalidSpaceRootPath(quint32,QString)));
        QV_CORE_AUTO(this, SIGNAL(doShowNoDataForRestoreOnServer(quint32)), mc,
            SLOT(onShowNoDataForRestoreOnServer(quint32)));
        QV_CORE_AUTO(this, SIGNAL(doFileEventDelayed(quint32,quint8,QString,QString,CBlobConverter::TConvertError)),
            mc, SLOT(onFileEventDelayed(quint32,quint8,QString,QString,CBlobConverter::TConvertError)));
        QV_CORE_AUTO(this, SIGNAL(doSystemVersionExpired(bool)), mc, SLOT(onSystemVersionExpired(bool)));
        QV_CORE_AUTO(this, SIGNAL(doExit()), mc, SLOT(quit()));
        QV_CORE_AUTO(this, SIGNAL(spaceDeletedForUsers()), mc, SIGNAL(spaceDeletedForUsers()));
        QV_CORE_AUTO(this, SIGNAL(doOpenSpaceWizard()), mc, SLOT(onSpaceCreating()));
        QV_CORE_AUTO(this, SIGNAL(doOpenMemberWizard(bool,QString,quint32)), mc,
            SLOT(onInviteMembers(bool,QString,quint32)));
        QV_CORE_AUTO(this, SIGNAL(giveRightForSpace(quint32,CRightMap::ERightFlags)), mc,
            SIGNAL(giveRightForSpace(quint32,CRightMap::ERightFlags)));
        QV_CORE_AUTO(this, SIGNAL(doGetDeleteSettings(quint32,QString,bool)), mc,
            SLOT(onGetDeleteSettings(quint32,QString,bool)));
        QV_CORE_DIRECT(this, SIGNAL(doGetDeleteLocallySettings(quint32,QString,bool&)), mc,
            SLOT(onGetDeleteLocallySettings(quint32,QString,bool&)));
        QV_CORE_AUTO(this, SIGNAL(doRecoverSpace(quint32,QString)), mc, SLOT(onRecoverSpace(quint32,QString)));
        QV_CORE_AUTO(this, SIGNAL(doCopyFiles(QList<QString>,quint32,QString,QString,QString)), mc,
            SIGNAL(doCopyFiles(QList<QString>,quint32,QString,QString,QString)));
        QV_CORE_AUTO(this, SIGNAL(doGotInvitation()), mc, SLOT(onGotInvitation()));
        QV_CORE_AUTO(this, SIGNAL(doRightsForLocalUserChanged(quint32,quint32)), mc,
            SLOT(onLocalUserRightsChanged(quint32,quint32)));
        QV_CORE_AUTO(this, SIGNAL(doShowVersionDownload(QModelIndex)), mc, SLOT(onShowVersionDownload(QModelIndex)));
        QV_CORE_AUTO(this, SIGNAL(doShowKickMessage(quint32,QString,QString)), mc,
            SLOT(onShowKickMessage(quint32,QString,QString)));
        QV_CORE_DIRECT(this, SIGNAL(doShowPublishDialog(QString,QString,QString,QString&,bool)), mc,
            SLOT(onShowPublishDialog(QString,QString,QString,QString&,bool)));
        QV_CORE_DIRECT(this, SIGNAL(doShowAddSpaceCommentDialog(QString,QList<QString>&,QString&,bool)), mc,
            SLOT(onShowAddCommentDialog(QString,QList<QString>&,QString&,bool)));
        QV_CORE_DIRECT(this, SIGNAL(doShowAddVersionCommentDialog(QString,QString,QList<QString>&,QString&,bool)), mc,
            SLOT(onShowVersionCommentDialog(QString,QString,QList<QString>&,QString&,bool)));
        QV_CORE_AUTO(this, SIGNAL(doShowLeaveMessage(quint32,QString,QString)), mc,
            SLOT(onShowLeaveMessage(quint32,QString,QString)));
        QV_CORE_AUTO(this, SIGNAL(doShowOfflineWarning()), mc, SLOT(onShowOfflineWarning()));
        QV_CORE_AUTO(this, SIGNAL(doShowSpaceStatusInfo(QString,QString)), mc,
            SLOT(onShowSpaceStatusInfo(QString,QString)));
        QV_CORE_AUTO(this, SIGNAL(doSystemDeviceNotFound()), mc, SLOT(onSystemDeviceNotFound()));
        QV_CORE_AUTO(this, SIGNAL(doShowMessage(quint32,QString,quint32,quint32)), mc,
            SLOT(onShowMessage(quint32,QString,quint32,quint32)));
        QV_CORE_DIRECT(this, SIGNAL(doShowMessageBox(QString,QString,int,int)), mc,
            SLOT(onShowMessageBox(QString,QString,int,int)));
        QV_CORE_AUTO(this, SIGNAL(doActnSyncAllSpaceOn()), mc, SIGNAL(doActnSyncAllSpaceOn()));
        QV_CORE_AUTO(this, SIGNAL(doGUISpaceReset()), mc, SLOT(onGUISpaceReset()));
        QV_CORE_AUTO(this, SIGNAL(doCreateUserKickedDialog(quint32,quint32,QString)), mc,
            SLOT(createUserKickedDialog(quint32,quint32,QString)));
        QV_CORE_AUTO(this, SIGNAL(doUpdateAvailable()), mc, SLOT(onUpdateAvailable()));
        QV_CORE_DIRECT(this, SIGNAL(doSelectPSS()), mc, SLOT(onSelectPSS()));
        QV_CORE_DIRECT(this, SIGNAL(doGetPassword(QString,bool&)), mc, SLOT(onGetPassword(QString,bool&)));
        QV_CORE_AUTO(this, SIGNAL(doUserSpaceChanged(quint32)), mc, SIGNAL(doUserSpaceChanged(quint32)));
        QV_CORE_AUTO(this, SIGNAL(doUpdateEventOutProgress(quint32)), mc, SIGNAL(doUpdateEventOutProgress(quint32)));
        QV_CORE_AUTO(this, SIGNAL(doUpdateEventInProgress(quint32)), mc, SIGNAL(doUpdateEventInProgress(quint32)));
        QV_CORE_AUTO(this, SIGNAL(doEventInFinished(quint32)), mc, SIGNAL(doEventInFinished(quint32)));
        QV_CORE_AUTO(this, SIGNAL(doEventOutStarted(quint32)), mc, SIGNAL(doEventOutStarted(quint32)));
        QV_CORE_AUTO(this, SIGNAL(doActivateSpace(quint32)), mc, SLOT(onDataBySpaceID(quint32)));
        QV_CORE_AUTO(this, SIGNAL(doShowRecoverSpace(QString)), mc, SIGNAL(doShowRecoverSpace(QString)));

        QV_CORE_AUTO(mc, SIGNAL(doQuit()), this, SLOT(quit()));
        QV_CORE_AUTO(mc, SIGNAL(doSpaceCreating()), this, SLOT(onSpaceCreating()));
        QV_CORE_AUTO(mc, SIGNAL(doInviteMembers(bool)), this, SLOT(onInviteMembers(bool)));
        QV_CORE_AUTO(mc, SIGNAL(doSetRight(CRightMap::ERightFlags,QModelIndexList)), this,
            SLOT(onSetRight(CRightMap::ERightFlags,QModelIndexList)));
        QV_CORE_AUTO(mc, SIGNAL(kickMember(QModelIndexList)), this, SLOT(onGetSelectedMembersToKick(QModelIndexList)));
        QV_CORE_AUTO(mc, SIGNAL(doCopyFileFolder()), this, SLOT(onCopyFileFolder()));
        QV_CORE_AUTO(mc, SIGNAL(doPasteFileFolder()), this, SLOT(onPasteFileFolder()));
        QV_CORE_AUTO(mc, SIGNAL(doFileSelectedInTreeView(quint32,quint32,quint32)), this,
            SLOT(onFileSelectedInTreeView(quint32,quint32,quint32)));
        QV_CORE_AUTO(mc, SIGNAL(doOne2OneSupport()), this, SLOT(onOne2OneSupport()));
        QV_CORE_AUTO(mc, SIGNAL(messageDeleteAll()), this, SLOT(onMessageDeleteAll()));
        QV_CORE_AUTO(mc, SIGNAL(doHistoryDeleteSelected(QList<quint32>)), this,
            SLOT(onMessageDeleteSelected(QList<quint32>)));
        QV_CORE_AUTO(mc, SIGNAL(messageMarkAllAsRead()), this, SLOT(onMessageMarkAllAsRead()));
        QV_CORE_AUTO(mc, SIGNAL(doHistoryPatternChanged(QString,quint32)), this,
            SLOT(onHistoryPatternChanged(QString,quint32)));
        QV_CORE_AUTO(mc, SIGNAL(doMessageSearchMsgTxt()), this, SLOT(onMessageSearchMsgTxt()));
        QV_CORE_AUTO(mc, SIGNAL(doMessageSearchUser()), this, SLOT(onMessageSearchUser()));
        QV_CORE_AUTO(mc, SIGNAL(doMessageSearchSpace()), this, SLOT(onMessageSearchSpace()));
        QV_CORE_AUTO(mc, SIGNAL(doMessageSearchAll()), this, SLOT(onMessageSearchAll()));
        QV_CORE_AUTO(mc, SIGNAL(doMessageSearchDownload()), this, SLOT(onMessageSearchDownload()));
        QV_CORE_AUTO(mc, SIGNAL(doMessageSearchUpload()), this, SLOT(onMessageSearchUpload()));
        QV_CORE_AUTO(mc, SIGNAL(doMessageSearchError()), this, SLOT(onMessageSearchError()));
        QV_CORE_AUTO(mc, SIGNAL(doEditProfile(quint32,quint32,QMap<QString,QVariant>)), this,
            SLOT(onEditProfile(quint32,quint32,QMap<QString,QVariant>)));
        QV_CORE_DIRECT(mc, SIGNAL(doCreateNewSpace(QString,bool,QString,bool,quint32&,bool,bool)), this,
            SLOT(onCreateNewSpace(QString,bool,QString,bool,quint32&,bool,bool)));
        QV_CORE_AUTO(mc, SIGNAL(doAddComment(quint32,quint32,QString,QString,QStringList,QString)), this,
            SLOT(onAddComment(quint32,quint32,QString,QString,QStringList,QString)));
        QV_CORE_AUTO(mc, SIGNAL(doDeleteSpaceOnServer(quint32,bool,bool,bool)), this,
            SLOT(onDeleteSpaceOnServer(quint32,bool,bool,bool)));
        QV_CORE_AUTO(mc, SIGNAL(doSpaceDeletedOnServer(quint32,bool,bool)), this,
            SLOT(onSpaceDeletedOnServer(quint32,bool,bool)));
        QV_CORE_AUTO(mc, SIGNAL(doDeleteSpaceLeave(quint32,bool,bool,bool)), this,
            SLOT(onSpaceDeleteLeave(quint32,bool,bool,bool)));
        QV_CORE_AUTO(mc, SIGNAL(doRecoverSpace(QString,bool)), this, SLOT(onRecoverSpace(QString,bool)));
        QV_CORE_AUTO(mc, SIGNAL(doRefuseMessage(InvitationInfo*)), this, SLOT(onRefuseMessage(InvitationInfo*)));
        QV_CORE_AUTO(mc, SIGNAL(doFileDeleteLocally()), this, SLOT(onFileDeleteLocally()));
        QV_CORE_AUTO(mc, SIGNAL(doDeleteUser()), this, SLOT(onDeleteUser()));
        QV_CORE_AUTO(mc, SIGNAL(doRecoverSpaceByPSS(QString,bool)), this, SLOT(onRecoverSpace(QString,bool)));
        QV_CORE_AUTO(mc, SIGNAL(doDeleteInvitation(quint32)), this, SLOT(onDeleteInvitation(quint32)));
        QV_CORE_AUTO(mc, SIGNAL(doAcceptMessage(InvitationInfo*,QString)), this,
            SLOT(onAcceptMessage(InvitationInfo*,QString)));
        QV_CORE_AUTO(mc, SIGNAL(doStopSyncOnFailure(bool,bool)), this, SLOT(onStopSyncOnFailure(bool,bool)));
        QV_CORE_AUTO(mc, SIGNAL(doEmptyTrashFiles(quint32,QList<quint32>)), this,
            SLOT(onEmptyTrashFiles(quint32,QList<quint32>)));
        QV_CORE_AUTO(mc, SIGNAL(doNewEventForHistory(AEvent*)), this, SLOT(onAddEventToDB(AEvent*)));
        QV_CORE_AUTO(mc,
            SIGNAL(doTransferMessage(CTransferManager::TTransferMessage,QString,quint32,quint32,quint32)), this,
            SLOT(onTransferMessage(CTransferManager::TTransferMessage,QString,quint32,quint32,quint32)));
        QV_CORE_AUTO(mc, SIGNAL(doSetTransferProgress(QString,qint64,qint64,qint64)), this,
            SLOT(onSetTransferProgress(QString,qint64,qint64,qint64)));
        QV_CORE_AUTO(mc, SIGNAL(doDeleteFileFinally(quint32,quint32)), this, SLOT(onDeleteFileFinally(quint32,quint32)));
        QV_CORE_AUTO(mc,
            SIGNAL(doDepotDataChanged(QByteArray,QString,quint32,QByteArray,QByteArray,CNetworkSettings::TAuthentication,quint32)),
            this,
            SLOT(onDepotDataChanged(QByteArray,QString,quint32,QByteArray,QByteArray,CNetworkSettings::TAuthentication,quint32)));
        QV_CORE_AUTO(mc, SIGNAL(doForceArchiveJob(quint32,QString,QString,quint32)), this,
            SLOT(onForceArchiveJob(quint32,QString,QString,quint32)));

        QV_CORE_AUTO(wd, SIGNAL(doProxyAuthenticationFailed()), mc, SLOT(onProxyAuthenticationFailed()));
        QV_CORE_AUTO(wd, SIGNAL(doGotDeclination(quint32,quint32,QString)), mc,
            SLOT(onGotDeclination(quint32,quint32,QString)));
        QV_CORE_AUTO(wd, SIGNAL(doGotSpaceOnServerDeleted(quint32,quint32,QString)), mc,
            SLOT(onGotSpaceOnServerDeleted(quint32,quint32,QString)));
        QV_CORE_AUTO(wd, SIGNAL(doEmailChangeSuccess(QString)), mc, SLOT(onEmailChangeSuccess(QString)));
        QV_CORE_AUTO(wd, SIGNAL(doGotFirstServerStatus(quint32,quint64,quint64,quint64,quint64)), mc,
            SLOT(onSpaceDepotStateChanged(quint32,quint64,quint64,quint64,quint64)));
        QV_CORE_AUTO(wd, SIGNAL(doBlobExchangeDelayed(quint32,quint8,QString,QString,CBlobConverter::TConvertError)),
            mc, SLOT(onFileEventDelayed(quint32,quint8,QString,QString,CBlobConverter::TConvertError)));
        QV_CORE_AUTO(wd, SIGNAL(doSpaceDeleted(quint32)), mc, SLOT(onSpaceDeleted(quint32)));
        QV_CORE_AUTO(wd, SIGNAL(doTestFailed(QString)), mc, SLOT(onTestFailed(QString)));
        QV_CORE_AUTO(wd, SIGNAL(doServerUnsafe(QString)), mc, SLOT(onServerUnsafe(QString)));
        QV_CORE_AUTO(wd, SIGNAL(doServerIncompatible(QString)), mc, SLOT(onServerIncompatible(QString)));
        QV_CORE_AUTO(wd, SIGNAL(doFileDelayed(quint32,QString,QString,quint32)), mc,
            SLOT(onFileDelayed(quint32,QString,QString,quint32)));
        QV_CORE_AUTO(wd, SIGNAL(doFileUnDelayed(quint32,QString,QString,quint32)), mc,
            SLOT(onFileUnDelayed(quint32,QString,QString,quint32)));
        QV_CORE_AUTO(wd, SIGNAL(pathInvalid(quint32,QString,QString)), mc, SLOT(onPathInvalid(quint32,QString,QString)));
        QV_CORE_AUTO(wd, SIGNAL(doNoNewMessagesOnRegServer()), mc, SLOT(onSystemNoNewMessagesOnServer()));
        QV_CORE_AUTO(wd, SIGNAL(doTransferCounts(quint32,quint32)), mc, SIGNAL(doTransferCounts(quint32,quint32)));
        QV_CORE_AUTO(wd,
            SIGNAL(doTransferMessage(CTransferManager::TTransferMessage,QString,quint32,quint32,quint32)),
            guiEventBuffer,
            SLOT(onTransferMessage(CTransferManager::TTransferMessage,QString,quint32,quint32,quint32)));
        QV_CORE_AUTO(wd, SIGNAL(doSetTransferProgress(QString,qint64,qint64,qint64)), guiEventBuffer,
            SLOT(onSetTransferProgress(QString,qint64,qint64,qint64)));
        QV_CORE_AUTO(wd, SIGNAL(doShowInBrowser(QString)), guiEventBuffer, SLOT(onShowInBrowser(QString)));

        QV_CORE_AUTO(mc, SIGNAL(doSendInvitationPollNowToThread(bool)), wd, SIGNAL(doInvitationPollNow()));
        QV_CORE_AUTO(mc, SIGNAL(doAbortTransfers()), wd, SIGNAL(doAbortTransfers()));

        QV_CORE_AUTO(m_HistoryModelController, SIGNAL(doShowInDownload(QModelIndex)), mc,
            SLOT(onShowVersionDownload(QModelIndex)));
        QV_CORE_AUTO(m_HistoryModelController, SIGNAL(doMessageCountChanged(quint32)), mc,
            SIGNAL(doMessageCountChanged(quint32)));

        QV_CORE_AUTO(mc, SIGNAL(doSendSpaceEMail()), m_FileModelController, SLOT(onSendSpaceEMail()));
        QV_CORE_AUTO(mc, SIGNAL(doPublishVersion()), m_FileModelController, SLOT(onPublishVersion()));
        QV_CORE_AUTO(mc, SIGNAL(doShowVersionDetails()), m_FileModelController, SLOT(onShowVersionDetails()));

        QV_CORE_AUTO(m_RegServerThreads, SIGNAL(doEmailChangeThreadResult(qint32)), mc,
            SIGNAL(doEMailChangeFinished(qint32)));
        QV_CORE_AUTO(mc, SIGNAL(doSendInvitationToThread(CInvitationData)), m_RegServerThreads,
            SIGNAL(doSendInvitationToThread(CInvitationData)));
        QV_CORE_AUTO(mc, SIGNAL(doNewEMail(QString)), m_RegServerThreads, SIGNAL(doNewEMailToThread(QString)));
        QV_CORE_AUTO(m_RegServerThreads, SIGNAL(doNotificationThreadResult(qint32,QString)), mc,
            SLOT(onNotificationThreadResult(qint32,QString)));

        QV_CORE_AUTO(CNetworkState::instance(), SIGNAL(doSyncStateChanged(CNetworkState::ESyncState)), this,
            SLOT(onSyncStateChanged(CNetworkState::ESyncState)));
        const bool connect_result
            = connect(CSwitchBoard::instance(), SIGNAL(doSyncNow(bool)), this, SLOT(onSyncNow(bool)));
        QV_THROW_ASSERT(connect_result);
    }

    // ---- The models: core to the space, version and file model controllers and back; the file tree
    // model's feeders; the file model controller to the supervisor; core and relay both ways; the
    // supervisor's account and registration-server notices.
    QV_CORE_AUTO(this, SIGNAL(doGetIgnoredSpaces()), m_SpaceController, SIGNAL(doGetIgnoredSpaces()));
    QV_CORE_AUTO(this, SIGNAL(doUpdateVersionsByPath(quint32,QString)), m_VersionModelController,
        SLOT(onUpdateVersionsByPath(quint32,QString)));
    QV_CORE_AUTO(m_VersionModelController, SIGNAL(doVersionOpen(quint32,quint32,quint32,QString)), this,
        SLOT(onVersionOpen(quint32,quint32,quint32,QString)));
    QV_CORE_AUTO(m_VersionModelController, SIGNAL(doVersionOpenWith(quint32,quint32,quint32,QString)), this,
        SLOT(onVersionOpenWith(quint32,quint32,quint32,QString)));
    QV_CORE_AUTO(m_VersionModelController, SIGNAL(doVersionDownload(quint32,quint32,quint32,QString)), this,
        SLOT(onVersionDownload(quint32,quint32,quint32,QString)));
    QV_CORE_AUTO(this, SIGNAL(doAddIgnoreSpace(quint32)), m_FileModelController, SIGNAL(doAddIgnoreSpace(quint32)));
    QV_CORE_AUTO(this, SIGNAL(doRemoveIgnoreSpace(quint32)), m_FileModelController,
        SIGNAL(doRemoveIgnoreSpace(quint32)));
    QV_CORE_AUTO(this, SIGNAL(doSpacesChanged(quint32)), m_FileModelController, SLOT(onUpdateSpace(quint32)));
    QV_CORE_AUTO(this, SIGNAL(doSpacesAdd(quint32)), m_FileModelController, SLOT(onSpaceAdded(quint32)));
    QV_CORE_AUTO(this, SIGNAL(doSpaceDeleted(quint32)), m_FileModelController, SLOT(onSpaceDeleted(quint32)));
    QV_CORE_AUTO(m_FileModelController, SIGNAL(doAddInternalFileOrFolder(QList<QUrl>,quint32,quint32)), this,
        SLOT(onAddFileOrFolder(QList<QUrl>,quint32,quint32)));
    QV_CORE_AUTO(m_FileModelController, SIGNAL(doAddExternalFileOrFolder(QList<QUrl>,quint32,quint32)), this,
        SLOT(onAddFileOrFolder(QList<QUrl>,quint32,quint32)));
    // The deletions and the leave run after the view's own handling of the click has returned.
    QV_CORE_CONNECT(m_FileModelController, SIGNAL(doDeleteSpaceLocaly(quint32,QString)), this,
        SLOT(onDeleteSpaceLocaly(quint32,QString)), Qt::QueuedConnection);
    QV_CORE_CONNECT(m_FileModelController, SIGNAL(doLeaveSpace(quint32,QString)), this,
        SLOT(onSpaceToLeave(quint32,QString)), Qt::QueuedConnection);
    QV_CORE_AUTO(m_FileModelController, SIGNAL(doChangedTransferEnabled(quint32,bool)), this,
        SLOT(onTransferStateChange(quint32,bool)));
    QV_CORE_AUTO(m_FileModelController, SIGNAL(doInvitation(quint32,bool,bool)), this,
        SLOT(onInviteOwnUser(quint32,bool,bool)));
    QV_CORE_AUTO(m_FileModelController, SIGNAL(doShowFilePath(QString,quint32)), this,
        SLOT(onShowInFileSys(QString,quint32)));
    QV_CORE_AUTO(m_FileModelController, SIGNAL(doOpenFile(quint32,quint32,quint32,QString)), this,
        SLOT(onFileOpen(quint32,quint32,quint32,QString)));
    QV_CORE_AUTO(m_FileModelController, SIGNAL(doFileOpenWith(quint32,quint32,quint32,QString)), this,
        SLOT(onFileOpenWith(quint32,quint32,quint32,QString)));
    QV_CORE_AUTO(m_FileModelController, SIGNAL(doFileDownload(quint32,quint32,quint32,QString)), this,
        SLOT(onFileDownload(quint32,quint32,quint32,QString)));
    QV_CORE_CONNECT(m_FileModelController, SIGNAL(doDeleteSpace(quint32,QString)), this,
        SLOT(onSpaceToDelete(quint32,QString)), Qt::QueuedConnection);
    QV_CORE_AUTO(m_FileModelController, SIGNAL(doRecoverSpace(quint32,QString)), this,
        SLOT(onRecoverSpaceCheck(quint32,QString)));
    QV_CORE_AUTO(m_FileModelController, SIGNAL(doSendEMail(quint32,QString)), this,
        SLOT(onSendSpaceEMail(quint32,QString)));
    QV_CORE_AUTO(m_FileModelController, SIGNAL(doPublishVersion(quint32,quint32,QString,QString)), this,
        SLOT(onPublishVersion(quint32,quint32,QString,QString)));
    QV_CORE_AUTO(m_FileModelController, SIGNAL(doShowVersionDetails(quint32,quint32,QString)), this,
        SLOT(onShowVersionDetails(quint32,quint32,QString)));

    CTreeModelFiles *treeModel = m_FileModelController->getModel();
    QV_THROW_ASSERT(treeModel);
    CHistoryModel *historyModel = m_HistoryModelController->getModel();
    QV_THROW_ASSERT(historyModel);
    CSpaceModel *spaceModel = m_SpaceController->getModel();
    QV_THROW_ASSERT(spaceModel);
    QV_CORE_AUTO(historyModel, SIGNAL(doShowInFileSystem(quint32,quint32,bool)), treeModel,
        SLOT(onShowInFileSystem(quint32,quint32,bool)));
    QV_CORE_AUTO(m_HistoryModelController, SIGNAL(doShowInFileSystem(quint32,quint32,bool)), treeModel,
        SLOT(onShowInFileSystem(quint32,quint32,bool)));
    if (gui) {
        QV_CORE_AUTO(mc, SIGNAL(doShowInFileSystem(quint32,quint32,bool)), treeModel,
            SLOT(onShowInFileSystem(quint32,quint32,bool)));
    }
    QV_CORE_AUTO(m_SpaceController, SIGNAL(doAddIgnoreSpace(quint32)), m_FileModelController,
        SIGNAL(doAddIgnoreSpace(quint32)));
    QV_CORE_AUTO(m_SpaceController, SIGNAL(doRemoveIgnoreSpace(quint32)), m_FileModelController,
        SIGNAL(doRemoveIgnoreSpace(quint32)));
    QV_CORE_AUTO(spaceModel, SIGNAL(doRefresh(quint32)), treeModel, SLOT(onRefresh(quint32)));
    // A space whose depot does not answer shows it in its own status, as the status bar and the
    // tray do (owned by the space controller).
    new CDepotStateRelay(m_SpaceController);

    QV_CORE_AUTO(m_FileModelController, SIGNAL(doScannForSelected(quint32)), wd, SLOT(onSpaceForScann(quint32)));
    QV_CORE_AUTO(m_FileModelController, SIGNAL(doDownloadVersionsBulk(quint32,bool)), wd,
        SIGNAL(doDownloadVersionsBulk(quint32,bool)));

    QV_CORE_AUTO(this, SIGNAL(doSendInvitationToThread(CInvitationData)), m_RegServerThreads,
        SIGNAL(doSendInvitationToThread(CInvitationData)));
    QV_CORE_AUTO(this, SIGNAL(doSendUserKickedToThread(CInvitationData,bool)), m_RegServerThreads,
        SIGNAL(doSendUserKickedToThread(CInvitationData,bool)));
    QV_CORE_AUTO(this,
        SIGNAL(doSendDepotDataChanged(quint32,quint32,quint32,QString,QString,QString,CNetworkSettings::TAuthentication,quint32)),
        m_RegServerThreads,
        SIGNAL(doSendDepotDataChanged(quint32,quint32,quint32,QString,QString,QString,CNetworkSettings::TAuthentication,quint32)));
    QV_CORE_AUTO(this, SIGNAL(doSendSpaceDeletedToThread(QString,quint32,QString,QString)), m_RegServerThreads,
        SIGNAL(doSendSpaceDeletedToThread(QString,quint32,QString,QString)));
    QV_CORE_AUTO(this, SIGNAL(doRefuseInvitation(InvitationInfo*)), m_RegServerThreads,
        SIGNAL(doRefuseInvitation(InvitationInfo*)));
    QV_CORE_AUTO(this, SIGNAL(doPutOnHoldInvitation(InvitationInfo*)), m_RegServerThreads,
        SIGNAL(doPutOnHoldInvitation(InvitationInfo*)));
    QV_CORE_AUTO(m_RegServerThreads,
        SIGNAL(doInvitationThreadResult(bool,EInvitationType,QString,QString,quint32,CRightMap::ERightFlags,QString,quint32,QString)),
        this,
        SLOT(onInvitationThreadResult(bool,EInvitationType,QString,QString,quint32,CRightMap::ERightFlags,QString,quint32,QString)));
    QV_CORE_AUTO(this, SIGNAL(doSendNotificationEMail(quint32,quint32)), m_RegServerThreads,
        SIGNAL(doSendEMail(quint32,quint32)));

    if (gui) {
        // After the main controller's handler: it shows the notice first.
        QV_CORE_AUTO(wd, SIGNAL(doGotSpaceOnServerDeleted(quint32,quint32,QString)), this,
            SLOT(onGotSpaceOnServerDeleted(quint32,quint32,QString)));
    }
    QV_CORE_AUTO(wd, SIGNAL(doVersionExpired(bool,QString)), this, SLOT(onSystemVersionExpired(bool,QString)));
    QV_CORE_AUTO(wd, SIGNAL(doGotInvitation(quint32,quint32,QString)), this,
        SLOT(onGotInvitation(quint32,quint32,QString)));
    QV_CORE_AUTO(wd, SIGNAL(doGotDepotDataChanged(quint32,quint32,QString)), this,
        SLOT(onGotDepotDataChanged(quint32,quint32,QString)));
    QV_CORE_AUTO(wd, SIGNAL(doPasswordIncorrect(bool)), this, SLOT(onSystemPasswordIncorrect(bool)));
    QV_CORE_AUTO(wd, SIGNAL(doUpdateAvailable()), this, SIGNAL(doUpdateAvailable()));
    QV_CORE_AUTO(wd, SIGNAL(doDebugLevelChanged(quint32)), this, SLOT(onDebugLevelChanged(quint32)));
    QV_CORE_AUTO(wd, SIGNAL(doGotUserKicked(quint32,quint32,QString)), this,
        SLOT(onGotUserKicked(quint32,quint32,QString)));
    QV_CORE_AUTO(wd, SIGNAL(doDeviceNotFound()), this, SLOT(onSystemDeviceNotFound()));
    QV_CORE_AUTO(wd, SIGNAL(doAutomaticDepotFileChanged(bool,QString,QString)), this,
        SLOT(onAutomaticDepotFileChanged(bool,QString,QString)));
    QV_CORE_AUTO(wd, SIGNAL(doAccountNotActive(bool)), this, SLOT(onSystemAccountNotActive(bool)));
    QV_CORE_AUTO(wd, SIGNAL(doSpaceStatusChanged(quint32,quint32)), this, SLOT(onSpaceStatusChanged(quint32,quint32)));
    QV_CORE_AUTO(wd, SIGNAL(doUpdateServerData(quint32,quint64,quint64,quint64,quint64)), m_SpaceController,
        SLOT(onUpdateServerData(quint32,quint64,quint64,quint64,quint64)));
    QV_CORE_AUTO(m_VersionModelController, SIGNAL(doUnPublishVersion(quint32,quint32,quint32,QString,bool)), this,
        SLOT(onUnPublishVersion(quint32,quint32,quint32,QString,bool)));
    if (gui) {
        QV_CORE_AUTO(mc, SIGNAL(doUnPublishVersion(quint32,quint32,quint32,QString,bool)), this,
            SLOT(onUnPublishVersion(quint32,quint32,quint32,QString,bool)));
    }

    // ---- Last: the log poller's request for a new balanced registration server, with or without GUI.
    const bool connect_result = connect(CSwitchBoard::instance(), SIGNAL(doGetNewBalancedRegServerURL()), this,
        SLOT(onGetNewBalancedRegServerURL()));
    QV_THROW_ASSERT(connect_result);
}
// clang-format on
