// The core's connections to the views and the GUI: how user actions reach the core, how the
// modules' results reach the models and the main controller. The core's own (supervisor, space
// controller, relay) are made by the core itself, before these.
#include "app/CCoreWiring.h"

#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CHistoryModel.h"
#include "QV2DataModules/CHistoryModelController.h"
#include "QV2DataModules/CTreeModelFiles.h"
#include "QV2DataModules/CUserModelController.h"
#include "QV2DataModules/CVersionModelController.h"
#include "QV2Interfaces/CSwitchBoard.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "app/CCoreViews.h"
#include "app/CMainController.h"
#include "core/CCore.h"
#include "core/CGUIFileEventBuffer.h"
#include "core/CRegServerThreads.h"
#include "core/CWatchDog.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceFacts/CSpaceModel.h"
#include "threading/QVAssert.h"

#include <QMessageBox>

// The core numbers its questions' buttons as the message boxes do.
static_assert(int(CCore::eBoxOk) == int(QMessageBox::Ok) && int(CCore::eBoxHelp) == int(QMessageBox::Help)
        && int(CCore::eBoxYes) == int(QMessageBox::Yes) && int(CCore::eBoxNo) == int(QMessageBox::No)
        && int(CCore::eBoxCancel) == int(QMessageBox::Cancel),
    "the core's buttons are the message boxes'");

