#pragma once

#include "CElidedStatusLabel.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "spaceTypes/CRightMap.h"

#include "ui_frmQuorvexMain.h"

#include <QHash>
#include <QItemSelection>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QModelIndex>
#include <QPair>
#include <QPoint>
#include <QString>
#include <QUrl>

class CAnimatedSideWindow;
class CDialogInvitation;
class CFileModelController;
class CQVButtonLabel;
class CSpaceController;
class CTreeViewFiles;
class CUserModelController;
class CVersionModelController;
class QAbstractItemDelegate;
class QAbstractItemModel;
class QMessageBox;
class QActionGroup;
class QItemSelectionModel;
class QLabel;
class QMenu;
class QProgressBar;
class QSortFilterProxyModel;
class QStatusBar;
class QTableView;

// The program's main window: the spaces, members and messages views, the menus, the tool bar, the
// status bar, the content pages and the side window. A passive view in the GUI thread: it changes
// no data itself, it turns the user's commands into request signals without arguments (the
// receivers read the current selection) and keeps which view, content page and side page show.
class CMainFormBase : public QMainWindow
{
    Q_OBJECT

public:
    // The pages of the view stack; the view combo box lists them at the same indexes.
    enum EStackdWidgetMainWindowIndex
    {
        eSpaces = 0,
        eMembers = 1,
        eMessages = 2,
        eMainWindowIndexCount = 3
    };
    Q_ENUM(EStackdWidgetMainWindowIndex)

    // The status bar's two count bars.
    static constexpr int cStatusbarProgressWidth = 72;
    static constexpr int cStatusbarProgressHeight = 16;
    // First characters of the status texts: those the bar's minimum keeps of a status text (a
    // sync state gets room for all of it first), and those the account of the depots keeps before
    // the count bars narrow (CStatusBarShares).
    static constexpr int cOnlineNarrowestChars = 8;
    static constexpr int cDepotNarrowestChars = 3;

    // The pages of the content stack.
    enum ETopViewIndex
    {
        eTopMainViews = 0,
        eTopInvitationProgress = 1,
        eTopNoInvitations = 2,
        eTopSpaceLimit = 3,
        eTopInformation = 4,
        eTopRecover = 5
    };

    // The pages of the side window.
    enum ESideWindowPage
    {
        eSideSpaces = 0,
        eSideMembers = 1,
        eSideMessages = 2,
        eSideInvitationList = 3,
        eSideInvitationDownload = 4
    };

    ~CMainFormBase() override;

    // Creates the platform's main window without parent; the caller owns it.
    static CMainFormBase *getMainForm();

    // The form, for the controller's wiring and the tests.
    Ui_frmQuorvexMain &form() { return m_Ui; }
    const Ui_frmQuorvexMain &form() const { return m_Ui; }

    // Accessors.
    QAction *getDoSyncAction() const { return m_Ui.actnSyncNow; }
    QAction *getSyncAllOnAction() const { return m_Ui.actnSyncAllSpaceOn; }
    QAction *getSyncAllOfAction() const { return m_Ui.actnSyncAllSpaceOff; }
    QAction *getSpaceAddAction() const { return m_Ui.actnSpaceCreate; }
    QAction *getMemberInviteAction() const { return m_Ui.actnSpaceInviteMember; }
    QAction *getInvitationListAction() const { return m_Ui.actnShowInvitationList; }
    QAction *getPreferencesAction() const { return m_Ui.actnGUIShowPreferences; }
    QActionGroup *getActionGroupUser() const { return m_GroupUser; }
    QActionGroup *getActionGroupRights() const { return m_GroupRights; }
    QModelIndex getCurrentMemberIndex() const;
    int getCurrentPage() const;
    QItemSelectionModel *getMemberSelectionModel() const;
    // The member selected on the members page (empty: none), and the space his row shows.
    QString getSelectedMemberName() const;
    QString getMemberCurrentSpace(const QString &userName) const;
    QTreeView *getVersionTreeView() const { return m_Ui.treeViewVersions; }
    CDialogInvitation *getInvitationDialog() const { return m_InvitationDialog; }
    CAnimatedSideWindow *getSideWindow() const { return m_SideWindow; }
    CTreeViewFiles *getTreeViewFiles() const { return m_FileView; }
    QMenu *getContextMenu() const { return m_ContextMenu; }
    QMenu *getHistorySearchMenu() const { return m_HistorySearchMenu; }
    QStatusBar *getStatusBar() const { return m_StatusBar; }
    CQVButtonLabel *getLockedFilesButton() const { return m_BtnLockedFiles; }
    bool invitationsInProgress() const;

