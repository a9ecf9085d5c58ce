#pragma once

#include "IniFile/CSpaceCookie.h"
#include "ReaderWriter/HostServerCom/AProtocol.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "ReaderWriter/ReaderWriter/CTransferManager.h"
#include "RegServerCom/CInvitationData.h"
#include "RegServerCom/IRegServerCom.h"
#include "cryptography/CBlobConverter.h"
#include "dbapi/CDBNotificationMessageEntry.h"
#include "history/CHistoryFactory.h"
#include "history/CHistoryRelay.h"
#include "spaceTypes/CRightMap.h"
#include "spaceTypes/EInvitationType.h"
#include "threading/CLogThrottle.h"

#include <QByteArray>
#include <QDateTime>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QModelIndexList>
#include <QObject>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <memory>

class AEvent;
namespace CFolderTrust {
struct SFinding;
}
class CDBSpaceModelAPI;
class CDBVersionMetaEntry;
class CEventUserJoined;
class CEventUserMetaData;
class CEventUserMetaDataBulk;
class CEventsUser;
class CEventVersionNewMeta;
class CGenerateEvent;
class CGUIFileEventBuffer;
class CRegServerThreads;
class CSpaceController;
class CSpaceDeleterThread;
class CTransferUrl2;
class CPSSFile;
class CXMLReader;
class CWatchDog;
class ICoreViews;
class IDesktopLauncher;
class ITransferData;
class InvitationInfo;
// Received member events.
class CEventUserInvite;
class CEventUserKicked;
class CEventUserLeaves;
class CEventUserRightsChanged;

// The one long-lived object of the GUI thread that ties the running program together: it owns the
// services of the GUI thread, wires the GUI, the models, the supervisor and the registration-server
// relay to each other, queues the supervisor's start and takes the program down in order.
// Questions to the user are its signals with a result or reference parameters: they are connected
// directly to the main controller in the same thread, so the answer is there when the emit returns.
class CCore : public QObject
{
    Q_OBJECT

public:
    // Takes over the space controller and the views (the program's, over its item models).
    CCore(int startMode, CSpaceController *spaceController, ICoreViews *views);
    ~CCore() override;

    // The buttons of a question the core asks (doShowMessageBox), numbered as the message boxes
    // number them (the program checks that they agree).
    enum EBoxButton : int
    {
        eBoxOk = 0x00000400,
        eBoxHelp = 0x01000000,
        eBoxYes = 0x00004000,
        eBoxNo = 0x00010000,
        eBoxCancel = 0x00400000
    };

    // The types the core's signals carry across threads, registered once.
    static void registerMetaTypes();

    // Called once by the start-up when its start-up event arrives in the running event loop.
    bool startFileCore();
    // The core's own database access object, created on first use (GUI thread).
    CDBSpaceModelAPI *dataBase();
    // The registration client the core's own requests use (GUI thread), not owned; null (the
    // default) lets the core make its own. Tests hand in a client of their own.
    void setRegServerCom(IRegServerCom *client);
    // The client in use: the one set, else the core's own, made on first use.
    IRegServerCom *regServerCom();
    // Ends the registration-server threads; the start-up's termination step, before it deletes us.
    void stopApplication();
    void addActiveSpacesToHistory();

    // Account and system state.
    void getCryptedPW(const QString &password, QByteArray &out);
    // Repairs the exchange folders and cookie files of the active spaces.
    bool checkSpaces();
    // Every space must belong to the registered user and know this device.
    void UserAndDeviceConsistencyCheck();

    // Members: a join event becomes a member record of its space (with its device and profile
    // values); the space's first member becomes its owner. False when it could not be recorded.
    bool addMemberToSpace(CEventUserJoined *newJoin);

    // Members: rights, kicks and received metadata.
    // Another member's received metadata values, stored under the member of the event's user
    // name in the space of its global id. False when the event names no known space or member
    // or (single form) has no type or name; the bulk form skips entries without type or name.
    // Neither keeps nor releases the event.
    bool updateUserMetaData(CEventUserMetaData *event);
    bool updateUserMetaDataBulk(CEventUserMetaDataBulk *event);
    // The member a received event names: exact user name, not kicked, in the local space of the
    // global id (found into spaceID); 0 when there is none or an id is empty.
    quint32 receivedMetaMember(const QString &globalSpaceID, const QString &userName, quint32 &spaceID);
    struct SMemberMetaValue
    {
        QString type;
        QString name;
        QString value;
    };
    // Writes the values in order (an empty value deletes its row); a failure is logged and ends
    // the store.
    void storeMemberMeta(quint32 spaceID, quint32 memberID, const QList<SMemberMetaValue> &values);
    // A selected members row as its ids (space, member); false for a row of no model.
    static bool selectedMemberIDs(const QModelIndex &index, quint32 &spaceID, quint32 &userID);
    // Whether the local user's rights hold the needed right.
    static bool localUserMayManageMembers(quint32 localRights, CRightMap::ERightFlag needed);
    // Whether the space keeps an active administrator when the member (its rights and status)
    // gets newRights (staysMember) or is removed, with activeAdmins active administrators now.
    static bool keepsAnAdministrator(
        quint32 currentRights, int currentStatus, bool staysMember, quint32 newRights, quint32 activeAdmins);
    struct SManagedMember
    {
        quint32 spaceID = 0;
        quint32 userID = 0;
        QString userName;
        QString globalUserID;
        quint32 rights = 0;
        int status = 0;
        quint32 activeAdmins = 0;
        // The local user's own row, and the space's owner: neither is removed by a kick.
        bool local = false;
        bool owner = false;
    };
    // The member the local user means to change, read when the local user is an active member
    // of the space holding the needed right; false (logged) otherwise or for a missing member.
    bool readManagedMember(
        quint32 spaceID, quint32 userID, CRightMap::ERightFlag needed, SManagedMember &member);

