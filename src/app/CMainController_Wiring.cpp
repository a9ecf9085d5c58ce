// The controller's connections: the models, the event generator, the GUI event buffer, the tray and
// the main window, and the two the start-up adds once the core is wired. Every one is asserted: a
// refused connection logs "connectRes" with this file and line and stops the start.
#include "CMainController.h"

#include "core/CGUIFileEventBuffer.h"
#include "core/CGenerateEvent.h"

#include "QV2DataModules/CExternalHistoryController.h"
#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CHistoryModel.h"
#include "QV2DataModules/CHistoryModelController.h"
#include "QV2DataModules/CTreeModelFiles.h"
#include "QV2DataModules/CTreeViewFiles.h"
#include "QV2DataModules/CUserModelController.h"
#include "QV2DataModules/CVersionModelController.h"
#include "core/CCore.h"
#include "dbapi/CDBServerState.h"
#include "fsapi/CDiskFull.h"
#include "gui/forms/CAnimatedTray.h"
#include "gui/forms/CMainFormBase.h"
#include "gui/forms/CSideWindowSharedSpaceInfo.h"
#include "gui/forms/CSideWindowSharedSpaces.h"
#include "gui/forms/CSideWindowSpaceUser.h"
#include "gui/forms/CToolTipWidget.h"
#include "gui/forms/SideWindowHistoryInfo.h"
#include "gui/forms/SideWindowInvitation.h"
#include "gui/forms/linux/CMainFormLinux.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceWizard/CController.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include <QTimer>

// A macro, not a function, so that __FILE__ and __LINE__ name the failing connection. The connect
// result is turned into a bool that is false when Qt refused. No type is given, so Qt decides at
// each emission: direct when the receiver lives in the emitting thread, queued otherwise. The
// preprocessor splits arguments at every comma outside round brackets, so a lambda capturing two
// names cannot be written inside the call and is named beforehand.
#define QV_MC_CONNECT(sender, signal, receiver, member)                                                      \
    assertConnected(bool(QObject::connect((sender), (signal), (receiver), (member))), __FILE__, __LINE__)
// The same check with an explicit connection type, for the places where the default choice would
// not do: a reference argument or an answer needs a direct call, and a slot that must run after
// other queued work needs a queued one.
#define QV_MC_CONNECT_TYPED(sender, signal, receiver, member, type)                                          \
    assertConnected(                                                                                         \
        bool(QObject::connect((sender), (signal), (receiver), (member), (type))), __FILE__, __LINE__)

// Both controllers are needed: if either is missing, nothing is connected, not even the signals of
// the one that exists. Like the other connect methods it must run only once, because Qt does not
// merge equal connections and a second run would make each slot run twice per emission.
void CMainController::connectModels()
{
    CFileModelController *files = m_FileModelController;
    CVersionModelController *versions = m_VersionModelController;
    if (!files || !versions)
        return;

    // The window's version requests enter the version controller in connectMainWindow. These three
    // signals lead from there to this controller, whose own doGenerate signals go on to the event
    // generator.
    QV_MC_CONNECT(versions, &CVersionModelController::doSelectedVForSolveConflict, this,
        &CMainController::onSelectedVForSolveConflict);
    QV_MC_CONNECT(versions, &CVersionModelController::doSelectedVForCurrent, this,
        &CMainController::onSelectedVForCurrent);
    QV_MC_CONNECT(versions, &CVersionModelController::doSelectedVForDelete, this,
        &CMainController::onSelectedVForDelete);

    QV_MC_CONNECT(
        files, &CFileModelController::doDeleteTrashFiles, this, &CMainController::onEmptyTrashFiles);
    QV_MC_CONNECT(files, &CFileModelController::doAddComment, this, &CMainController::onAddComment);
    QV_MC_CONNECT(
        files, &CFileModelController::doMoveFileInternal, this, &CMainController::onMoveFileInternal);
    QV_MC_CONNECT(files, &CFileModelController::doDeleteFile, this, &CMainController::onDeleteFile);
    QV_MC_CONNECT(
        files, &CFileModelController::doDeleteFileLocally, this, &CMainController::onDeleteFileLocally);
    QV_MC_CONNECT(
        files, &CFileModelController::doDeleteFileFinally, this, &CMainController::onDeleteFileFinally);
    QV_MC_CONNECT(
        files, &CFileModelController::doMoveFolderInternal, this, &CMainController::onMoveFolderInternal);
    QV_MC_CONNECT(files, &CFileModelController::doDeleteFolder, this, &CMainController::onDeleteFolder);
    QV_MC_CONNECT(files, &CFileModelController::doUnDeleteFile, this, &CMainController::onUnDeleteFile);
    QV_MC_CONNECT(files, &CFileModelController::doRenameDirectory, this, &CMainController::onRenameDirectory);
    QV_MC_CONNECT(files, &CFileModelController::doRenameFile, this, &CMainController::onRenameFile);
    QV_MC_CONNECT(
        files, &CFileModelController::doCreateNewDirectory, this, &CMainController::onCreateNewDirectory);

    // From here on the direction is reversed: this controller emits and the file controller, which
    // knows the selection, acts. The delete request, for example, goes from the window's
    // spaceDelete to onDeleteSelectedSpace here, and doDeleteSelectedSpace carries the work on to
    // the file controller.
    QV_MC_CONNECT(
        this, &CMainController::doDeleteSelectedSpace, files, &CFileModelController::onDeleteSelectedSpace);
    QV_MC_CONNECT(
        this, &CMainController::doLeaveSelectedSpace, files, &CFileModelController::onLeaveSelected);
    QV_MC_CONNECT(this, &CMainController::doDeleteSelectedSpaceLocaly, files,
        &CFileModelController::onDeleteSelectedSpaceLocaly);
    // The second half of a relay: connectTray connects the tray's signal of the same name to this
    // signal, so the tray reaches the file controller without knowing it.
    QV_MC_CONNECT(
        this, &CMainController::doChangeTreeViewBackground, files, &CFileModelController::doChangeBackground);
    QV_MC_CONNECT(this, &CMainController::doRenameSelected, files, &CFileModelController::onRenameSelected);
}