    // Setters, called once each by the controller's construction.
    void setInvitationsView(CDialogInvitation *dialog);
    void setTreeViewFiles(const CTreeViewFiles *view);
    void setFileModel(CFileModelController *controller, const QAbstractItemModel *model);
    void setSpaceModelController(const CSpaceController *controller);
    void setUserSelectionModel(const QItemSelectionModel *selectionModel);
    void setVersionModel(const QAbstractItemModel *model, const QAbstractItemDelegate *delegate);
    void setVersionModelContr(const CVersionModelController *controller);
    void setVersionSelectionModel(const QItemSelectionModel *selectionModel);
    void setHistoryModel(const QAbstractItemModel *model);
    void setTransferViewsForSettings(const QTableView *upload, const QTableView *download);
    void setUserSideWindowSelectionModel(QItemSelectionModel *selectionModel);
    void setProxyRemoveDoubleWithoutIcons(const QAbstractItemModel *model);
    void setUserModelContr(const CUserModelController *controller);

    // Stored layout.
    void readSettings();
    void writeSettings();
    // The Help menu's "Check for Updates" and "Send log files" show only where there is a server
    // to ask (readSettings() calls it).
    void showHelpActionsThatApply();

    // Does nothing here; the platform window accepts the next close once set.
    virtual void setAboutToBeClosed(bool closing);

    // Views, side window and pages (not slots).
    void setSiteText(int page);
    void changeSideWindowState(bool open);
    void hideSideBar();
    void sideBarGoAway();
    void changeViewOption(uint position, const QWidget *widget);
    bool pasteEnabled(quint32 spaceID) const;
    void setSelection(QModelIndex index, EStackdWidgetMainWindowIndex page);
    void setInfoInSideBar(QModelIndex index, bool members);
    void setIndexWidgetForUser(QModelIndex index);
    void setUserDetails(QModelIndex index);
    bool getSelectMemberInSideWindow(QModelIndex &index) const;

    // The status bar's online text.
    QString getStatusText() const;
    // The status bar's account of the depots (a refused login with its links, or the next try of
    // waiting transfers); hidden while empty.
    CElidedStatusLabel *depotStatusLabel() const { return m_LblDepot; }

public slots:
    // Actions.
    void onChangeStatusbarText(QString text);
    // Rich text whose links "space:<id>" ask for that space's depot dialog (doEditDepotOfSpace).
    void onChangeDepotStatus(QString richText);
    // A notice that no desktop service showed (no notification service, no status area): the
    // window says it in its notice box, which shows the latest one (not modal, taking no focus),
    // with the icon of its type (1 a plain notice, 2 a warning, 3 an error).
    void onShowNotice(QString text, int type = 1);
    // What a start found and mended without stopping (a file it set aside): a warning box of its
    // own for each, over the window, not modal and taking no focus, that stays until the person
    // closes it; a later notice never takes its place.
    void onShowStartNotice(QString text);
    void onShowInfo();
    void onMembersInviteTriggered();
    void onSyncButtonClicked(bool checked = false);
    void onSyncNowDone();
    void onActionSyncActivate();
    void onClearSearchField();
    void onVersionsChanged();
    void onEmptyVersionTree();