    // Received member events: what other members' devices say about the space's members.
    // Removes a handled incoming event's row; counts it as finished for the GUI unless this
    // device made it in a space that is not being joined.
    void deleteEventFromDB(AEvent *event);
    // A received removal or leave of a member (the dispatch checked its creator). Neither keeps
    // nor releases the event.
    void updateUserDataKicked(CEventUserKicked *event);
    void updateUserDataLeaves(CEventUserLeaves *event);
    // Received member events held back until the member they are about is known here; they are
    // applied when its join arrives.
    int pendingMemberEventCount() const { return m_PendingMemberEvents.events.size(); }

    // Member and file services of the space slots.
    bool checkSpaceOnline(quint32 spaceID);
    void initializeTransferProgress();

    // Spaces: errors and state, activation, depot type.
    // Changes the space's host-error state and/or local error code (-1 leaves one unchanged),
    // writes the history entry and takes the space out of or back into the log polling. True
    // when something was changed.
    bool addSpaceError(quint32 spaceID, qint32 state, qint32 error, QString type, QString name,
        QString message, bool resolved);
    // Removes the file-system error rows of all spaces.
    bool resetFileSystemSpaceErrors();
    // Sync status 0 and the space's work starts; nothing for a space the model does not know.
    void activateSpace(quint32 spaceID);
    // 1 QV1, 2 QV2, 3 WebDAV, 4 WebDAVS, 5 personal hosting server; 0 for any other URL type.
    quint32 getDepotTypeFromTransferUrl(const CTransferUrl2 &url) const;

    // Files, versions and transfers.
    // The desktop the file slots open and reveal files with, not owned; null (the default) is
    // the desktop of this platform. Tests hand in a launcher of their own.
    void setDesktopLauncher(IDesktopLauncher *launcher) { m_DesktopLauncher = launcher; }
    // The space and state of a listed transfer, as its start announced them; found false for a
    // transfer the core has not seen start.
    struct STransferRow
    {
        quint32 spaceID = 0;
        quint32 state = 0;
    };
    STransferRow transferRow(const QString &globalID, bool &found) const;
    // The host-error states a transfer that makes progress proves ended: any transfer shows the
    // space reachable and its traffic allowed, an upload also that it may be written.
    static bool progressEndsSpaceState(quint32 state, bool upload);
    // Recipients of a notification e-mail: exactly one address, or one user name with no
    // separator, blank or control character in it.
    static bool isMailRecipient(const QString &address);
    static bool isUserNameRecipient(const QString &name);
    // The name of a version's public copy: the global version id, "P" and the file's suffix
    // after a dot; empty when the id or the result is no safe file name.
    static QString publicFileName(const QString &globalVersionID, const QString &fileName);
    // What a drop of local files hands to the copy: the folder of the first item (ending in
    // "/") and each item's path below it ("/" and the rest). Items that are no local file or
    // lie outside that folder are left out. False when nothing is left.
    // A global id kept as bytes, as text: its bytes up to the first zero byte.
    static QString globalIDText(const QByteArray &bytes);
    static bool droppedFilePaths(
        const QList<QUrl> &urls, QString &sourceFolder, QList<QString> &relativePaths);

    // Spaces: creating and joining from a space access file, depot resolution and keys.
    enum ESpaceDepotResolution
    {
        eDepotUnchanged,
        eDepotChanged,
        eDepotRefused
    };
    // The new local space id, 0 when the space was refused or could not be made.
    quint32 createNewSpace(QString spaceFile, bool isNewCreated, QString localPath, bool isExistingFolder,
        const QMap<QString, QVariant> &userMetas);
    // Settles the access key of a space on a WebDAV depot or a personal server (types 3 to 5).
    ESpaceDepotResolution resolveSpaceDepot(CPSSFile &pss, quint32 depotType, bool isNewCreated);
    // The key file for a space on another member's WebDAV depot.
    bool createRemoteSAKFile(const CPSSFile *pssFile, bool overwrite);
    // Whether the qualified owner name names the local user.
    static bool isOwnSpace(const QString &globalOwnerName);
    // A space or owner name as one folder name: no separators, no "." or "..", bounded length.
    static QString safeSpaceFolderName(const QString &name);
    // The cookie of this device for the space folder at root.
    static CSpaceCookie makeSpaceCookie(const QString &root, const QString &globalSpaceID);
    // The local user joins the space: member record, local member of the space, the local user's
    // rights, the recorded join event, and the space opened or made read-only by the rights. An
    // empty former global user id gives a new one. Never null; the caller hands the event over
    // and releases it (handOverOwnEvent).
    CEventUserJoined *createOwnJoinEvent(quint32 spaceID, CRightMap::ERightFlags rights,
        const QString &formerGlobalUserID, const QString &registrationEMail);
    // The local user's own metadata values of one type in the space, applied to the local member
    // at once and recorded as one bulk event; null only when building failed before the event
    // existed. The caller hands the event over and releases it (handOverOwnEvent).
    CEventUserMetaDataBulk *createOwnUserMetaDataBulkEvent(
        quint32 spaceID, const QString &type, const QMap<QString, QVariant> &metas);
    // The local user of the space becomes that member row of it (found by the event's global
    // user id).
    void updateUserInTblSpace(CEventUserJoined *event);
    // Wakes the message builder with a guarded copy when the event was recorded (it has its row
    // id), then releases the event.
    void handOverOwnEvent(AEvent *event);

