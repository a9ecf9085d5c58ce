#pragma once

#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "ReaderWriter/ReaderWriter/CTransferManager.h"
#include "RegServerCom/CInvitationData.h"
#include "cryptography/CBlobConverter.h"
#include "gui/forms/CLockEntry.h"
#include "spaceTypes/CRightMap.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QModelIndexList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class AEvent;
class CAdminPanel;
class CArchiveMaintenance;
class CDepotAccessKeys;
class CEntryNameLookup;
class CFileShower;
class CAnimatedTray;
class CController;
class CControllerFileCopy;
class CDialogCreateNewFolder;
class CDialogEditSpaceProfile;
class CDialogEditWebDavDepot;
class CPSSFile;
class CSpaceEntry;
namespace SpaceDepotAccess {
struct TOwnDepot;
}
class CDialogRename;
class CDialogUpdate;
class CDialogSendLogFiles;
class CDialogSolveConflict;
class CDBSpaceModelAPI;
class CDialogDeleteSpace;
class CDialogLeaveSpace;
class CDialogSpaceDeletedOnServer;
class CDialogStopSync;
class CFileModelController;
class CGenerateEvent;
class CGUIFileEventBuffer;
class CGUIRefreshCycle;
class CHistoryModelController;
class CMainFormBase;
class CSpaceController;
class CUserModelController;
class CSideWindowInvitationProfile;
class CSideWindowInvitationsList;
class CSideWindowNoInformation;
class CSideWindowSharedSpaceInfo;
class CSideWindowSharedSpaces;
class CSideWindowSpaceUser;
class CToolTipWidget;
class CVersionEntry;
class SideWindowHistoryDownloadInfo;
class SideWindowHistoryUploadInfo;
class SideWindowUserDevices;
class CVersionModelController;
class InvitationInfo;
class QAction;
class QMenu;
class QTimer;
class QTimerEvent;

// The GUI thread's controller between the main window, the models, the event generator and the
// core. It turns the window's requests into requests to the core and the event generator (every
// one through the action validator first; the core and the generator check the right again) and
// the core's, the supervisor's and the GUI event buffer's notices into dialogs, message boxes,
// tray notifications and refreshed views.
//
// Every connection it makes is asserted: a signal or slot that does not match its peer stops the
// start with the log line naming the file and line (CMainController_Wiring.cpp).
//
// The slots are split by area: the window, the tray and the lifecycle (CMainController.cpp), files
// and versions (_Files.cpp), synchronisation notices, messages and help (_Notices.cpp), spaces and
// their details (_Spaces.cpp), invitations, members and profiles (_Members.cpp), the dialogs the
// controller opens (_Dialogs.cpp) and the wiring (_Wiring.cpp).
//
// Ownership: the core owns the GUI event buffer and the event generator and deletes them after
// this controller; the controller only runs the buffer in its thread (and gives it back when it is
// destroyed).
class CMainController : public QObject
{
    Q_OBJECT

public:
    // Tray message display time of the notices, in ms.
    static constexpr int cNoticeMs = 10000;
    static constexpr int cDetailsRefreshMs = 250;
    // The least time between two warnings about an unexpected web page, in seconds.
    static constexpr int cRedirectWarningSecs = 1800;
    // The invitation check's tick and its step.
    static constexpr int cInvitationTickMs = 1000;
    static constexpr int cInvitationStep = 5;
    // Deleting a version asks first in spaces up to this version number.
    static constexpr unsigned int cVersionDeleteWarningUpTo = 1000;

    CMainController(CMainFormBase *form, CFileModelController *fileModelController,
        CSpaceController *spaceController, CUserModelController *userModelController,
        CVersionModelController *versionModelController, CHistoryModelController *historyModelController,
        CGUIFileEventBuffer *guiEventBuffer, CGenerateEvent *eventGenerator);
    ~CMainController() override;