// Creates the refresh timer and connects it with the model signals that can make the shown details
// stale. The space model and the file tree are optional, each with its own check, while the timer
// is created in any case. A second call would replace the pointer and leave the first timer alive
// and connected until this controller is destroyed.
void CMainController::connectSpaceDetails()
{
    // The details of the shown space follow the models they come from, not only the selection.
    m_DetailsRefresh = new QTimer(this);
    // Single shot, so one start gives one refresh. Starting a running QTimer begins its interval
    // again, so a burst of starts closer together than cDetailsRefreshMs ends in one refresh after
    // the last of them.
    m_DetailsRefresh->setSingleShot(true);
    m_DetailsRefresh->setInterval(cDetailsRefreshMs);
    QV_MC_CONNECT(m_DetailsRefresh, &QTimer::timeout, this, &CMainController::refreshShownSpace);
    if (m_SpaceController) {
        CSpaceModel *spaces = m_SpaceController->getModel();
        // Changed rows have a slot of their own, while inserted rows share the slot used for the
        // file tree.
        QV_MC_CONNECT(spaces, &QAbstractItemModel::dataChanged, this, &CMainController::onSpaceRowsChanged);
        // Rows come (a reload) while the model's writer holds its lock: read them afterwards.
        QV_MC_CONNECT(spaces, &QAbstractItemModel::rowsInserted, this, &CMainController::onFilesTreeChanged);
    }
    if (m_FileModelController) {
        // The file controller may have no model; then the details follow the space model and the
        // timer alone.
        if (QAbstractItemModel *tree = m_FileModelController->getModel()) {
            QV_MC_CONNECT(
                tree, &QAbstractItemModel::rowsInserted, this, &CMainController::onFilesTreeChanged);
            QV_MC_CONNECT(tree, &QAbstractItemModel::rowsRemoved, this, &CMainController::onFilesTreeChanged);
            QV_MC_CONNECT(tree, &QAbstractItemModel::dataChanged, this, &CMainController::onFilesTreeChanged);
            // A model reset emits neither the row signals nor dataChanged, so it needs its own
            // connection. It also carries no arguments, which is why the shared slot takes none
            // and is not told which rows are concerned.
            QV_MC_CONNECT(tree, &QAbstractItemModel::modelReset, this, &CMainController::onFilesTreeChanged);
        }
    }
}

// Connects the sources of file events to the generator. Without a file controller it returns early
// too, so this controller's own doGenerate signals then stay unconnected, although they do not
// come from that controller.
void CMainController::connectEventGenerator()
{
    CGenerateEvent *generator = m_EventGenerator;
    if (!generator || !m_FileModelController)
        return;
    CFileModelController *files = m_FileModelController;
    // Recovery from the trash goes straight from the file controller to the generator. Renames,
    // moves and deletes take the longer way through this controller's slots, connected in
    // connectModels.
    QV_MC_CONNECT(files, &CFileModelController::doRecoverFileFromTrash, generator,
        &CGenerateEvent::onRecoverFileFromTrash);
    QV_MC_CONNECT(files, &CFileModelController::doRecoverFilesFromTrash, generator,
        &CGenerateEvent::onRecoverFilesFromTrash);

    // The outgoing half of that longer way: each doGenerate signal of this controller has one slot
    // in the generator. A new kind of event needs its line here as well as its request in
    // connectModels.
    QV_MC_CONNECT(this, &CMainController::doGenerateRenameFile, generator, &CGenerateEvent::onRenameFile);
    QV_MC_CONNECT(
        this, &CMainController::doGenerateRenameDirectory, generator, &CGenerateEvent::onRenameDirectory);
    QV_MC_CONNECT(this, &CMainController::doGenerateCreateNewDirectory, generator,
        &CGenerateEvent::onCreateNewDirectory);
    QV_MC_CONNECT(this, &CMainController::doGenerateMoveFile, generator, &CGenerateEvent::onMoveFile);
    QV_MC_CONNECT(
        this, &CMainController::doGenerateMoveDirectory, generator, &CGenerateEvent::onMoveDirectory);
    QV_MC_CONNECT(this, &CMainController::doGenerateTrashFile, generator, &CGenerateEvent::onTrashFile);
    QV_MC_CONNECT(
        this, &CMainController::doGenerateTrashDirectory, generator, &CGenerateEvent::onTrashDirectory);
    QV_MC_CONNECT(
        this, &CMainController::doGenerateDeleteFileLocally, generator, &CGenerateEvent::onDeleteFileLocally);
    QV_MC_CONNECT(this, &CMainController::doGenerateDeleteFile, generator, &CGenerateEvent::onDeleteFile);
    QV_MC_CONNECT(this, &CMainController::doGenerateUntrashFile, generator, &CGenerateEvent::onUntrashFile);
    // The list is a reference: the call must run inside the emission.
    QV_MC_CONNECT_TYPED(this, &CMainController::doGenerateDeleteTrash, generator,
        &CGenerateEvent::onDeleteTrash, Qt::DirectConnection);
    QV_MC_CONNECT(this, &CMainController::doGenerateVersionMakeCurrent, generator,
        &CGenerateEvent::onVersionMakeCurrent);
    QV_MC_CONNECT(
        this, &CMainController::doGenerateDeleteVersion, generator, &CGenerateEvent::onDeleteVersion);
    QV_MC_CONNECT(this, &CMainController::doResolveConflict, generator, &CGenerateEvent::onResolveConflict);
    QV_MC_CONNECT(this, &CMainController::doIgnoreConflict, generator, &CGenerateEvent::onIgnoreConflict);
}

// Connects this controller and the buffer in both directions. The buffer's way to the window is
// separate, in connectGuiEventBufferToWindow, and both are needed before a count given to the
// buffer can reach the window. Without a buffer both methods do nothing.
void CMainController::connectGuiEventBuffer()
{
    CGUIFileEventBuffer *buffer = m_GuiEventBuffer;
    if (!buffer)
        return;
    QV_MC_CONNECT(
        buffer, &CGUIFileEventBuffer::doConflictDetected, this, &CMainController::onConflictDetected);
    QV_MC_CONNECT(buffer, &CGUIFileEventBuffer::doNameCollisionDetected, this,
        &CMainController::onNameCollisionDetected);
    QV_MC_CONNECT(
        buffer, &CGUIFileEventBuffer::doProcessGUIEvents, this, &CMainController::onProcessGUIEvents);
    QV_MC_CONNECT(
        buffer, &CGUIFileEventBuffer::doSetTransferProgress, this, &CMainController::doSetTransferProgress);
    QV_MC_CONNECT(buffer, &CGUIFileEventBuffer::doTransferMessage, this, &CMainController::doTransferMessage);
    QV_MC_CONNECT(buffer, &CGUIFileEventBuffer::doShowInBrowser, this, &CMainController::onShowInBrowser);

    // Progress and counts go into the buffer here and leave it through its own signals. Some names
    // exist on both classes: this controller's doUpdateEventInProgress feeds the buffer, while the
    // buffer's signal of that name feeds the window. Connecting this controller's signal to the
    // window directly would go round the buffer.
    QV_MC_CONNECT(this, &CMainController::doUpdateEventOutProgress, buffer,
        &CGUIFileEventBuffer::onEventOutStartedTotally);
    QV_MC_CONNECT(this, &CMainController::doUpdateEventInProgress, buffer,
        &CGUIFileEventBuffer::onEventInStartedTotally);
    QV_MC_CONNECT(this, &CMainController::doEventInFinished, buffer, &CGUIFileEventBuffer::onEventInFinished);
    QV_MC_CONNECT(this, &CMainController::doEventOutStarted, buffer, &CGUIFileEventBuffer::onEventOutStarted);
    QV_MC_CONNECT(
        this, &CMainController::doMessageCountChanged, buffer, &CGUIFileEventBuffer::onNewMessageCount);
    QV_MC_CONNECT(
        this, &CMainController::doRWTransferCounts, buffer, &CGUIFileEventBuffer::onRWTransferCounts);
}