namespace {

// One asserted connection; the assertion text names the result as the log readers know it.
#define QV_CORE_CONNECT(sender, signal, receiver, member, type)                                              \
    do {                                                                                                     \
        const bool connResult = QObject::connect((sender), (signal), (receiver), (member), (type));          \
        QV_THROW_ASSERT(connResult);                                                                         \
    } while (0)
// With an automatic connection Qt decides at each emission: a direct call if the receiver lives in
// the emitting thread, otherwise a queued one. A queued call copies the arguments, so their types
// must be known to Qt's meta type system, and nothing written to them comes back.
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

// Builds the core, then its front end, then the connections, in that order because each step needs
// the one before. Whether there is a GUI is read off the new core: if it has a GUI event buffer, a
// main controller is made, otherwise mc stays null and connectAll leaves the GUI connections out.
CCore *CCoreWiring::makeCore(CMainFormBase *form, int startMode, CFileModelController *files,
    CSpaceController *spaces, CUserModelController *users, CVersionModelController *versions,
    CHistoryModelController *history)
{
    // The wiring below names every one of these; a missing one would only show as a failed
    // connection far from its cause.
    QV_THROW_ASSERT(spaces);
    QV_THROW_ASSERT(history);
    QV_THROW_ASSERT(files);
    QV_THROW_ASSERT(users);
    QV_THROW_ASSERT(versions);
    // Filled by position, so the order here must follow the fields of SModels.
    const SModels m {files, spaces, users, versions, history};
    // The core gets the space controller directly and the other four controllers behind
    // CCoreViews. The same pointers stay in m, because the connections need the controllers
    // themselves as senders and receivers.
    auto *core = new CCore(startMode, spaces, new CCoreViews(files, users, versions, history));
    CMainController *mc = nullptr;
    // The main controller takes the buffer in its constructor, so the two exist together or not at
    // all.
    if (core->getGuiEventBuffer()) {
        connectGuiEventBuffer(core, m);
        mc = new CMainController(form, files, spaces, users, versions, history, core->getGuiEventBuffer(),
            core->getEventGenerator());
        core->setFrontEnd(mc);
    }
    // Runs with or without a main controller and comes last, so that every end to be connected
    // already exists.
    connectAll(core, mc, m);
    return core;
}

CMainController *CCoreWiring::mainController(const CCore *core)
{
    // Gives null for a null core, for a core without a front end, and for a front end of another
    // class, because qobject_cast passes null through and refuses foreign types. Callers must
    // expect null when the core runs without a GUI.
    return core ? qobject_cast<CMainController *>(core->frontEnd()) : nullptr;
}

// The signatures stay in Qt's normalised form (no spaces), as the tables of the wiring give them.
// clang-format off
void CCoreWiring::connectGuiEventBuffer(CCore *core, const SModels &m)
{
    // Not tested here: the caller enters only after it has seen that the buffer exists.
    CGUIFileEventBuffer *guiEventBuffer = core->getGuiEventBuffer();
    QV_CORE_AUTO(guiEventBuffer, SIGNAL(doRefreshForModel(quint32,QString)), m.files,
        SLOT(onRefreshDBPathInfo(quint32,QString)));
    QV_CORE_AUTO(guiEventBuffer, SIGNAL(doRefreshTrash(quint32,int,quint64)), m.files,
        SLOT(onRefreshTrashedFiles(quint32,int,quint64)));
    // onUpdateVersionsByPath has a second source, the core's doUpdateVersionsByPath, which is
    // connected in connectAll even without a GUI.
    QV_CORE_AUTO(guiEventBuffer, SIGNAL(doRefreshForVersionModel(quint32,QString)), m.versions,
        SLOT(onUpdateVersionsByPath(quint32,QString)));
}

// Must run once per set of objects: Qt keeps duplicate connections, so a second run would call
// each slot twice for one signal. Signatures are matched as text at run time, so a renamed slot or
// a changed argument still compiles and shows up as a failed assertion here. Qt drops a connection
// by itself when either end is destroyed.
void CCoreWiring::connectAll(CCore *core, CMainController *mc, const SModels &m)
{
    CWatchDog *wd = CWatchDog::instance();
    CGUIFileEventBuffer *guiEventBuffer = core->getGuiEventBuffer();
    CRegServerThreads *relay = core->regServerThreads();
    // Both are needed below: the main controller as an end of most GUI connections, the buffer as
    // the receiver of the supervisor's transfer messages, progress and browser requests.
    const bool gui = mc && guiEventBuffer;

    // ---- The supervisor to the history controller.
    QV_CORE_AUTO(wd, SIGNAL(doRemoveTransferEntry(QString)), m.history,
        SLOT(onRemoveTransferEntry(QString)));

    // ---- The GUI: core and main controller both ways, the supervisor to the main controller and the
    // GUI buffer, the main controller to the supervisor, the file model controller and the relay.
    if (gui) {
        // Signal to signal: the main controller emits its own signal in turn. The core's counts
        // leave it as doRWTransferCounts, while the supervisor's signal of the same name,
        // connected further down, leaves it as doTransferCounts. The two names keep the two
        // sources apart for whoever listens to the main controller.
        QV_CORE_AUTO(core, SIGNAL(doTransferCounts(quint32,quint32)), mc, SIGNAL(doRWTransferCounts(quint32,quint32)));
        QV_CORE_AUTO(core, SIGNAL(doSpaceRootPathChanged(quint32,QString,QString)), mc,
            SLOT(onSpaceRootPathChanged(quint32,QString,QString)));
        QV_CORE_AUTO(core, SIGNAL(doInvalidSpaceRootPath(quint32,QString)), mc,
            SLOT(onInvalidSpaceRootPath(quint32,QString)));
        QV_CORE_AUTO(core, SIGNAL(doShowNoDataForRestoreOnServer(quint32)), mc,
            SLOT(onShowNoDataForRestoreOnServer(quint32)));
        // onFileEventDelayed serves two sources, this signal and the supervisor's
        // doBlobExchangeDelayed. Both must keep the same five argument types, with the enum
        // written with its class name as in the declarations, because the text is compared.
        QV_CORE_AUTO(core, SIGNAL(doFileEventDelayed(quint32,quint8,QString,QString,CBlobConverter::TConvertError)),
            mc, SLOT(onFileEventDelayed(quint32,quint8,QString,QString,CBlobConverter::TConvertError)));
        QV_CORE_AUTO(core, SIGNAL(doSystemVersionExpired(bool)), mc, SLOT(onSystemVersionExpired(bool)));
        // Quitting has a signal in each direction: the core's doExit calls quit of the main
        // controller, and the main controller's doQuit calls quit of the core.
        QV_CORE_AUTO(core, SIGNAL(doExit()), mc, SLOT(quit()));
        QV_CORE_AUTO(core, SIGNAL(spaceDeletedForUsers()), mc, SIGNAL(spaceDeletedForUsers()));
        QV_CORE_AUTO(core, SIGNAL(doOpenSpaceWizard()), mc, SLOT(onSpaceCreating()));
        QV_CORE_AUTO(core, SIGNAL(doOpenMemberWizard(bool,QString,quint32)), mc,
            SLOT(onInviteMembers(bool,QString,quint32)));
        QV_CORE_AUTO(core, SIGNAL(giveRightForSpace(quint32,CRightMap::ERightFlags)), mc,
            SIGNAL(giveRightForSpace(quint32,CRightMap::ERightFlags)));
        // This one has no reference argument, so no answer comes back through the emission and an
        // automatic connection will do. The next one has a bool& that the core reads when the
        // emission returns, hence the direct connection.
        QV_CORE_AUTO(core, SIGNAL(doGetDeleteSettings(quint32,QString,bool)), mc,
            SLOT(onGetDeleteSettings(quint32,QString,bool)));
        QV_CORE_DIRECT(core, SIGNAL(doGetDeleteLocallySettings(quint32,QString,bool&)), mc,
            SLOT(onGetDeleteLocallySettings(quint32,QString,bool&)));
        QV_CORE_AUTO(core, SIGNAL(doRecoverSpace(quint32,QString)), mc, SLOT(onRecoverSpace(quint32,QString)));
        // Passed on unchanged by the main controller; the five argument types are, in the same
        // order, those that CCopyImpl::init takes.
        QV_CORE_AUTO(core, SIGNAL(doCopyFiles(QList<QString>,quint32,QString,QString,QString)), mc,
            SIGNAL(doCopyFiles(QList<QString>,quint32,QString,QString,QString)));
        QV_CORE_AUTO(core, SIGNAL(doGotInvitation()), mc, SLOT(onGotInvitation()));
        QV_CORE_AUTO(core, SIGNAL(doRightsForLocalUserChanged(quint32,quint32)), mc,
            SLOT(onLocalUserRightsChanged(quint32,quint32)));
        QV_CORE_AUTO(core, SIGNAL(doShowVersionDownload(QModelIndex)), mc, SLOT(onShowVersionDownload(QModelIndex)));
        QV_CORE_AUTO(core, SIGNAL(doShowKickMessage(quint32,QString,QString)), mc,
            SLOT(onShowKickMessage(quint32,QString,QString)));
        // The QString& belongs to the emitting core; the slot fills it before the emission
        // returns. The two comment dialogs that follow work the same way, with a list by reference
        // as well.
        QV_CORE_DIRECT(core, SIGNAL(doShowPublishDialog(QString,QString,QString,QString&,bool)), mc,
            SLOT(onShowPublishDialog(QString,QString,QString,QString&,bool)));
        QV_CORE_DIRECT(core, SIGNAL(doShowAddSpaceCommentDialog(QString,QList<QString>&,QString&,bool)), mc,
            SLOT(onShowAddCommentDialog(QString,QList<QString>&,QString&,bool)));
        QV_CORE_DIRECT(core, SIGNAL(doShowAddVersionCommentDialog(QString,QString,QList<QString>&,QString&,bool)), mc,
            SLOT(onShowVersionCommentDialog(QString,QString,QList<QString>&,QString&,bool)));
        QV_CORE_AUTO(core, SIGNAL(doShowLeaveMessage(quint32,QString,QString)), mc,
            SLOT(onShowLeaveMessage(quint32,QString,QString)));
        QV_CORE_AUTO(core, SIGNAL(doShowOfflineWarning()), mc, SLOT(onShowOfflineWarning()));
        QV_CORE_AUTO(core, SIGNAL(doShowSpaceStatusInfo(QString,QString)), mc,
            SLOT(onShowSpaceStatusInfo(QString,QString)));
        QV_CORE_AUTO(core, SIGNAL(doSystemDeviceNotFound()), mc, SLOT(onSystemDeviceNotFound()));
        QV_CORE_AUTO(core, SIGNAL(doShowMessage(quint32,QString,quint32,quint32)), mc,
            SLOT(onShowMessage(quint32,QString,quint32,quint32)));
        // Has no reference argument, yet must be direct: the core stays inside the emission until
        // the slot has returned, and a slot's return value can reach the emitter in no other way.
        // Buttons cross as plain int, which relies on the equal numbers asserted at the top.
        QV_CORE_DIRECT(core, SIGNAL(doShowMessageBox(QString,QString,int,int)), mc,
            SLOT(onShowMessageBox(QString,QString,int,int)));
        QV_CORE_AUTO(core, SIGNAL(doActnSyncAllSpaceOn()), mc, SIGNAL(doActnSyncAllSpaceOn()));
        QV_CORE_AUTO(core, SIGNAL(doGUISpaceReset()), mc, SLOT(onGUISpaceReset()));
        QV_CORE_AUTO(core, SIGNAL(doCreateUserKickedDialog(quint32,quint32,QString)), mc,
            SLOT(createUserKickedDialog(quint32,quint32,QString)));
        QV_CORE_AUTO(core, SIGNAL(doUpdateAvailable()), mc, SLOT(onUpdateAvailable()));
        // Direct although it carries no arguments, so the core goes on only after the slot has
        // finished.
        QV_CORE_DIRECT(core, SIGNAL(doSelectPSS()), mc, SLOT(onSelectPSS()));
        QV_CORE_DIRECT(core, SIGNAL(doGetPassword(QString,bool&)), mc, SLOT(onGetPassword(QString,bool&)));
        // From here to doEventOutStarted the main controller merely repeats the core's signal
        // under the same name, so a listener needs a connection to the main controller alone.
        QV_CORE_AUTO(core, SIGNAL(doUserSpaceChanged(quint32)), mc, SIGNAL(doUserSpaceChanged(quint32)));
        QV_CORE_AUTO(core, SIGNAL(doUpdateEventOutProgress(quint32)), mc, SIGNAL(doUpdateEventOutProgress(quint32)));
        QV_CORE_AUTO(core, SIGNAL(doUpdateEventInProgress(quint32)), mc, SIGNAL(doUpdateEventInProgress(quint32)));
        QV_CORE_AUTO(core, SIGNAL(doEventInFinished(quint32)), mc, SIGNAL(doEventInFinished(quint32)));
        QV_CORE_AUTO(core, SIGNAL(doEventOutStarted(quint32)), mc, SIGNAL(doEventOutStarted(quint32)));
        QV_CORE_AUTO(core, SIGNAL(doActivateSpace(quint32)), mc, SLOT(onDataBySpaceID(quint32)));
        QV_CORE_AUTO(core, SIGNAL(doShowRecoverSpace(QString)), mc, SIGNAL(doShowRecoverSpace(QString)));

        // From here on the direction turns: the main controller emits and the core acts.
        QV_CORE_AUTO(mc, SIGNAL(doQuit()), core, SLOT(quit()));
        QV_CORE_AUTO(mc, SIGNAL(doSpaceCreating()), core, SLOT(onSpaceCreating()));
        QV_CORE_AUTO(mc, SIGNAL(doInviteMembers(bool)), core, SLOT(onInviteMembers(bool)));
        QV_CORE_AUTO(mc, SIGNAL(doSetRight(CRightMap::ERightFlags,QModelIndexList)), core,
            SLOT(onSetRight(CRightMap::ERightFlags,QModelIndexList)));
        QV_CORE_AUTO(mc, SIGNAL(kickMember(QModelIndexList)), core, SLOT(onGetSelectedMembersToKick(QModelIndexList)));
        QV_CORE_AUTO(mc, SIGNAL(doCopyFileFolder()), core, SLOT(onCopyFileFolder()));
        QV_CORE_AUTO(mc, SIGNAL(doPasteFileFolder()), core, SLOT(onPasteFileFolder()));
        QV_CORE_AUTO(mc, SIGNAL(doFileSelectedInTreeView(quint32,quint32,quint32)), core,
            SLOT(onFileSelectedInTreeView(quint32,quint32,quint32)));
        QV_CORE_AUTO(mc, SIGNAL(doOne2OneSupport()), core, SLOT(onOne2OneSupport()));
        QV_CORE_AUTO(mc, SIGNAL(messageDeleteAll()), core, SLOT(onMessageDeleteAll()));
        QV_CORE_AUTO(mc, SIGNAL(doHistoryDeleteSelected(QList<quint32>)), core,
            SLOT(onMessageDeleteSelected(QList<quint32>)));
        QV_CORE_AUTO(mc, SIGNAL(messageMarkAllAsRead()), core, SLOT(onMessageMarkAllAsRead()));
        QV_CORE_AUTO(mc, SIGNAL(doHistoryPatternChanged(QString,quint32)), core,
            SLOT(onHistoryPatternChanged(QString,quint32)));
        // Each search filter has a signal of its own without arguments, so a new filter needs its
        // own signal, slot and connection here.
        QV_CORE_AUTO(mc, SIGNAL(doMessageSearchMsgTxt()), core, SLOT(onMessageSearchMsgTxt()));
        QV_CORE_AUTO(mc, SIGNAL(doMessageSearchUser()), core, SLOT(onMessageSearchUser()));
        QV_CORE_AUTO(mc, SIGNAL(doMessageSearchSpace()), core, SLOT(onMessageSearchSpace()));
        QV_CORE_AUTO(mc, SIGNAL(doMessageSearchAll()), core, SLOT(onMessageSearchAll()));
        QV_CORE_AUTO(mc, SIGNAL(doMessageSearchDownload()), core, SLOT(onMessageSearchDownload()));
        QV_CORE_AUTO(mc, SIGNAL(doMessageSearchUpload()), core, SLOT(onMessageSearchUpload()));
        QV_CORE_AUTO(mc, SIGNAL(doMessageSearchError()), core, SLOT(onMessageSearchError()));
        QV_CORE_AUTO(mc, SIGNAL(doEditProfile(quint32,quint32,QMap<QString,QVariant>)), core,
            SLOT(onEditProfile(quint32,quint32,QMap<QString,QVariant>)));
        // The one question the main controller puts to the core in this wiring. The quint32& is
        // filled by the slot, so the value is there as soon as the emission returns; over a queued
        // connection it could not come back.
        QV_CORE_DIRECT(mc, SIGNAL(doCreateNewSpace(QString,bool,QString,bool,quint32&,bool,bool)), core,
            SLOT(onCreateNewSpace(QString,bool,QString,bool,quint32&,bool,bool)));
        QV_CORE_AUTO(mc, SIGNAL(doAddComment(quint32,quint32,QString,QString,QStringList,QString)), core,
            SLOT(onAddComment(quint32,quint32,QString,QString,QStringList,QString)));
        // Matching signatures prove the types, not the meaning: the three bools must stand in the
        // same order in signal and slot, since swapped ones would connect without complaint. The
        // same goes for the two connections after this.
        QV_CORE_AUTO(mc, SIGNAL(doDeleteSpaceOnServer(quint32,bool,bool,bool)), core,
            SLOT(onDeleteSpaceOnServer(quint32,bool,bool,bool)));
        QV_CORE_AUTO(mc, SIGNAL(doSpaceDeletedOnServer(quint32,bool,bool)), core,
            SLOT(onSpaceDeletedOnServer(quint32,bool,bool)));
        QV_CORE_AUTO(mc, SIGNAL(doDeleteSpaceLeave(quint32,bool,bool,bool)), core,
            SLOT(onSpaceDeleteLeave(quint32,bool,bool,bool)));
        // Ends in the same slot as doRecoverSpaceByPSS below, so the slot can tell the two
        // requests apart by its arguments alone. The core's own doRecoverSpace, with a number and
        // a string, is another signal and runs the other way.
        QV_CORE_AUTO(mc, SIGNAL(doRecoverSpace(QString,bool)), core, SLOT(onRecoverSpace(QString,bool)));
        // The pointer crosses, not the data behind it, so the InvitationInfo must stay alive until
        // the slot has run. The same holds for doAcceptMessage and for the AEvent of
        // doNewEventForHistory.
        QV_CORE_AUTO(mc, SIGNAL(doRefuseMessage(InvitationInfo*)), core, SLOT(onRefuseMessage(InvitationInfo*)));
        QV_CORE_AUTO(mc, SIGNAL(doFileDeleteLocally()), core, SLOT(onFileDeleteLocally()));
        QV_CORE_AUTO(mc, SIGNAL(doDeleteUser()), core, SLOT(onDeleteUser()));
        QV_CORE_AUTO(mc, SIGNAL(doRecoverSpaceByPSS(QString,bool)), core, SLOT(onRecoverSpace(QString,bool)));
        QV_CORE_AUTO(mc, SIGNAL(doDeleteInvitation(quint32)), core, SLOT(onDeleteInvitation(quint32)));
        QV_CORE_AUTO(mc, SIGNAL(doAcceptMessage(InvitationInfo*,QString)), core,
            SLOT(onAcceptMessage(InvitationInfo*,QString)));
        QV_CORE_AUTO(mc, SIGNAL(doStopSyncOnFailure(bool,bool)), core, SLOT(onStopSyncOnFailure(bool,bool)));
        QV_CORE_AUTO(mc, SIGNAL(doEmptyTrashFiles(quint32,QList<quint32>)), core,
            SLOT(onEmptyTrashFiles(quint32,QList<quint32>)));
        QV_CORE_AUTO(mc, SIGNAL(doNewEventForHistory(AEvent*)), core, SLOT(onAddEventToDB(AEvent*)));
        // The supervisor has signals with the same names and arguments for transfer messages and
        // progress. Those go to the GUI event buffer further down, while the main controller's go
        // to the core.
        QV_CORE_AUTO(mc,
            SIGNAL(doTransferMessage(CTransferManager::TTransferMessage,QString,quint32,quint32,quint32)), core,
            SLOT(onTransferMessage(CTransferManager::TTransferMessage,QString,quint32,quint32,quint32)));
        QV_CORE_AUTO(mc, SIGNAL(doSetTransferProgress(QString,qint64,qint64,qint64)), core,
            SLOT(onSetTransferProgress(QString,qint64,qint64,qint64)));
        QV_CORE_AUTO(mc, SIGNAL(doDeleteFileFinally(quint32,quint32)), core, SLOT(onDeleteFileFinally(quint32,quint32)));
        // This signal and the next have the same argument list and differ in name only, so a
        // mix-up of the two slots would still connect. Check the names on both ends when changing
        // either.
        QV_CORE_AUTO(mc,
            SIGNAL(doDepotDataChanged(QByteArray,QString,quint32,QByteArray,QByteArray,CNetworkSettings::TAuthentication,quint32)),
            core,
            SLOT(onDepotDataChanged(QByteArray,QString,quint32,QByteArray,QByteArray,CNetworkSettings::TAuthentication,quint32)));
        QV_CORE_AUTO(mc,
            SIGNAL(doSpaceDepotDataChanged(QByteArray,QString,quint32,QByteArray,QByteArray,CNetworkSettings::TAuthentication,quint32)),
            core,
            SLOT(onSpaceDepotDataChanged(QByteArray,QString,quint32,QByteArray,QByteArray,CNetworkSettings::TAuthentication,quint32)));
        QV_CORE_AUTO(mc, SIGNAL(doForceArchiveJob(quint32,QString,QString,quint32)), core,
            SLOT(onForceArchiveJob(quint32,QString,QString,quint32)));

        QV_CORE_AUTO(wd, SIGNAL(doProxyAuthenticationFailed()), mc, SLOT(onProxyAuthenticationFailed()));
        QV_CORE_AUTO(wd, SIGNAL(doGotDeclination(quint32,quint32,QString)), mc,
            SLOT(onGotDeclination(quint32,quint32,QString)));
        // The core is connected to this same signal near the end of the function. Qt calls slots
        // in the order they were connected, so this connection has to stay ahead of that one.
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
        // doFileDelayed and doFileUnDelayed form a pair with the same four argument types; a
        // change to one list needs the same change in the other.
        QV_CORE_AUTO(wd, SIGNAL(doFileDelayed(quint32,QString,QString,quint32)), mc,
            SLOT(onFileDelayed(quint32,QString,QString,quint32)));
        QV_CORE_AUTO(wd, SIGNAL(doFileUnDelayed(quint32,QString,QString,quint32)), mc,
            SLOT(onFileUnDelayed(quint32,QString,QString,quint32)));
        QV_CORE_AUTO(wd, SIGNAL(pathInvalid(quint32,QString,QString)), mc, SLOT(onPathInvalid(quint32,QString,QString)));
        QV_CORE_AUTO(wd, SIGNAL(doNoNewMessagesOnRegServer()), mc, SLOT(onSystemNoNewMessagesOnServer()));
        QV_CORE_AUTO(wd, SIGNAL(doTransferCounts(quint32,quint32)), mc, SIGNAL(doTransferCounts(quint32,quint32)));
        // The supervisor's transfer messages, progress and browser requests go to the buffer and
        // not straight to the main controller.
        QV_CORE_AUTO(wd,
            SIGNAL(doTransferMessage(CTransferManager::TTransferMessage,QString,quint32,quint32,quint32)),
            guiEventBuffer,
            SLOT(onTransferMessage(CTransferManager::TTransferMessage,QString,quint32,quint32,quint32)));
        QV_CORE_AUTO(wd, SIGNAL(doSetTransferProgress(QString,qint64,qint64,qint64)), guiEventBuffer,
            SLOT(onSetTransferProgress(QString,qint64,qint64,qint64)));
        QV_CORE_AUTO(wd, SIGNAL(doShowInBrowser(QString)), guiEventBuffer, SLOT(onShowInBrowser(QString)));

        // The receiving signal takes no argument, so the bool is dropped here. Qt allows a
        // receiver with fewer arguments than the signal, but not with more.
        QV_CORE_AUTO(mc, SIGNAL(doSendInvitationPollNowToThread(bool)), wd, SIGNAL(doInvitationPollNow()));
        QV_CORE_AUTO(mc, SIGNAL(doAbortTransfers()), wd, SIGNAL(doAbortTransfers()));

        QV_CORE_AUTO(m.history, SIGNAL(doShowInDownload(QModelIndex)), mc,
            SLOT(onShowVersionDownload(QModelIndex)));
        QV_CORE_AUTO(m.history, SIGNAL(doMessageCountChanged(quint32)), mc,
            SIGNAL(doMessageCountChanged(quint32)));

        // These three requests carry no arguments. The file model controller has its own signals
        // for e-mail, publishing and version details, which bring the space and file data to the
        // core and are connected in the models part below.
        QV_CORE_AUTO(mc, SIGNAL(doSendSpaceEMail()), m.files, SLOT(onSendSpaceEMail()));
        QV_CORE_AUTO(mc, SIGNAL(doPublishVersion()), m.files, SLOT(onPublishVersion()));
        QV_CORE_AUTO(mc, SIGNAL(doShowVersionDetails()), m.files, SLOT(onShowVersionDetails()));

        QV_CORE_AUTO(relay, SIGNAL(doEmailChangeThreadResult(qint32)), mc,
            SIGNAL(doEMailChangeFinished(qint32)));
        // The relay's end is a signal too, so the invitation data is emitted again from there.
        // Results travel the opposite way, from the relay to the main controller.
        QV_CORE_AUTO(mc, SIGNAL(doSendInvitationToThread(CInvitationData)), relay,
            SIGNAL(doSendInvitationToThread(CInvitationData)));
        QV_CORE_AUTO(mc, SIGNAL(doNewEMail(QString)), relay, SIGNAL(doNewEMailToThread(QString)));
        QV_CORE_AUTO(relay, SIGNAL(doNotificationThreadResult(qint32,QString)), mc,
            SLOT(onNotificationThreadResult(qint32,QString)));

        QV_CORE_AUTO(CNetworkState::instance(), SIGNAL(doSyncStateChanged(CNetworkState::ESyncState)), core,
            SLOT(onSyncStateChanged(CNetworkState::ESyncState)));
        // Leaves out the connection type, which Qt then takes as Qt::AutoConnection, so it behaves
        // like the connections made with QV_CORE_AUTO.
        const bool connect_result
            = QObject::connect(CSwitchBoard::instance(), SIGNAL(doSyncNow(bool)), core, SLOT(onSyncNow(bool)));
        QV_THROW_ASSERT(connect_result);
    }

    // ---- The models: core to the version and file model controllers and back; the file tree model's
    // feeders; the file model controller to the supervisor.
    QV_CORE_AUTO(core, SIGNAL(doUpdateVersionsByPath(quint32,QString)), m.versions,
        SLOT(onUpdateVersionsByPath(quint32,QString)));
    QV_CORE_AUTO(m.versions, SIGNAL(doVersionOpen(quint32,quint32,quint32,QString)), core,
        SLOT(onVersionOpen(quint32,quint32,quint32,QString)));
    QV_CORE_AUTO(m.versions, SIGNAL(doVersionOpenWith(quint32,quint32,quint32,QString)), core,
        SLOT(onVersionOpenWith(quint32,quint32,quint32,QString)));
    QV_CORE_AUTO(m.versions, SIGNAL(doVersionDownload(quint32,quint32,quint32,QString)), core,
        SLOT(onVersionDownload(quint32,quint32,quint32,QString)));
    // The file model controller repeats this signal and doRemoveIgnoreSpace for two sources, the
    // core here and the space controller further down.
    QV_CORE_AUTO(core, SIGNAL(doAddIgnoreSpace(quint32)), m.files, SIGNAL(doAddIgnoreSpace(quint32)));
    QV_CORE_AUTO(core, SIGNAL(doRemoveIgnoreSpace(quint32)), m.files,
        SIGNAL(doRemoveIgnoreSpace(quint32)));
    QV_CORE_AUTO(core, SIGNAL(doSpacesChanged(quint32)), m.files, SLOT(onUpdateSpace(quint32)));
    QV_CORE_AUTO(core, SIGNAL(doSpacesAdd(quint32)), m.files, SLOT(onSpaceAdded(quint32)));
    // Not the supervisor's doSpaceDeleted, which goes to the main controller; this one is the
    // core's and updates the file side even without a GUI.
    QV_CORE_AUTO(core, SIGNAL(doSpaceDeleted(quint32)), m.files, SLOT(onSpaceDeleted(quint32)));
    // Internal and external additions end in the same slot with the same arguments, so the core is
    // not told which of the two it was.
    QV_CORE_AUTO(m.files, SIGNAL(doAddInternalFileOrFolder(QList<QUrl>,quint32,quint32)), core,
        SLOT(onAddFileOrFolder(QList<QUrl>,quint32,quint32)));
    QV_CORE_AUTO(m.files, SIGNAL(doAddExternalFileOrFolder(QList<QUrl>,quint32,quint32)), core,
        SLOT(onAddFileOrFolder(QList<QUrl>,quint32,quint32)));
    // The deletions and the leave run after the view's own handling of the click has returned.
    QV_CORE_CONNECT(m.files, SIGNAL(doDeleteSpaceLocaly(quint32,QString)), core,
        SLOT(onDeleteSpaceLocaly(quint32,QString)), Qt::QueuedConnection);
    // A queued slot starts from the receiver's event loop even if both ends share a thread, and
    // works on copies of the number and the string.
    QV_CORE_CONNECT(m.files, SIGNAL(doLeaveSpace(quint32,QString)), core,
        SLOT(onSpaceToLeave(quint32,QString)), Qt::QueuedConnection);
    QV_CORE_AUTO(m.files, SIGNAL(doChangedTransferEnabled(quint32,bool)), core,
        SLOT(onTransferStateChange(quint32,bool)));
    QV_CORE_AUTO(m.files, SIGNAL(doInvitation(quint32,bool,bool)), core,
        SLOT(onInviteOwnUser(quint32,bool,bool)));
    QV_CORE_AUTO(m.files, SIGNAL(doShowFilePath(QString,quint32)), core,
        SLOT(onShowInFileSys(QString,quint32)));
    QV_CORE_AUTO(m.files, SIGNAL(doOpenFile(quint32,quint32,quint32,QString)), core,
        SLOT(onFileOpen(quint32,quint32,quint32,QString)));
    QV_CORE_AUTO(m.files, SIGNAL(doFileOpenWith(quint32,quint32,quint32,QString)), core,
        SLOT(onFileOpenWith(quint32,quint32,quint32,QString)));
    QV_CORE_AUTO(m.files, SIGNAL(doFileDownload(quint32,quint32,quint32,QString)), core,
        SLOT(onFileDownload(quint32,quint32,quint32,QString)));
    QV_CORE_CONNECT(m.files, SIGNAL(doDeleteSpace(quint32,QString)), core,
        SLOT(onSpaceToDelete(quint32,QString)), Qt::QueuedConnection);
    // Goes to the checking slot, not to onRecoverSpace, which takes a string and a bool and is
    // reached from the main controller.
    QV_CORE_AUTO(m.files, SIGNAL(doRecoverSpace(quint32,QString)), core,
        SLOT(onRecoverSpaceCheck(quint32,QString)));
    QV_CORE_AUTO(m.files, SIGNAL(doSendEMail(quint32,QString)), core,
        SLOT(onSendSpaceEMail(quint32,QString)));
    QV_CORE_AUTO(m.files, SIGNAL(doPublishVersion(quint32,quint32,QString,QString)), core,
        SLOT(onPublishVersion(quint32,quint32,QString,QString)));
    QV_CORE_AUTO(m.files, SIGNAL(doShowVersionDetails(quint32,quint32,QString)), core,
        SLOT(onShowVersionDetails(quint32,quint32,QString)));

    // The three models are ends of the connections below, so they must exist before this function
    // runs. A null one is caught here by name instead of as a failed connection later.
    CTreeModelFiles *treeModel = m.files->getModel();
    QV_THROW_ASSERT(treeModel);
    CHistoryModel *historyModel = m.history->getModel();
    QV_THROW_ASSERT(historyModel);
    CSpaceModel *spaceModel = m.spaces->getModel();
    QV_THROW_ASSERT(spaceModel);
    // The tree model's onShowInFileSystem has up to three sources: the history model, the history
    // controller and, with a GUI, the main controller.
    QV_CORE_AUTO(historyModel, SIGNAL(doShowInFileSystem(quint32,quint32,bool)), treeModel,
        SLOT(onShowInFileSystem(quint32,quint32,bool)));
    QV_CORE_AUTO(m.history, SIGNAL(doShowInFileSystem(quint32,quint32,bool)), treeModel,
        SLOT(onShowInFileSystem(quint32,quint32,bool)));
    // Needs the test because mc is null without a GUI.
    if (gui) {
        QV_CORE_AUTO(mc, SIGNAL(doShowInFileSystem(quint32,quint32,bool)), treeModel,
            SLOT(onShowInFileSystem(quint32,quint32,bool)));
    }
    QV_CORE_AUTO(m.spaces, SIGNAL(doAddIgnoreSpace(quint32)), m.files,
        SIGNAL(doAddIgnoreSpace(quint32)));
    QV_CORE_AUTO(m.spaces, SIGNAL(doRemoveIgnoreSpace(quint32)), m.files,
        SIGNAL(doRemoveIgnoreSpace(quint32)));
    // A refresh of the space model is passed straight to the file tree model, without going
    // through either controller.
    QV_CORE_AUTO(spaceModel, SIGNAL(doRefresh(quint32)), treeModel, SLOT(onRefresh(quint32)));

    QV_CORE_AUTO(m.files, SIGNAL(doScannForSelected(quint32)), wd, SLOT(onSpaceForScann(quint32)));
    // Ends in a signal of the supervisor, which emits it again for its own listeners, while the
    // scan request before it calls a slot.
    QV_CORE_AUTO(m.files, SIGNAL(doDownloadVersionsBulk(quint32,bool)), wd,
        SIGNAL(doDownloadVersionsBulk(quint32,bool)));


    // Without a GUI the signal reaches neither the main controller nor the core through this
    // wiring.
    if (gui) {
        // After the main controller's handler: it shows the notice first.
        QV_CORE_AUTO(wd, SIGNAL(doGotSpaceOnServerDeleted(quint32,quint32,QString)), core,
            SLOT(onGotSpaceOnServerDeleted(quint32,quint32,QString)));
    }
    QV_CORE_AUTO(m.versions, SIGNAL(doUnPublishVersion(quint32,quint32,quint32,QString,bool)), core,
        SLOT(onUnPublishVersion(quint32,quint32,quint32,QString,bool)));
    // The same slot serves the version controller at any time and the main controller only where
    // one exists.
    if (gui) {
        QV_CORE_AUTO(mc, SIGNAL(doUnPublishVersion(quint32,quint32,quint32,QString,bool)), core,
            SLOT(onUnPublishVersion(quint32,quint32,quint32,QString,bool)));
    }
}
// clang-format on