    CMainFormBase *getForm() const { return m_Form; }
    // The controller's own database access (connection "controller"), made on first use; GUI thread only.
    CDBSpaceModelAPI *dataBase();
    CAnimatedTray *getTray() const { return m_Tray; }
    QMenu *getTrayMenu() const { return m_TrayMenu; }
    CGUIRefreshCycle *getRefreshCycle() const { return m_RefreshCycle; }
    quint32 getLastSpaceID() const { return m_LastSpaceID; }
    int getInvitationTimerID() const { return m_InvitationTimerID; }
    int getInvitationProgress() const { return m_InvitationProgress; }
    QList<CLockEntry> getLockedFiles() const;
    int openSpaceDeletedDialogs() const { return m_SpaceDeletedDialogs.size(); }
    // The number of connections the controller made and asserted.
    int connectionCount() const { return m_Connections; }
    // The dialogs and controllers it made itself (null until made; for the tests).
    CController *getWizardController() const { return m_Wizard; }
    CControllerFileCopy *getFileCopy() const { return m_FileCopy; }
    CDialogUpdate *getUpdateDialog() const { return m_UpdateDialog; }
    CDialogSendLogFiles *getSendLogDialog() const { return m_SendLogDialog; }
    // The settings window, made and wired on first use.
    CAdminPanel *adminPanel();
    // The depot dialog that changes the login of spaces reached with access details of their
    // own, made on first use (for the tests).
    CDialogEditWebDavDepot *spaceDepotDialog();

    // The types this controller's signals carry through queued connections; any thread, any number of times.
    static void registerMetaTypes();

    // The address of a help page ("faq", "tutorials" or "forum"): the redirector page (setting
    // "gui/helpRedirector") with the language in lower case and the distributor code.
    static QUrl helpPageUrl(const QString &page);
    // Opens an http or https address in the user's browser; anything else is refused and logged.
    static bool openExternalUrl(const QUrl &url);
    // The part of a registration-server user name before the divider "::".
    static QString userNameWithoutServer(const QString &userName);

public slots:
    // ---- Window, tray, views and lifecycle.
    void showMainWindow();
    // What the start found and mended without stopping (a file set aside, say): told once the
    // window or the tray is there, a warning that waits to be read and holds up nothing.
    void onShowStartNotice(QString text);
    void onShowMainWindowMaximized();
    void onHideMainWindow();
    void quit();
    void onGuiBufferFinished();
    void onProcessGUIEvents();
    void onAdminPanelShow();
    void onViewPositionChanged(QString pageName, QString firstWidgetName);
    void onViewChangedByIniFile();
    void onSystemNoNewMessagesOnServer();
    void onShowLockedList();
    void onAdvertisementClicked(QUrl url);
    void onResetLastSpaceID();
    void onUpdateAvailable();
    // The person's "Check for Updates": the update dialog asks the update server now.
    void onCheckForUpdates();
    void onSendLogFiles();
    void onSendMessage();

    // ---- Files and folders.
    void onRenameFile(quint32 spaceID, quint32 fID, quint32 parentFID, QString name);
    void onRenameDirectory(quint32 spaceID, quint32 fID, quint32 parentFID, QString name);
    void onCreateNewDirectory(quint32 spaceID, quint32 targetParentFID);
    void onMoveFileInternal(quint32 sourceSpaceID, quint32 sourceID, quint32 sourceParentID,
        quint32 targetSpaceID, quint32 targetFolderID, QString targetPath);
    void onMoveFolderInternal(quint32 sourceSpaceID, quint32 sourceID, quint32 sourceParentID,
        quint32 targetSpaceID, quint32 targetFolderID);
    void onDeleteFile(quint32 sourceSpaceID, quint32 sourceParentID, quint32 toDeleteID);
    void onDeleteFolder(quint32 sourceSpaceID, quint32 sourceParentID, quint32 toDeleteID);
    void onDeleteFileLocally(quint32 sourceSpaceID, quint32 sourceParentID, quint32 toDeleteID);
    void onDeleteFileFinally(quint32 sourceSpaceID, quint32 toDeleteID);
    void onUnDeleteFile(quint32 sourceSpaceID, quint32 toUnDeleteID, quint32 sourceParentID,
        quint32 targetSpaceID, quint32 targetFolderID, QString newFileName);
    void onEmptyTrashFiles(quint32 spaceID);
    void onDeleteDlgResult(
        quint32 spaceID, quint32 msgID, quint32 invID, bool deleteFromDb, bool deleteFromFS);