// Without a tray everything here is left out, including the window's doEditDepotOfSpace, which is
// connected further down. The window must exist before this runs, since m_Form is both receiver
// and sender.
void CMainController::connectTray()
{
    if (!m_Tray)
        return;
    // Both receivers are themselves signals of this controller, which Qt allows: the emission is
    // passed on. The background change continues to the file controller through connectModels, and
    // the status bar text to the window through connectMainWindow.
    QV_MC_CONNECT(m_Tray, &CAnimatedTray::doChangeTreeViewBackground, this,
        &CMainController::doChangeTreeViewBackground);
    QV_MC_CONNECT(
        m_Tray, &CAnimatedTray::doChangeStatusbarText, this, &CMainController::doChangeStatusbarText);
    // A refused login is named in the status bar; its link opens the depot's dialog.
    QV_MC_CONNECT(m_Tray, &CAnimatedTray::doChangeDepotStatus, m_Form, &CMainFormBase::onChangeDepotStatus);
    QV_MC_CONNECT(m_Form, &CMainFormBase::doEditDepotOfSpace, this, &CMainController::onEditDepotOfSpace);
    // The files view names its state in the person's language and says in words what a lost
    // connection stands for.
    if (CTreeViewFiles *view = m_FileModelController ? m_FileModelController->getTreeViewFiles() : nullptr) {
        // Both connections need the files view, so they are made only when the file controller
        // exists and has one. The rest of the tray's connections do not depend on it.
        QV_MC_CONNECT(
            m_Tray, &CAnimatedTray::doChangeTreeViewState, view, &CTreeViewFiles::onChangeStateCaption);
        QV_MC_CONNECT(
            m_Tray, &CAnimatedTray::doChangeConnectionDetails, view, &CTreeViewFiles::onChangeBackgroundText);
    }
    QV_MC_CONNECT(m_Tray, &CAnimatedTray::doShowMainWindow, this, &CMainController::showMainWindow);
    // A notice that reached only the log (no notification service, no status area) is shown by
    // the window, so that the person still learns of it.
    CMainFormBase *form = m_Form;
    // The window is also the context object of the lambda, so the connection ends when the window
    // is destroyed and the captured pointer is not used after that. Notices that took any road
    // other than eRoadLog are ignored here, so the person does not see them twice.
    QV_MC_CONNECT(
        m_Tray, &CAnimatedTray::doNotificationDelivered, form, [form](int road, QString text, int type) {
            if (road == CAnimatedTray::eRoadLog)
                form->onShowNotice(text, type);
        });
}

// Connects two process-wide objects to this controller. Qt compares the emitting thread with the
// thread this controller lives in, so an emit from a module thread is posted to this thread's
// event loop, and the slots may touch the window. Forcing a direct connection would run them in
// the reporting thread.
void CMainController::connectDiskNotices()
{
    // Reported from the module threads; the notice object lives in this thread, so these are queued.
    CDiskFull *disk = CDiskFull::instance();
    QV_MC_CONNECT(disk, &CDiskFull::doDiskFull, this, &CMainController::onDiskFull);
    // Events posted to one receiver at equal priority are delivered in the order they were posted,
    // so a full disk followed by a freed one, both reported by the same thread, is handled in that
    // order.
    QV_MC_CONNECT(disk, &CDiskFull::doDiskFreed, this, &CMainController::onDiskFreed);
    // So is the database server's state, which the server watch sets from its thread.
    CDBServerState *server = CDBServerState::instance();
    QV_MC_CONNECT(server, &CDBServerState::doServerDown, this, &CMainController::onDataBaseDown);
    QV_MC_CONNECT(server, &CDBServerState::doServerBack, this, &CMainController::onDataBaseBack);
}

// Must run before connectMainWindow: handing over the models uses m_SpaceUsers, m_Downloads and
// m_Uploads without a check, and the connections use the other pages in the same way. The pages
// are created with the window as constructor argument, and the members here are plain pointers to
// them.
void CMainController::createSidePages()
{
    CMainFormBase *form = m_Form;
    m_SpaceInfo = new CSideWindowSharedSpaceInfo(form);
    m_SpaceUsers = new CSideWindowSpaceUser(form);
    m_Downloads = new SideWindowHistoryDownloadInfo(form);
    m_Uploads = new SideWindowHistoryUploadInfo(form);
    m_SharedSpaces = new CSideWindowSharedSpaces(form);
    m_Devices = new SideWindowUserDevices(form);
    m_InvitationProfile = new CSideWindowInvitationProfile(form);
    m_InvitationList = new CSideWindowInvitationsList(form);
    m_NoInformation = new CSideWindowNoInformation(form);
    // Not entered in the map below, because it is no side page. It is driven by this controller's
    // signals, which call its showTip and hideTip.
    m_ToolTip = new CToolTipWidget(form);
    m_SpaceInfo->setGeometry(0, 0, 500, 250);
    m_InvitationProfile->setGeometry(0, 0, 500, 250);
    // The key is the page number and the list holds the two widgets of that page. The numbers are
    // used again in windowChangeViewOption and windowSelectedMemberDetails, where page 0 means
    // space info and users, so renumbering here means changing those too.
    QMap<int, QList<QWidget *>> pages;
    pages.insert(0, {m_SpaceInfo, m_SpaceUsers});
    pages.insert(1, {m_SharedSpaces, m_Devices});
    pages.insert(2, {m_Downloads, m_Uploads});
    pages.insert(3, {m_InvitationList, m_InvitationProfile});
    // This page has a single widget. It is entered twice so that the list has two entries like the
    // others, and either place gives the same widget.
    pages.insert(4, {m_NoInformation, m_NoInformation});
    form->setOptionsForView(pages);
}