    // A recovery that keeps the old folder: the first free backup name beside it ("_backup", then
    // "_backup_1", "_backup_2", ...); empty when the path names no folder to move.
    static QString recoveryBackupPath(QString spacePath);
    // Removes the space's access file; false when there is none or it cannot be removed.
    bool deletePSSFile(QString globalSpaceID);
    // The remote key of a space on another member's WebDAV depot (types 3 and 4).
    bool saveRemoteSAKFile(const QString &globalSpaceID, quint32 depotType, quint32 authentication,
        quint32 logPageSize, bool overwrite);
    // A space reached with depot access details of its own takes new ones: its record (user
    // name and password encrypted), its access file, for WebDAV its remote key, and the running
    // transfers start again with them. False when the record could not be updated (then nothing
    // else changed).
    bool applySpaceDepotData(const QString &globalSpaceID, const QString &url, quint32 depotType,
        const QByteArray &encryptedUser, const QByteArray &encryptedPassword, quint32 authentication,
        quint32 logPageSize);

    // What the program shows the core in: its main controller, taken over by the core and deleted
    // in its place of the teardown. Null when the GUI does not run.
    void setFrontEnd(QObject *frontEnd);
    QObject *frontEnd() const { return m_FrontEnd; }
    // The buffer of the file events the views show (lives in the core's thread); null without GUI.
    CGUIFileEventBuffer *getGuiEventBuffer() const { return m_GuiEventBuffer; }
    // The registration-server relay (a child of the core).
    CRegServerThreads *regServerThreads() const { return m_RegServerThreads; }
    CSpaceController *spaceController() const { return m_SpaceController; }
    // The generator of the user's file, trash and version commands (lives in the core's thread).
    CGenerateEvent *getEventGenerator() const { return m_EventGenerator; }
    const CHistoryFactory &historyFactory() const { return m_HistoryFactory; }
    // Writes the event into the history and, when it is shown there, puts it at the top of the
    // message list. Neither keeps nor releases the event.
    void addEventToDB(AEvent *event);
    // Space deleters still running (a finished one is freed from the event loop).
    int spaceDeleterCount() const { return m_SpaceDeleters.size(); }
    // Deletions on hosting servers whose answer has not arrived yet.
    int pendingServerDeletionCount() const { return m_ServerDeletions.size(); }
    // The folder a deleted space's folder on a WebDAV depot is renamed to: its last path
    // segment with "_deleted" appended, beside it. False for a URL that names no folder of its
    // own (the depot root).
    static bool deletedSpaceFolderUrl(const CTransferUrl2 &source, CTransferUrl2 &destination);

public slots:
    void onLogLevelChanged(quint32 level);

protected slots:
    // Account and system state.
    void onDebugLevelChanged(quint32 debuglevel);
    void onSyncStateChanged(CNetworkState::ESyncState state);
    void onSyncNow(bool user_request);
    void onStopSyncOnFailure(bool stopOnFailure, bool showAgain);
    void onOne2OneSupport();
    void onHistoryPatternChanged(QString pattern, quint32 index);
    void onSystemVersionExpired(bool isExpired, QString updateUrl);
    void onSystemDeviceNotFound();
    void onSystemAccountNotActive(bool accountNotActive);
    void onSystemPasswordIncorrect(bool isPasswordWrong);
    void onLoginSuccessful(ITransferData *data);
    void getBalancedRegServerURL(bool repoll);
    void onBalanceRegServerURLFinished(ITransferData *data);
    void onBalanceRegServerURLFinishedRepollInvitations(ITransferData *data);
    void onGetNewBalancedRegServerURL();
    void onSendTransferManagerInitialized();
    QString getXMLValue(QDomDocument &dom, QString nodeName);
    // Orderly end of the program.
    void quit();