    // ---- Versions.
    void onSelectedVForCurrent(quint32 spaceID, quint32 versionID, quint32 fileID);
    void onSelectedVForDelete(quint32 spaceID, quint32 versionID, quint32 fileID);
    void onSelectedVForSolveConflict(quint32 spaceID, quint32 fileID);
    void onAddComment(quint32 spaceID, quint32 fileLocID, QString fileName, QString path);
    int onShowPublishDialog(
        QString spaceName, QString fileName, QString details, QString &message, bool readOnly);
    int onShowAddCommentDialog(QString spaceName, QList<QString> &users, QString &message, bool readOnly);
    int onShowVersionCommentDialog(
        QString spaceName, QString fileName, QList<QString> &users, QString &message, bool readOnly);
    void onShowVersionDownload(QModelIndex index);

    // ---- Synchronisation notices.
    void onConflictDetected(quint32 spaceID, QString path, QString name);
    void onNameCollisionDetected(quint32 spaceID, QString path, QString name);
    void onFileDelayed(quint32 spaceID, QString path, QString name, quint32 fileID);
    void onFileUnDelayed(quint32 spaceID, QString path, QString name, quint32 fileID);
    void onFileEventDelayed(
        quint32 spaceID, quint8 eventType, QString path, QString name, CBlobConverter::TConvertError error);
    void onPathInvalid(quint32 spaceID, QString path, QString name);
    void onShowInBrowser(QString html);

    // ---- Messages, warnings and help.
    int onShowMessageBox(QString title, QString msg, int type, int buttons);
    void onShowMessage(quint32 type, QString msg, quint32 spaceID, quint32 time);
    // A road met the full disk (once per full-disk state), and the disk has room again.
    void onDiskFull(int road, QString folder);
    void onDiskFreed(int road, QString folder);
    // The database server went (and is started again), and answers again.
    void onDataBaseDown();
    void onDataBaseBack();
    void onNotificationThreadResult(qint32 result, QString text);
    void onItemWidgetCurrentIndexChanged(QString itemText);
    void onShowFAQ();
    void onShowTutorials();
    void onShowWebForum();
    void onMessageSearchMsgTxt();
    void onMessageSearchUser();
    void onMessageSearchSpace();
    void onMessageSearchAll();
    void onMessageSearchDownload();
    void onMessageSearchUpload();
    void onMessageSearchError();
    void onSystemDeviceNotFound();
    void onShowOfflineWarning();
    void onProxyAuthenticationFailed();
    void onTestFailed(QString server);
    // The depot of the space refused its login: its depot's dialog opens, to mend the access
    // details, for a depot file of this device or, for a space of the local user's own account
    // reached with access details of its own, for those; otherwise a box says what can be done.
    void onEditDepotOfSpace(quint32 spaceID);
    void onServerUnsafe(QString server);
    void onServerIncompatible(QString host);
    void onSystemVersionExpired(bool isExpired);

    // ---- Spaces.
    void onLeaveSelectedSpace();
    void onDeleteSelectedSpace();
    void onDeleteSelectedSpaceLocaly();
    void onGetLeaveSettings(quint32 spaceID, QString spaceName, bool online);
    void onGetDeleteSettings(quint32 spaceID, QString spaceName, bool online);
    bool onGetDeleteLocallySettings(quint32 spaceID, QString spaceName, bool &delInFS);
    void onGotSpaceOnServerDeleted(quint32 invID, quint32 msgID, QString msg);
    void onRecoverSpace(quint32 spaceID, QString spaceName);
    void onRecoverSpaceByPSS(QString pss, bool deleteSpaceFolder);
    void onReenterPss(QString file, QString spaceFolder = QString());
    void onSpaceRootPathChanged(quint32 spaceID, QString newSpaceRootPath, QString oldSpaceRootPath);
    void onInvalidSpaceRootPath(quint32 spaceID, QString spaceRootPath);
    void onGUISpaceReset();
    void onSpaceCreating();
    void onChangeSpaceProfile();
    void onSpaceDeleted(quint32 spaceID);
    void onShowNoDataForRestoreOnServer(quint32 spaceID);
    QString onSelectPSS();
    QString onGetPassword(QString errorMsg, bool &ok);
    void onDataBySpaceID(quint32 spaceID);
    void onSpaceDepotStateChanged(
        quint32 spaceID, quint64 trafficLimit, quint64 trafficUsed, quint64 depotLimit, quint64 depotUsed);
    void onShowSpaceStatusInfo(QString spaceName, QString spaceState);
    // The shown space's row of the space model changed: its details and rights are drawn again.
    void onSpaceRowsChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    // The files tree (or the spaces list) changed: the shown space's details, size and file count
    // among them, are read again, at most once per cDetailsRefreshMs, so that a synchronisation
    // does not read them for every file.
    void onFilesTreeChanged();
    // Draws the shown space's details and rights again, from the models as they are now.
    void refreshShownSpace();