// Gives the window and its side pages their models. Each controller is optional and its block is
// skipped when it is missing, but the side pages must already exist.
void CMainController::handModelsToWindow()
{
    CMainFormBase *form = m_Form;
    if (m_FileModelController) {
        form->setTreeViewFiles(m_FileModelController->getTreeViewFiles());
        // The tree view above is set whenever there is a file controller; the model behind it is
        // handed over only when the space controller exists as well.
        if (m_SpaceController)
            form->setFileModel(m_FileModelController, m_FileModelController->getModel());
    }
    if (m_SpaceController) {
        form->setSpaceModelController(m_SpaceController);
        // The model goes first and its selection model second. A Qt item view creates a new
        // selection model when its model is set, so in the reverse order the shared one would be
        // replaced wherever a page passes both on to a view.
        m_SharedSpaces->setModel(m_SpaceController->getProxySpaces());
        m_SharedSpaces->setSelectionModel(m_SpaceController->getSelectionModel());
    }
    if (m_UserModelController) {
        form->setUserModelContr(m_UserModelController);
        form->setProxyRemoveDoubleWithoutIcons(m_UserModelController->getProxyRemoveDoubleWithoutIcons());
        form->setUserSelectionModel(m_UserModelController->getSelectionModelAllWithoutIcons());
        // The page gets the address of a proxy that is a member of the user controller, not a
        // separate object, so the controller must outlive the page's use of it.
        m_SpaceUsers->setModel(&m_UserModelController->m_UserProxySpaceDelegate);
        m_SpaceUsers->setUserSelectionModel(m_UserModelController->getSelectionModelUserProxySpaceDelegate());
        m_Devices->setModel(m_UserModelController->getProxyDevices());
        m_Devices->setDeviceSelectionModel(m_UserModelController->getSelectionModelDeviceProxy());
    }
    // Read after the user block, because that block sets the page's selection model. Earlier, the
    // window would be given whatever the page had before. It runs without a user controller too.
    form->setUserSideWindowSelectionModel(m_SpaceUsers->getSelectionModel());
    if (m_VersionModelController) {
        form->setVersionModel(m_VersionModelController->getModel(), m_VersionModelController->getDelegate());
        form->setVersionModelContr(m_VersionModelController);
        form->setVersionSelectionModel(m_VersionModelController->getSelectionModel());
        // The one handover in the other direction: the version controller is given the window's
        // tree view to work on.
        m_VersionModelController->setVersionTree(form->getVersionTreeView());
    }
    // The history comes from a process-wide object, not from a member of this controller. It
    // offers three proxies: downloads and uploads go to their side pages, and the one with all
    // entries to the window.
    CExternalHistoryController *history = CExternalHistoryController::instance();
    m_Downloads->setModel(history->getDownLoadProxy());
    m_Uploads->setModel(history->getUpLoadProxy());
    // Only the first model: doHistoryModelChanged, connected in connectMainWindow, can replace it
    // later through the same setter.
    form->setHistoryModel(history->getAllProxy());
    form->setTransferViewsForSettings(m_Uploads->getView(), m_Downloads->getView());
}

