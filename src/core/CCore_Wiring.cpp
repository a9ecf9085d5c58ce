// The core's wiring: how the supervisor, the space controller and the registration-server relay
// reach the core and back; the views' and the GUI's connections are the program's (app/). Every
// connection is asserted: a name or signature that does not match its peer's declaration stops the
// start at once instead of leaving a silent gap. Where one signal has several receivers they are
// called in the order connected here.
#include "CCore.h"

#include "CDepotStateRelay.h"
#include "CRegServerThreads.h"
#include "CWatchDog.h"
#include "EventsAndMessages/AEvent.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "QV2Interfaces/CSwitchBoard.h"
#include "spaceFacts/CSpaceController.h"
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

} // namespace

// The signatures stay in Qt's normalised form (no spaces), as the tables of the wiring give them.
// clang-format off
void CCore::connectAll()
{
    CWatchDog *wd = m_WatchDog;

    // ---- Core and supervisor, both ways; the supervisor to the space controller; the space
    // controller to the supervisor; the history events; the core's re-sent user events.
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

    QV_CORE_AUTO(this, SIGNAL(doGetIgnoredSpaces()), m_SpaceController, SIGNAL(doGetIgnoredSpaces()));
    // A space whose depot does not answer shows it in its own status, as the status bar and the
    // tray do (owned by the space controller).
    // The relay also tells the history once a spell which cause the person can act on keeps a
    // depot away.
    auto *relay = new CDepotStateRelay(m_SpaceController);
    QV_CORE_AUTO(relay, SIGNAL(doDepotAway(quint32,QString)), this, SLOT(onDepotAway(quint32,QString)));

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
    QV_CORE_AUTO(wd, SIGNAL(doDamagedMessage(quint32,QString,QString,QString,QDateTime,QStringList)), this, SLOT(onDamagedMessage(quint32,QString,QString,QString,QDateTime,QStringList)));
    QV_CORE_AUTO(wd, SIGNAL(doDamagedMessageArrived(quint32,QString,QString,QString,QDateTime,QStringList)), this, SLOT(onDamagedMessageArrived(quint32,QString,QString,QString,QDateTime,QStringList)));
    QV_CORE_AUTO(wd, SIGNAL(doOwnMessageResent(quint32,QString,QStringList)), this, SLOT(onOwnMessageResent(quint32,QString,QStringList)));
    QV_CORE_AUTO(wd, SIGNAL(doUpdateServerData(quint32,quint64,quint64,quint64,quint64)), m_SpaceController,
        SLOT(onUpdateServerData(quint32,quint64,quint64,quint64,quint64)));

    // ---- Last: the log poller's request for a new balanced registration server, with or without GUI.
    const bool connect_result = connect(CSwitchBoard::instance(), SIGNAL(doGetNewBalancedRegServerURL()), this,
        SLOT(onGetNewBalancedRegServerURL()));
    QV_THROW_ASSERT(connect_result);
}
// clang-format on