    // ---- Invitations and members.
    void onCheckForInvitations(bool force);
    void onCheckForInvitations();
    void onCancelCheckInvitations();
    void onStopCheckInvitations();
    void onGotInvitation();
    void onInviteMembers(bool rightSite, QString spaceName, quint32 spaceID);
    void onGotDeclination(quint32 invID, quint32 msgID, QString msg);
    void onRoleChanged();
    void onSetRight(CRightMap::ERightFlags rights, bool mainWindow);
    void onGetSelectedMembersToKick();
    void createUserKickedDialog(quint32 invID, quint32 msgID, QString msg);
    void onShowKickMessage(quint32 spaceID, QString userName, QString spaceName);
    void onShowLeaveMessage(quint32 spaceID, QString userName, QString spaceName);
    void onEmailChangeSuccess(QString newEmail);
    void onLocalUserRightsChanged(quint32 spaceID, quint32 newRights);
    void onEditSpaceUserProfile(quint32 spaceID, quint32 userID);
    bool onEditProfile(QMap<QString, QVariant> &userMeta, quint32 spaceID, quint32 userID);
    void onShowDetailsForUser();
    void onGetDataByUserNameAndSpaceName(QString userName, QString spaceName);
    void onGetDataByUserName(QString userName);
    void onSetSideBarWidgetUserDevice(quint32 spaceID, QList<quint32> userIDs);
    // The number of stored invitations (kinds 1 and 15) is handed to the window again.
    void onRefreshInvitationCount();

signals:
    // ---- Towards the window (each connected once, in the wiring).
    void spaceDeletedForUsers();
    void doChangeStatusbarText(QString text);
    void doChangeTreeViewBackground(QString image);
    void giveRightForSpace(quint32 spaceID, CRightMap::ERightFlags rights);
    void doDelayedFilesChanged(qint32 newCount);
    void doActnSyncAllSpaceOn();
    void doUserSpaceChanged(quint32 spaceID);
    void doShowWebView(QString content);
    void doShowRecoverSpace(QString pss);
    void doNewInvitations(int count);
    void doShowInvitationsDownload(int progress);
    void doUpdateInvitationProgress(int progress);
    void doShowInvitations();
    // An invitation came in unasked: the invitations show if there are any to answer.
    void doShowArrivedInvitations();
    void doCloseInvitations();
    void doShowSpaceLimitReached(
        quint32 spaceID, quint64 trafficLimit, quint64 trafficUsed, quint64 depotLimit, quint64 depotUsed);
    void doShowMessagesPage();
    void doHistoryModelChanged(QAbstractItemModel *model);
    void doShowLockedList(QList<CLockEntry> files);
    void doHideLockedList();
    // The details of the shown space for its information page (keys as the page's setters name them).
    void doSpaceDetails(quint32 spaceID, QVariantMap details);
    void doSpaceNameForMembers(QString spaceName);
    // Every tray notification the controller sends, before the tray decides how it reaches the user.
    void doTrayMessage(int type, QString text, quint32 spaceID, int time);

    // ---- Towards the model controllers.
    void doRenameSelected(QString newName);
    void doLeaveSelectedSpace();
    void doDeleteSelectedSpace();
    void doDeleteSelectedSpaceLocaly();