    // Spaces, members, invitations, files, versions and transfers.
    void onFileEvent(AEvent *newEvent);
    void onSpaceRootPathChanged(quint32 spaceID, QString newSpaceRootPath, QString oldSpaceRootPath);
    void onInvalidSpaceRootPath(quint32 spaceID, QString spaceRootPath);
    void onReactiveDelaySyncSpaceGUI(quint32 spaceID);
    void onRecoverSpace(QString globalSpaceID, bool deleteSpaceFolder);
    void onUpdateUserInSpaceModel(CEventUserJoined *newJoin);
    void onDeleteUser();
    void onFileDeleteLocally();
    void onGetSelectedMembersToKick(QModelIndexList indList);
    void onFileSelectedInTreeView(quint32 iFileID, quint32 iSpaceID, quint32 iParentFolderID);
    void onPasteFileFolder();
    void onVersionOpen(quint32 spaceID, quint32 fileID, quint32 versionID, QString filePath);
    void onVersionOpenWith(quint32 spaceID, quint32 fileID, quint32 versionID, QString filePath);
    void onVersionDownload(quint32 spaceID, quint32 fileID, quint32 versionID, QString filePath);
    void onFileOpen(quint32 spaceID, quint32 fileID, quint32 versionID, QString filePath);
    void onFileOpenWith(quint32 spaceID, quint32 fileID, quint32 versionID, QString filePath);
    void onFileDownload(quint32 spaceID, quint32 fileID, quint32 versionID, QString filePath);
    void onCopyFileFolder();
    void onSpaceCreating();
    void onEditProfile(quint32 spaceID, quint32 userID, QMap<QString, QVariant> newUserMetas);
    void onAddComment(quint32 spaceID, quint32 fileLocID, QString comment, QString path,
        QStringList usersName, QString fileName);
    void onActivateSpace(quint32 spaceID);
    void onNewSpaceByPSS(QString fileName);
    void onSelectedVForAddComment(quint32 spaceID, quint32 versionID, quint32 fileID);
    void onSelectedFForDelete(quint32 spaceID, quint32 fileID);
    void onCreateNewSpace(QString iSpaceFile, bool isNewCreated, QString iMyPathToTheSpace,
        bool isExistingFolder, quint32 &outSpaceID, bool inviteAllOwnDevices, bool inviteFutureDevices);
    void onSpaceDeleteFinished(quint32 spaceID, quint32 result, QString spaceName, QString spaceURL);
    void onSpaceDeleteFinished(quint32 spaceID, quint32 result, QString spaceName);
    void onMoveFinished();
    void onMoveFailed();
    void onInternalError(AProtocol::TInternalErrorType error);
    void onProxyAuthenticationFailedSpaceDelete();
    void onTimeOut();
    void onDeleteDirectorySuccessful();
    void onSpaceDeleteLeave(quint32 spaceID, bool delInFS, bool delInArch, bool delFrServer);
    void onDeleteSpaceOnServer(quint32 spaceID, bool delInFS, bool delInArch, bool delFrServer);
    void onSpaceDeletedOnServer(quint32 spaceID, bool delInFS, bool delInArch);
    void onInviteMembers(bool rightSite);
    void onNewBlobInProgress(quint32 msgID, quint32 spaceID, QString globalVersionID, QString fileName,
        qint64 size, quint32 state);
    void onReadyToJoinSpace(quint32 space, CRightMap::ERightFlags rights, QString oldGlobID);
    void onNotAllowedToJoinSpace(quint32 spaceID);
    void onNewUserEvent(AEvent *newEvent, quint32 retry);
    void onNewUserEvent(AEvent *newEvent);
    void onSynchronizerExchangeError(quint32 SpaceID, quint32 eventID, QString fileName);
    void onFileEventDelayed(
        quint32 spaceID, quint8 eventType, QString path, QString name, CBlobConverter::TConvertError error);
    void onMessageDeleteAll();
    void onMessageDeleteSelected(QList<quint32> rows);
    void onMessageMarkAllAsRead();
    void onFatalParserError(quint32 spaceID);
    void onMessageSearchMsgTxt();
    void onMessageSearchUser();
    void onMessageSearchSpace();
    void onMessageSearchAll();
    void onMessageSearchDownload();
    void onMessageSearchUpload();
    void onMessageSearchError();
    void onSetRight(CRightMap::ERightFlags right, QModelIndexList indList);
    void onToRecoverSpaceDeleted(quint32 spaceID, quint32 result, QString spaceName);
    void onDeleteInvitation(quint32 invitationid);
    void onRefuseMessage(InvitationInfo *info);
    void onAcceptMessage(InvitationInfo *info, QString pssFile);
    void onAcceptMessage(InvitationInfo *info);
    void onEmptyTrashFiles(quint32 spaceID, QList<quint32> fileIDs);
    void onAddEventToDB(AEvent *event);
    // Entries another writer stored and committed: shown like the core's own, counted for pruning.
    void onHistoryEntriesStored(QList<CHistoryItem> entries);
    void onResetTransferMessage();
    void onTransferMessage(CTransferManager::TTransferMessage message, QString globalFileID, quint32 spaceID,
        quint32 retryCount, quint32 maxRetrys);
    void onTransferMessage(CTransferManager::TTransferMessage message, QString globalFileID, quint32 spaceID,
        quint32 retryCount);
    void onTransferMessage(CTransferManager::TTransferMessage message, QString globalFileID, quint32 spaceID);
    void onTransferMessage(CTransferManager::TTransferMessage message, QString globalFileID);
    void onSpaceStatusChanged(quint32 spaceID, quint32 status);
    // A message of the space that arrived damaged was given up: one history entry and one
    // window message name what could be read of it.
    void onDamagedMessage(
        quint32 spaceID, QString entry, QString member, QString device, QDateTime time, QStringList files);
    // Such a message read sound at a later look and was taken in after all: told alike.
    void onDamagedMessageArrived(
        quint32 spaceID, QString entry, QString member, QString device, QDateTime time, QStringList files);
    // A package of this device that the depot lost is written again: one history entry.
    void onOwnMessageResent(quint32 spaceID, QString entry, QStringList files);
    // A spell of the space's depot away for a cause the person can act on: its one history line
    // (the source words CDepotAwayCause::historyText gives).
    void onDepotAway(quint32 spaceID, QString text);
    void onSetTransferProgress(QString globalID, qint64 minimum, qint64 maximum, qint64 value);
    void onDeleteFileFinally(quint32 spaceID, quint32 toDelete);
    void onAddFileOrFolder(QList<QUrl> toAddPaths, quint32 parentID, quint32 spaceID);
    void onDeleteSpaceLocaly(quint32 spaceID, QString spaceName);
    void onSpaceToLeave(quint32 spaceID, QString spaceName);
    void onTransferStateChange(quint32 spaceID, bool activate);
    void onInviteOwnUser(quint32 spaceID, bool inviteAllOwnDevices, bool inviteFutureDevices);
    void onShowInFileSys(QString filePath, quint32 spaceID);
    void onSpaceToDelete(quint32 spaceID, QString spaceName);
    void onRecoverSpaceCheck(quint32 spaceID, QString spaceName);
    void onForceArchiveJob(quint32 spaceID, QString path, QString fileName, quint32 fileID);
    void onAutomaticDepotFileChanged(bool isCreatedOrRemoved, QString sender, QString filename);
    void onGotUserKicked(quint32 invID, quint32 msgID, QString msg);
    void onGotInvitation(quint32 invID, quint32 msgID, QString msg);
    void onGotDepotDataChanged(quint32 invID, quint32 msgID, QString msg);
    void onInvitationThreadResult(bool success, EInvitationType invitationType, QString username,
        QString email, quint32 spaceID, CRightMap::ERightFlags rights, QString regservername,
        quint32 localuserid, QString shortmessage);
    quint32 saveNotificationEMailInDB(CDBNotificationMessageEntry entry);
    void onSendSpaceEMail(quint32 spaceID, QString spaceName);
    void onPublishVersion(quint32 spaceID, quint32 fileID, QString fileName, QString path);
    void onUnPublishVersion(
        quint32 spaceID, quint32 versionID, quint32 fileID, QString path, bool forEmptyTrash);
    void onGotSpaceOnServerDeleted(quint32 invID, quint32 msgID, QString msg);
    void onCorrectRestoreID(quint32 spaceID, quint64 restoreID);
    void onShowVersionDetails(quint32 spaceID, quint32 fileID, QString fileName);
    void onDepotDataChanged(QByteArray globalDepotID, QString url, quint32 depotType,
        QByteArray encryptedUser, QByteArray encryptedPassword,
        CNetworkSettings::TAuthentication authentication, quint32 logPageSize);
    // The local user gave one space's depot new access details on this device (its depot dialog,
    // or an access file imported here): for a space reached with details of its own, not with a
    // depot key file of this device, whose editor announces the depot through onDepotDataChanged.
    void onSpaceDepotDataChanged(QByteArray globalSpaceID, QString url, quint32 depotType,
        QByteArray encryptedUser, QByteArray encryptedPassword,
        CNetworkSettings::TAuthentication authentication, quint32 logPageSize);
    void onActivateBrokenSpace(quint32 spaceID, qint32 error);

signals:
    void doEnd();
    void doTryJoinSpace(quint32 spaceID);
    // A join of another device was applied: the events held back for it are due.
    void doHeldEventsDue(quint32 spaceID);
    void doActivateSpace(quint32 spaceID);
    void doExecuteScannJob(quint32 spaceID, QString forPath, QString globalID);
    void doTransferCounts(quint32 uploads, quint32 downloads);
    void doSpaceRootPathChanged(quint32 spaceID, QString newSpaceRootPath, QString oldSpaceRootPath);
    void doInvalidSpaceRootPath(quint32 spaceID, QString spaceRootPath);
    void doShowNoDataForRestoreOnServer(quint32 spaceID);
    void doSpaceSyncActiv(bool online, quint32 spaceID);
    void doShowSynchronizerExchangeError(quint32 SpaceID, quint32 eventID, QString fileName);
    void doFileEventDelayed(
        quint32 spaceID, quint8 eventType, QString path, QString name, CBlobConverter::TConvertError error);
    void doResentNewDownloadUserEvent(AEvent *event, quint32 retry);
    void doSystemVersionExpired(bool expired);
    void doNewInvitationsCount(qint32 count);
    void doDeleteInvitation(quint32 invitationID);
    void doJoinMessage(AEvent *event);
    void doNewEMail(QString email);
    void doManualScannJob(quint32 spaceID, QString forPath, QString globalID);
    void doSyncNowDone();
    void doRemoveTransfersForSpace(quint32 spaceID);
    void doRetrySync();
    void doDeleteFileFinally(quint32 spaceID, quint32 fileID);
    void doAddBlobForDownload(quint32 iSpaceID, QString globalID, QString fileName);
    void doShowVersionDownload(QModelIndex index);
    void doUpdateDownloadFailed();
    void doChangeLogLevel(quint32 level);
    void doExit();
    void doAcceptMessage(InvitationInfo *info);
    void doStartObservingSpace(quint32 spaceID, QString spaceRootPath);
    void doOpenSpaceWizard();
    void doOpenMemberWizard(bool rightSite, QString spaceName, quint32 spaceID);
    void giveRightForSpace(quint32 spaceID, CRightMap::ERightFlags rights);
    void doGetDeleteSettings(quint32 spaceID, QString spaceName, bool online);
    bool doGetDeleteLocallySettings(quint32 spaceID, QString spaceName, bool &delInFS);
    void doRecoverSpace(quint32 spaceID, QString spaceName);
    void doGetLeaveSettings(quint32 spaceID, QString spaceName, bool online);
    void doCopyFiles(QList<QString> toAddPaths, quint32 spaceID, QString sourcePath, QString targetPath,
        QString spaceRoot);
    void doGotInvitation();
    void doShowKickMessage(quint32 spaceID, QString userName, QString spaceName);
    void doShowLeaveMessage(quint32 spaceID, QString userName, QString spaceName);
    void doShowOfflineWarning();
    void doShowSpaceStatusInfo(QString spaceName, QString depotState);
    void doSystemDeviceNotFound();
    void doShowMessage(quint32 type, QString msg, quint32 spaceID, quint32 intervall);
    int doShowMessageBox(QString title, QString msg, int type, int buttons);
    void doActnSyncAllSpaceOn();
    void doGUISpaceReset();
    void doCreateUserKickedDialog(quint32 invID, quint32 msgID, QString msg);
    void doUpdateAvailable();
    QString doSelectPSS();
    QString doGetPassword(QString errorMsg, bool &ok);
    void doUserSpaceChanged(quint32 spaceID);
    void doGetIgnoredSpaces();
    void doUpdateVersionsByPath(quint32 spaceID, QString parentPath);
    void doAddIgnoreSpace(quint32 spaceID);
    void doRemoveIgnoreSpace(quint32 spaceID);
    void doSpacesChanged(quint32 spaceID);
    void doSpacesAdd(quint32 spaceID);
    void doSpaceDeleted(quint32 spaceID);
    void spaceDeletedForUsers();
    void doSendInvitationToThread(CInvitationData invitation);
    void doSendInvitationPollNowToThread(bool repoll);
    void doSendUserKickedToThread(CInvitationData invitation, bool revokeInvitation);
    void doSendDepotDataChanged(quint32 userID, quint32 spaceID, quint32 depotType, QString spaceURL,
        QString username, QString password, CNetworkSettings::TAuthentication authentication,
        quint32 logPageSize);
    void doSendSpaceDeletedToThread(
        QString userWithRegServer, quint32 spaceID, QString spaceName, QString globalSpaceID);
    void doRefuseInvitation(InvitationInfo *info);
    void doPutOnHoldInvitation(InvitationInfo *info);
    void doDeletePublicVersion(quint32 spaceID, QString globalVersionID);
    void doUploadPublicVersion(
        quint32 spaceID, quint32 versionID, QString globalVersionID, QString path, QString fileName);
    void doSendNotificationEMail(quint32 spaceID, quint32 notificationMessageID);
    int doShowPublishDialog(
        QString spaceName, QString fileName, QString details, QString &message, bool readOnly);
    int doShowAddSpaceCommentDialog(
        QString spaceName, QList<QString> &users, QString &message, bool readOnly);
    int doShowAddVersionCommentDialog(
        QString spaceName, QString fileName, QList<QString> &users, QString &message, bool readOnly);
    void doAbortTransfers();
    void doRightsForLocalUserChanged(quint32 spaceID, quint32 newRights);
    void doNewSpaceForPolling(quint32 spaceID);
    void doRemoveSpaceForPolling(quint32 spaceID);
    void doUpdateSpaceView(quint32 spaceID);
    void doEventInFinished(quint32 eventType);
    void doEventOutStarted(quint32 eventType);
    void doUpdateEventOutProgress(quint32 count);
    void doUpdateEventInProgress(quint32 count);
    void doShowRecoverSpace(QString pss);

private:
    // Tests reach the protocol and database members through this one class of their own.
    friend class CCoreTestAccess;