// Hands over the models, then connects the window's requests, the model controllers, the side
// pages and this controller's notices. The window, the side pages and the controllers must exist
// by now: a controller created later would be passed over by its check without any message.
void CMainController::connectMainWindow()
{
    CMainFormBase *form = m_Form;
    handModelsToWindow();

    // The window's requests.
    QV_MC_CONNECT(form, &CMainFormBase::doExitClicked, this, &CMainController::quit);
    QV_MC_CONNECT(form, &CMainFormBase::spaceCreating, this, &CMainController::doSpaceCreating);
    QV_MC_CONNECT(form, &CMainFormBase::inviteMembers, this, &CMainController::doInviteMembers);
    QV_MC_CONNECT(form, &CMainFormBase::copyFileFolder, this, &CMainController::doCopyFileFolder);
    QV_MC_CONNECT(form, &CMainFormBase::pasteFileFolder, this, &CMainController::doPasteFileFolder);
    QV_MC_CONNECT(
        form, &CMainFormBase::fileSelectedInTreeView, this, &CMainController::doFileSelectedInTreeView);
    QV_MC_CONNECT(form, &CMainFormBase::doOne2OneSupport, this, &CMainController::doOne2OneSupport);
    QV_MC_CONNECT(form, &CMainFormBase::messageDeleteAll, this, &CMainController::messageDeleteAll);
    QV_MC_CONNECT(
        form, &CMainFormBase::doHistoryDeleteSelected, this, &CMainController::doHistoryDeleteSelected);
    QV_MC_CONNECT(form, &CMainFormBase::messageMarkAllAsRead, this, &CMainController::messageMarkAllAsRead);
    QV_MC_CONNECT(
        form, &CMainFormBase::doHistoryPatternChanged, this, &CMainController::doHistoryPatternChanged);
    // Each search filter reaches the core first, then the controller's own slot.
    QV_MC_CONNECT(form, &CMainFormBase::doMessageSearchMsgTxt, this, &CMainController::doMessageSearchMsgTxt);
    // The order rests on the order of these lines: Qt calls the receivers of one signal in the
    // order they were connected. All the search pairs below keep it, so a new filter should be
    // added as the same pair in the same order.
    QV_MC_CONNECT(form, &CMainFormBase::doMessageSearchMsgTxt, this, &CMainController::onMessageSearchMsgTxt);
    QV_MC_CONNECT(form, &CMainFormBase::doMessageSearchUser, this, &CMainController::doMessageSearchUser);
    QV_MC_CONNECT(form, &CMainFormBase::doMessageSearchUser, this, &CMainController::onMessageSearchUser);
    QV_MC_CONNECT(form, &CMainFormBase::doMessageSearchSpace, this, &CMainController::doMessageSearchSpace);
    QV_MC_CONNECT(form, &CMainFormBase::doMessageSearchSpace, this, &CMainController::onMessageSearchSpace);
    QV_MC_CONNECT(form, &CMainFormBase::doMessageSearchAll, this, &CMainController::doMessageSearchAll);
    QV_MC_CONNECT(form, &CMainFormBase::doMessageSearchAll, this, &CMainController::onMessageSearchAll);
    QV_MC_CONNECT(
        form, &CMainFormBase::doMessageSearchDownload, this, &CMainController::doMessageSearchDownload);
    QV_MC_CONNECT(
        form, &CMainFormBase::doMessageSearchDownload, this, &CMainController::onMessageSearchDownload);
    QV_MC_CONNECT(form, &CMainFormBase::doMessageSearchUpload, this, &CMainController::doMessageSearchUpload);
    QV_MC_CONNECT(form, &CMainFormBase::doMessageSearchUpload, this, &CMainController::onMessageSearchUpload);
    QV_MC_CONNECT(form, &CMainFormBase::doMessageSearchError, this, &CMainController::doMessageSearchError);
    QV_MC_CONNECT(form, &CMainFormBase::doMessageSearchError, this, &CMainController::onMessageSearchError);
    QV_MC_CONNECT(form, &CMainFormBase::hideMainWindow, this, &CMainController::onHideMainWindow);
    QV_MC_CONNECT(form, &CMainFormBase::dataByUserNameAndSpaceName, this,
        &CMainController::onGetDataByUserNameAndSpaceName);
    QV_MC_CONNECT(form, &CMainFormBase::dataBySpaceID, this, &CMainController::onDataBySpaceID);
    QV_MC_CONNECT(form, &CMainFormBase::setNewRight, this, &CMainController::onSetRight);
    QV_MC_CONNECT(form, &CMainFormBase::showUserDetails, this, &CMainController::onShowDetailsForUser);
    QV_MC_CONNECT(form, &CMainFormBase::itemWidgetCurrentIndexChanged, this,
        &CMainController::onItemWidgetCurrentIndexChanged);
    QV_MC_CONNECT(form, &CMainFormBase::kickMember, this, &CMainController::onGetSelectedMembersToKick);
    QV_MC_CONNECT(form, &CMainFormBase::sendMessage, this, &CMainController::onSendMessage);
    QV_MC_CONNECT(form, &CMainFormBase::deleteUser, this, &CMainController::doDeleteUser);
    QV_MC_CONNECT(form, &CMainFormBase::doFileDeleteLocally, this, &CMainController::doFileDeleteLocally);
    QV_MC_CONNECT(form, &CMainFormBase::doSendLogFiles, this, &CMainController::onSendLogFiles);
    QV_MC_CONNECT(form, &CMainFormBase::doCheckForUpdates, this, &CMainController::onCheckForUpdates);
    QV_MC_CONNECT(form, &CMainFormBase::adminPanelShow, this, &CMainController::onAdminPanelShow);
    // Reading the settings calls two slots, first the view and then the role. A later change of
    // role needs only the second, so roleChange is connected to onRoleChanged alone.
    QV_MC_CONNECT(form, &CMainFormBase::settingsRead, this, &CMainController::onViewChangedByIniFile);
    QV_MC_CONNECT(form, &CMainFormBase::settingsRead, this, &CMainController::onRoleChanged);
    QV_MC_CONNECT(form, &CMainFormBase::roleChange, this, &CMainController::onRoleChanged);
    QV_MC_CONNECT(form, &CMainFormBase::doShowWebForum, this, &CMainController::onShowWebForum);
    QV_MC_CONNECT(form, &CMainFormBase::doShowTutorials, this, &CMainController::onShowTutorials);
    QV_MC_CONNECT(form, &CMainFormBase::doShowFAQ, this, &CMainController::onShowFAQ);
    // The slot is overloaded, so its plain address would be ambiguous. The cast picks the version
    // without parameters, and any arguments of the signal are dropped.
    QV_MC_CONNECT(form, &CMainFormBase::doShowInvitationList, this,
        static_cast<void (CMainController::*)()>(&CMainController::onCheckForInvitations));
    QV_MC_CONNECT(form, &CMainFormBase::doEditProfile, this, &CMainController::onEditSpaceUserProfile);
    QV_MC_CONNECT(
        form, &CMainFormBase::doAdvertisementClicked, this, &CMainController::onAdvertisementClicked);
    QV_MC_CONNECT(form, &CMainFormBase::doShowLockedList, this, &CMainController::onShowLockedList);
    // The start of a round trip: the window asks this controller, which asks the file controller
    // through connectModels. That one's doDeleteSpace comes back, queued, to onSpaceRequestHandled
    // once connectCore has connected it. Leaving a space and deleting it locally take the same
    // way.
    QV_MC_CONNECT(form, &CMainFormBase::spaceDelete, this, &CMainController::onDeleteSelectedSpace);
    QV_MC_CONNECT(form, &CMainFormBase::spaceLeft, this, &CMainController::onLeaveSelectedSpace);
    QV_MC_CONNECT(
        form, &CMainFormBase::deleteSpaceLocaly, this, &CMainController::onDeleteSelectedSpaceLocaly);
    QV_MC_CONNECT(form, &CMainFormBase::doSendSpaceEMail, this, &CMainController::doSendSpaceEMail);
    QV_MC_CONNECT(form, &CMainFormBase::doPublishVersion, this, &CMainController::doPublishVersion);
    QV_MC_CONNECT(form, &CMainFormBase::doShowVersionDetails, this, &CMainController::doShowVersionDetails);
    QV_MC_CONNECT(
        form, &CMainFormBase::doCancelCheckInvitations, this, &CMainController::onCancelCheckInvitations);
    QV_MC_CONNECT(
        form, &CMainFormBase::doStopCheckInvitations, this, &CMainController::onStopCheckInvitations);
    // The cast gives null for any other kind of window, and these two connections are then left
    // out. They end in the same slots as the tray's request to show the window and the window's
    // own exit request.
    if (auto *linuxForm = qobject_cast<CMainFormLinux *>(form)) {
        QV_MC_CONNECT(linuxForm, &CMainFormLinux::doShowWindow, this, &CMainController::showMainWindow);
        QV_MC_CONNECT(linuxForm, &CMainFormLinux::closeApp, this, &CMainController::quit);
    }

    // The window's requests that the model controllers answer from the selection.
    if (CFileModelController *files = m_FileModelController) {
        // The same signal is already connected to this controller's doFileDeleteLocally above, so
        // one request reaches two receivers, this controller first and the file controller second.
        QV_MC_CONNECT(form, &CMainFormBase::doFileDeleteLocally, files,
            &CFileModelController::onDeleteSelectedFileLocally);
        QV_MC_CONNECT(
            form, &CMainFormBase::showInFileSystem, files, &CFileModelController::onGetFilePathForOpen);
        QV_MC_CONNECT(
            form, &CMainFormBase::fileOpenWith, files, &CFileModelController::onGetFilePathForOpenWith);
        QV_MC_CONNECT(
            form, &CMainFormBase::fileDownload, files, &CFileModelController::onGetFilePathForDownload);
        QV_MC_CONNECT(form, &CMainFormBase::openFile, files, &CFileModelController::onGetFilePathForEdit);
        QV_MC_CONNECT(
            form, &CMainFormBase::doAddFileComment, files, &CFileModelController::onAddCommentToFile);
        QV_MC_CONNECT(
            form, &CMainFormBase::deleteFileFolder, files, &CFileModelController::onDeleteSelectedFileFolder);
        QV_MC_CONNECT(
            form, &CMainFormBase::doRecoverFromTrash, files, &CFileModelController::onRecoverFromTrash);
        QV_MC_CONNECT(form, &CMainFormBase::doDownloadCurrentVersions, files,
            &CFileModelController::onDownloadCurrentVersions);
        QV_MC_CONNECT(
            form, &CMainFormBase::doDownloadAllVersions, files, &CFileModelController::onDownloadAllVersions);
        QV_MC_CONNECT(
            form, &CMainFormBase::deleteFileFinally, files, &CFileModelController::onDeleteFileFinally);
        QV_MC_CONNECT(form, &CMainFormBase::doEmptyTrash, files, &CFileModelController::onEmptyTrash);
        QV_MC_CONNECT(form, &CMainFormBase::doInviteAllOwnDevices, files,
            &CFileModelController::onGetSpaceForOwnInvitation);
        QV_MC_CONNECT(form, &CMainFormBase::doRecoverSpace, files, &CFileModelController::onSpaceToRecover);
        QV_MC_CONNECT(form, &CMainFormBase::doChangeSyncStates, files,
            &CFileModelController::onChangeSpaceTransferEnabled);
        QV_MC_CONNECT(form, &CMainFormBase::spaceScann, files, &CFileModelController::onSpaceForScan);
        QV_MC_CONNECT(form, &CMainFormBase::rename, files, &CFileModelController::onRename);
        QV_MC_CONNECT(form, &CMainFormBase::createNewFolder, files, &CFileModelController::onCreateNewFolder);
        CTreeModelFiles *tree = files->getModel();
        // The tree model speaks to the window directly, without passing through this controller.
        QV_MC_CONNECT(tree, &CTreeModelFiles::doOpenNode, form, &CMainFormBase::onOpenNode);
        QV_MC_CONNECT(tree, &CTreeModelFiles::doEmptyVersionTree, form, &CMainFormBase::onEmptyVersionTree);
    }
    if (CVersionModelController *versions = m_VersionModelController) {
        QV_MC_CONNECT(
            form, &CMainFormBase::doNewFileProxyIDS, versions, &CVersionModelController::onNewFileProxyIDS);
        // The window does not say which version is meant; the version controller takes it from the
        // selection model that the window was given. Its doSelectedV signals then go to this
        // controller through connectModels.
        QV_MC_CONNECT(form, &CMainFormBase::versionDissolveConflict, versions,
            &CVersionModelController::onGetSelectedVersionForSolveConf);
        QV_MC_CONNECT(form, &CMainFormBase::versionMakeCurrent, versions,
            &CVersionModelController::onGetSelectedVersionForCurrent);
        QV_MC_CONNECT(form, &CMainFormBase::versionOpen, versions, &CVersionModelController::onVersionOpen);
        QV_MC_CONNECT(
            form, &CMainFormBase::versionOpenWith, versions, &CVersionModelController::onVersionOpenWith);
        QV_MC_CONNECT(
            form, &CMainFormBase::versionDownload, versions, &CVersionModelController::onVersionDownload);
        QV_MC_CONNECT(form, &CMainFormBase::versionDelete, versions,
            &CVersionModelController::onGetSelectedVersionForDelete);
        QV_MC_CONNECT(form, &CMainFormBase::doUnpublishVersion, versions,
            &CVersionModelController::onGetSelectedVersionForUnPublish);
        QV_MC_CONNECT(
            versions, &CVersionModelController::doVersionsChanged, form, &CMainFormBase::onVersionsChanged);
    }
    // The macro expands to a single expression, so it can follow an if without braces. The cast
    // chooses the overload that takes a model index, since the name alone would be ambiguous.
    if (m_HistoryModelController && m_HistoryModelController->getModel())
        QV_MC_CONNECT(form, &CMainFormBase::doShowInFileSystem, m_HistoryModelController->getModel(),
            static_cast<void (CHistoryModel::*)(QModelIndex)>(&CHistoryModel::onShowInFileSystem));
    if (m_UserModelController) {
        QV_MC_CONNECT(m_UserModelController, &CUserModelController::dataInUserModelChanged, m_SpaceUsers,
            &CSideWindowSpaceUser::onRightChangedInModel);
        QV_MC_CONNECT(m_UserModelController, &CUserModelController::doRowsInserted, form,
            &CMainFormBase::onRowsInserted);
    }

    // The side pages and the tip window.
    QV_MC_CONNECT(
        m_SpaceUsers, &CSideWindowSpaceUser::rightTriggered, form, &CMainFormBase::onRightTriggered);
    // The side pages' dialogs open over the side window.
    CSideWindowInvitationProfile *profile = m_InvitationProfile;
    // Named here because its capture list contains a comma that the macro would take for an
    // argument separator. The window is asked for when the signal fires, not now, so the dialog
    // belongs to whichever top-level window holds the page at that moment.
    const auto editProfile
        = [this, profile] { fromWindow(profile->window(), [this] { onChangeSpaceProfile(); }); };
    QV_MC_CONNECT(m_InvitationProfile, &CSideWindowInvitationProfile::doEditProfile, this, editProfile);
    QV_MC_CONNECT(m_SharedSpaces, &CSideWindowSharedSpaces::spaceIDChanged, this,
        &CMainController::onSetSideBarWidgetUserDevice);
    QV_MC_CONNECT(m_ToolTip, &CToolTipWidget::doShowInFileSystem, this, &CMainController::doShowInFileSystem);
    QV_MC_CONNECT(m_ToolTip, &CToolTipWidget::doForceArchiveJob, this, &CMainController::doForceArchiveJob);

    // The controller's notices to the window and its pages.
    QV_MC_CONNECT(this, &CMainController::spaceDeletedForUsers, form, &CMainFormBase::onSpaceDeletedForUsers);
    QV_MC_CONNECT(this, &CMainController::doChangeStatusbarText, form, &CMainFormBase::onChangeStatusbarText);
    QV_MC_CONNECT(this, &CMainController::giveRightForSpace, form, &CMainFormBase::onGiveRightForSpace);
    // The rights go to two receivers, the window first and then the page with the space's users,
    // so that both show the same state.
    QV_MC_CONNECT(
        this, &CMainController::giveRightForSpace, m_SpaceUsers, &CSideWindowSpaceUser::onGiveRightForSpace);
    QV_MC_CONNECT(this, &CMainController::doDelayedFilesChanged, form, &CMainFormBase::onDelayedCountChanged);
    QV_MC_CONNECT(this, &CMainController::doActnSyncAllSpaceOn, form, &CMainFormBase::onActnSyncAllSpaceOn);
    QV_MC_CONNECT(this, &CMainController::doUserSpaceChanged, form, &CMainFormBase::userSpaceChanged);
    QV_MC_CONNECT(this, &CMainController::doShowWebView, form, &CMainFormBase::onShowWebView);
    QV_MC_CONNECT(this, &CMainController::doShowRecoverSpace, form, &CMainFormBase::onShowRecoverSpace);
    QV_MC_CONNECT(this, &CMainController::doNewInvitations, form, &CMainFormBase::onNewInvitations);
    QV_MC_CONNECT(
        this, &CMainController::doShowInvitationsDownload, form, &CMainFormBase::onShowInvitationsDownload);
    QV_MC_CONNECT(
        this, &CMainController::doUpdateInvitationProgress, form, &CMainFormBase::onUpdateInvitationProgress);
    // The person asked to see the invitations, so an empty result needs an answer: showInvitations
    // returns false when it showed none, and the window then says so.
    QV_MC_CONNECT(this, &CMainController::doShowInvitations, form, [form] {
        if (!form->showInvitations())
            form->onShowNoInvitations();
    });
    // Nobody asked here, so the result of showInvitations is dropped and no notice appears when
    // there is nothing to show.
    QV_MC_CONNECT(
        this, &CMainController::doShowArrivedInvitations, form, [form] { form->showInvitations(); });
    QV_MC_CONNECT(this, &CMainController::doCloseInvitations, form, &CMainFormBase::onCloseInvitations);
    QV_MC_CONNECT(
        this, &CMainController::doShowSpaceLimitReached, form, &CMainFormBase::onShowSpaceLimitReached);
    QV_MC_CONNECT(this, &CMainController::doShowMessagesPage, form, [form] { form->onSetComboBoxSite(2); });
    // Replaces the proxy set by handModelsToWindow, so the window can change to another history
    // model while the program runs.
    QV_MC_CONNECT(this, &CMainController::doHistoryModelChanged, form,
        [form](QAbstractItemModel *model) { form->setHistoryModel(model); });
    CToolTipWidget *tip = m_ToolTip;
    // The list is taken by value, so the tip has its own copy and does not depend on the sender's
    // list staying unchanged.
    QV_MC_CONNECT(this, &CMainController::doShowLockedList, tip,
        [tip](QList<CLockEntry> files) { tip->showTip(files); });
    QV_MC_CONNECT(this, &CMainController::doHideLockedList, tip, &CToolTipWidget::hideTip);
    QV_MC_CONNECT(
        this, &CMainController::doSpaceNameForMembers, m_SpaceUsers, &CSideWindowSpaceUser::setSpaceName);
    CSideWindowSharedSpaceInfo *info = m_SpaceInfo;
    // Fills the info page from a map of named values. A missing key gives an invalid QVariant,
    // which converts to an empty string, 0 or false, so a partial map leaves fields blank instead
    // of failing. A misspelt key does the same without any message, so the names must match those
    // of the sender exactly.
    QV_MC_CONNECT(this, &CMainController::doSpaceDetails, info, [info](quint32 spaceID, QVariantMap d) {
        // Only id 0 together with an empty map clears the page. A real id with an empty map still
        // goes through the setters below and shows blank values for that space.
        if (spaceID == 0 && d.isEmpty()) {
            info->resetForm();
            return;
        }
        info->setShownSpace(spaceID);
        info->setSpaceNameLabel(d.value(QStringLiteral("SpaceName")).toString());
        info->setSpaceOwner(d.value(QStringLiteral("SpaceOwner")).toString());
        info->setSpaceType(d.value(QStringLiteral("VersionsKept")).toUInt(),
            d.value(QStringLiteral("Rights")).toUInt(), d.value(QStringLiteral("MetadataOnly")).toBool());
        info->setLocalPath(d.value(QStringLiteral("LocalPath")).toString());
        // Read as 64 bit, because a space can hold more than the 4294967295 bytes that fit into 32
        // bits.
        info->setFilesSize(d.value(QStringLiteral("FilesSize")).toULongLong());
        info->setFileCount(d.value(QStringLiteral("FileCount")).toULongLong());
        info->setSpaceAddress(d.value(QStringLiteral("SpaceURL")).toString(),
            d.value(QStringLiteral("DepotSelector"), 1).toInt(),
            d.value(QStringLiteral("SpaceServerID")).toString(),
            d.value(QStringLiteral("HideSpaceServerID")).toBool());
        info->setOrigSpaceName(d.value(QStringLiteral("SpaceName")).toString());
        // Tests whether the key is there, not its value, because a missing limit and a limit of 0
        // would both read as 0. Without the key setDepotStatus is not called at all, and the other
        // traffic and storage values are not looked at.
        if (d.contains(QStringLiteral("TrafficLimit")))
            info->setDepotStatus(spaceID, d.value(QStringLiteral("TrafficLimit")).toULongLong(),
                d.value(QStringLiteral("TrafficUsed")).toULongLong(),
                d.value(QStringLiteral("StorageLimit")).toULongLong(),
                d.value(QStringLiteral("StorageUsed")).toULongLong(),
                d.value(QStringLiteral("DepotType")).toUInt());
        CSideWindowSharedSpaceInfo::SDepotState depot;
        // A missing key counts as connected. With the false defaults of the refusal and the
        // waiting flag, a map that says nothing about the depot therefore reports no trouble with
        // it.
        depot.connected = d.value(QStringLiteral("DepotConnected"), true).toBool();
        depot.loginRefused = d.value(QStringLiteral("DepotLoginRefused")).toBool();
        depot.server = d.value(QStringLiteral("DepotServer")).toString();
        depot.waits = d.value(QStringLiteral("WorkWaits")).toBool();
        // Without the key this becomes an invalid QDateTime, not the current time, so the page can
        // tell that no next try is known.
        depot.nextTry = d.value(QStringLiteral("NextTry")).toDateTime();
        depot.cause = d.value(QStringLiteral("DepotCause")).toString();
        depot.causeDetail = d.value(QStringLiteral("DepotCauseDetail")).toString();
        // Called for every shown space, with or without the traffic values, so the depot type is
        // read again here and does not rely on the branch above having run.
        info->setSpaceStatus(d.value(QStringLiteral("SyncState")).toUInt(),
            d.value(QStringLiteral("SpaceState")).toInt(), d.value(QStringLiteral("SpaceError")).toInt(),
            d.value(QStringLiteral("DepotType")).toUInt(), depot);
    });
    // Named outside the macro because of the comma in its capture list. The inner lambda copies
    // the id, so it does not depend on the parameter of the outer one. It ends in the same slot as
    // the window's doEditDepotOfSpace, but with the page's own window behind the dialog.
    const auto editDepot = [this, info](quint32 spaceID) {
        fromWindow(info->window(), [this, spaceID] { onEditDepotOfSpace(spaceID); });
    };
    QV_MC_CONNECT(info, &CSideWindowSharedSpaceInfo::doEditDepot, this, editDepot);
}