    // ---- Towards the event generator (the user's file, folder and version commands).
    void doGenerateRenameFile(quint32 spaceID, quint32 fID, quint32 parentFID, QString newName);
    void doGenerateRenameDirectory(quint32 spaceID, quint32 fID, quint32 parentFID, QString newName);
    void doGenerateCreateNewDirectory(quint32 spaceID, quint32 targetParentFID, QString name);
    void doGenerateMoveFile(quint32 spaceID, quint32 fID, quint32 sourceParentFID, quint32 targetParentFID);
    void doGenerateMoveDirectory(
        quint32 spaceID, quint32 fID, quint32 sourceParentFID, quint32 targetParentFID);
    void doGenerateTrashFile(quint32 spaceID, quint32 fID, quint32 parentFID);
    void doGenerateTrashDirectory(quint32 spaceID, quint32 fID, quint32 parentFID);
    void doGenerateDeleteFileLocally(quint32 spaceID, quint32 fID, quint32 parentFID);
    void doGenerateDeleteFile(quint32 spaceID, quint32 fID, quint32 parentFID);
    void doGenerateUntrashFile(
        quint32 spaceID, quint32 fID, quint32 sourceParentFID, quint32 targetParentFID, QString newName);
    void doGenerateDeleteTrash(quint32 spaceID, QList<quint32> &fIDs);
    void doGenerateVersionMakeCurrent(
        quint32 spaceID, quint32 fID, QList<quint32> conflictedVersionIDs, quint32 clonedVersionID);
    void doGenerateDeleteVersion(quint32 spaceID, quint32 fID, quint32 vID);
    void doResolveConflict(quint32 spaceID, quint32 fID, QList<quint32> parentVersionIDs,
        QList<quint32> conflictedVersionIDs, quint32 clonedVersionID);
    void doIgnoreConflict(quint32 spaceID, quint32 fID, QList<quint32> conflictedVersionIDs);

    // ---- Towards the GUI event buffer.
    void doRWTransferCounts(quint32 uploads, quint32 downloads);
    void doUpdateEventOutProgress(quint32 count);
    void doUpdateEventInProgress(quint32 count);
    void doEventInFinished(quint32 eventType);
    void doEventOutStarted(quint32 eventType);
    void doMessageCountChanged(quint32 count);