    // Views, side window and content pages.
    void onChangeView(CMainFormBase::EStackdWidgetMainWindowIndex index);
    void onChangeView(int index);
    void onSetComboBoxSite(int index);
    void onShowSpacePage();
    void onShowMemberPage();
    void onShowMessagePage();
    void onClickedSidebar();
    void onHideSideBarWithMain();
    void onShowInvitationsDownload(int progress);
    void onUpdateInvitationProgress(int value);
    bool showInvitations();
    void onShowNoInvitations();
    void onCloseInvitations();
    void onShowSpaceLimitReached(
        quint32 spaceID, quint64 trafficLimit, quint64 trafficUsed, quint64 depotLimit, quint64 depotUsed);
    void onShowLimitWidget();
    void onCloseDepotWiget();
    void onCloseInformation();
    void onRecoverSpace();
    void onDontRecoverSpace();
    void onShowDialogReenter(QString pssFile);
    void onActionPss(bool checked = false);
    void setBannerBottom(QString url);
    void showBannerBottom(bool show);
    void onPageLoaded(bool ok);
    void onStatusBarSpacesClicked();
    void onStatusBarMembersClicked();
    void onStatusBarMsgClicked();
    void onCustomContextMenuHistorySearch();

    // Files, versions and history.
    void onChooseMenuFiles(bool mainMenu);
    void onCustomContextMenuFile();
    void onChooseMenuVersions(bool mainMenu);
    // The version actions' states from the chosen version (and the member's rights).
    void updateVersionActions();
    void onCustomContextMenuVersions(QPoint point);
    void onChooseMenuHistory(bool mainMenu);
    void onCustomContextMenuHistory();
    void onChooseContextForMainMenu();
    void onSpaceClicked(QModelIndex index);
    void onOpenNode(QModelIndex index);
    void onResetLastSpace();
    void onSetVersionModelFileIDs(QList<QPair<quint32, quint32>> files);
    void onSectionResized(int logicalIndex, int oldSize, int newSize);
    void onHistoryPatternChanged();
    void onHistoryClicked(QModelIndex index);
    void onHistoryMarkSelectedAsRead();
    void onHistoryDeleteSelected();
    void onShowInFileTree();
    void onShowWebView(QString content);

    // Members, rights and user details.
    void onRowsInserted();
    void onUserModelDataChanged(QModelIndex topLeft, QModelIndex bottomRight);
    void onSpaceDeletedForUsers();
    void userSpaceChanged(quint32 spaceID);
    void onSetSelectedData(QModelIndex index);
    void onClickedTreeViewMembers(QModelIndex index);
    void onSelectionChanged(QItemSelection selected, QItemSelection deselected);
    void onUserDetailsChanged(QString itemText, QString userName);
    void onEditProfile(QString userName, QString spaceName);
    void onShowUserDetails(QString userName, QString spaceName);
    void changeCurrentSpaceForMember(QString spaceName, QString userName);
    void onChooseMenuMembers(bool mainMenu);
    void onCustomContextMenuMembers();
    void onSetSpaceMembersInviteEnabled(quint32 spaceID, CRightMap::ERightFlags rights);
    void onSetSpaceMembersInviteEnabled();
    void onGiveRightForSpace(quint32 spaceID, CRightMap::ERightFlags flags);
    // After a context menu or the Edit menu closed (and before the File menu opens): the space
    // group shows again, and the invite actions have the state of the selected space.
    void onRestoreSpaceActions();
    void onRightTriggered(QAction *action);
    void onNewRole();