// The second half of the buffer's wiring: what connectGuiEventBuffer feeds in leaves here for the
// window. Message count, progress in both directions and transfer counts pass directly, without
// coming back through this controller.
void CMainController::connectGuiEventBufferToWindow()
{
    CGUIFileEventBuffer *buffer = m_GuiEventBuffer;
    if (!buffer)
        return;
    CMainFormBase *form = m_Form;
    QV_MC_CONNECT(
        buffer, &CGUIFileEventBuffer::doUpdateMessageCount, form, &CMainFormBase::onMessageCountChanged);
    QV_MC_CONNECT(
        buffer, &CGUIFileEventBuffer::doUpdateEventInProgress, form, &CMainFormBase::onUpdateEventInProgress);
    QV_MC_CONNECT(buffer, &CGUIFileEventBuffer::doUpdateEventOutProgress, form,
        &CMainFormBase::onUpdateEventOutProgress);
    QV_MC_CONNECT(buffer, &CGUIFileEventBuffer::doRWTransferCounts, form, &CMainFormBase::onRWTransferCounts);
}

// One of the two methods that need the core. The parameter is a plain QObject, and a null pointer
// or an object of another class both make the cast give null and fail the assertion.
void CMainController::connectCore(QObject *core)
{
    auto *theCore = qobject_cast<CCore *>(core);
    QV_THROW_ASSERT(theCore);
    // Done before the check of the file controller below, because the wizard needs the core even
    // when there are no files to follow.
    connectWizardToCore(theCore);
    // A question with answers: the core's emit returns after the dialog, in the same thread.
    QV_MC_CONNECT_TYPED(theCore, &CCore::doGetLeaveSettings, this, &CMainController::onGetLeaveSettings,
        Qt::DirectConnection);
    // Queued after the core's own queued handling of the same requests, so this runs after it.
    CFileModelController *files = m_FileModelController;
    // Only the three connections below need the file controller; the wizard and the leave question
    // are already connected at this point.
    if (!files)
        return;
    // Each emission posts to its queued receivers in the order they were connected. The slot runs
    // after the core's handling only if the core was connected to these signals before this method
    // is called and both live in the same thread, so calling it earlier would turn the order
    // round.
    QV_MC_CONNECT_TYPED(files, &CFileModelController::doLeaveSpace, this,
        &CMainController::onSpaceRequestHandled, Qt::QueuedConnection);
    QV_MC_CONNECT_TYPED(files, &CFileModelController::doDeleteSpace, this,
        &CMainController::onSpaceRequestHandled, Qt::QueuedConnection);
    QV_MC_CONNECT_TYPED(files, &CFileModelController::doDeleteSpaceLocaly, this,
        &CMainController::onSpaceRequestHandled, Qt::QueuedConnection);
}