    // ---- Relays and requests towards the supervisor, the core and the relay of the registration server.
    void doTransferCounts(quint32 uploads, quint32 downloads);
    void doCopyFiles(QList<QString> toAddPaths, quint32 spaceID, QString sourcePath, QString targetPath,
        QString spaceRoot);
    void doEMailChangeFinished(qint32 result);
    void doSendInvitationPollNowToThread(bool repoll);
    void doAbortTransfers();
    void doQuit();
    void doSpaceCreating();
    void doInviteMembers(bool rightSite);
    void doSetRight(CRightMap::ERightFlags right, QModelIndexList indList);
    void kickMember(QModelIndexList indList);
    void doCopyFileFolder();
    void doPasteFileFolder();
    void doFileSelectedInTreeView(quint32 fileID, quint32 spaceID, quint32 parentFolderID);
    void doOne2OneSupport();
    void messageDeleteAll();
    void doHistoryDeleteSelected(QList<quint32> rows);
    void messageMarkAllAsRead();
    void doHistoryPatternChanged(QString pattern, quint32 index);
    void doMessageSearchMsgTxt();
    void doMessageSearchUser();
    void doMessageSearchSpace();
    void doMessageSearchAll();
    void doMessageSearchDownload();
    void doMessageSearchUpload();
    void doMessageSearchError();
    void doEditProfile(quint32 spaceID, quint32 userID, QMap<QString, QVariant> newUserMetas);
    void doCreateNewSpace(QString spaceFile, bool isNewCreated, QString pathToTheSpace, bool isExistingFolder,
        quint32 &outSpaceID, bool inviteAllOwnDevices, bool inviteFutureDevices);
    void doAddComment(quint32 spaceID, quint32 fileLocID, QString comment, QString path,
        QStringList usersName, QString fileName);
    void doDeleteSpaceOnServer(quint32 spaceID, bool delInFS, bool delInArch, bool delFrServer);
    void doSpaceDeletedOnServer(quint32 spaceID, bool delInFS, bool delInArch);
    void doDeleteSpaceLeave(quint32 spaceID, bool delInFS, bool delInArch, bool delFrServer);
    void doRecoverSpace(QString globalSpaceID, bool deleteSpaceFolder);
    void doRefuseMessage(InvitationInfo *info);
    void doFileDeleteLocally();
    void doDeleteUser();
    void doRecoverSpaceByPSS(QString pssFile, bool deleteSpaceFolder);
    void doDeleteInvitation(quint32 invitationID);
    void doAcceptMessage(InvitationInfo *info, QString pssFile);
    void doStopSyncOnFailure(bool stopOnFailure, bool showAgain);
    void doEmptyTrashFiles(quint32 spaceID, QList<quint32> fileIDs);
    void doNewEventForHistory(AEvent *event);
    void doTransferMessage(CTransferManager::TTransferMessage message, QString globalFileID, quint32 spaceID,
        quint32 retryCount, quint32 maxRetrys);
    void doSetTransferProgress(QString globalID, qint64 minimum, qint64 maximum, qint64 value);
    void doDeleteFileFinally(quint32 spaceID, quint32 fileID);
    void doDepotDataChanged(QByteArray globalDepotID, QString url, quint32 depotType,
        QByteArray encryptedUser, QByteArray encryptedPassword,
        CNetworkSettings::TAuthentication authentication, quint32 logPageSize);
    // One space reached with depot access details of its own takes new ones (CCore::onSpaceDepotDataChanged).
    void doSpaceDepotDataChanged(QByteArray globalSpaceID, QString url, quint32 depotType,
        QByteArray encryptedUser, QByteArray encryptedPassword,
        CNetworkSettings::TAuthentication authentication, quint32 logPageSize);
    void doForceArchiveJob(quint32 spaceID, QString path, QString fileName, quint32 fileID);
    void doUnPublishVersion(
        quint32 spaceID, quint32 versionID, quint32 fileID, QString path, bool forEmptyTrash);
    void doSendSpaceEMail();
    void doPublishVersion();
    void doShowVersionDetails();
    void doShowInFileSystem(quint32 fileID, quint32 spaceID, bool isTrashed);
    void doSendInvitationToThread(CInvitationData invitation);
    void doNewEMail(QString email);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    // ---- Construction (CMainController_Wiring.cpp).
    void connectModels();
    void connectEventGenerator();
    void connectGuiEventBuffer();
    void createSidePages();
    void handModelsToWindow();
    void connectMainWindow();
    void connectGuiEventBufferToWindow();
    void connectTray();
    void connectDiskNotices();
    void connectSpaceDetails();

public:
    // The connections to the core that the core itself leaves open: its leave question, and after
    // a leave or delete request the first row of the file view when no space is remembered. Made
    // by the start-up once the core has made its own.
    void connectCore(QObject *core);
    // The space wizard's new-space request, straight to the core's slot of the same signature.
    void connectWizardToCore(QObject *core);
    // Selects the first row of the file view when no space is remembered.
    Q_SLOT void onSpaceRequestHandled();

private:
    // One asserted connection; false never returns: a refused connection throws.
    void assertConnected(bool connected, const char *file, int line);
    // What the controller asks of the window directly (the window's own interface, in one place).
    QList<QAction *> windowTrayActions() const;
    void windowWriteSettings();
    void windowSetAboutToBeClosed();
    // Page 0 spaces (first widget 0 information, 1 members), 1 members (0 spaces list), 2 messages
    // (0 downloads, 1 uploads).
    void windowChangeViewOption(int page, int firstWidget);
    // Whether the window's content stack is off its normal page (invitation work in progress).
    bool windowInvitationsInProgress() const;
    // The selected members' rows (column 0): the members tree's with `mainWindow`, else the members
    // side page's.
    QModelIndexList windowSelectedMembers(bool mainWindow) const;
    // The member the window's current view has selected, with the space it is shown in.
    bool windowSelectedMemberDetails(QString &userName, QString &spaceName) const;
    void createTrayActions();
    void createTrayIcon();