    // Messages, counts and invitations.
    void onMessageCountChanged(quint32 msgCount);
    void onRWTransferCounts(quint32 upload, quint32 download, quint32 refresh);
    void onUpdateEventOutProgress(quint32 minimum, quint32 maximum, quint32 value);
    void onUpdateEventInProgress(quint32 minimum, quint32 maximum, quint32 value);
    void onDelayedCountChanged(qint32 newDelayedCount);
    void onNewInvitations(qint32 count);
    void onActionSyncAll();
    void onActnSyncAllSpaceOn();
    void onActnSyncAllSpaceOff();
    void onMessageSearchAll();
    void onMessageSearchSpace();
    void onMessageSearchMsgTxt();
    void onMessageSearchUser();
    void onMessageSearchDownload();
    void onMessageSearchUpload();
    void onMessageSearchError();
    void onShowRecoverSpace(QString spaceID);
    void setOptionsForView(QMap<int, QList<QWidget *>> pages);

signals:
    void spaceCreating();
    void inviteMembers(bool onSpacesView);
    void adminPanelShow();
    void doSyncNow(bool user_request);
    // The person followed a space's link in the status bar's depot account.
    void doEditDepotOfSpace(quint32 spaceID);
    void doChangeSyncStates();
    void doExitClicked();
    void doCheckForUpdates();
    void doShowInvitationList();
    void doShowWebForum();
    void doShowTutorials();
    void doShowFAQ();
    void doSendLogFiles();
    void doShowLockedList();
    void doStopCheckInvitations();
    void doCancelCheckInvitations();
    // Space actions, on the selected space.
    void spaceScann();
    void spaceLeft();
    void spaceDelete();
    void deleteSpaceLocaly();
    void doRecoverSpace();
    void doDownloadCurrentVersions();
    void doDownloadAllVersions();
    void doInviteAllOwnDevices();
    void doSendSpaceEMail();
    // File and trash actions, on the selected files.
    void copyFileFolder();
    void pasteFileFolder();
    void createNewFolder();
    void rename();
    void deleteFileFolder();
    void doEmptyTrash();
    void showInFileSystem();
    void fileDownload();
    void openFile();
    void fileOpenWith();
    void doAddFileComment();
    void doPublishVersion();
    void doFileDeleteLocally();
    void deleteFileFinally();
    void doRecoverFromTrash();
    // Version actions, on the selected version.
    void versionDownload();
    void versionOpen();
    void versionOpenWith();
    void versionMakeCurrent();
    void versionDissolveConflict();
    void doUnpublishVersion();
    void versionDelete();
    void doShowVersionDetails();
    // Member actions, on the selected member.
    void showUserDetails();
    void kickMember();
    void deleteUser();
    void sendMessage();
    // Messages.
    void messageDeleteAll();
    void messageMarkAllAsRead();
    void doHistoryPatternChanged(QString pattern, quint32 index);
    void doHistoryDeleteSelected(QList<quint32> ids);
    void doShowInFileSystem(QModelIndex index);
    // A column of the versions list changed width (model indexes of its first and last cell).
    void doDataChanged(QModelIndex &topLeft, QModelIndex &bottomRight);
    void fileSelectedInTreeView(quint32 fileID, quint32 spaceID, quint32 versionID);
    void doNewFileProxyIDS(QList<quint32> fileIDs);
    void dataBySpaceID(quint32 spaceID);
    void dataByUserNameAndSpaceName(QString userName, QString spaceName);
    void setNewRight(CRightMap::ERightFlags flags, bool onMembersPage);
    void roleChange();
    void doEditProfile(quint32 spaceID, quint32 userID);
    void doMessageSearchMsgTxt();
    void doMessageSearchUser();
    void doMessageSearchSpace();
    void doMessageSearchAll();
    void doMessageSearchDownload();
    void doMessageSearchUpload();
    void doMessageSearchError();
    void settingsRead();
    void doAdvertisementClicked(QUrl url);
    // Declared for the controller's connections; not emitted here.
    void hideMainWindow();
    void itemWidgetCurrentIndexChanged(QString itemText);
    void doOne2OneSupport();

protected:
    explicit CMainFormBase(QWidget *parent = nullptr);

    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The Del key on the files view: the context menu's Delete for the selection, when offered.
    void onDeleteKey();
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The start's notice boxes (onShowStartNotice), open or closing.
    QList<QMessageBox *> startNoticeBoxes() const;
    // Places each open start notice the person has not moved over the window where it stands now.
    void placeStartNotices();
    // A row of the versions list is chosen.
    bool versionChosen() const;
    // The trash of the files view node's space holds files.
    bool trashHoldsFiles(const QModelIndex &node) const;
    void createActionGroups();
    void createMenu();
    void createStatusBar();
    void setStatusText(const QString &text);
    void connectActions();
    void setStatusButtonPixmaps(CQVButtonLabel *button, int icon, bool on);
    void applyDefaultSize();
    void moveOntoScreen(const QPoint &position);
    void setChunkStyle(QProgressBar *bar, const char *objectName, double ratio);
    void showSearchIcon(int icon);
    void showTopPage(ETopViewIndex page);
    // "Invite all own Devices" for the space: its local user may invite (rights 0: read from the
    // space) and the account has a registration server.
    void setOwnDevicesInviteEnabled(quint32 spaceID, CRightMap::ERightFlags rights);
    // The invite actions' tips say why they are off for a local account.
    void showWhyInvitationsAreOff(bool localAccount);
    QModelIndex findMember(const QString &userName) const;
    QModelIndex topLevelOf(QModelIndex index) const;
    static bool validIndex(const QModelIndex &index);
    static void setProgress(QProgressBar *bar, quint32 minimum, quint32 maximum, quint32 value);