// Connects by signature text, since the core is known here only as a QObject. The compiler does
// not check the names: if a parameter of the signal or the slot changes, these strings must change
// with it, or the connection is refused when the program starts and the assertion stops it.
void CMainController::connectWizardToCore(QObject *core)
{
    // A missing wizard is no error: there is then no source for the request, and the start goes
    // on.
    if (!m_Wizard)
        return;
    // The new space's id comes back through the reference: the core's slot runs inside the
    // wizard's emit, so the connection is direct and goes straight to the core.
    QV_MC_CONNECT_TYPED(m_Wizard,
        SIGNAL(doCreateNewSpace(QString, bool, QString, bool, quint32 &, bool, bool)), core,
        SLOT(onCreateNewSpace(QString, bool, QString, bool, quint32 &, bool, bool)), Qt::DirectConnection);
}

// Shared by leaving, deleting and deleting locally. It sets the selection in the view only while
// m_LastSpaceID is 0; with any other value the present selection is left alone. As a queued slot
// it can run well after the request, so it checks both members when it runs.
void CMainController::onSpaceRequestHandled()
{
    if (m_LastSpaceID == 0 && m_FileModelController)
        m_FileModelController->onSetSelectionInView();
}

// ---- What the controller asks of the window directly --------------------------------------------