    // ---- Helpers.
    // The one road of every tray notification.
    void trayMessage(int type, const QString &text, quint32 spaceID, int time);
    // A modal box over the window the request came from (through the modal seam); the button pressed.
    int messageBox(int icon, const QString &title, const QString &text, int buttons);
    // The window the dialogs of the request being handled belong to: the side window while a
    // request of its pages runs (fromWindow), else the main window.
    QWidget *dialogOwner() const;
    // Runs a request made in `window`: the dialogs it opens go over that window.
    void fromWindow(QWidget *window, const std::function<void()> &request);
    // The space's name; logs `failureText` with the id when there is none.
    QString spaceName(quint32 spaceID, const char *failureText = "Could not getSpaceNameForSpace ") const;
    // Whether the action validator allows the action on the item; a refusal is logged.
    bool isAllowed(quint32 action, quint32 spaceID, quint32 itemID, const char *what) const;
    // Runs `step`; an exception is logged as "Failed to " + `what` with its text.
    static bool guarded(const char *what, const std::function<void()> &step);
    // Emits a copy of the event for the history and releases the event.
    void emitHistoryEvent(AEvent *event);
    void createSpaceDeletedDialog(quint32 invID, quint32 msgID, const QString &msg);
    void createDeclinationDialog(quint32 invID, quint32 msgID, const QString &msg);
    void setSideBarWidgetSpaceDetails(quint32 spaceID);
    void setHistoryProxy(QAbstractItemModel *proxy);
    void showVersionExpiredHint();
    void showStopSyncMessage(const QString &spaceName, const QString &path);
    void twinNotice(quint32 spaceID, const QString &path, const QString &name, const char *text);
    int storedInvitationCount();

    // ---- The dialogs the controller opens (CMainController_Dialogs.cpp). Each is the one place a
    // dialog is made; it runs through the modal seam, which tests answer.
    int runRenameDialog(
        quint32 spaceID, quint32 parentFID, const QString &currentName, int type, QString &newName);
    int runNewFolderDialog(quint32 spaceID, quint32 parentFID, QString &name);
    // The kick of the member selected on the members page: from his one removable space, or the
    // one chosen.
    void kickFromMembersPage();
    // The row of the space chosen to remove a member from, -1 when cancelled.
    int runKickSpaceDialog(const QString &userName, const QStringList &spaceNames, const QString &current);
    // The depot dialog for the login of a space of the own account reached with access details
    // of its own; every space here reached with the same ones takes the new login.
    void runSpaceDepotDialog(const CSpaceEntry &entry, const SpaceDepotAccess::TOwnDepot &depot,
        const QString &name, const CPSSFile *accessFile);
    // Shows the conflict dialog of a file without blocking the window behind it (the person may
    // open the versions first); takes the versions over. The answer is handled by
    // onConflictAnswered.
    void showConflictDialog(
        quint32 spaceID, quint32 fileID, const QString &fileName, QList<CVersionEntry *> versions);
    // 66 resolves with the version chosen, 1 ignores the conflict, anything else does nothing; the
    // conflict is read again first, it may have been settled while the dialog was open.
    void onConflictAnswered(quint32 spaceID, quint32 fileID, int answer, quint32 chosenVersionID);
    // The names of the devices that made the versions, by creator id, from the members model.
    static QHash<QString, QString> deviceNamesOf(quint32 spaceID, const QList<CVersionEntry *> &versions);
    int runVersionCommentDialog(const QString &spaceName, const QString &fileName, QList<QString> &users,
        QString &message, bool readOnly);
    int runSpaceCommentDialog(
        const QString &spaceName, QList<QString> &users, QString &message, bool readOnly);
    int runPublishDialog(const QString &spaceName, const QString &fileName, const QString &details,
        QString &message, bool readOnly);
    // The profile dialog: the six values in, the edited ones out; the dialog result.
    int runProfileDialog(QMap<QString, QString> &values, const QString &spaceName, const QString &userName);
    void runSpaceWizard();
    void runMemberWizard(const QString &spaceName, quint32 spaceID);
    void runSettingsWindow();
    void runUpdateDialog();
    void runSendLogDialog();
    // Whether a modal dialog may run: not when the controller keeps a hidden window of its own
    // (a core built without a window), where nobody could answer it.
    bool dialogsAllowed(const char *what) const;
    // The space dialogs, made here on first need (the dialogs' one place).
    CDialogLeaveSpace *leaveDialog();
    CDialogDeleteSpace *deleteDialog();
    CDialogStopSync *stopSyncDialog();
    // One notice per invitation of a space deleted on the server; the controller keeps it until answered.
    CDialogSpaceDeletedOnServer *spaceDeletedDialog(quint32 invID);
    // The dialogs and controllers made once by the constructor, with their connections.
    void createDialogs();