    // One history entry and one notice of a received message given up as damaged, or of one that
    // arrived after all.
    void tellDamagedMessage(quint32 spaceID, bool arrived, const QString &entry, const QString &member,
        const QString &device, const QDateTime &time, const QStringList &files);

    // The connections between the core, the supervisor, the space controller, the relay and the
    // switchboard, in their order; each one is asserted. The views' and the GUI's are the
    // program's (it makes them after the core).
    void connectAll();

    // Parts of creating a space: the folders, cookie, meta row, link and icons after the row
    // (throws on a folder that cannot be made); the join marker of a joined space.
    // Makes the space's folders; `root` tells whether what stands at the root may take them (when
    // not, nothing is made inside).
    void makeSpaceFolders(const CPSSFile &pss, quint32 spaceID, const QString &spaceFolder,
        bool isExistingFolder, CFolderTrust::SFinding &root);
    // Whether a space folder's examination passed; a refusal is logged and told in a box.
    bool trustedSpaceFolder(const CFolderTrust::SFinding &finding);
    void announceJoinMarker(
        quint32 spaceID, const QString &globalSpaceID, const QString &markerID, quint32 rights);
    // A WebDAV space on no depot of the user's: its own remote key, and the transfers start anew.
    void useRemoteDepotKey(CPSSFile &pss, bool overwrite);
    // Deleting a space locally: a deleter in a thread of its own (flags: folder, archive folder,
    // server step, database), and the removal from the model and the database when it is done
    // (for a recovery: the re-creation from the access file).
    void startSpaceDeleter(quint32 spaceID, const QString &spaceName, const QString &globalSpaceID,
        const QString &spacePath, bool inFS, bool inArchive, bool onServer, bool inDB,
        bool forRecovery = false, bool notAllowedToJoin = false);
    void removeDeletedSpace(quint32 spaceID);
    // Whether this device already takes the space away (a deleter runs for it, or its rows wait
    // for the purge): a second word of the same removal then changes nothing.
    bool spaceRemovalUnderWay(quint32 spaceID);