    Ui_frmQuorvexMain m_Ui;
    CTreeViewFiles *m_FileView = nullptr;
    const QAbstractItemModel *m_FileModel = nullptr;
    CFileModelController *m_FileModelController = nullptr;
    QAbstractItemModel *m_HistoryModel = nullptr;
    QAbstractItemModel *m_VersionModel = nullptr;
    CVersionModelController *m_VersionModelController = nullptr;
    CSpaceController *m_SpaceController = nullptr;
    QSortFilterProxyModel *m_MembersProxy = nullptr;
    CQVButtonLabel *m_BtnSideWindow = nullptr;
    QStatusBar *m_StatusBar = nullptr;
    CAnimatedSideWindow *m_SideWindow = nullptr;
    // Set once the stored side-window state was applied, at the first show.
    bool m_SideStateApplied = false;
    QMenu *m_ContextMenu = nullptr;
    QMenu *m_HistorySearchMenu = nullptr;
    QActionGroup *m_GroupFileEdit = nullptr;
    QActionGroup *m_GroupFileOpen = nullptr;
    QActionGroup *m_GroupSideBar = nullptr;
    QActionGroup *m_GroupSpace = nullptr;
    QActionGroup *m_GroupTrash = nullptr;
    QActionGroup *m_GroupUser = nullptr;
    QActionGroup *m_GroupVersions = nullptr;
    QActionGroup *m_GroupRights = nullptr;
    QActionGroup *m_GroupMessages = nullptr;
    QActionGroup *m_GroupSearchFilter = nullptr;
    bool m_AllRights = false;
    CElidedStatusLabel *m_LblOnline = nullptr;
    // The status tip of what the pointer is on.
    CElidedStatusLabel *m_LblStatusTip = nullptr;
    CElidedStatusLabel *m_LblDepot = nullptr;
    QMessageBox *m_NoticeBox = nullptr;
    // The invite actions' own tool tips, as the form gives them.
    QHash<QAction *, QString> m_InviteToolTips;
    QLabel *m_LblUpload = nullptr;
    QProgressBar *m_PrgUpload = nullptr;
    QLabel *m_LblDownload = nullptr;
    QProgressBar *m_PrgDownload = nullptr;
    CQVButtonLabel *m_BtnMessages = nullptr;
    CQVButtonLabel *m_BtnSpaces = nullptr;
    CQVButtonLabel *m_BtnMembers = nullptr;
    CQVButtonLabel *m_BtnLockedFiles = nullptr;
    int m_SavedSidePage = 0;
    quint32 m_LimitSpaceID = 0;
    QTableView *m_UploadTable = nullptr;
    QTableView *m_DownloadTable = nullptr;
    QItemSelectionModel *m_UserSideWindowsSelectionModel = nullptr;
    bool m_Unread = false;
    CDialogInvitation *m_InvitationDialog = nullptr;
};