    CMainFormBase *m_Form;
    // The window the controller made itself when it was given none.
    CMainFormBase *m_OwnForm;
    CFileModelController *m_FileModelController;
    CSpaceController *m_SpaceController;
    CUserModelController *m_UserModelController;
    CVersionModelController *m_VersionModelController;
    CHistoryModelController *m_HistoryModelController;
    CGUIFileEventBuffer *m_GuiEventBuffer;
    CGenerateEvent *m_EventGenerator;
    CGUIRefreshCycle *m_RefreshCycle = nullptr;
    CDBSpaceModelAPI *m_DataBase = nullptr;

    // The side pages and the tip window, all children of the window.
    CSideWindowSharedSpaceInfo *m_SpaceInfo = nullptr;
    CSideWindowSpaceUser *m_SpaceUsers = nullptr;
    SideWindowHistoryDownloadInfo *m_Downloads = nullptr;
    SideWindowHistoryUploadInfo *m_Uploads = nullptr;
    CSideWindowSharedSpaces *m_SharedSpaces = nullptr;
    SideWindowUserDevices *m_Devices = nullptr;
    CSideWindowInvitationProfile *m_InvitationProfile = nullptr;
    CSideWindowInvitationsList *m_InvitationList = nullptr;
    CSideWindowNoInformation *m_NoInformation = nullptr;
    CToolTipWidget *m_ToolTip = nullptr;

    QMutex m_NoticeGuard;
    // Since the last notice of a proxy that asks for a login (invalid: none yet).
    QElapsedTimer m_ProxyNotice;
    static constexpr qint64 cProxyNoticeIntervalMs = 30 * 60 * 1000;
    QHash<quint32, CDialogDeleteSpace *> m_SpaceDeletedDialogs;
    CDialogDeleteSpace *m_DeleteDialog = nullptr;
    CDialogLeaveSpace *m_LeaveDialog = nullptr;
    CDialogStopSync *m_StopSyncDialog = nullptr;
    CDialogRename *m_RenameDialog = nullptr;
    CDialogCreateNewFolder *m_NewFolderDialog = nullptr;
    CDialogEditSpaceProfile *m_ProfileDialog = nullptr;
    CDialogUpdate *m_UpdateDialog = nullptr;
    CDialogSendLogFiles *m_SendLogDialog = nullptr;
    CAdminPanel *m_AdminPanel = nullptr;
    CDialogEditWebDavDepot *m_SpaceDepotDialog = nullptr;
    // The window of the request being handled, when not the main window (dialogOwner).
    QPointer<QWidget> m_DialogOwner;
    // The spaces (global ids) whose login the space depot dialog changes.
    QStringList m_SpaceDepotSpaces;
    // The services the dialogs are given; they outlive every dialog made here.
    std::unique_ptr<CArchiveMaintenance> m_ArchiveMaintenance;
    std::unique_ptr<CDepotAccessKeys> m_DepotAccessKeys;
    std::unique_ptr<CEntryNameLookup> m_EntryNames;
    std::unique_ptr<CFileShower> m_FileShower;
    CController *m_Wizard = nullptr;
    CControllerFileCopy *m_FileCopy = nullptr;

    int m_InvitationTimerID = 0;
    int m_InvitationProgress = 0;

    QMenu *m_TrayMenu = nullptr;
    CAnimatedTray *m_Tray = nullptr;
    QAction *m_ShowAction = nullptr;
    QAction *m_QuitAction = nullptr;

    QDateTime m_LastRedirectWarning;
    quint32 m_LastSpaceID = 0;
    // The conflict dialog on screen (one at a time) and the file it is about.
    QTimer *m_DetailsRefresh = nullptr;
    QPointer<CDialogSolveConflict> m_ConflictDialog;
    quint32 m_ConflictSpaceID = 0;
    quint32 m_ConflictFileID = 0;
    bool m_SpaceLimitShown = false;
    bool m_Quitting = false;
    int m_Connections = 0;

    mutable QMutex m_LockedMutex;
    QList<CLockEntry> m_LockedFiles;
};