    // Deleting spaces on their hosting servers. Every deletion has a protocol object of its own,
    // freed when its answer has arrived, so that the answers of several deletions never mix; the
    // space's access file goes only when its server has confirmed the deletion.
    struct SServerDeletion
    {
        quint32 spaceID = 0;
        QString spaceName;
        QString globalSpaceID;
        // Own protocol: the space's directory, deleted once the login has answered.
        QString spaceURL;
    };
    // Starts the server step of a finished local deletion; false (logged, the user told) when it
    // could not be started.
    bool startServerDeletion(quint32 result, quint32 spaceID, const QString &globalSpaceID,
        const QString &spaceName, const QString &spaceURL);
    // The deletion the answering protocol object (the sender) belongs to is over: its protocol
    // object is freed and, on success, the access file removed. False for a sender that belongs
    // to no pending deletion (its answer is then not shown again).
    bool endServerDeletion(bool succeeded);
    // Tracks the deletion under its protocol object (tests hand in protocol objects of their own).
    void addServerDeletion(AProtocol *protocol, const SServerDeletion &deletion);
    void showServerDeletionFailure(const QString &text);
    QHash<AProtocol *, SServerDeletion> m_ServerDeletions;
    // Member notices: whether the qualified sender is the space's owner; the local id of the known
    // space a notice is about when it is from the owner, else 0 (logged, the notice removed).
    bool isNoticeFromSpaceOwner(quint32 spaceID, const QString &sender);
    quint32 acceptedMemberNotice(quint32 invID, const QString &msg, const char *kind, CXMLReader &reader);