QList<QAction *> CMainController::windowTrayActions() const
{
    // A null entry is a separator.
    return QList<QAction *> {m_Form->getMemberInviteAction(), m_Form->getSpaceAddAction(),
        m_Form->getDoSyncAction(), m_Form->getInvitationListAction(), nullptr, m_Form->getPreferencesAction(),
        nullptr, m_Form->getSyncAllOnAction(), m_Form->getSyncAllOfAction()};
}

void CMainController::windowWriteSettings()
{
    m_Form->writeSettings();
}

// The side bar is hidden and sent away first and the flag is set last, so both calls still run
// while the window is not yet marked as closing.
void CMainController::windowSetAboutToBeClosed()
{
    m_Form->onHideSideBarWithMain();
    m_Form->sideBarGoAway();
    m_Form->setAboutToBeClosed(true);
}

// Finds the widget for a page and passes it to the window. With page 2, firstWidget 1 gives
// m_Uploads and any other value m_Downloads; with page 0, 0 gives m_SpaceInfo and any other value
// m_SpaceUsers. Page 1 ignores firstWidget and uses m_SharedSpaces.
void CMainController::windowChangeViewOption(int page, int firstWidget)
{
    QWidget *widget = nullptr;
    // The casts are needed because the two branches are pointers to different classes, and the
    // conditional operator would find no common type for them.
    if (page == 0)
        widget
            = firstWidget == 0 ? static_cast<QWidget *>(m_SpaceInfo) : static_cast<QWidget *>(m_SpaceUsers);
    else if (page == 1)
        widget = m_SharedSpaces;
    else if (page == 2)
        widget = firstWidget == 1 ? static_cast<QWidget *>(m_Uploads) : static_cast<QWidget *>(m_Downloads);
    // Any other page, a negative one included, leaves the widget null and changes nothing. The
    // conversion to uint therefore only sees 0, 1 or 2.
    if (widget)
        m_Form->changeViewOption(uint(page), widget);
}

bool CMainController::windowInvitationsInProgress() const
{
    return m_Form->invitationsInProgress();
}

// Takes the members from the window's own view or, with false, from the side page with the space's
// users. The indexes belong to the model behind that selection and lose their meaning when it
// changes, so they should be used at once and not stored.
QModelIndexList CMainController::windowSelectedMembers(bool mainWindow) const
{
    const QItemSelectionModel *selection
        = mainWindow ? m_Form->getMemberSelectionModel() : m_SpaceUsers->getSelectionModel();
    // Without a selection model the answer is an empty list, the same as for no selection.
    // selectedRows returns only rows that are selected across all their columns, so a single
    // selected cell does not count.
    return selection ? selection->selectedRows(0) : QModelIndexList();
}

// Reads the first selected member of the current page and lets the window show it. True comes only
// from page 0. False does not mean that nothing was found: on page 1 the names are filled in and
// shown as well. If no row is selected, both strings keep what the caller put in.
bool CMainController::windowSelectedMemberDetails(QString &userName, QString &spaceName) const
{
    const int page = m_Form->getCurrentPage();
    if (page == 0) {
        const QItemSelectionModel *selection = m_SpaceUsers->getSelectionModel();
        const QModelIndexList rows = selection ? selection->selectedRows(0) : QModelIndexList();
        if (rows.isEmpty() || !rows.first().isValid())
            return false;
        // data() without a role reads the display text, so the name is the one shown in the list.
        // The space name comes from the page itself, which receives it through
        // doSpaceNameForMembers.
        userName = rows.first().data().toString();
        spaceName = m_SpaceUsers->getSpaceName();
        m_Form->onShowUserDetails(userName, spaceName);
        return true;
    }
    if (page == 1) {
        const QItemSelectionModel *selection = m_Form->getMemberSelectionModel();
        const QModelIndexList rows = selection ? selection->selectedRows(0) : QModelIndexList();
        if (rows.isEmpty() || !rows.first().isValid())
            return false;
        userName = rows.first().data().toString();
        // The members view can list people of different spaces, so the space is read from the
        // selected row. A row without a usable value gives 0; the lookup is then skipped and
        // spaceName stays as the caller passed it.
        const quint32 spaceID = rows.first().data(44).toUInt();
        if (spaceID != 0)
            CExternalSpaceController::instance()->getSpaceNameForSpace(spaceID, spaceName);
        m_Form->onShowUserDetails(userName, spaceName);
        // The members view shows the member itself; the side pages stay.
        return false;
    }
    // Only pages 0 and 1 have members to choose from, so a call on any other page is reported as a
    // mistake of the caller. The return below still gives a defined answer if the report comes
    // back.
    qvPrintAssert("false", __FILE__, __LINE__);
    return false;
}
