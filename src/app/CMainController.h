#pragma once

#include "QV2DataModules/CRightMap.h"
#include "ReaderWriter/ReaderWriter/CTransferManager.h"
#include "ReaderWriter/HostServerCom/CNetworkSettings.h"
#include "ReaderWriter/RegServerCom/CInvitationData.h"
#include "cryptography/CBlobConverter.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QModelIndexList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

class AEvent;
class CFileModelController;
class CGenerateEvent;
class CGUIFileEventBuffer;
class CGUIRefreshCycle;
class CHistoryModelController;
class CMainFormBase;
class CSpaceController;
class CUserModelController;
class CVersionModelController;
class InvitationInfo;

// The GUI thread's controller between the main window, the models and the
// core. The least the program needs until the main controller is built: it
// declares every signal and slot the core connects; the message box, the
// device-not-found notice and the password prompt are real, quit() asks the
// core for an orderly end, and the other slots log what they were asked
// (questions answer "cancelled").
class CMainController : public QObject
{
    Q_OBJECT

public:
    CMainController(CMainFormBase *form, CFileModelController *fileModelController,
        CSpaceController *spaceController, CUserModelController *userModelController,
        CVersionModelController *versionModelController, CHistoryModelController *historyModelController,
        CGUIFileEventBuffer *guiEventBuffer, CGenerateEvent *eventGenerator);
    ~CMainController() override;

    CMainFormBase *getForm() const { return m_Form; }

    // The types this controller's signals carry through queued connections; any thread, any number of times.
    static void registerMetaTypes();

public slots:
    // Modal information (0), warning (1) or critical (2) box with the given standard buttons and
    // no default button; answers the button pressed. Any other type shows nothing and answers 0.
    int onShowMessageBox(QString title, QString msg, int type, int buttons);
    // Tray message (logged until the tray exists).
    void onShowMessage(quint32 type, QString msg, quint32 spaceId, quint32 interval);
    // Asks for a password; ok tells whether the user confirmed.
    QString onGetPassword(QString text, bool &ok);
    // Ends the program from the GUI side: asks the core for its orderly end.
    void quit();
    void onSystemVersionExpired(bool expired);
    // Modal critical box: this installation was deleted on the server.
    void onSystemDeviceNotFound();

    void onProxyAuthenticationFailed();
    void onGotDeclination(quint32 invID, quint32 msgID, QString msg);
    void onGotSpaceOnServerDeleted(quint32 invID, quint32 msgID, QString msg);
    void onEmailChangeSuccess(QString email);
    void onSpaceDepotStateChanged(
        quint32 spaceID, quint64 trafficLimit, quint64 trafficUsed, quint64 depotLimit, quint64 depotUsed);
    void onFileEventDelayed(
        quint32 spaceID, quint8 eventType, QString path, QString name, CBlobConverter::TConvertError error);
    void onSpaceDeleted(quint32 spaceID);
    void onTestFailed(QString message);
    void onServerUnsafe(QString message);
    void onServerIncompatible(QString message);
    void onFileDelayed(quint32 spaceID, QString path, QString name, quint32 reason);
    void onFileUnDelayed(quint32 spaceID, QString path, QString name, quint32 reason);
    void onPathInvalid(quint32 spaceID, QString path, QString name);
    void onSystemNoNewMessagesOnServer();
    void onSpaceRootPathChanged(quint32 spaceID, QString newSpaceRootPath, QString oldSpaceRootPath);
    void onInvalidSpaceRootPath(quint32 spaceID, QString spaceRootPath);
    void onShowNoDataForRestoreOnServer(quint32 spaceID);
    void onSpaceCreating();
    void onInviteMembers(bool rightSite, QString spaceName, quint32 spaceID);
    void onGetDeleteSettings(quint32 spaceID, QString spaceName, bool online);
    bool onGetDeleteLocallySettings(quint32 spaceID, QString spaceName, bool &delInFS);
    void onRecoverSpace(quint32 spaceID, QString spaceName);
    void onGotInvitation();
    void onLocalUserRightsChanged(quint32 spaceID, quint32 newRights);
    void onShowVersionDownload(QModelIndex index);
    void onShowKickMessage(quint32 spaceID, QString userName, QString spaceName);
    int onShowPublishDialog(
        QString spaceName, QString fileName, QString details, QString &message, bool readOnly);
    int onShowAddCommentDialog(QString spaceName, QList<QString> &users, QString &message, bool readOnly);
    int onShowVersionCommentDialog(
        QString spaceName, QString fileName, QList<QString> &users, QString &message, bool readOnly);
    void onShowLeaveMessage(quint32 spaceID, QString userName, QString spaceName);
    void onShowOfflineWarning();
    void onShowSpaceStatusInfo(QString spaceName, QString depotState);
    void onGUISpaceReset();
    void createUserKickedDialog(quint32 invID, quint32 msgID, QString msg);
    void onUpdateAvailable();
    QString onSelectPSS();
    void onDataBySpaceID(quint32 spaceID);
    void onNotificationThreadResult(qint32 result, QString message);

signals:
    // Relays and notices towards the main window.
    void doRWTransferCounts(quint32 uploads, quint32 downloads);
    void doTransferCounts(quint32 uploads, quint32 downloads);
    void spaceDeletedForUsers();
    void giveRightForSpace(quint32 spaceID, CRightMap::ERightFlags rights);
    void doCopyFiles(QList<QString> toAddPaths, quint32 spaceID, QString sourcePath, QString targetPath,
        QString spaceRoot);
    void doActnSyncAllSpaceOn();
    void doUserSpaceChanged(quint32 spaceID);
    void doUpdateEventOutProgress(quint32 count);
    void doUpdateEventInProgress(quint32 count);
    void doEventInFinished(quint32 eventType);
    void doEventOutStarted(quint32 eventType);
    void doShowRecoverSpace(QString pss);
    void doMessageCountChanged(quint32 count);
    void doEMailChangeFinished(qint32 result);

    // User actions towards the supervisor and the core.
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
    void doForceArchiveJob(quint32 spaceID, QString path, QString fileName, quint32 fileID);
    void doUnPublishVersion(
        quint32 spaceID, quint32 versionID, quint32 fileID, QString path, bool forEmptyTrash);
    void doSendSpaceEMail();
    void doPublishVersion();
    void doShowVersionDetails();
    void doShowInFileSystem(quint32 fileID, quint32 spaceID, bool isTrashed);
    void doSendInvitationToThread(CInvitationData invitation);
    void doNewEMail(QString email);

private:
    void logNotAvailable(const char *what) const;

    CMainFormBase *m_Form;
    CFileModelController *m_FileModelController;
    CSpaceController *m_SpaceController;
    CUserModelController *m_UserModelController;
    CVersionModelController *m_VersionModelController;
    CHistoryModelController *m_HistoryModelController;
    CGUIFileEventBuffer *m_GuiEventBuffer;
    CGUIRefreshCycle *m_RefreshCycle = nullptr;
    CGenerateEvent *m_EventGenerator;
};