    QObject *m_FrontEnd;
    CWatchDog *m_WatchDog;
    CDBSpaceModelAPI *m_DataBase;
    CSpaceController *m_SpaceController;
    std::unique_ptr<ICoreViews> m_Views;
    CRegServerThreads *m_RegServerThreads;
    IRegServerCom *m_RegServerCom = nullptr;
    std::unique_ptr<IRegServerCom> m_OwnRegServerCom;
    AProtocol *m_BalanceProtocol;
    AProtocol *m_BalanceRepollProtocol;
    quint32 m_BalanceRequestCount;
    quint32 m_LogLevel;
    QHash<quint32, CSpaceDeleterThread *> m_SpaceDeleters;
    // The global ids of the spaces this run has started to take away: a removal notice that
    // arrives after the space is gone is known as late, not as unknown.
    QSet<QString> m_EndedSpaceGlobalIDs;
    QRecursiveMutex m_Mutex;
    CHistoryFactory m_HistoryFactory;
    // Handed to the supervisor and the main controller for the whole run; released last, once
    // the supervisor has been told to forget them.
    CGenerateEvent *m_EventGenerator;
    CGUIFileEventBuffer *m_GuiEventBuffer;

    // Files, versions and transfers.
    // The retry texts and the host errors of the transfer messages.
    void setTransferMessageText(CTransferManager::TTransferMessage message, const QString &globalFileID,
        quint32 spaceID, quint32 retryCount, quint32 maxRetrys);
    // The host error of a transfer message; emits doSpacesChanged when the state changed.
    void setHostError(quint32 spaceID, qint32 state, int number);
    void askToRestoreSpace(quint32 spaceID);
    // Opening a version: the current-file road's path, "" when the root is lost or the stored
    // folder and name leave the space.
    QString currentFilePath(quint32 spaceID, const QString &folder, const QString &name, bool makeAbsolute);
    void requestDownload(quint32 spaceID, const QString &globalID, const QString &fileName);
    // An own event: its waiting outgoing row, the count of the GUI, its row id and, with
    // wakeBuilder, a guarded copy that wakes the message builder. A failed insert is logged with
    // failureText, counted nowhere, wakes nothing and leaves the event id 0 (false). The event
    // stays the caller's.
    bool recordOwnEvent(AEvent *event, quint32 spaceID, bool wakeBuilder = true,
        const char *failureText = "failed to insert eventout");
    // The two halves of recordOwnEvent, for a caller that commits the row with others first: the
    // row and the event id (none, id 0 and false on failure), then the count and the wake-up.
    bool writeOwnEvent(AEvent *event, quint32 spaceID, const char *failureText);
    void announceOwnEvent(AEvent *event, bool wakeBuilder);
    // The three steps of createOwnJoinEvent, for a caller that commits the join with rows of its
    // own: the event, its rows (inside the caller's transaction; the member's row id out), and
    // what follows the commit (the model's rights, the count, the space opened or read-only, the
    // message when the join was not stored).
    CEventUserJoined *makeOwnJoinEvent(quint32 spaceID, CRightMap::ERightFlags rights,
        const QString &formerGlobalUserID, const QString &registrationEMail, const QString &globalSpaceID);
    bool writeOwnJoin(CEventUserJoined *joined, unsigned int &memberID);
    // writeOwnJoin for the space row the caller inserted in its still open transaction.
    bool writeNewSpaceOwnJoin(CEventUserJoined *joined, unsigned int &memberID);
    // activateSpace for a space whose row and model record are in the active state already.
    void bringActiveSpaceIntoUse(quint32 spaceID);
    void finishOwnJoin(CEventUserJoined *joined, bool joinedFully);
    // addMemberToSpace with the member's row id.
    bool addMemberToSpace(CEventUserJoined *newJoin, unsigned int &userID);
    // The local user's member row in the space (exact name), with its global id; 0 when the
    // space has no such member.
    quint32 localMemberOfSpace(quint32 spaceID, QString &globalUserID);
    // The chosen members' addresses, then their user names, joined by ";"; members whose
    // profile value is no single address are left out.
    QString commentRecipients(quint32 spaceID, const QStringList &usersName);
    // The notification e-mail of a comment to the chosen members, stored and handed to the
    // sender; nothing when no member can be addressed.
    void mailComment(quint32 spaceID, quint32 fileID, const QString &fileName, const QString &comment,
        const QStringList &usersName);
    // Stores a notification e-mail (type 1, status 1; file id 0 names no file) and hands it to
    // the sender; nothing is sent when the row cannot be stored.
    void storeNotificationMail(quint32 spaceID, quint32 fileID, const QString &subject, const QString &text,
        const QString &receivers);
    // The names of the space's members, names with "@" left out.
    QStringList memberNames(quint32 spaceID);
    // Stores a comment or publication of the event's version as the version meta row the event
    // carries (its time stamp, creator and meta id); true when the row was written.
    bool insertVersionMetaOf(CEventVersionNewMeta *event, quint32 versionID, quint32 fileID);
    // When the space observer knows the root is gone: finds it again into root. False (logged)
    // when it stays lost or the search failed.
    bool relocateSpaceRoot(quint32 spaceID, QString &root);
    // The publication row of a version, if it has one.
    bool publishedMeta(quint32 spaceID, const QByteArray &globalVersionID, CDBVersionMetaEntry &entry);
    // Takes the current version of a finally deleted file out of the transfer list.
    void removeTransferOfDeletedFile(quint32 spaceID, quint32 fileID);

    // Received member events.
    // Applies one received member event under the core's mutex; false when it waits for a member
    // not known yet (its row and the hold stay).
    bool applyUserEvent(AEvent *event);
    // Why a received member event is refused ("" when it may be applied); waitForMember is set
    // when it is about a creator or member not known yet.
    QString userEventRefusal(AEvent *event, bool &waitForMember);
    bool applyReceivedJoin(CEventUserJoined *event);
    void applyReceivedInvitation(CEventUserInvite *event);
    void applyRightsChange(CEventUserRightsChanged *event);
    // The events waiting for a member of the space, tried again after a join there.
    void retryPendingMemberEvents(quint32 spaceID);
    // Whether the qualified name of a removal notice names an active member of the space who may
    // remove members.
    bool isMemberRemover(quint32 spaceID, const QString &sender);
    struct SPendingMemberEvents
    {
        QList<AEvent *> events;
        // The holds still kept are released with the core.
        ~SPendingMemberEvents();
    };
    SPendingMemberEvents m_PendingMemberEvents;
    // Received member events refused: a log full of them writes one line a minute per space and
    // reason, and the next line tells how many were held back.
    struct SMemberEventRefusals
    {
        SMemberEventRefusals() { clock.start(); }
        bool admit(const QString &key, int *heldBack) { return lines.admit(key, clock.elapsed(), heldBack); }
        CLogThrottle lines;
        QElapsedTimer clock;
    };
    SMemberEventRefusals m_MemberEventRefusals;

    IDesktopLauncher *m_DesktopLauncher = nullptr;
    // Filled when a transfer starts, so that its progress reports need no database look-up.
    QHash<QString, STransferRow> m_TransferRows;
    // Spaces whose restore the user was asked for in this run.
    QList<quint32> m_SpacesToRestore;

    // Invitations and joining.
public:
    // A member row of a space as the join rule reads it.
    struct SJoinMember
    {
        QString userName;
        QString globalUserID;
        quint32 rights = 0;
        quint32 status = 0;
    };
    enum EJoinRule
    {
        eJoinExistingMember,
        eJoinFirstMember,
        eJoinInvitedMember,
        eJoinAcceptedInvitation,
        eJoinNoInvitation
    };
    struct SJoinRights
    {
        CRightMap::ERightFlags rights;
        EJoinRule reason = eJoinNoInvitation;
    };
    // The rights the local user joins a space with, whatever the space's log offered: an active
    // member already named so (or with the former global id) keeps its rights; the first member of
    // a space without active members takes the offer; anyone else gets at most what the stored
    // invitation of the local user (a member row in state invited) gives, else at most what the
    // accepted invitation's access file gives, else no rights.
    static SJoinRights joinRightsFor(CRightMap::ERightFlags offered, const QList<SJoinMember> &members,
        const QString &localUserName, const QString &formerGlobalUserID, bool hasAccessFile,
        quint32 accessFileRights);

    // The invitation document's numbers: a decimal text that is no number counts as 0, an empty
    // one is whenEmpty.
    static quint32 invitationDocumentNumber(const QString &text, quint32 whenEmpty);
    // The user part of a qualified owner name ("name::server"): up to the first "::".
    static QString invitationOwnerName(const QString &globalOwnerName);

private:
    // joinRightsFor over the space's member rows and this device's access file of the space.
    CRightMap::ERightFlags localJoinRights(quint32 spaceID, const QString &globalSpaceID,
        CRightMap::ERightFlags offered, const QString &formerGlobalUserID);
    // Whether the local user holds the right in the space (as the space model has it).
    bool localUserMay(quint32 spaceID, CRightMap::ERightFlag right);
    // The member row of the space with that local id, with its global id (empty when it has
    // none); false for no such row.
    bool memberOfSpace(quint32 spaceID, quint32 localUserID, QString &globalUserID);
};
