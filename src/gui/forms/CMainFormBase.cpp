/*
 * Builds and runs the main window: content pages for spaces, members and messages inside a stack
 * of top pages, a status bar and a separate side window. Setters receive the models, views and
 * controllers; what the user triggers mostly leaves as signals, while slots bring results back.
 * The menus share one set of actions, so each opening passes through a function that shows and
 * enables them for the current selection. Page changes run through the view box, and
 * setSelection() ignores a page that is not on screen. readSettings() needs the views and models
 * to be set already, and writeSettings() stores what it reads.
 */
#include "CMainFormBase.h"

#include "misc/CServerAddress.h"

#include "CColumnFit.h"
#include "CFillColumn.h"
#include "CItemWidgetUserInfo.h"
#include "CMemberKickTargets.h"
#include "CQVButtonLabel.h"
#include "CStatusBarLayout.h"
#include "QV2DataModules/CTreeViewFiles.h"
#include "SideWindowMain.h"
#include "cwiz/CBannerWebPage.h"
#include "gui/dialogs/CDialogInfo.h"
#include "gui/dialogs/CDialogPlacement.h"
#include "gui/dialogs/CModalPrompt.h"
#include "linux/CMainFormLinux.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CHistoryModel.h"
#include "QV2DataModules/CQuorvexIcons.h"
#include "QV2DataModules/CRowTreeFileItem.h"
#include "QV2DataModules/CTreeItemUser.h"
#include "QV2DataModules/CTreeModelFiles.h"
#include "QV2DataModules/CUserModelController.h"
#include "QV2DataModules/CVersionModelController.h"
#include "QV2DataModules/CVersionTreeItem.h"
#include "QV2Interfaces/CSwitchBoard.h"
#include "cryptography/CPassPhraseSeal.h"
#include "dbapi/CSpaceEntry.h"
#include "dbapi/CUserMetaEntry.h"
#include "spaceFacts/CActionValidator.h"
#include "spaceFacts/CExternalSpaceController.h"
#include "spaceFacts/CSpaceController.h"
#include "spaceFacts/CSpaceModel.h"
#include "threading/LogMessageTemplate.h"
#include "threading/QVAssert.h"

#include "gui/dialogs/CDialogInvitation.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QRegExp>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <QToolBar>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>
#include <QWindow>

namespace {

// The group and key names below tie readSettings() to writeSettings(). A changed name makes a
// stored layout look absent, and the defaults apply again.
const char *const cGroupGeneral = "gui/general";
// The start's notice boxes: how far each open one stands from the one before, and after how many
// they start over; which step a box has, and where it was placed last.
const char *const cStartNoticeName = "msgBoxStartNotice";
const int cStartNoticeStep = 24;
const int cStartNoticeSteps = 6;
const char *const cStartNoticeStepProperty = "qvStartNoticeStep";
const char *const cStartNoticePlacedProperty = "qvStartNoticePlaced";
const char *const cGroupSpace = "gui/trViewSpace";
const char *const cGroupVersions = "gui/treeViewVersions";
const char *const cGroupUpload = "gui/sideWindowUpload";
const char *const cGroupDownload = "gui/sideWindowDownload";
const char *const cGroupMembers = "gui/trViewMembers";
const char *const cGroupHistory = "gui/tblViewHistory";
const char *const cGroupSideWindow = "gui/sideWindow";
const char *const cGroupRights = "userRights";
const char *const cKeyView = "stckdWidgetMainWindow";
const char *const cKeySideWidth = "sideWindowWidth";
const char *const cKeySideState = "sideWindowState";

// Turns a failed connect into an assertion at the place where it happens, instead of leaving a
// button that does nothing. The line comes from the caller, because __LINE__ in here would be the
// same for every connection.
void check(bool connected, int line)
{
    if (!connected)
        qvThrowAssert("connect", __FILE__, line);
}

QString gs(const char *text)
{
    return QString::fromLatin1(text);
}

CIniFileSettings &settings()
{
    return *CIniFileSettings::instance();
}

Icons::CIconProvider &icons()
{
    return *CSingleton<CQuorvexIcons>::instance();
}

const CExternalSpaceController &spaces()
{
    return *CSingleton<CExternalSpaceController>::instance();
}

const CExternalUserModelController &members()
{
    return *CExternalUserModelController::instance();
}

// Web views show only what the program loads into them (the banner page: no scripts, plug-ins
// or local storage, links handed to the window, no other navigation); no context menu either.
void lockDown(QWebView *view)
{
    CBannerWebPage::install(view);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    // The new page starts empty like the form's.
    view->setUrl(QUrl(QStringLiteral("about:blank")));
}

bool webAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

// Builds a style for the filled part of the progress bar with this object name. The name must
// match the bar's objectName, otherwise the rule applies to nothing and the bar keeps its look.
QString chunkStyle(const char *objectName, const char *stop0, const char *stop1)
{
    return QStringLiteral(
        "#%1::chunk { background-color: qlineargradient(x1: 0, y1: 0.4, x2: 0, y2: 0.6, stop: 0 %2 "
        "stop: 1 %3); }")
        .arg(gs(objectName), gs(stop0), gs(stop1));
}

// Whole megabytes, rounded down: 1572864 bytes are one and a half and show as 1, and anything
// below 1048576 shows as 0. The result contains markup, so it needs a label that reads rich text.
QString megabytes(quint64 bytes)
{
    return QCoreApplication::translate("CMainFormBase", "<B> %1 MB </B>").arg(bytes >> 20);
}

// A stored column width, at least as wide as the column's title: a layout stored while the
// columns were narrower than their titles ("Vers...") would keep them cut for good.
int titleReadable(const QHeaderView *header, int column, int stored)
{
    // Without a model, or for a column the model does not have, there is no title to measure and
    // the stored width is taken as it is. Otherwise the larger value wins: 40 stored with a title
    // of 65 gives 65, and 120 stored stays 120.
    if (!header || !header->model() || column >= header->count())
        return stored;
    return qMax(stored, header->sectionSizeHint(column));
}

} // namespace

// Each call makes another window without a parent. This is no shared instance, and the caller owns
// what it gets.
CMainFormBase *CMainFormBase::getMainForm()
{
    return new CMainFormLinux(nullptr);
}

// The order in here matters. The form comes first, the two menus before the action groups that
// become their children, and the status bar before the connections to its buttons. The side window
// must exist before it is told which buttons to watch.
CMainFormBase::CMainFormBase(QWidget *parent)
    : QMainWindow(parent)
{
    m_Ui.setupUi(this);
    setWindowTitle(QStringLiteral("Quorvex - ") + QV2GlobalData()->getLocalUserName());
    lockDown(m_Ui.webViewMain);
    lockDown(m_Ui.webViewInformation);

    // A sync request leaves through the switch board, and its end comes back the same way.
    // onSyncNowDone() is what enables the action again after onSyncButtonClicked() has disabled
    // it.
    check(bool(connect(this, &CMainFormBase::doSyncNow, CSwitchBoard::instance(), &CSwitchBoard::doSyncNow)),
        __LINE__);
    check(bool(connect(
              CSwitchBoard::instance(), &CSwitchBoard::doSyncNowDone, this, &CMainFormBase::onSyncNowDone)),
        __LINE__);

    m_Ui.actnGUIShowOne2OneSupport->setVisible(false);
    // The message takes the room the list has beside its short columns and is cut where that
    // room ends, its whole text in the tool tip; the other columns keep their widths.
    m_Ui.tblViewHistory->horizontalHeader()->setStretchLastSection(false);
    CFillColumn::arm(m_Ui.tblViewHistory, 1);
    m_Ui.trViewMembers->setSortingEnabled(true);
    m_Ui.trViewMembers->sortByColumn(0, Qt::AscendingOrder);
    m_Ui.trViewMembers->setAlternatingRowColors(false);
    m_Ui.trViewMembers->setColumnHidden(1, true);
    m_Ui.trViewMembers->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    m_SideWindow = new CAnimatedSideWindow(this);
    m_ContextMenu = new QMenu(tr("Context Menue"));
    m_HistorySearchMenu = new QMenu(tr("Context Menue History Search"), m_Ui.tBtnSearchField);
    createActionGroups();
    createMenu();
    createStatusBar();
    // The buttons that open and close the side window: it tells whether it was covered when the
    // pointer came onto one, before the click raises the window (onClickedSidebar).
    m_SideWindow->watchButton(m_BtnSideWindow);
    for (QToolBar *bar : findChildren<QToolBar *>()) {
        for (QAction *action : {m_Ui.actnGUISideBarShow, m_Ui.actnGUISideBarHide})
            m_SideWindow->watchButton(bar->widgetForAction(action));
    }

    m_Ui.trViewMembers->setContextMenuPolicy(Qt::CustomContextMenu);
    m_Ui.tblViewHistory->setContextMenuPolicy(Qt::CustomContextMenu);
    m_Ui.tBtnSearchField->setContextMenuPolicy(Qt::CustomContextMenu);
    m_Ui.tblViewHistory->verticalHeader()->hide();
    connectActions();

    // A shortcut works only while its action belongs to a widget. Adding the two actions to the
    // window gives them one, independent of the menus.
    addAction(m_Ui.actnGUISwitchTabsUp);
    addAction(m_Ui.actnGUISwitchTabsDown);
    m_Ui.webViewMain->hide();
    m_Ui.trViewMembers->installEventFilter(this);
    installEventFilter(this);

    m_Ui.actnGUISideBarHide->setVisible(false);
    // Only the visible one of the pair carries the side window's shortcut.
    m_Ui.actnGUISideBarHide->setShortcut(QKeySequence());
    m_Ui.lnEditSearchField->setReadOnly(false);
    m_Ui.cmbBoxViews->setCursor(Qt::PointingHandCursor);
    // The view box is the switch between the pages: the status bar buttons and the "show" actions
    // merely set its index, and this connection does the change. Setting the index it already has
    // emits nothing, so choosing the current page again does not run the change a second time.
    check(bool(connect(m_Ui.cmbBoxViews, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
              QOverload<int>::of(&CMainFormBase::onChangeView))),
        __LINE__);
    m_Ui.stckdWidgetTopViews->setCurrentIndex(eTopMainViews);
    m_Ui.prgBarInvitationProggress->setRange(0, 100);

    check(bool(connect(m_Ui.tBtnInvitationProgressClose, &QToolButton::clicked, this,
              &CMainFormBase::doStopCheckInvitations)),
        __LINE__);
    check(bool(connect(m_Ui.pshBtnInvitationAbort, &QPushButton::clicked, this,
              &CMainFormBase::doCancelCheckInvitations)),
        __LINE__);
    check(bool(connect(
              m_Ui.pshBtnInvitationClose, &QPushButton::clicked, this, &CMainFormBase::onCloseInvitations)),
        __LINE__);
    check(bool(connect(
              m_Ui.tBtnNoInvitationsClose, &QToolButton::clicked, this, &CMainFormBase::onCloseInvitations)),
        __LINE__);
    check(bool(connect(
              m_Ui.tBtnSpaceLimitClose, &QToolButton::clicked, this, &CMainFormBase::onCloseDepotWiget)),
        __LINE__);
    check(bool(connect(
              m_Ui.pshBtnSpaceLimitClose, &QPushButton::clicked, this, &CMainFormBase::onCloseDepotWiget)),
        __LINE__);
    check(bool(connect(
              m_Ui.tBtnInformationClose, &QToolButton::clicked, this, &CMainFormBase::onCloseInformation)),
        __LINE__);
    m_Ui.tBtnClearSearch->hide();

    CNetworkState *network = CNetworkState::instance();
    // Whether members can be invited depends on the sync state and on the registration server, so
    // a change of either evaluates the invite actions again.
    check(bool(connect(network, &CNetworkState::doSyncStateChanged, this,
              QOverload<>::of(&CMainFormBase::onSetSpaceMembersInviteEnabled))),
        __LINE__);
    check(bool(connect(network, &CNetworkState::doRegserverStateChanged, this,
              QOverload<>::of(&CMainFormBase::onSetSpaceMembersInviteEnabled))),
        __LINE__);
    m_Ui.actnUserDeleteUser->setVisible(false);

    // The context menus and the Edit menu show and hide the space group (and its "Invite all own
    // Devices", which the File menu holds too) for what they were opened on: once closed, the File
    // menu and the shortcut have the action back, in the state of the selected space.
    for (QAction *a :
        {m_Ui.actnSpaceInviteMember, m_Ui.actnSpaceInviteMemberContext, m_Ui.actnSpaceInviteAllOwnDevices})
        m_InviteToolTips.insert(a, a->toolTip());
    // A QMenu shows no tool tips by default. The File menu needs them, because
    // showWhyInvitationsAreOff() explains a disabled invitation in the action's tip.
    m_Ui.menuDatei->setToolTipsVisible(true);
    check(bool(connect(m_ContextMenu, &QMenu::aboutToHide, this, &CMainFormBase::onRestoreSpaceActions)),
        __LINE__);
    check(
        bool(connect(m_Ui.menuBearbeiten, &QMenu::aboutToHide, this, &CMainFormBase::onRestoreSpaceActions)),
        __LINE__);
    check(bool(connect(m_Ui.menuDatei, &QMenu::aboutToShow, this, &CMainFormBase::onRestoreSpaceActions)),
        __LINE__);
    // The menu bar's Versions menu offers what the chosen version allows, whatever menu came before.
    check(bool(connect(m_Ui.menuVersions, &QMenu::aboutToShow, this, &CMainFormBase::updateVersionActions)),
        __LINE__);
}

CMainFormBase::~CMainFormBase()
{
    // These pointers were handed in through setters; they are cleared here, not deleted.
    m_FileView = nullptr;
    m_FileModel = nullptr;
    m_FileModelController = nullptr;
    m_HistoryModel = nullptr;
    m_VersionModel = nullptr;
    m_VersionModelController = nullptr;
    m_SpaceController = nullptr;
    m_UploadTable = nullptr;
    m_DownloadTable = nullptr;
    // The groups are children of the two menus; the buttons and labels children of the status bar.
    delete m_ContextMenu;
    m_ContextMenu = nullptr;
    // The dialog passed to setInvitationsView() is deleted with the window, so the caller of that
    // setter must not delete it as well. Deleting a null pointer does nothing.
    delete m_InvitationDialog;
    m_InvitationDialog = nullptr;
}

// Sorts the form's actions into groups, so that a menu can show, hide and enable a whole set in
// one call. An action belongs to one group at a time: adding it to a second takes it out of the
// first. An action used in two places therefore needs a twin, as with the two invite actions.
void CMainFormBase::createActionGroups()
{
    auto group = [this](QObject *parent, std::initializer_list<QAction *> actions) {
        auto *g = new QActionGroup(parent);
        // The group is not exclusive because it serves to switch its actions together. An
        // exclusive group would let only one checkable action stay checked.
        g->setExclusive(false);
        for (QAction *a : actions)
            g->addAction(a);
        return g;
    };
    m_GroupFileEdit = group(m_ContextMenu,
        {m_Ui.actnFileCopy, m_Ui.actnFilePaste, m_Ui.actnFileCreateFolder, m_Ui.actnFileRename,
            m_Ui.actnFileDelete, m_Ui.actnFileEmptyTrash, m_Ui.actnShowInFs});
    m_GroupFileOpen = group(m_ContextMenu,
        {m_Ui.actnFileDownload, m_Ui.actnFileOpen, m_Ui.actnFileOpenWith, m_Ui.actnFileAddComment,
            m_Ui.actnVersionPublish, m_Ui.actnFileDeleteLocally});
    m_GroupSideBar = group(m_ContextMenu, {m_Ui.actnGUISideBarShow, m_Ui.actnGUISideBarHide});
    m_GroupSpace = group(m_ContextMenu,
        {m_Ui.actnSpaceSyncActiv, m_Ui.actnSpaceSyncDeActiv, m_Ui.actnSpaceScann, m_Ui.actnSpaceRecover,
            m_Ui.actnSpaceLeave, m_Ui.actnSpaceDeleteUnsynced, m_Ui.actnSpaceDelete,
            m_Ui.actnDownloadCurrentVersions, m_Ui.actnDownloadAllVersions, m_Ui.actnSpaceInviteMemberContext,
            m_Ui.actnSpaceInviteAllOwnDevices, m_Ui.actnSpaceSendEMail});
    m_GroupTrash = group(m_ContextMenu, {m_Ui.actnFileDeleteFinally, m_Ui.actnFileRecoverFromTrash});
    // Hidden at the start; onChooseMenuFiles() shows them for a space row where the validator
    // allows them.
    m_Ui.actnSpaceSyncActiv->setVisible(false);
    m_Ui.actnSpaceDeleteUnsynced->setVisible(false);
    m_Ui.actnFileCopy->setEnabled(false);
    m_GroupUser = group(
        m_ContextMenu, {m_Ui.actnUserShowUserDetails, m_Ui.actnUserKickMember, m_Ui.actnUserDeleteUser});
    m_GroupVersions = group(m_ContextMenu,
        {m_Ui.actnVersionDownload, m_Ui.actnVersionOpen, m_Ui.actnVersionOpenWith,
            m_Ui.actnVersionMakeCurrent, m_Ui.actnVersionDissolveConflict, m_Ui.actnVersionUnpublish,
            m_Ui.actnVersionDelete, m_Ui.actnShowVersionDetails});
    // Empty for now: readSettings() adds one action for each known role, and onNewRole() adds one
    // for a role made later.
    m_GroupRights = new QActionGroup(m_ContextMenu);
    m_GroupRights->setExclusive(true);
    m_GroupMessages = group(m_ContextMenu,
        {m_Ui.actnMessageDeleteAll, m_Ui.actnMessagesDeleteSelected, m_Ui.actnMessageMarkAllAsRead,
            m_Ui.actnMessageMarkSelectedAsRead, m_Ui.actnMessagesShowInFileTree});
    // The message filters are one of many.
    m_GroupSearchFilter = new QActionGroup(m_HistorySearchMenu);
    m_GroupSearchFilter->setExclusive(true);
    for (QAction *a : {m_Ui.actnMessageSearchAll, m_Ui.actnMessageSearchSpace, m_Ui.actnMessageSearchMsgTxt,
             m_Ui.actnMessageSearchUser, m_Ui.actnMessageSearchDownload, m_Ui.actnMessageSearchUpload,
             m_Ui.actnMessageSearchError})
        m_GroupSearchFilter->addAction(a);
}

void CMainFormBase::createMenu()
{
    // The groups share one context menu, in this order. Opening it for a file, a version, a member
    // or a message does not rebuild it but changes which groups are visible. A new action must
    // therefore join a group that the onChooseMenu functions handle, or it would show in every
    // context.
    for (QActionGroup *g : {m_GroupSpace, m_GroupFileOpen, m_GroupFileEdit, m_GroupVersions, m_GroupUser,
             m_GroupMessages, m_GroupTrash, m_GroupSideBar})
        m_ContextMenu->addActions(g->actions());
    for (QAction *before : {m_Ui.actnShowInFs, m_Ui.actnSpaceInviteMemberContext, m_Ui.actnFileCopy,
             m_Ui.actnFileEmptyTrash, m_Ui.actnGUISideBarShow, m_Ui.actnShowVersionDetails})
        m_ContextMenu->insertSeparator(before);
    m_HistorySearchMenu->addActions(m_GroupSearchFilter->actions());
}

// Loads the four pictures of a button from one icon: Selected for the pointer over it, Active for
// the pressed button, Disabled and Normal. The flag chooses between the icon's two sets.
// onMessageCountChanged() calls this again to switch the messages button between them.
void CMainFormBase::setStatusButtonPixmaps(CQVButtonLabel *button, int icon, bool on)
{
    const auto id = Icons::Statusbar::_QRCIDStatusbar_(icon);
    const QIcon::State state = on ? QIcon::On : QIcon::Off;
    // The side-window button's mouse-over picture exists only in the off state.
    const QIcon::State overState = id == Icons::Statusbar::DETAILS ? QIcon::Off : state;
    button->setPixmapOver(icons().getPixmap(id, QIcon::Selected, overState));
    button->setPixmapMouseDown(icons().getPixmap(id, QIcon::Active, state));
    button->setPixmapDisabled(icons().getPixmap(id, QIcon::Disabled, state));
    button->setPixmapStandard(icons().getPixmap(id, QIcon::Normal, state));
}

void CMainFormBase::createStatusBar()
{
    m_StatusBar = new QStatusBar(this);
    m_StatusBar->setObjectName(QStringLiteral("stBarQuorvex"));
    setStatusBar(m_StatusBar);
    auto button = [this](int x, int icon, bool on, const QString &tip, const char *name) {
        // Placed by coordinates, outside the bar's own layout, at steps of 31 pixels: 0, 31, 62,
        // 93 and 124. A changed width or a further button needs new positions and a wider spacer.
        auto *b = new CQVButtonLabel(m_StatusBar);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(x, 0, 31, 21);
        setStatusButtonPixmaps(b, icon, on);
        b->setDoClickable(true);
        b->setdoHover(true);
        if (!tip.isEmpty())
            b->setToolTip(tip);
        return b;
    };
    m_BtnSideWindow = button(0, Icons::Statusbar::DETAILS, true, tr("Open sidewindow"), "btnSideWindow");
    m_BtnSideWindow->setScaledContents(true);
    m_BtnSpaces = button(31, Icons::Statusbar::SPACES, true, tr("Spaces Ansicht"), "btnSpaces");
    m_BtnMembers = button(62, Icons::Statusbar::USERS, true, tr("Mitglieder Ansicht"), "btnMembers");
    m_BtnMessages = button(93, Icons::Statusbar::MESSAGES, false, QString(), "btnMessages");
    m_BtnLockedFiles = button(124, Icons::Statusbar::FILELOCK, true, QString(), "btnLockedFiles");
    m_BtnLockedFiles->setCustomizedToolTip(true);
    m_BtnLockedFiles->hide();
    // The buttons lie at the bar's left edge; a fixed spacer keeps the bar's own widgets clear.
    auto *room = new QWidget(m_StatusBar);
    // The last button begins at 124 and is 31 wide, so the row ends at 155 and the spacer of 160
    // leaves 5 pixels of gap.
    room->setFixedSize(160, 21);
    // It lies over the buttons: a click must reach them, not stop at the spacer.
    room->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_StatusBar->addWidget(room);
    // A hint of what the pointer is on (an action's status tip) is written right of the buttons, in
    // the room the bar's right part leaves, cut where it is short: the bar's own message would lie
    // under the buttons from its left edge.
    m_LblStatusTip = new CElidedStatusLabel(Qt::PlainText, 0, m_StatusBar);
    m_LblStatusTip->setObjectName(QStringLiteral("lblStatusTip"));
    // With this policy the label's size hint is ignored: a long hint asks for no room, and the
    // stretch of 1 gives it what the other widgets leave.
    m_LblStatusTip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_StatusBar->addWidget(m_LblStatusTip, 1);
    m_LblStatusTip->hide();

    // The transfer counts, the account of the depots and the sync state share the bar's right part
    // by importance (CStatusBarShares): at any width the window allows, the state reads whole.
    auto *parts = new QWidget(m_StatusBar);
    parts->setObjectName(QStringLiteral("statusBarParts"));
    m_LblUpload = new QLabel(parts);
    m_LblUpload->setObjectName(QStringLiteral("lblStatusbarUpload"));
    m_LblUpload->setPixmap(icons().getPixmap(Icons::Statusbar::UPLOADS, QIcon::Normal, QIcon::Off));
    m_LblUpload->setToolTip(tr("Packages to be sent"));
    // The counts are written over the bar, which is as wide and high as the desktop's font needs
    // for them (the bar of 51 by 12 pixels cut them off); where the state needs the room, a bar
    // narrows, down to nothing, and its count is in its tip.
    auto countBar = [parts](const char *name) {
        auto *bar = new QProgressBar(parts);
        bar->setObjectName(QLatin1String(name));
        bar->setFixedHeight(cStatusbarProgressHeight);
        bar->setMinimumWidth(0);
        bar->setMaximumWidth(cStatusbarProgressWidth);
        bar->resize(cStatusbarProgressWidth, cStatusbarProgressHeight);
        bar->setAlignment(Qt::AlignCenter);
        return bar;
    };
    m_PrgUpload = countBar("StatusbarUploadProgressBar");
    m_LblDownload = new QLabel(parts);
    m_LblDownload->setObjectName(QStringLiteral("lblStatusbarDownload"));
    m_LblDownload->setPixmap(icons().getPixmap(Icons::Statusbar::DOWNLOADS, QIcon::Normal, QIcon::Off));
    m_LblDownload->setToolTip(tr("Packages to be received"));
    m_PrgDownload = countBar("StatusbarDownloadProgressBar");
    // A long text is cut in the bar, whole in its tip: the window keeps the width it was given.
    m_LblOnline = new CElidedStatusLabel(Qt::PlainText, cOnlineNarrowestChars, parts);
    m_LblOnline->setObjectName(QStringLiteral("lblStatusbarOnline"));
    // Shown until the first setStatusText() replaces it.
    m_LblOnline->setFullText(tr("online"));
    // Names in it come escaped; its links open a depot's dialog, never an address.
    m_LblDepot = new CElidedStatusLabel(Qt::RichText, cDepotNarrowestChars, parts);
    m_LblDepot->setObjectName(QStringLiteral("lblStatusbarDepot"));
    m_LblDepot->setOpenExternalLinks(false);
    m_LblDepot->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_LblDepot->hide();
    check(bool(connect(m_LblDepot, &QLabel::linkActivated, this,
              [this](const QString &link) {
                  // Takes links of the form "space:" plus a number: "space:42" asks for the depot
                  // of space 42. "space:abc" does not convert, "space:0" names no space and any
                  // other link lacks the prefix, so nothing is emitted for them.
                  bool ok = false;
                  const quint32 spaceID
                      = link.startsWith(QLatin1String("space:")) ? link.mid(6).toUInt(&ok) : 0;
                  if (ok && spaceID != 0)
                      emit doEditDepotOfSpace(spaceID);
              })),
        __LINE__);
    auto *layout = new CStatusBarLayout(m_LblUpload, m_PrgUpload, m_LblDownload, m_PrgDownload, m_LblDepot,
        m_LblOnline, cStatusbarProgressWidth, parts);
    // The gaps the status bar kept between its own widgets.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_StatusBar->addPermanentWidget(parts);
    m_LblUpload->setEnabled(true);
    m_LblDownload->setEnabled(true);
}

// Connects the actions, buttons and views once. Some actions end in a slot of this window, others
// are passed straight on as one of its signals, so the window need not know who carries them out.
void CMainFormBase::connectActions()
{
    // The receiver's type is left open, so slots with and without the action's checked flag can
    // both be connected.
    auto on = [this](QAction *action, auto receiver) {
        check(bool(connect(action, &QAction::triggered, this, receiver)), __LINE__);
    };
    auto emits = [this](QAction *action, void (CMainFormBase::*signal)()) {
        check(bool(connect(action, &QAction::triggered, this, signal)), __LINE__);
    };
    emits(m_Ui.actnSpaceCreate, &CMainFormBase::spaceCreating);
    on(m_Ui.actnSpaceInviteMember, &CMainFormBase::onMembersInviteTriggered);
    on(m_Ui.actnSyncNow, &CMainFormBase::onSyncButtonClicked);
    emits(m_Ui.actnShowInvitationList, &CMainFormBase::doShowInvitationList);
    on(m_Ui.actnSpaceReEntry, &CMainFormBase::onActionPss);
    emits(m_Ui.actnProgExit, &CMainFormBase::doExitClicked);
    on(m_Ui.actnSyncAllSpaceOn, &CMainFormBase::onActnSyncAllSpaceOn);
    on(m_Ui.actnSyncAllSpaceOff, &CMainFormBase::onActnSyncAllSpaceOff);
    emits(m_Ui.actnGUIShowPreferences, &CMainFormBase::adminPanelShow);
    emits(m_Ui.actnGUIShowForum, &CMainFormBase::doShowWebForum);
    emits(m_Ui.actnGUIShowQuorvexTutorials, &CMainFormBase::doShowTutorials);
    emits(m_Ui.actnGUIShowFAQ, &CMainFormBase::doShowFAQ);
    on(m_Ui.actnGUIShowInfo, &CMainFormBase::onShowInfo);
    emits(m_Ui.actnProgSendLogfiles, &CMainFormBase::doSendLogFiles);
    emits(m_Ui.actnProgCheckForUpdates, &CMainFormBase::doCheckForUpdates);
    on(m_Ui.actnShowSpaces, &CMainFormBase::onStatusBarSpacesClicked);
    on(m_Ui.actnShowMembers, &CMainFormBase::onStatusBarMembersClicked);
    on(m_Ui.actnShowMessages, &CMainFormBase::onStatusBarMsgClicked);
    on(m_Ui.actnGUISideBarShow, &CMainFormBase::onClickedSidebar);
    on(m_Ui.actnGUISideBarHide, &CMainFormBase::onClickedSidebar);

    emits(m_Ui.actnSpaceSyncActiv, &CMainFormBase::doChangeSyncStates);
    // Both directions end in doChangeSyncStates(), which does not say which of the two actions was
    // used. The receiver has to know the present state of the space.
    on(m_Ui.actnSpaceSyncDeActiv, &CMainFormBase::onActionSyncActivate);
    emits(m_Ui.actnSpaceScann, &CMainFormBase::spaceScann);
    emits(m_Ui.actnSpaceRecover, &CMainFormBase::doRecoverSpace);
    // Slots run in the order in which they were connected. The request goes out first, and
    // onResetLastSpace() collapses the selected rows after it. The same order holds for the pairs
    // below.
    on(m_Ui.actnSpaceRecover, &CMainFormBase::onResetLastSpace);
    emits(m_Ui.actnSpaceLeave, &CMainFormBase::spaceLeft);
    on(m_Ui.actnSpaceLeave, &CMainFormBase::onResetLastSpace);
    emits(m_Ui.actnSpaceDeleteUnsynced, &CMainFormBase::deleteSpaceLocaly);
    on(m_Ui.actnSpaceDeleteUnsynced, &CMainFormBase::onResetLastSpace);
    emits(m_Ui.actnSpaceDelete, &CMainFormBase::spaceDelete);
    on(m_Ui.actnSpaceDelete, &CMainFormBase::onResetLastSpace);
    emits(m_Ui.actnDownloadCurrentVersions, &CMainFormBase::doDownloadCurrentVersions);
    on(m_Ui.actnDownloadCurrentVersions, &CMainFormBase::onResetLastSpace);
    emits(m_Ui.actnDownloadAllVersions, &CMainFormBase::doDownloadAllVersions);
    on(m_Ui.actnDownloadAllVersions, &CMainFormBase::onResetLastSpace);
    on(m_Ui.actnSpaceInviteMemberContext, &CMainFormBase::onMembersInviteTriggered);
    emits(m_Ui.actnSpaceInviteAllOwnDevices, &CMainFormBase::doInviteAllOwnDevices);
    emits(m_Ui.actnSpaceSendEMail, &CMainFormBase::doSendSpaceEMail);
    emits(m_Ui.actnFileDownload, &CMainFormBase::fileDownload);
    emits(m_Ui.actnFileOpen, &CMainFormBase::openFile);
    emits(m_Ui.actnFileOpenWith, &CMainFormBase::fileOpenWith);
    emits(m_Ui.actnFileAddComment, &CMainFormBase::doAddFileComment);
    emits(m_Ui.actnVersionPublish, &CMainFormBase::doPublishVersion);
    emits(m_Ui.actnFileDeleteLocally, &CMainFormBase::doFileDeleteLocally);
    emits(m_Ui.actnFileCopy, &CMainFormBase::copyFileFolder);
    emits(m_Ui.actnFilePaste, &CMainFormBase::pasteFileFolder);
    emits(m_Ui.actnFileCreateFolder, &CMainFormBase::createNewFolder);
    emits(m_Ui.actnFileRename, &CMainFormBase::rename);
    emits(m_Ui.actnFileDelete, &CMainFormBase::deleteFileFolder);
    // After the delete request the selection is evaluated again, so the version list does not go
    // on showing the file that was chosen before.
    on(m_Ui.actnFileDelete, &CMainFormBase::onEmptyVersionTree);
    emits(m_Ui.actnFileEmptyTrash, &CMainFormBase::doEmptyTrash);
    emits(m_Ui.actnShowInFs, &CMainFormBase::showInFileSystem);
    emits(m_Ui.actnFileDeleteFinally, &CMainFormBase::deleteFileFinally);
    emits(m_Ui.actnFileRecoverFromTrash, &CMainFormBase::doRecoverFromTrash);

    emits(m_Ui.actnVersionDownload, &CMainFormBase::versionDownload);
    emits(m_Ui.actnVersionOpen, &CMainFormBase::versionOpen);
    emits(m_Ui.actnVersionOpenWith, &CMainFormBase::versionOpenWith);
    emits(m_Ui.actnVersionMakeCurrent, &CMainFormBase::versionMakeCurrent);
    emits(m_Ui.actnVersionDissolveConflict, &CMainFormBase::versionDissolveConflict);
    emits(m_Ui.actnVersionUnpublish, &CMainFormBase::doUnpublishVersion);
    emits(m_Ui.actnVersionDelete, &CMainFormBase::versionDelete);
    emits(m_Ui.actnShowVersionDetails, &CMainFormBase::doShowVersionDetails);
    emits(m_Ui.actnUserShowUserDetails, &CMainFormBase::showUserDetails);
    emits(m_Ui.actnUserKickMember, &CMainFormBase::kickMember);
    emits(m_Ui.actnUserDeleteUser, &CMainFormBase::deleteUser);
    emits(m_Ui.actnUserSendMessage, &CMainFormBase::sendMessage);
    emits(m_Ui.actnMessageDeleteAll, &CMainFormBase::messageDeleteAll);
    on(m_Ui.actnMessagesDeleteSelected, &CMainFormBase::onHistoryDeleteSelected);
    emits(m_Ui.actnMessageMarkAllAsRead, &CMainFormBase::messageMarkAllAsRead);
    on(m_Ui.actnMessageMarkSelectedAsRead, &CMainFormBase::onHistoryMarkSelectedAsRead);
    on(m_Ui.actnMessagesShowInFileTree, &CMainFormBase::onShowInFileTree);
    on(m_Ui.actnMessageSearchAll, &CMainFormBase::onMessageSearchAll);
    on(m_Ui.actnMessageSearchSpace, &CMainFormBase::onMessageSearchSpace);
    on(m_Ui.actnMessageSearchMsgTxt, &CMainFormBase::onMessageSearchMsgTxt);
    on(m_Ui.actnMessageSearchUser, &CMainFormBase::onMessageSearchUser);
    on(m_Ui.actnMessageSearchDownload, &CMainFormBase::onMessageSearchDownload);
    on(m_Ui.actnMessageSearchUpload, &CMainFormBase::onMessageSearchUpload);
    on(m_Ui.actnMessageSearchError, &CMainFormBase::onMessageSearchError);

    check(bool(connect(m_BtnSideWindow, &CQVButtonLabel::btnUp, this, &CMainFormBase::onClickedSidebar)),
        __LINE__);
    check(bool(connect(m_BtnSpaces, &CQVButtonLabel::btnUp, this, &CMainFormBase::onStatusBarSpacesClicked)),
        __LINE__);
    check(
        bool(connect(m_BtnMembers, &CQVButtonLabel::btnUp, this, &CMainFormBase::onStatusBarMembersClicked)),
        __LINE__);
    check(bool(connect(m_BtnMessages, &CQVButtonLabel::btnUp, this, &CMainFormBase::onStatusBarMsgClicked)),
        __LINE__);
    check(bool(connect(
              m_BtnLockedFiles, &CQVButtonLabel::doShowBtnToolTip, this, &CMainFormBase::doShowLockedList)),
        __LINE__);
    check(bool(connect(m_BtnLockedFiles, &CQVButtonLabel::btnUp, this, &CMainFormBase::doShowLockedList)),
        __LINE__);
    // A click on a member selects the row and opens or closes its details; see
    // onSetSelectedData().
    check(bool(connect(m_Ui.trViewMembers, &QTreeView::clicked, this, &CMainFormBase::onSetSelectedData)),
        __LINE__);
    check(bool(connect(m_Ui.trViewMembers, &QWidget::customContextMenuRequested, this,
              &CMainFormBase::onCustomContextMenuMembers)),
        __LINE__);
    check(bool(connect(m_Ui.treeViewVersions, &QWidget::customContextMenuRequested, this,
              &CMainFormBase::onCustomContextMenuVersions)),
        __LINE__);
    // The clicked index is dropped, since versionOpen() carries none: the double click means the
    // same as the menu action for the chosen version.
    check(bool(connect(m_Ui.treeViewVersions, &QTreeView::doubleClicked, this, &CMainFormBase::versionOpen)),
        __LINE__);
    check(bool(connect(m_Ui.tBtnSearchField, &QWidget::customContextMenuRequested, this,
              &CMainFormBase::onCustomContextMenuHistorySearch)),
        __LINE__);
    // Pressing the button opens the filter menu just as a right click does. The slot ignores both
    // unless the messages are on screen.
    check(bool(connect(m_Ui.tBtnSearchField, &QToolButton::pressed, this,
              &CMainFormBase::onCustomContextMenuHistorySearch)),
        __LINE__);
    check(bool(connect(m_Ui.tblViewHistory, &QWidget::customContextMenuRequested, this,
              &CMainFormBase::onCustomContextMenuHistory)),
        __LINE__);
    check(bool(connect(
              m_Ui.tblViewHistory, &QTableView::doubleClicked, this, &CMainFormBase::onShowInFileTree)),
        __LINE__);
    check(bool(connect(m_Ui.tblViewHistory, &QTableView::clicked, this, &CMainFormBase::onHistoryClicked)),
        __LINE__);
    QHeaderView *historyHeader = m_Ui.tblViewHistory->horizontalHeader();
    check(bool(connect(historyHeader, &QHeaderView::sectionClicked, m_Ui.tblViewHistory,
              [this, historyHeader](int section) {
                  m_Ui.tblViewHistory->sortByColumn(section, historyHeader->sortIndicatorOrder());
              })),
        __LINE__);
    historyHeader->setSortIndicator(4, Qt::DescendingOrder);
    check(bool(connect(
              m_Ui.menuBearbeiten, &QMenu::aboutToShow, this, &CMainFormBase::onChooseContextForMainMenu)),
        __LINE__);
    check(bool(connect(m_Ui.lnEditSearchField, &QLineEdit::textChanged, this,
              &CMainFormBase::onHistoryPatternChanged)),
        __LINE__);
    check(
        bool(connect(m_Ui.tBtnClearSearch, &QToolButton::clicked, this, &CMainFormBase::onClearSearchField)),
        __LINE__);
    // A changed column width can change the height of wrapped rows, which onSectionResized() takes
    // care of.
    check(bool(connect(m_Ui.treeViewVersions->header(), &QHeaderView::sectionResized, this,
              &CMainFormBase::onSectionResized)),
        __LINE__);
    check(
        bool(connect(m_Ui.webViewMain, &QWebView::linkClicked, this, &CMainFormBase::doAdvertisementClicked)),
        __LINE__);
    // Each load that ends sets the link handling again; see onPageLoaded().
    check(bool(connect(m_Ui.webViewMain, &QWebView::loadFinished, this, &CMainFormBase::onPageLoaded)),
        __LINE__);
    // Links of the information page leave like the banner's; the controller decides where.
    check(bool(connect(
              m_Ui.webViewInformation, &QWebView::linkClicked, this, &CMainFormBase::doAdvertisementClicked)),
        __LINE__);
}

// ---------------------------------------------------------------------------------------------
// Accessors and setters

QModelIndex CMainFormBase::getCurrentMemberIndex() const
{
    return m_Ui.trViewMembers->currentIndex();
}

int CMainFormBase::getCurrentPage() const
{
    return m_Ui.stckdWidgetMainWindow->currentIndex();
}

QItemSelectionModel *CMainFormBase::getMemberSelectionModel() const
{
    return m_Ui.trViewMembers->selectionModel();
}

// True for any top page other than the main views, so the space limit and the information page
// count as well as the invitation pages.
bool CMainFormBase::invitationsInProgress() const
{
    return m_Ui.stckdWidgetTopViews->currentIndex() != eTopMainViews;
}

// Takes over the dialog, which the destructor deletes. Null just forgets the present one without
// deleting it, and showInvitations() then reports that there is nothing to show.
void CMainFormBase::setInvitationsView(CDialogInvitation *dialog)
{
    m_InvitationDialog = dialog;
    if (!dialog)
        return;
    // The dialog builds its controls inside the form's own frame, so it appears as a part of this
    // window and not as a box of its own.
    dialog->setupUi(m_Ui.recoverView, m_Ui.gridLayoutRecoverFrame);
    check(bool(connect(dialog, &CDialogInvitation::doClose, this, &CMainFormBase::onCloseInvitations)),
        __LINE__);
    check(
        bool(connect(dialog, &CDialogInvitation::doInvitationsCount, this, &CMainFormBase::onNewInvitations)),
        __LINE__);
}

// Puts the files view into the window. The parameter is const, but the view is changed here: it
// gets a new parent, connections and an event filter. A null view raises an assertion, because the
// spaces page depends on it.
void CMainFormBase::setTreeViewFiles(const CTreeViewFiles *view)
{
    m_FileView = const_cast<CTreeViewFiles *>(view);
    if (!m_FileView)
        qvThrowAssert("m_FileView", __FILE__, __LINE__);
    m_Ui.frameMySpaces->hide();
    // The view takes the first place in the splitter, where the form's hidden frame would
    // otherwise stand. The splitter becomes its parent. The stored splitter state can only be
    // restored sensibly once the view is in.
    m_Ui.splitter->insertWidget(0, m_FileView);
    check(bool(connect(m_FileView, &QWidget::customContextMenuRequested, this,
              &CMainFormBase::onCustomContextMenuFile)),
        __LINE__);
    check(bool(connect(m_FileView, &CTreeViewFiles::doTreeViewSelectionChanged, this,
              QOverload<>::of(&CMainFormBase::onSetSpaceMembersInviteEnabled))),
        __LINE__);
    // Through this filter eventFilter() sees the Del, Up and Down keys before the view does.
    m_FileView->installEventFilter(this);
}

void CMainFormBase::setFileModel(CFileModelController *controller, const QAbstractItemModel *model)
{
    m_FileModelController = controller;
    m_FileModel = model;
    if (!controller)
        return;
    // The file controller leads here: a changed selection reaches the side window through
    // onSpaceClicked(), and the files whose versions are wanted arrive in
    // onSetVersionModelFileIDs().
    check(bool(connect(
              controller, &CFileModelController::doUpdateSideWindow, this, &CMainFormBase::onSpaceClicked)),
        __LINE__);
    check(bool(connect(controller, &CFileModelController::doSetVersionModelFileIDs, this,
              &CMainFormBase::onSetVersionModelFileIDs)),
        __LINE__);
}

void CMainFormBase::setSpaceModelController(const CSpaceController *controller)
{
    m_SpaceController = const_cast<CSpaceController *>(controller);
    const QAbstractItemModel *model = m_SpaceController ? m_SpaceController->getModel() : nullptr;
    if (!model)
        return;
    // The invite actions follow a space's rights, state and number at once (a space made or joined,
    // rights changed by a member), not at the next restart.
    const auto again = [this] { onSetSpaceMembersInviteEnabled(); };
    check(bool(connect(model, &QAbstractItemModel::dataChanged, this, again)), __LINE__);
    check(bool(connect(model, &QAbstractItemModel::rowsInserted, this, again)), __LINE__);
    check(bool(connect(model, &QAbstractItemModel::rowsRemoved, this, again)), __LINE__);
    check(bool(connect(model, &QAbstractItemModel::modelReset, this, again)), __LINE__);
}

void CMainFormBase::setUserSelectionModel(const QItemSelectionModel *selectionModel)
{
    if (!selectionModel)
        return;
    // Qt refuses a selection model that works on another model than the view's, so the members
    // model must be set before. The view also gets a new selection model whenever its model is
    // set; for that reason the connection is made here again for the one now in use.
    m_Ui.trViewMembers->setSelectionModel(const_cast<QItemSelectionModel *>(selectionModel));
    check(bool(connect(m_Ui.trViewMembers->selectionModel(), &QItemSelectionModel::selectionChanged, this,
              &CMainFormBase::onSelectionChanged)),
        __LINE__);
}

void CMainFormBase::setVersionModel(const QAbstractItemModel *model, const QAbstractItemDelegate *delegate)
{
    m_VersionModel = const_cast<QAbstractItemModel *>(model);
    // Setting a model gives the view a fresh selection model, so setVersionSelectionModel() has to
    // come after this call, or its model and connection are lost.
    m_Ui.treeViewVersions->setModel(m_VersionModel);
    if (delegate) {
        // The view does not take ownership of a delegate, so the caller must keep it alive as long
        // as the tree uses it.
        for (int column = 0; column < 5; ++column)
            m_Ui.treeViewVersions->setItemDelegateForColumn(
                column, const_cast<QAbstractItemDelegate *>(delegate));
    }
}

void CMainFormBase::setVersionModelContr(const CVersionModelController *controller)
{
    m_VersionModelController = const_cast<CVersionModelController *>(controller);
}

void CMainFormBase::setVersionSelectionModel(const QItemSelectionModel *selectionModel)
{
    // The old connection is cut first. Without this, passing the same selection model twice would
    // run updateVersionActions() twice for one change.
    if (QItemSelectionModel *before = m_Ui.treeViewVersions->selectionModel())
        disconnect(
            before, &QItemSelectionModel::selectionChanged, this, &CMainFormBase::updateVersionActions);
    m_Ui.treeViewVersions->setSelectionModel(const_cast<QItemSelectionModel *>(selectionModel));
    // The version actions say what the chosen version allows whenever it is chosen, not only when
    // a menu was last opened: the Versions menu and a click reached otherwise act on it as offered.
    if (selectionModel)
        check(bool(connect(selectionModel, &QItemSelectionModel::selectionChanged, this,
                  &CMainFormBase::updateVersionActions)),
            __LINE__);
}

void CMainFormBase::setHistoryModel(const QAbstractItemModel *model)
{
    m_HistoryModel = const_cast<QAbstractItemModel *>(model);
    m_Ui.tblViewHistory->setModel(m_HistoryModel);
    // A fit still armed follows the list to its new model.
    if (CColumnFit::of(m_Ui.tblViewHistory))
        CColumnFit::arm(m_Ui.tblViewHistory);
}

void CMainFormBase::setTransferViewsForSettings(const QTableView *upload, const QTableView *download)
{
    m_UploadTable = const_cast<QTableView *>(upload);
    m_DownloadTable = const_cast<QTableView *>(download);
}

void CMainFormBase::setUserSideWindowSelectionModel(QItemSelectionModel *selectionModel)
{
    m_UserSideWindowsSelectionModel = selectionModel;
}

// The whole text, also when the bar has room for only a part of it.
QString CMainFormBase::getStatusText() const
{
    return m_LblOnline->fullText();
}

void CMainFormBase::setAboutToBeClosed(bool) { }

// ---------------------------------------------------------------------------------------------
// Action slots

void CMainFormBase::onChangeStatusbarText(QString text)
{
    setStatusText(text);
}

void CMainFormBase::onChangeDepotStatus(QString richText)
{
    // Nothing to do when the text is the same and the label's visibility already fits it. The
    // second test matters at the start: an empty text meets a hidden label and returns, while a
    // label in the wrong state is still corrected.
    if (m_LblDepot->fullText() == richText && m_LblDepot->isHidden() == richText.isEmpty())
        return;
    m_LblDepot->setFullText(richText);
    m_LblDepot->setVisible(!richText.isEmpty());
}

void CMainFormBase::setStatusText(const QString &text)
{
    m_LblOnline->setFullText(text);
}

// One box is made for the first notice and used again for later ones, so a new notice replaces one
// still open. The box is a child of the window and goes away with it.
void CMainFormBase::onShowNotice(QString text, int type)
{
    if (!m_NoticeBox) {
        // Not modal and not taking the focus: the person reads it when he looks, and the next
        // notice takes its place instead of piling up windows.
        m_NoticeBox
            = new QMessageBox(QMessageBox::Information, tr("Quorvex"), QString(), QMessageBox::Ok, this);
        m_NoticeBox->setObjectName(QStringLiteral("msgBoxNotice"));
        m_NoticeBox->setWindowModality(Qt::NonModal);
        m_NoticeBox->setTextFormat(Qt::PlainText);
        m_NoticeBox->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    // 3 shows as critical, 2 as a warning, and any other number as plain information.
    m_NoticeBox->setIcon(type == 3 ? QMessageBox::Critical
            : type == 2            ? QMessageBox::Warning
                                   : QMessageBox::Information);
    m_NoticeBox->setText(text);
    // Over the window it belongs to, where that window stands now.
    if (!m_NoticeBox->isVisible())
        CDialogPlacement::openOver(m_NoticeBox, this);
    m_NoticeBox->show();
}

// Unlike onShowNotice(), each call opens a box of its own, so several messages of the start can be
// read side by side. The boxes delete themselves when closed, which also takes them out of
// startNoticeBoxes().
void CMainFormBase::onShowStartNotice(QString text)
{
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Quorvex"), text, QMessageBox::Ok, this);
    box->setObjectName(QString::fromLatin1(cStartNoticeName));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    // Each later one a step down and to the right of those still open, so that a person sees
    // there are several.
    int open = 0;
    for (const QMessageBox *other : startNoticeBoxes())
        open += other->isVisible() ? 1 : 0;
    // The new box is not visible yet and is not counted. With two boxes open it gets step 2; with
    // six open it gets 6 % 6 = 0 and starts again over the window.
    box->setProperty(cStartNoticeStepProperty, open % cStartNoticeSteps);
    box->show();
    // Placed after show(), because the frame size used for the placement is known only then.
    placeStartNotices();
}

QList<QMessageBox *> CMainFormBase::startNoticeBoxes() const
{
    return findChildren<QMessageBox *>(QString::fromLatin1(cStartNoticeName), Qt::FindDirectChildrenOnly);
}

void CMainFormBase::placeStartNotices()
{
    // A box takes its size from its text as it shows, and the window may still be placed by the
    // window manager after the start (or shown only later, from the tray): each open box that the
    // person has not moved is placed over the window where it stands now.
    const QScreen *screen = isVisible() && window()->windowHandle() ? window()->windowHandle()->screen()
                                                                    : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    for (QMessageBox *box : startNoticeBoxes()) {
        // The property holds the position this function gave the box last. When the box now stands
        // elsewhere it was moved, and it is left alone. A box without the property has not been
        // placed yet.
        const QVariant placed = box->property(cStartNoticePlacedProperty);
        if (!box->isVisible() || (placed.isValid() && placed.toPoint() != box->pos()))
            continue;
        // Step 2 moves the box by 48 pixels to the right and 48 down, measured from the window's
        // frame.
        const QPoint step
            = QPoint(cStartNoticeStep, cStartNoticeStep) * box->property(cStartNoticeStepProperty).toInt();
        // While the window is hidden there is nothing to stand over, and an empty rectangle is
        // passed on.
        const QRect owner = isVisible() ? frameGeometry().translated(step) : QRect();
        box->move(CDialogPlacement::place(box->frameGeometry().size(), owner, available).topLeft());
        // The position is read back instead of storing the one asked for, so the next comparison
        // uses what the box itself reports.
        box->setProperty(cStartNoticePlacedProperty, box->pos());
    }
}

void CMainFormBase::onShowInfo()
{
    CDialogInfo info(this);
    CModalPrompt::exec(&info);
}

void CMainFormBase::onMembersInviteTriggered()
{
    // The flag tells the receiver where the request came from: true from the spaces page, false
    // from the members or messages.
    emit inviteMembers(getCurrentPage() == eSpaces);
}

void CMainFormBase::onSyncButtonClicked(bool)
{
    // Disabled until onSyncNowDone(), so a second click cannot ask again while the first request
    // is running.
    m_Ui.actnSyncNow->setEnabled(false);
    emit doSyncNow(true);
}

void CMainFormBase::onSyncNowDone()
{
    m_Ui.actnSyncNow->setEnabled(true);
}

void CMainFormBase::onActionSyncActivate()
{
    emit doChangeSyncStates();
}

void CMainFormBase::onClearSearchField()
{
    m_Ui.lnEditSearchField->clear();
}

void CMainFormBase::onVersionsChanged()
{
    // Rows that are new after the change start collapsed; expanding them keeps the versions of a
    // file in sight.
    m_Ui.treeViewVersions->expandAll();
    // Read again: the chosen version may be in conflict now, or no longer.
    if (!m_Ui.treeViewVersions->selectionModel()->selectedRows(0).isEmpty())
        updateVersionActions();
}

// Runs the file controller's selection handling again, from which the version list follows.
// Without a controller there is nothing to refresh.
void CMainFormBase::onEmptyVersionTree()
{
    if (m_FileModelController)
        m_FileModelController->onSelectionChanged();
}

// ---------------------------------------------------------------------------------------------
// Views, side window and content pages

bool CMainFormBase::validIndex(const QModelIndex &index)
{
    // A default QModelIndex has row and column -1 and no model, so it fails this test.
    return index.row() >= 0 && index.column() >= 0 && index.model() != nullptr;
}

void CMainFormBase::showTopPage(ETopViewIndex page)
{
    // The banner belongs to the main views and is taken away for any other page.
    if (page != eTopMainViews)
        m_Ui.webViewMain->hide();
    m_Ui.stckdWidgetTopViews->setCurrentIndex(page);
}

void CMainFormBase::onChangeView(int index)
{
    // This overload serves the view box's signal. Called directly it has no sender, which is
    // reported, but the page is changed all the same.
    if (!sender())
        qvPrintAssert("sender()", __FILE__, __LINE__);
    onChangeView(EStackdWidgetMainWindowIndex(index));
}

// Returns to the main views first, so a space limit or information page does not cover the page
// asked for. Each case then sets up its page and moves the keyboard focus to its list. An unknown
// index leaves the content page as it is.
void CMainFormBase::onChangeView(CMainFormBase::EStackdWidgetMainWindowIndex index)
{
    m_Ui.stckdWidgetTopViews->setCurrentIndex(eTopMainViews);
    m_Ui.webViewMain->hide();
    switch (index) {
    case eSpaces:
        onShowSpacePage();
        if (m_FileView)
            m_FileView->setFocus(Qt::OtherFocusReason);
        break;
    case eMembers:
        onShowMemberPage();
        m_Ui.trViewMembers->setFocus(Qt::OtherFocusReason);
        break;
    case eMessages:
        onShowMessagePage();
        m_Ui.tblViewHistory->setFocus(Qt::OtherFocusReason);
        break;
    default:
        break;
    }
    // Evaluated at the end for every page, since setting up the page may have changed the selected
    // space.
    onSetSpaceMembersInviteEnabled();
}

void CMainFormBase::onSetComboBoxSite(int index)
{
    m_Ui.cmbBoxViews->setCurrentIndex(index);
}

void CMainFormBase::showSearchIcon(int icon)
{
    m_Ui.tBtnSearchField->setIcon(icons().getIcon(Icons::Searchfilter::_QRCIDSearchfilter_(icon)));
}

void CMainFormBase::onShowSpacePage()
{
    // The page is switched first, because setSelection() returns without doing anything when the
    // page it is given is not the current one.
    m_Ui.stckdWidgetMainWindow->setCurrentIndex(eSpaces);
    QModelIndex index = m_FileView ? m_FileView->currentIndex() : QModelIndex();
    // With no current row the first one is taken, so the side window has a space to show. An empty
    // model gives an invalid index, which setSelection() ignores.
    if (!validIndex(index) && m_FileView && m_FileView->model())
        index = m_FileView->model()->index(0, 0);
    m_SideWindow->changePage(eSideSpaces);
    setSelection(index, eSpaces);
    setSiteText(eSpaces);
    m_HistorySearchMenu->setEnabled(false);
    m_Ui.lnEditSearchField->clear();
    // Without a row the id is 0, and setOwnDevicesInviteEnabled() then disables the action. The
    // empty rights ask it to look up the local user's own.
    const quint32 spaceID = index.model() ? index.data(QV_SPACE_ID).toUInt() : 0;
    setOwnDevicesInviteEnabled(spaceID, CRightMap::ERightFlags());
    // The button of the page on screen is disabled and the other two are enabled, so the bar shows
    // where one is. The member and message pages follow the same pattern.
    m_BtnMessages->setEnabled(true);
    m_BtnSpaces->setEnabled(false);
    m_BtnMembers->setEnabled(true);
    showSearchIcon(Icons::Searchfilter::SEARCH_DEFAULT);
}

void CMainFormBase::onShowMemberPage()
{
    m_Ui.stckdWidgetMainWindow->setCurrentIndex(eMembers);
    QModelIndex index;
    // Takes the member chosen in the side window, else the first row. The result does not matter
    // here, since both cases supply an index when a selection model is set.
    getSelectMemberInSideWindow(index);
    m_SideWindow->changePage(eSideMembers);
    setSelection(index, eMembers);
    setSiteText(eMembers);
    m_HistorySearchMenu->setEnabled(false);
    // The column is fitted by hand, as in resizeEvent(): a view of 360 pixels gives a column of
    // 348.
    m_Ui.trViewMembers->setColumnWidth(0, m_Ui.trViewMembers->width() - 12);
    m_Ui.lnEditSearchField->clear();
    m_BtnMessages->setEnabled(true);
    m_BtnSpaces->setEnabled(true);
    m_BtnMembers->setEnabled(false);
    showSearchIcon(Icons::Searchfilter::SEARCH_DEFAULT);
}

void CMainFormBase::onShowMessagePage()
{
    m_Ui.stckdWidgetMainWindow->setCurrentIndex(eMessages);
    setSiteText(eMessages);
    m_SideWindow->changePage(eSideMessages);
    // Only the messages can be filtered by kind, so the menu is enabled here and disabled by the
    // other two pages.
    m_HistorySearchMenu->setEnabled(true);
    m_Ui.lnEditSearchField->clear();
    m_BtnMessages->setEnabled(false);
    m_BtnSpaces->setEnabled(true);
    m_BtnMembers->setEnabled(true);
    showSearchIcon(Icons::Searchfilter::SEARCH_DEFAULT_MENU);
}

void CMainFormBase::setSiteText(int)
{
    m_Ui.lnEditSearchField->clear();
    // Called directly, because setChecked() below marks the action without triggering it. Both are
    // needed to reset the filter and to show the right entry in the menu.
    onMessageSearchAll();
    m_Ui.actnMessageSearchAll->setChecked(true);
    // Resetting the filter puts the plain search icon on the button; the button then shows the
    // icon of the view on screen, also when the side window's opening resets the search.
    showSearchIcon(getCurrentPage() == eMessages ? Icons::Searchfilter::SEARCH_DEFAULT_MENU
                                                 : Icons::Searchfilter::SEARCH_DEFAULT);
}

void CMainFormBase::onCustomContextMenuHistorySearch()
{
    if (getCurrentPage() == eMessages)
        m_HistorySearchMenu->popup(QCursor::pos());
}

void CMainFormBase::onClickedSidebar()
{
    const bool hidden = m_SideWindow->isHidden();
    // Open but covered by another window: the click brings it up rather than hiding what the
    // person could not see.
    if (!hidden && m_SideWindow->bringUpIfCovered())
        return;
    // The actions, the page and the selection are prepared before the window moves, so it already
    // shows the right content when it comes in.
    changeSideWindowState(hidden);
    if (hidden)
        m_SideWindow->doShow();
    else
        m_SideWindow->doHide();
}

// Adapts the window to the side window being open or closed: the pair of actions, the side page
// and its content. It does not show or hide the side window itself; callers do that with doShow(),
// doHide() or forcedHide().
void CMainFormBase::changeSideWindowState(bool open)
{
    // One of the two actions holds the shortcut, and which one depends on the last change. Reading
    // it from there keeps a shortcut set in the form without naming it in the code.
    const QKeySequence sideKey = m_Ui.actnGUISideBarShow->shortcut().isEmpty()
        ? m_Ui.actnGUISideBarHide->shortcut()
        : m_Ui.actnGUISideBarShow->shortcut();
    if (!open) {
        // 16777215 is Qt's largest widget size, so this lifts any limit on the window's size.
        setMaximumSize(16777215, 16777215);
        m_Ui.actnGUISideBarHide->setVisible(false);
        m_Ui.actnGUISideBarHide->setShortcut(QKeySequence());
        m_Ui.actnGUISideBarShow->setShortcut(sideKey);
        m_Ui.actnGUISideBarShow->setVisible(true);
        return;
    }
    const int view = getCurrentPage();
    QModelIndex index;
    if (view == eSpaces && m_FileView)
        index = m_FileView->currentIndex();
    else if (view == eMembers)
        index = m_Ui.trViewMembers->currentIndex();
    m_Ui.actnGUISideBarShow->setVisible(false);
    // Taken from one action before the other gets it. Two active actions with the same shortcut
    // are ambiguous to Qt, and neither would be triggered.
    m_Ui.actnGUISideBarShow->setShortcut(QKeySequence());
    m_Ui.actnGUISideBarHide->setShortcut(sideKey);
    m_Ui.actnGUISideBarHide->setVisible(true);
    if (view == eSpaces && m_FileModelController)
        m_FileModelController->onShowSelection();
    m_SideWindow->changePage(view);
    setSiteText(view);
    // Comes last, after setSiteText() has reset the search and the page is in place, so the
    // details asked for arrive on the page that shows them.
    if (validIndex(index))
        setSelection(index, EStackdWidgetMainWindowIndex(view));
}

// Sets the actions to "closed" even when the side window was hidden already, whereas hideSideBar()
// returns in that case.
void CMainFormBase::onHideSideBarWithMain()
{
    m_SideWindow->forcedHide();
    changeSideWindowState(false);
}

void CMainFormBase::hideSideBar()
{
    if (m_SideWindow->isHidden())
        return;
    m_SideWindow->doHide();
    changeSideWindowState(false);
}

// Moves the side window far off any screen and shrinks it to nothing. It does not count as hidden
// by this, and the side-bar actions keep their state.
void CMainFormBase::sideBarGoAway()
{
    if (!m_SideWindow)
        return;
    m_SideWindow->setGeometry(100000, 100000, 0, 0);
}

void CMainFormBase::changeViewOption(uint position, const QWidget *widget)
{
    m_SideWindow->changeWidgetPosition(position, widget);
}

void CMainFormBase::onShowInvitationsDownload(int progress)
{
    // Remembered before the page changes, so that onCloseInvitations() can return to it. Reading
    // it after the next line would bring back the download page instead.
    m_SavedSidePage = m_SideWindow->getCurrentPage();
    m_SideWindow->changePage(eSideInvitationDownload);
    onUpdateInvitationProgress(progress);
    showTopPage(eTopInvitationProgress);
}

void CMainFormBase::onUpdateInvitationProgress(int value)
{
    m_Ui.prgBarInvitationProggress->setValue(value);
}

// Returns whether the dialog found invitations. The pages change only in that case and only when
// the list is not on screen already, so a repeated call refreshes it without a jump.
bool CMainFormBase::showInvitations()
{
    if (!m_InvitationDialog)
        return false;
    const bool any = m_InvitationDialog->init();
    if (any && m_Ui.stckdWidgetTopViews->currentIndex() != eTopRecover) {
        m_SideWindow->changePage(eSideInvitationList);
        showTopPage(eTopRecover);
    }
    return any;
}

void CMainFormBase::onShowNoInvitations()
{
    // Nothing was asked of a server a local account does not have: the page says so.
    m_Ui.lblNoInvitationsLocalAccount->setVisible(!QV2GlobalData()->hasRegistrationServer());
    showTopPage(eTopNoInvitations);
}

// Leads back from the invitation pages to the main views and puts the side window on the page it
// had before.
void CMainFormBase::onCloseInvitations()
{
    m_SideWindow->changePage(m_SavedSidePage);
    m_Ui.prgBarInvitationProggress->setValue(0);
    m_Ui.stckdWidgetTopViews->setCurrentIndex(eTopMainViews);
    m_Ui.webViewMain->hide();
    // A space limit reported while another top page was open had to wait. The main views are
    // current again, so it can be shown now.
    onShowLimitWidget();
}

// Red above 90 percent, yellow above 75 and green below. The limits themselves belong to the lower
// step: exactly 0.9 is still yellow and exactly 0.75 still green.
void CMainFormBase::setChunkStyle(QProgressBar *bar, const char *objectName, double ratio)
{
    if (ratio > 0.9)
        bar->setStyleSheet(chunkStyle(objectName, "#fbbfc1", "#be1216"));
    else if (ratio > 0.75)
        bar->setStyleSheet(chunkStyle(objectName, "#fbfabf", "#bebc12"));
    else
        bar->setStyleSheet(chunkStyle(objectName, "#C1FBC2", "#13BF2C"));
}

// Fills the page about a used-up space or traffic volume. The space's id is remembered first,
// since onShowLimitWidget() takes it as the sign that a notice is due. The page itself may come
// later, when another top page is open now.
void CMainFormBase::onShowSpaceLimitReached(
    quint32 spaceID, quint64 trafficLimit, quint64 trafficUsed, quint64 depotLimit, quint64 depotUsed)
{
    m_LimitSpaceID = spaceID;
    m_Ui.frameSpaceLimitContent->setStyleSheet(
        QStringLiteral("#frameSpaceLimitContent {background-color: white; "
                       "background-image: url(:/backgrounds/backgrounds/space_limit.png); "
                       "background-repeat: repeat-x; background-position: top left; }"));
    // Bounded by the limit, so a depot of 2048 MB that holds 2100 shows as full and not as more
    // than full.
    const quint64 depotShown = qMin(depotUsed, depotLimit);
    m_Ui.lblSpaceSizeInfo->setText(megabytes(depotLimit));
    // The bar counts in megabytes: a limit of 2147483648 bytes gives 2048. At least 1 is used,
    // because a progress bar with the range 0 to 0 shows a moving busy sign. The upper bound keeps
    // the value within int.
    m_Ui.prgBarSpaceLimit->setMaximum(
        int(qMin<quint64>((depotLimit >> 20) ? (depotLimit >> 20) : 1, INT_MAX)));
    m_Ui.lblSpaceUsedInfo->setText(megabytes(depotShown));
    m_Ui.prgBarSpaceLimit->setValue(int(qMin<quint64>(depotShown >> 20, INT_MAX)));
    // A limit of 0 is skipped, since the share could not be divided by it.
    if (depotLimit != 0)
        setChunkStyle(m_Ui.prgBarSpaceLimit, "prgBarSpaceLimit", double(depotShown) / double(depotLimit));
    const quint64 trafficShown = qMin(trafficUsed, trafficLimit);
    m_Ui.lblTrafficLimitInfo->setText(megabytes(trafficLimit));
    m_Ui.prgBarTrafficLimit->setMaximum(
        int(qMin<quint64>((trafficLimit >> 20) ? (trafficLimit >> 20) : 1, INT_MAX)));
    m_Ui.lblTrafficUsedInfo->setText(megabytes(trafficShown));
    m_Ui.prgBarTrafficLimit->setValue(int(qMin<quint64>(trafficShown >> 20, INT_MAX)));
    if (trafficLimit != 0)
        setChunkStyle(
            m_Ui.prgBarTrafficLimit, "prgBarTrafficLimit", double(trafficShown) / double(trafficLimit));
    onShowLimitWidget();
}

void CMainFormBase::onShowLimitWidget()
{
    // 0 means that no notice is waiting. While another top page is open the id stays set, and
    // onCloseInvitations() calls this again later.
    if (m_LimitSpaceID == 0 || m_Ui.stckdWidgetTopViews->currentIndex() != eTopMainViews)
        return;
    m_SavedSidePage = m_SideWindow->getCurrentPage();
    showTopPage(eTopSpaceLimit);
}

void CMainFormBase::onCloseDepotWiget()
{
    m_SideWindow->changePage(m_SavedSidePage);
    m_Ui.prgBarInvitationProggress->setValue(0);
    m_Ui.stckdWidgetTopViews->setCurrentIndex(eTopMainViews);
    // Marks the notice as read. Otherwise the next onCloseInvitations() would bring the page up
    // again.
    m_LimitSpaceID = 0;
    m_Ui.webViewMain->hide();
}

void CMainFormBase::onCloseInformation()
{
    m_Ui.stckdWidgetTopViews->setCurrentIndex(eTopMainViews);
    m_Ui.webViewMain->hide();
}

void CMainFormBase::onRecoverSpace()
{
    onCloseInformation();
}

void CMainFormBase::onDontRecoverSpace()
{
    onCloseInformation();
}

void CMainFormBase::onActionPss(bool)
{
    const QString file
        = CModalPrompt::openFileName(this, tr("Choose Space File"), QV2GlobalData()->localPSSFileFolder(true),
            tr("Spacefiles (*.pss)"), QFileDialog::DontResolveSymlinks);
    // An empty name means that the person closed the file dialog without choosing.
    if (file.isEmpty())
        return;
    onShowDialogReenter(file);
    m_Ui.webViewMain->hide();
}

void CMainFormBase::onShowDialogReenter(QString pssFile)
{
    // The page is in use already, for an invitation or another file, and is not taken over.
    if (m_Ui.stckdWidgetTopViews->currentIndex() == eTopRecover)
        return;
    showTopPage(eTopRecover);
    if (m_InvitationDialog && m_InvitationDialog->reenterSpaceByPSS(pssFile))
        return;
    // A backed-up copy opens with its pass phrase only, which the import asks for.
    QFile chosen(pssFile);
    if (chosen.open(QIODevice::ReadOnly) && CPassPhraseSeal::isSealed(chosen.read(8))) {
        CModalPrompt::message(QMessageBox::Warning, this, tr("Error"),
            tr("%1 is a backed-up copy, protected by a pass phrase. Import it first: settings window, "
               "\"Advanced preferences\", \"Import space access files\"; then join from the imported file.")
                .arg(QFileInfo(pssFile).fileName()),
            QMessageBox::Ok);
        onShowSpacePage();
        return;
    }
    CModalPrompt::message(QMessageBox::Critical, this, tr("Error"),
        tr("Invalid PSS-File!") + QLatin1Char('\n')
            + tr("The pss file could not be read. Possible reasons: it is not") + QStringLiteral("\t\t")
            + tr("created for this user or too old!"),
        QMessageBox::Ok);
    onShowSpacePage();
}

void CMainFormBase::setBannerBottom(QString url)
{
    // The banner shows web pages only; its scripts stay off (see lockDown).
    const QUrl address(url);
    if (!webAddress(address)) {
        QV_LOG_WARNING << "not loading a banner that is not http(s)";
        return;
    }
    // Loaded into the view whether or not it is visible; showBannerBottom() decides about showing
    // it.
    CBannerWebPage::load(m_Ui.webViewMain, address);
}

void CMainFormBase::showBannerBottom(bool show)
{
    m_Ui.webViewMain->setVisible(show);
}

void CMainFormBase::onPageLoaded(bool)
{
    // Under this policy the page does not follow links itself but reports them through
    // linkClicked, which connectActions() passes on as doAdvertisementClicked().
    if (m_Ui.webViewMain->page())
        m_Ui.webViewMain->page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
}

void CMainFormBase::onStatusBarSpacesClicked()
{
    onSetComboBoxSite(eSpaces);
}

void CMainFormBase::onStatusBarMembersClicked()
{
    onSetComboBoxSite(eMembers);
}

void CMainFormBase::onStatusBarMsgClicked()
{
    onSetComboBoxSite(eMessages);
}

void CMainFormBase::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // The side window is a window of its own and does not move with this one unless it is told.
    m_SideWindow->onParentMoved();
    placeStartNotices();
}

void CMainFormBase::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    m_SideWindow->onParentMoved();
    placeStartNotices();
    m_Ui.trViewMembers->setColumnWidth(0, m_Ui.trViewMembers->width() - 12);
}

// ---------------------------------------------------------------------------------------------
// Stored layout

void CMainFormBase::applyDefaultSize()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const int available = screen ? screen->availableGeometry().height() : 1000;
    // On a screen with 600 usable pixels the window is 590 high, on one with 641 or more it is
    // 640. Without a screen 1000 is assumed, which also leads to 640.
    resize(468, available <= 640 ? available - 10 : 640);
}

// Moves the window to a stored position, corrected so that it can be reached on the screens there
// are now. The window's present size is used to find its centre.
void CMainFormBase::moveOntoScreen(const QPoint &position)
{
    QRect rect(position, size());
    // The screen under the window's centre counts. When there is none, for example because a
    // second screen was unplugged, the primary one is used, and without any screen the position is
    // taken unchecked.
    QScreen *screen = QGuiApplication::screenAt(rect.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        move(position);
        return;
    }
    const QRect area = screen->availableGeometry();
    QPoint centre = rect.center();
    // The centre is kept inside the usable area, so up to half of the window may lie beyond the
    // left or right edge. On an area from 0 to 1919, a window of 468 pixels stored at x 3000 has
    // its centre near 3233 and comes back with it at 1919.
    centre.setX(qBound(area.left(), centre.x(), area.right()));
    if (centre.y() > area.bottom())
        centre.setY(area.bottom());
    rect.moveCenter(centre);
    // Done after the centre is set, because a high window with its centre inside the area can
    // still begin above it, which would put its title bar out of reach.
    if (rect.top() < area.top())
        rect.moveTop(area.top());
    move(rect.topLeft());
}

// Restores the window from the stored settings, group by group, and falls back to defaults where a
// group is empty. The file view, the models and the transfer tables should be set before, because
// their columns and first rows are used here. It ends with settingsRead().
void CMainFormBase::readSettings()
{
    CIniFileSettings &ini = settings();
    const QString sizeKey = objectName() + QStringLiteral("Size");
    const QString posKey = objectName() + QStringLiteral("Pos");

    const QMap<QString, QVariant> general = ini.readSettings(gs(cGroupGeneral));
    bool sawSize = false;
    bool sawView = false;
    if (general.isEmpty()) {
        applyDefaultSize();
    } else {
        for (auto it = general.constBegin(); it != general.constEnd(); ++it) {
            if (it.key() == posKey) {
                moveOntoScreen(it.value().toPoint());
            } else if (it.key() == sizeKey) {
                // A value that is no size gives an invalid QSize. It is skipped, and sawSize stays
                // false, so the default size is used.
                const QSize stored = it.value().toSize();
                if (stored.isValid()) {
                    resize(stored);
                    sawSize = true;
                }
            } else if (it.key() == gs(cKeyView)) {
                int view = it.value().toInt();
                // A page number that does not exist, perhaps from a damaged file, leads to the
                // spaces.
                if (view < 0 || view >= eMainWindowIndexCount)
                    view = eSpaces;
                sawView = true;
                // Without the blocker, setting the index would run onChangeView() through the
                // box's signal, and the direct call below would change the page a second time.
                const QSignalBlocker block(m_Ui.cmbBoxViews);
                m_Ui.cmbBoxViews->setCurrentIndex(view);
                onChangeView(EStackdWidgetMainWindowIndex(view));
                if (view == eSpaces && m_FileView && m_FileView->model())
                    setSelection(m_FileView->model()->index(0, 0), eSpaces);
                else if (view == eMembers && m_Ui.trViewMembers->model())
                    setSelection(m_Ui.trViewMembers->model()->index(0, 0), eMembers);
            }
        }
        if (!sawSize)
            applyDefaultSize();
    }
    // Covers a first start as well as a stored group without a page.
    if (!sawView) {
        const QSignalBlocker block(m_Ui.cmbBoxViews);
        m_Ui.cmbBoxViews->setCurrentIndex(eSpaces);
        onChangeView(eSpaces);
    }

    // One action of the pair is visible, the one that leads to the other state: while online that
    // is "off". writeSettings() reads the state back from this visibility, so the two must be
    // switched together.
    const bool online = ini.getOnlineState();
    m_Ui.actnSyncAllSpaceOff->setVisible(online);
    m_Ui.actnSyncAllSpaceOn->setVisible(!online);
    m_Ui.actnSyncNow->setEnabled(online);

    // Wildcards that find a width by a part of its key, whatever the case, so further keys in the
    // same group do no harm.
    const QRegExp trView(QStringLiteral("*trView*"), Qt::CaseInsensitive, QRegExp::Wildcard);
    const QRegExp tblView(QStringLiteral("*tblView*"), Qt::CaseInsensitive, QRegExp::Wildcard);
    const QRegExp uploadCol(QStringLiteral("*uploadCol*"), Qt::CaseInsensitive, QRegExp::Wildcard);
    const QRegExp downloadCol(QStringLiteral("*downloadCol*"), Qt::CaseInsensitive, QRegExp::Wildcard);
    const QRegExp versionsCol(
        QStringLiteral("*treeViewVersionsCol*"), Qt::CaseInsensitive, QRegExp::Wildcard);
    // Takes the column from the last digit of a key, counted from 1 in the file and from 0 here:
    // "trViewSpaceCol3" gives 2. A key without a digit at the end, or ending in 0, gives -1 and is
    // skipped. One digit is read, so this serves at most nine columns.
    auto column = [](const QString &key) {
        const QChar last = key.isEmpty() ? QChar() : key.at(key.size() - 1);
        return last.isDigit() ? last.digitValue() - 1 : -1;
    };
    // Applies the stored widths of one list. The caller passes either a tree or a table and null
    // for the other.
    auto widths = [&](QTreeView *tree, QTableView *table, const QString &group, const QRegExp &pattern) {
        int matched = 0;
        const QMap<QString, QVariant> values = ini.readSettings(group);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            if (!pattern.exactMatch(it.key()))
                continue;
            const int c = column(it.key());
            // Counted before the column is checked: the result tells whether a layout was stored
            // at all, not how many widths were set.
            ++matched;
            if (c < 0)
                continue;
            if (tree)
                tree->setColumnWidth(c, titleReadable(tree->header(), c, it.value().toInt()));
            if (table)
                table->setColumnWidth(c, titleReadable(table->horizontalHeader(), c, it.value().toInt()));
        }
        return matched;
    };
    auto defaultSplitter = [this]() {
        m_Ui.splitter->setSizes({400, 0, 75});
        if (m_FileView)
            m_FileView->resize(640, 292);
    };

    const QMap<QString, QVariant> space = ini.readSettings(gs(cGroupSpace));
    // Without a stored layout the default widths and the column fit apply. With one, the fit is
    // not armed, so the widths a person chose stay as they are.
    if (space.isEmpty()) {
        if (m_FileView) {
            const int defaults[] = {170, 50, 60, 90, 90};
            for (int c = 0; c < 5; ++c)
                m_FileView->setColumnWidth(c, defaults[c]);
            defaultSplitter();
            // Without a stored layout the default widths are only a start: the columns widen
            // to what they show (here and in the versions and transfer lists below).
            CColumnFit::arm(m_FileView);
        }
    } else {
        for (auto it = space.constBegin(); it != space.constEnd(); ++it) {
            if (trView.exactMatch(it.key())) {
                if (m_FileView && column(it.key()) >= 0)
                    m_FileView->setColumnWidth(column(it.key()),
                        titleReadable(m_FileView->header(), column(it.key()), it.value().toInt()));
            } else {
                // A key in this group that is no column width is taken as the state of the
                // splitter.
                const QByteArray state = it.value().toByteArray();
                if (!state.isEmpty()) {
                    m_Ui.splitter->restoreState(state);
                    // A restored state can leave the files view without any height; the default
                    // division then makes it visible again.
                    if (m_FileView && m_FileView->height() == 0)
                        defaultSplitter();
                }
            }
        }
    }
    // 0 means that nothing was stored for this list, and only then do the defaults and the fit
    // come in. The same test serves the message list and the two transfer lists.
    if (widths(m_Ui.treeViewVersions, nullptr, gs(cGroupVersions), versionsCol) == 0) {
        const int defaults[] = {160, 50, 100, 80, 70};
        for (int c = 0; c < 5; ++c)
            m_Ui.treeViewVersions->setColumnWidth(c, defaults[c]);
        CColumnFit::arm(m_Ui.treeViewVersions);
    }
    m_Ui.trViewMembers->setColumnWidth(0, 348);
    m_Ui.trViewMembers->setColumnWidth(1, 0);
    if (widths(nullptr, m_Ui.tblViewHistory, gs(cGroupHistory), tblView) == 0) {
        const int defaults[] = {30, 120, 100, 62};
        for (int c = 0; c < 4; ++c)
            m_Ui.tblViewHistory->setColumnWidth(c, defaults[c]);
        CColumnFit::arm(m_Ui.tblViewHistory);
    }
    const int transferDefaults[] = {20, 80, 60, 50};
    // The tables come from setTransferViewsForSettings(). If that was not called they are null,
    // and their widths are left out here and stored as 0 by writeSettings().
    if (m_UploadTable && widths(nullptr, m_UploadTable, gs(cGroupUpload), uploadCol) == 0) {
        for (int c = 0; c < 4; ++c)
            m_UploadTable->setColumnWidth(c, transferDefaults[c]);
        CColumnFit::arm(m_UploadTable);
    }
    if (m_DownloadTable && widths(nullptr, m_DownloadTable, gs(cGroupDownload), downloadCol) == 0) {
        for (int c = 0; c < 4; ++c)
            m_DownloadTable->setColumnWidth(c, transferDefaults[c]);
        CColumnFit::arm(m_DownloadTable);
    }

    // Put into the rights map before getRights() is asked, so the stored roles are among those
    // that get an action.
    const QMap<QString, QVariant> rights = ini.readSettings(gs(cGroupRights));
    if (!rights.isEmpty())
        CRightMap::instance()->setUserRightsAndFlags(rights.constBegin().value().toStringList());
    const QStringList roles = CRightMap::instance()->getRights();
    for (const QString &role : roles) {
        // Compares the stored role name, not the translated text, so reading the settings again
        // adds no second action for the same role.
        bool present = false;
        for (QAction *existing : m_GroupRights->actions())
            present = present || existing->data().toString() == role;
        if (present)
            continue;
        // Shown in the catalogue's language; the rights are looked up by the stored name.
        auto *action = new QAction(CRightMap::shownRoleName(role), m_GroupRights);
        action->setData(role);
        action->setObjectName(QStringLiteral("act") + role);
        action->setCheckable(false);
    }

    // The defaults of a first start: the side window's own width, and open.
    int width = m_SideWindow->getTargetWidth();
    bool open = true;
    const QMap<QString, QVariant> side = ini.readSettings(gs(cGroupSideWindow));
    if (!side.isEmpty()) {
        // Once something is stored, the side window counts as closed unless the state says
        // otherwise.
        open = false;
        if (side.contains(gs(cKeySideState)))
            open = side.value(gs(cKeySideState)).toBool();
        // A width of 0 or less, which includes a value that is no number, is ignored in favour of
        // the default.
        if (side.contains(gs(cKeySideWidth)) && side.value(gs(cKeySideWidth)).toInt() > 0)
            width = side.value(gs(cKeySideWidth)).toInt();
    }
    m_SideWindow->setTargetWidth(width);
    // Sets the actions and the page only. The side window itself is shown or hidden in
    // showEvent(), when the main window comes up.
    changeSideWindowState(open);
    showHelpActionsThatApply();
    emit settingsRead();
}

void CMainFormBase::showHelpActionsThatApply()
{
    // A menu item does what it says or is not there: without a server to ask (a local account
    // asks none the person did not set) there is nothing to check or send.
    const CGlobalData *data = QV2GlobalData();
    const CIniFileSettings &ini = settings();
    // Both conditions are needed: the settings must allow asking this server, and its address must
    // be one that can be read. An empty or broken address hides the action.
    const auto hasServer = [data](const char *key, const QString &address) {
        return data->mayAskServer(QString::fromLatin1(key)) && CServerAddress::parse(address).isValid();
    };
    m_Ui.actnProgCheckForUpdates->setVisible(
        hasServer("communication/updateServer", ini.getUpdateServerURL()));
    m_Ui.actnProgSendLogfiles->setVisible(
        hasServer("communication/logUploadServer", ini.getLogUploadServerURL()));
}

// Stores the layout under the names that readSettings() looks for.
void CMainFormBase::writeSettings()
{
    // A hidden window, for example one in the tray, writes nothing, and the values stored before
    // stay in place.
    if (!isVisible())
        return;
    CIniFileSettings &ini = settings();
    // While maximized, the window's size says nothing about its normal one, so this block is left
    // out. That also leaves the page, the online state and the column widths at their last stored
    // values; the rights and the side window are written in either case.
    if (!isMaximized()) {
        QMap<QString, QVariant> general;
        general.insert(gs(cKeyView), getCurrentPage());
        general.insert(objectName() + QStringLiteral("Size"), size());
        general.insert(objectName() + QStringLiteral("Pos"), pos());
        ini.writeUiSettings(gs(cGroupGeneral), general);
        // Read from the menu: the "on" action is visible exactly while the program is offline.
        ini.setOnlineState(!m_Ui.actnSyncAllSpaceOn->isVisible());
        QMap<QString, QVariant> space;
        space.insert(QStringLiteral("splitterSpaces"), m_Ui.splitter->saveState());
        for (int c = 0; c < 5; ++c)
            space.insert(
                QStringLiteral("trViewSpaceCol%1").arg(c + 1), m_FileView ? m_FileView->columnWidth(c) : 0);
        ini.writeUiSettings(gs(cGroupSpace), space);
        // Writes the widths of one list under the prefix and the column's number, counted from 1.
        // The prefix has to contain what the matching pattern in readSettings() looks for, and the
        // number has to be the last character.
        auto columns = [&](const char *group, const QString &prefix, int count, auto widthOf) {
            QMap<QString, QVariant> values;
            for (int c = 0; c < count; ++c)
                values.insert(prefix + QString::number(c + 1), widthOf(c));
            ini.writeUiSettings(gs(group), values);
        };
        columns(cGroupVersions, QStringLiteral("treeViewVersionsCol"), 4,
            [this](int c) { return m_Ui.treeViewVersions->columnWidth(c); });
        columns(cGroupUpload, QStringLiteral("uploadCol"), 4,
            [this](int c) { return m_UploadTable ? m_UploadTable->columnWidth(c) : 0; });
        columns(cGroupDownload, QStringLiteral("downloadCol"), 4,
            [this](int c) { return m_DownloadTable ? m_DownloadTable->columnWidth(c) : 0; });
        columns(cGroupMembers, QStringLiteral("trViewMembersCol"), 1,
            [this](int c) { return m_Ui.trViewMembers->columnWidth(c); });
        columns(cGroupHistory, QStringLiteral("tblViewHistoryCol"), 4,
            [this](int c) { return m_Ui.tblViewHistory->columnWidth(c); });
    }
    ini.writeRightSettings(
        gs(cGroupRights), QStringLiteral("rightsAndFlags"), CRightMap::instance()->getAllRightsAndFlags());
    QMap<QString, QVariant> side;
    side.insert(gs(cKeySideWidth), m_SideWindow->getTargetWidth());
    side.insert(gs(cKeySideState), !m_SideWindow->isHidden());
    ini.writeUiSettings(gs(cGroupSideWindow), side);
}

void CMainFormBase::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    placeStartNotices();
    m_Ui.trViewMembers->setColumnWidth(0, width() - 20);
    // Read again here, because the window can be shown long after readSettings() ran.
    const QMap<QString, QVariant> side = settings().readSettings(gs(cGroupSideWindow));
    // The stored state is for the window being opened; a window shown again (from the task bar
    // or the tray) keeps the side window as the person left it.
    const bool opening = !m_SideStateApplied && !event->spontaneous();
    if (opening)
        m_SideStateApplied = true;
    // A first start has no stored group and does not come in here; the branch below opens the side
    // window for it.
    if (opening && !side.isEmpty() && !side.value(gs(cKeySideState)).toBool())
        m_SideWindow->doHide();
    else if (opening && m_Ui.actnGUISideBarHide->isVisible() && m_SideWindow->isHidden())
        // The stored state (or a first start) says open: the side window comes with the window,
        // so that the side-bar actions tell the truth.
        m_SideWindow->doShow();
    for (QProgressBar *bar :
        {m_Ui.prgBarInvitationProggress, m_Ui.prgBarSpaceLimit, m_Ui.prgBarTrafficLimit}) {
        // The window can be shown many times. The property marks a bar that has its style, so no
        // further style object is created for it.
        if (bar->property("qvWindowsStyle").toBool())
            continue;
        if (QStyle *style = QStyleFactory::create(QStringLiteral("Windows"))) {
            // QWidget::setStyle() does not take ownership. As a child of the bar, the style is
            // deleted together with it.
            style->setParent(bar);
            bar->setStyle(style);
            bar->setProperty("qvWindowsStyle", true);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Files, versions and history

namespace {

// The validator knows an action by its object name and answers 0 when it is allowed; other values
// are reasons against it. Renaming an action in the form therefore changes what it is checked for.
bool allowed(const QAction *action, quint32 spaceID, quint32 itemID)
{
    return CActionValidator::isAllowed(action->objectName(), spaceID, itemID) == 0;
}

// The same question for several selected items at once.
bool allowed(const QAction *action, quint32 spaceID, const QList<quint32> &itemIDs)
{
    return CActionValidator::isAllowed(action->objectName(), spaceID, itemIDs) == 0;
}

// Switches a whole group. Qt leaves out actions that were hidden or disabled one by one when the
// group is shown or enabled, and switching the group off clears that mark. For this reason the
// menus first switch groups off and set single actions last.
void setGroup(QActionGroup *group, bool visible, bool enabled)
{
    group->setVisible(visible);
    group->setEnabled(enabled);
}

} // namespace

bool CMainFormBase::pasteEnabled(quint32) const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return false;
    // Two sources can be pasted. The first is the program's own copy, recognized by its format and
    // by the type of the data object; the cast succeeds only for an object made in this process.
    // The second is a list of files from another program, which must not be empty.
    if (data->hasFormat(QStringLiteral("application/QV.File.Data"))
        && qobject_cast<const QFileMimeData *>(data))
        return true;
    return data->hasFormat(QStringLiteral("text/uri-list")) && !data->urls().isEmpty();
}

bool CMainFormBase::trashHoldsFiles(const QModelIndex &node) const
{
    // "Empty trash" has nothing to do in an empty trash: the trash of the node's space as its row
    // counts the files.
    const CTreeModelFiles *model = m_FileModelController ? m_FileModelController->getModel() : nullptr;
    return model && model->getTrash(node.data(QV_SPACE_ID).toUInt()).data(QV_TRASH_COUNT).toInt() > 0;
}

void CMainFormBase::onChooseMenuFiles(bool mainMenu)
{
    for (QActionGroup *g :
        {m_GroupUser, m_GroupVersions, m_GroupMessages, m_GroupFileOpen, m_GroupSpace, m_GroupTrash})
        g->setVisible(mainMenu);
    m_GroupFileEdit->setVisible(true);
    // Everything is off before the selection is looked at. When there is no valid row or no
    // controller, the early return below leaves it this way.
    for (QActionGroup *g : {m_GroupSpace, m_GroupFileEdit, m_GroupFileOpen, m_GroupVersions, m_GroupTrash})
        g->setEnabled(false);
    m_Ui.menuVersions->setEnabled(false);
    m_Ui.menuMessages->setEnabled(false);
    if (!m_FileView || !validIndex(m_FileView->currentIndex()) || !m_FileModelController)
        return;
    // The type of the current row decides which case applies, while the checks for files and
    // folders use the ids of all selected rows.
    const QModelIndex current = m_FileView->currentIndex();
    const quint32 S = m_FileModelController->getSelectedSpaceID();
    const int T = current.data(QV_ITEM_TYPE).toInt();
    QList<quint32> L;
    int N = 0;
    if (QItemSelectionModel *selection = m_FileView->selectionModel()) {
        for (const QModelIndex &row : selection->selectedRows(0)) {
            L.append(row.data(QV_LOCAL_ID).toUInt());
            ++N;
        }
    }
    switch (T) {
    case CTreeItemSpaceBase::SPACE: {
        // A space is not removed by the file delete action; hiding it here also makes
        // onDeleteKey() do nothing on a space row.
        m_Ui.actnFileDelete->setVisible(false);
        setGroup(m_GroupSpace, true, true);
        m_GroupFileEdit->setEnabled(true);
        CSpaceEntry entry;
        if (!spaces().getSpaceEntryCopy(S, entry))
            return;
        // For a space row the id stands both for the space and for the item the validator is asked
        // about.
        const quint32 R = entry.getSpaceID();
        for (QAction *a : {m_Ui.actnFileEmptyTrash, m_Ui.actnSpaceLeave, m_Ui.actnSpaceDelete,
                 m_Ui.actnSpaceInviteMemberContext, m_Ui.actnSpaceInviteAllOwnDevices,
                 m_Ui.actnSpaceSendEMail, m_Ui.actnShowInFs, m_Ui.actnSpaceScann, m_Ui.actnSpaceRecover,
                 m_Ui.actnDownloadCurrentVersions, m_Ui.actnDownloadAllVersions})
            a->setEnabled(allowed(a, R, R));
        // Two conditions in a row: the validator has set the state just above, and an empty trash
        // can only switch it off again.
        m_Ui.actnFileEmptyTrash->setEnabled(m_Ui.actnFileEmptyTrash->isEnabled() && trashHoldsFiles(current));
        // Invitations go through the registration server, which a local account does not have.
        if (!QV2GlobalData()->hasRegistrationServer()) {
            m_Ui.actnSpaceInviteMemberContext->setEnabled(false);
            m_Ui.actnSpaceInviteAllOwnDevices->setEnabled(false);
        }
        m_Ui.actnFilePaste->setEnabled(pasteEnabled(R) && allowed(m_Ui.actnFilePaste, R, R));
        QV_LOG_DEBUG << "\""
                     << CActionValidator::validResultToString(
                            CActionValidator::isAllowed(m_Ui.actnFileCreateFolder->objectName(), S, R))
                     << "\"";
        m_Ui.actnFileCreateFolder->setEnabled(allowed(m_Ui.actnFileCreateFolder, R, R));
        for (QAction *a :
            {m_Ui.actnSpaceDeleteUnsynced, m_Ui.actnSpaceSyncDeActiv, m_Ui.actnSpaceSyncActiv}) {
            // These three are hidden when not allowed, not just greyed, so a space offers the
            // action for its present sync state.
            const bool ok = allowed(a, R, R);
            a->setVisible(ok);
            a->setEnabled(ok);
        }
        // Set after the group was enabled, because a space row can be neither renamed nor copied
        // from here.
        m_Ui.actnFileRename->setEnabled(false);
        m_Ui.actnFileCopy->setEnabled(false);
        break;
    }
    case CTreeItemSpaceBase::SPACE_FOLDER:
        // Folders use the edit group alone. Copying and deleting work on several folders, while
        // renaming and creating need exactly one row: with two selected, both are disabled even if
        // the validator would agree.
        setGroup(m_GroupFileEdit, true, true);
        m_Ui.actnFileDelete->setVisible(true);
        for (QAction *a : {m_Ui.actnFileDelete, m_Ui.actnFileCopy, m_Ui.actnShowInFs})
            a->setEnabled(allowed(a, S, L));
        for (QAction *a : {m_Ui.actnFileRename, m_Ui.actnFileCreateFolder})
            a->setEnabled(N == 1 && allowed(a, S, L));
        m_Ui.actnFilePaste->setEnabled(pasteEnabled(S) && allowed(m_Ui.actnFilePaste, S, L));
        break;
    case CTreeItemSpaceBase::SPACE_FILE:
        setGroup(m_GroupFileOpen, true, true);
        m_GroupFileEdit->setEnabled(true);
        m_Ui.actnFileDelete->setVisible(true);
        for (QAction *a : {m_Ui.actnFileOpen, m_Ui.actnFileOpenWith, m_Ui.actnFileDownload,
                 m_Ui.actnFileDelete, m_Ui.actnFileDeleteLocally, m_Ui.actnFileCopy, m_Ui.actnFileAddComment,
                 m_Ui.actnFileEmptyTrash, m_Ui.actnShowInFs, m_Ui.actnVersionPublish})
            a->setEnabled(allowed(a, S, L));
        m_Ui.actnFileEmptyTrash->setEnabled(m_Ui.actnFileEmptyTrash->isEnabled() && trashHoldsFiles(current));
        m_Ui.actnFileRename->setEnabled(N == 1 && allowed(m_Ui.actnFileRename, S, L));
        // New folders and pasted files need a folder or a space as their place, so both are off
        // for a file.
        m_Ui.actnFileCreateFolder->setEnabled(false);
        m_Ui.actnFilePaste->setEnabled(false);
        break;
    case CTreeItemSpaceBase::SPACE_TRASH:
        // Hides the whole edit group but enables it, and then brings back the one action that
        // makes sense on the trash itself.
        setGroup(m_GroupFileEdit, false, true);
        m_Ui.actnFileEmptyTrash->setVisible(true);
        m_Ui.actnFileEmptyTrash->setEnabled(
            allowed(m_Ui.actnFileEmptyTrash, S, S) && trashHoldsFiles(current));
        m_Ui.actnShowInFs->setEnabled(false);
        break;
    case CTreeItemSpaceBase::TRASH_FILE:
    case CTreeItemSpaceBase::TRASH_FOLDER: {
        m_GroupFileEdit->setVisible(false);
        setGroup(m_GroupTrash, true, true);
        quint32 S2 = 0;
        quint32 I = 0;
        // Inside the trash the ids come from the controller and not from the current row, and one
        // item is checked rather than the whole selection.
        m_FileModelController->getSelectedIDs(S2, I);
        for (QAction *a :
            {m_Ui.actnFileEmptyTrash, m_Ui.actnFileDeleteFinally, m_Ui.actnFileRecoverFromTrash})
            a->setEnabled(allowed(a, S2, I));
        m_Ui.actnFileEmptyTrash->setEnabled(m_Ui.actnFileEmptyTrash->isEnabled() && trashHoldsFiles(current));
        m_Ui.actnShowInFs->setEnabled(false);
        break;
    }
    default:
        // A type without a case is logged and reported; the groups stay disabled, as they were set
        // above.
        QV_LOG_CRITICAL << "unknown type:" << current.data().toString() << T;
        qvPrintAssert("false", __FILE__, __LINE__);
        break;
    }
}

void CMainFormBase::onCustomContextMenuFile()
{
    // The actions are prepared before the menu opens, since the menu lays itself out from what is
    // visible at that moment.
    onChooseMenuFiles(false);
    m_ContextMenu->popup(QCursor::pos());
}

void CMainFormBase::onChooseMenuVersions(bool mainMenu)
{
    QAbstractItemModel *model = m_Ui.treeViewVersions->model();
    // Without versions the main menu keeps the state that onChooseMenuFiles() gave it.
    if (mainMenu && model && model->rowCount() == 0)
        return;
    m_GroupVersions->setVisible(true);
    for (QActionGroup *g : {m_GroupFileOpen, m_GroupFileEdit, m_GroupSpace, m_GroupUser, m_GroupTrash,
             m_GroupMessages, m_GroupSearchFilter})
        g->setVisible(mainMenu);
    updateVersionActions();
}

bool CMainFormBase::versionChosen() const
{
    const QItemSelectionModel *selection = m_Ui.treeViewVersions->selectionModel();
    return selection && !selection->selectedRows(0).isEmpty();
}

// Sets the version actions from the state of the chosen version. It runs on each change of the
// selection, after the versions changed, and before the Versions menu opens, so the actions are
// right without any menu having been opened.
void CMainFormBase::updateVersionActions()
{
    // An action hidden is disabled too: the group is shown (every menu sets what it shows anyway).
    m_GroupVersions->setVisible(true);
    m_Ui.menuVersions->setEnabled(true);
    m_GroupVersions->setEnabled(true);
    const quint32 S = m_FileModelController ? m_FileModelController->getSelectedSpaceID() : 0;
    quint32 F = 0, versionID = 0, type = 0;
    bool archived = false, deleted = false, published = false, current = false, currentInFs = false,
         conflict = false;
    // Fills the variables through references. Without a controller they keep their zeros, and with
    // type 0 and published false the actions below are disabled.
    if (m_VersionModelController)
        m_VersionModelController->getSelectedVersionState(
            F, versionID, type, archived, deleted, published, current, currentInFs, conflict);
    const bool version = type == 2;
    const bool meta = type == 3;
    // A version can be downloaded while it is not archived here, and opened once it is, so the two
    // exclude each other.
    m_Ui.actnVersionDownload->setEnabled(
        version && !deleted && !archived && allowed(m_Ui.actnVersionDownload, S, F));
    for (QAction *a : {m_Ui.actnVersionOpen, m_Ui.actnVersionOpenWith})
        a->setEnabled(version && archived && !deleted && allowed(a, S, F));
    m_Ui.actnVersionUnpublish->setEnabled(published && !deleted && allowed(m_Ui.actnVersionUnpublish, S, F));
    // The current version cannot be made current again: a version that is archived, not deleted
    // and not current passes if the validator agrees.
    m_Ui.actnVersionMakeCurrent->setEnabled(
        version && archived && !deleted && !current && allowed(m_Ui.actnVersionMakeCurrent, S, 0));
    // The counterpart to deleting: a version in conflict can have the conflict dissolved, but
    // cannot be deleted until that is done.
    m_Ui.actnVersionDissolveConflict->setEnabled(
        version && archived && !deleted && conflict && allowed(m_Ui.actnVersionDissolveConflict, S, 0));
    m_Ui.actnVersionDelete->setEnabled(
        version && !deleted && !currentInFs && !conflict && allowed(m_Ui.actnVersionDelete, S, 0));
    // A chosen entry, or a version with a comment or a public address: shown in its dialog.
    QString details;
    bool comment = false;
    // The details are fetched just to learn whether there are any. The text and the comment flag
    // are dropped, and the last test is reached only for an entry of a fitting type that is not
    // deleted.
    m_Ui.actnShowVersionDetails->setEnabled((version || meta) && !deleted && m_VersionModelController
        && m_VersionModelController->getSelectedVersionDetails(details, comment));
}

// Before the menu opens, the file of the chosen version is selected in the files view, so the file
// and the version actions refer to the same file.
void CMainFormBase::onCustomContextMenuVersions(QPoint)
{
    QItemSelectionModel *selection = m_Ui.treeViewVersions->selectionModel();
    if (selection && m_FileModelController && m_FileModel) {
        const QModelIndexList rows = selection->selectedRows(0);
        if (!rows.isEmpty() && rows.first().data(QV_VERSION_ITEM_TYPE).toUInt() == 2) {
            const quint32 fileID = rows.first().data(QV_VERSION_FILE_ID).toUInt();
            // Searches the whole tree from its first row; -1 asks for all hits, because the first
            // one need not be a file.
            const QModelIndexList hits = m_FileModel->match(
                m_FileModel->index(0, 0), QV_LOCAL_ID, fileID, -1, Qt::MatchExactly | Qt::MatchRecursive);
            for (const QModelIndex &hit : hits) {
                // Ids are compared without regard to the kind of row, so a folder or a space with
                // the same number is passed over.
                if (hit.data(QV_ITEM_TYPE).toInt() != CTreeItemSpaceBase::SPACE_FILE)
                    continue;
                const QModelIndex first = m_FileModelController->getMappedFromProxy(hit);
                // The selection covers the columns 0 to 4 of the row. If there is no fifth column,
                // the first cell alone is selected. It is added to what is selected already.
                const QModelIndex last = first.sibling(first.row(), 4);
                if (QItemSelectionModel *files = m_FileModelController->getSelectionModel())
                    files->select(
                        QItemSelection(first, last.isValid() ? last : first), QItemSelectionModel::Select);
                break;
            }
        }
    }
    onChooseMenuVersions(false);
    // The actions are up to date even when the list is empty, but then no menu opens.
    QAbstractItemModel *model = m_Ui.treeViewVersions->model();
    if (model && model->rowCount() > 0)
        m_ContextMenu->popup(QCursor::pos());
}

void CMainFormBase::onChooseMenuHistory(bool mainMenu)
{
    QAbstractItemModel *model = m_Ui.tblViewHistory->model();
    if (mainMenu && model && model->rowCount() == 0)
        return;
    for (QActionGroup *g :
        {m_GroupFileOpen, m_GroupFileEdit, m_GroupSpace, m_GroupUser, m_GroupVersions, m_GroupTrash})
        g->setVisible(mainMenu);
    for (QActionGroup *g : {m_GroupFileOpen, m_GroupFileEdit, m_GroupSpace, m_GroupUser, m_GroupVersions})
        g->setEnabled(!mainMenu);
    m_Ui.menuVersions->setEnabled(!mainMenu);
    m_GroupMessages->setVisible(true);
    m_GroupMessages->setEnabled(mainMenu);
    m_Ui.menuMessages->setEnabled(mainMenu);
    const bool rows = model && model->rowCount() > 0;
    if (!m_ContextMenu->isEnabled())
        m_ContextMenu->setEnabled(rows);
    m_GroupSearchFilter->setVisible(true);
    // The message actions follow whether there are messages at all; onCustomContextMenuHistory()
    // then narrows the whole group to an existing selection.
    for (QAction *a :
        {m_Ui.actnMessageDeleteAll, m_Ui.actnMessageMarkAllAsRead, m_Ui.actnMessagesDeleteSelected,
            m_Ui.actnMessageMarkSelectedAsRead, m_Ui.actnMessagesShowInFileTree})
        a->setEnabled(rows);
    QItemSelectionModel *selection = m_Ui.tblViewHistory->selectionModel();
    if (!selection)
        return;
    const QModelIndexList selected = selection->selectedRows(0);
    // With several messages selected the type of one cannot decide, and the action stays as it was
    // set above.
    if (selected.size() != 1)
        return;
    QModelIndex source = selected.first();
    // The view may show its model through one or more proxies for sorting and filtering. The type
    // is looked up by the row of the innermost model, which can differ from the row on screen.
    while (auto *proxy = qobject_cast<const QAbstractProxyModel *>(source.model()))
        source = proxy->mapToSource(source);
    if (auto *history = qobject_cast<const CHistoryModel *>(source.model())) {
        const unsigned int type = history->getItemTypeAt(unsigned(source.row()));
        // For these types "show in file tree" is switched off. Both ends of the range count: 95
        // and 100 are in, 94 and 101 are not.
        const bool hidden
            = type == 51 || type == 54 || type == 55 || type == 72 || (type >= 95 && type <= 100);
        m_Ui.actnMessagesShowInFileTree->setEnabled(!hidden);
    }
}

void CMainFormBase::onCustomContextMenuHistory()
{
    onChooseMenuHistory(false);
    QItemSelectionModel *selection = m_Ui.tblViewHistory->selectionModel();
    // Set again after onChooseMenuHistory(false), which leaves the group disabled.
    m_GroupMessages->setEnabled(selection && !selection->selectedRows(0).isEmpty());
    m_ContextMenu->popup(QCursor::pos());
}

void CMainFormBase::onChooseContextForMainMenu()
{
    // Closing the context menu restores the space actions through onRestoreSpaceActions(). It has
    // to happen before the choice below, or it would overwrite what the Edit menu is about to
    // show.
    m_ContextMenu->hide();
    switch (getCurrentPage()) {
    case eMembers:
        onChooseMenuMembers(true);
        break;
    case eMessages:
        onChooseMenuHistory(true);
        break;
    case eSpaces:
        onChooseMenuFiles(true);
        // The Versions menu offers what the version chosen in the list allows, wherever the
        // keyboard focus went since (a click on "Synchronize", a box that came up).
        if (versionChosen())
            onChooseMenuVersions(true);
        else
            m_Ui.actnVersionDissolveConflict->setEnabled(false);
        break;
    default:
        break;
    }
}

// Makes a row current and asks for the data the side window shows about it. A call for a page that
// is not on screen is dropped, so callers must switch the page first.
void CMainFormBase::setSelection(QModelIndex index, EStackdWidgetMainWindowIndex page)
{
    if (page == eSpaces) {
        if (getCurrentPage() != eSpaces || !validIndex(index) || !m_FileView)
            return;
        m_FileView->setCurrentIndex(index);
        const quint32 spaceID = index.data(QV_SPACE_ID).toUInt();
        // Every valid node reports its space; the side window shows that space's details.
        emit dataBySpaceID(spaceID);
        return;
    }
    if (page == eMembers) {
        if (getCurrentPage() != eMembers || !validIndex(index))
            return;
        m_Ui.trViewMembers->setCurrentIndex(index);
        // The details belong to the member, so a click on the row below him is led back to his own
        // row. The space comes from the box in his header; without a header widget no data is
        // asked for.
        const QModelIndex top = topLevelOf(index);
        if (auto *header = qobject_cast<CItemWidgetUserInfoTop *>(m_Ui.trViewMembers->indexWidget(top)))
            emit dataByUserNameAndSpaceName(top.data().toString(), header->getCurrentSpace());
        return;
    }
    qvPrintAssert("false", __FILE__, __LINE__);
}

void CMainFormBase::setInfoInSideBar(QModelIndex index, bool members)
{
    setSelection(index, members ? eMembers : eSpaces);
}

void CMainFormBase::onSpaceClicked(QModelIndex index)
{
    emit dataBySpaceID(index.data(QV_SPACE_ID).toUInt());
}

bool CMainFormBase::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip && m_LblStatusTip) {
        const QString tip = static_cast<QStatusTipEvent *>(event)->tip();
        m_LblStatusTip->setFullText(tip);
        // Hidden without a hint: it takes no room (nor a gap) from the bar's state.
        m_LblStatusTip->setVisible(!tip.isEmpty());
        // The event ends here. Passed on, QMainWindow would write the hint into the status bar a
        // second time.
        return true;
    }
    return QMainWindow::event(event);
}

bool CMainFormBase::eventFilter(QObject *watched, QEvent *event)
{
    // The Del key on the files view is the context menu's Delete. The action's own shortcut acts
    // only while the action happens to be enabled from the last menu: the view keeps the key, and
    // the action is checked for the selection as the menu checks it, then triggered.
    if (m_FileView && watched == m_FileView
        && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            // Accepting a ShortcutOverride tells Qt to send the key as an ordinary key press
            // instead of triggering a shortcut. The press then arrives here as a second event, and
            // only that one deletes.
            event->accept();
            if (event->type() == QEvent::KeyPress)
                onDeleteKey();
            return true;
        }
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const bool membersView = watched == m_Ui.trViewMembers;
    if (!membersView && (!m_FileView || watched != m_FileView))
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    // Other keys go on to the view unchanged.
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    QTreeView *view = membersView ? m_Ui.trViewMembers : static_cast<QTreeView *>(m_FileView);
    const QModelIndex current = view->currentIndex();
    if (!current.isValid())
        return false;
    // The neighbour is looked for under the same parent, so these keys move within one level. At
    // the first or last row there is none, and returning false leaves the key to the view's own
    // handling.
    const QModelIndex sibling = current.sibling(current.row() + (key == Qt::Key_Up ? -1 : 1), 0);
    if (!sibling.isValid())
        return false;
    setInfoInSideBar(sibling, membersView);
    // On a file the controller is told as well, so that the version list follows the keyboard as
    // it follows the mouse.
    if (!membersView && sibling.data(QV_ITEM_TYPE).toInt() == CTreeItemSpaceBase::SPACE_FILE
        && m_FileModelController)
        m_FileModelController->onSelectionChanged();
    // The row has been changed already; passing the key on would let the view move one row
    // further.
    return true;
}

// Uses the check of the context menu, so the key can do exactly what the menu would offer. On a
// space row the action is hidden and the key has no effect.
void CMainFormBase::onDeleteKey()
{
    onChooseMenuFiles(false);
    if (m_Ui.actnFileDelete->isVisible() && m_Ui.actnFileDelete->isEnabled())
        m_Ui.actnFileDelete->trigger();
}

// Shows a node of the file model in the tree: the spaces page comes up, the node is expanded and
// becomes current.
void CMainFormBase::onOpenNode(QModelIndex index)
{
    if (!m_FileView)
        return;
    QModelIndex node = index;
    // The index comes from the source model, while the view works with the indexes of its proxy.
    // Without a proxy the index is used as it is.
    if (auto *proxy = qobject_cast<QSortFilterProxyModel *>(m_FileView->model()))
        node = proxy->mapFromSource(index);
    // Before setSelection(), which accepts a spaces index only while the spaces page is on screen.
    onSetComboBoxSite(eSpaces);
    m_FileView->expand(node);
    setSelection(node, eSpaces);
    if (m_FileModelController)
        m_FileModelController->onSelectionChanged();
}

// Collapses the selected rows after an action that changes or removes a space.
void CMainFormBase::onResetLastSpace()
{
    if (!m_FileView || !m_FileView->selectionModel())
        return;
    for (const QModelIndex &row : m_FileView->selectionModel()->selectedRows(0))
        m_FileView->collapse(row);
}

// Announces each file on its own and then all ids together. For the pairs (7, 3) and (9, 3) there
// are two single signals, then one with the list 7, 9. An empty list still sends the last signal,
// which lets the versions shown before go away.
void CMainFormBase::onSetVersionModelFileIDs(QList<QPair<quint32, quint32>> files)
{
    QList<quint32> ids;
    for (const auto &file : files) {
        emit fileSelectedInTreeView(file.first, file.second, 0);
        ids.append(file.first);
    }
    emit doNewFileProxyIDS(ids);
    // Expanded after the signals, so that rows the receivers have just put into the model are
    // opened too.
    if (QAbstractItemModel *model = m_Ui.treeViewVersions->model()) {
        for (int row = model->rowCount() - 1; row >= 0; --row)
            m_Ui.treeViewVersions->expand(model->index(row, 0));
    }
}

void CMainFormBase::onSectionResized(int, int, int)
{
    QAbstractItemModel *model = m_Ui.treeViewVersions->model();
    if (!model || model->rowCount() < 1 || model->columnCount() < 1)
        return;
    QModelIndex topLeft = model->index(0, 0);
    QModelIndex bottomRight = model->index(model->rowCount() - 1, model->columnCount() - 1);
    // Covers the whole table from the first cell to the last; the test above makes sure that both
    // exist.
    emit doDataChanged(topLeft, bottomRight);
    // Wrapped rows take their height from the new width: the view lays its rows out again
    // (the model itself has not changed, so it announces nothing). Later, not here: a column is
    // also widened from inside the tree's own layout (fitting the rows an expansion shows), and
    // a layout begun there would replace the rows that layout is still filling.
    QMetaObject::invokeMethod(m_Ui.treeViewVersions, &QTreeView::doItemsLayout, Qt::QueuedConnection);
}

void CMainFormBase::onHistoryPatternChanged()
{
    if (getCurrentPage() == eMembers)
        m_Ui.trViewMembers->collapseAll();
    const QString text = m_Ui.lnEditSearchField->text();
    // The page goes along with the text, because one search field serves all three lists.
    emit doHistoryPatternChanged(text, quint32(getCurrentPage()));
    m_Ui.tBtnClearSearch->setVisible(!text.isEmpty());
}

void CMainFormBase::onHistoryClicked(QModelIndex)
{
    QItemSelectionModel *selection = m_Ui.tblViewHistory->selectionModel();
    QAbstractItemModel *model = m_Ui.tblViewHistory->model();
    if (!selection || !model)
        return;
    // Asks the model to mark every selected row as read. The value is empty: the role alone
    // carries the request. onHistoryMarkSelectedAsRead() uses the same way.
    for (const QModelIndex &row : selection->selectedRows(0))
        model->setData(row, QVariant(), 65);
}

void CMainFormBase::onHistoryMarkSelectedAsRead()
{
    QV_LOG_DEBUG << "marking the selected messages read";
    onHistoryClicked(QModelIndex());
}

// Sends the selected messages as rows of the source model, since the numbers on screen depend on
// sorting and filtering.
void CMainFormBase::onHistoryDeleteSelected()
{
    QItemSelectionModel *selection = m_Ui.tblViewHistory->selectionModel();
    if (!selection)
        return;
    QList<quint32> rows;
    for (const QModelIndex &row : selection->selectedRows(0)) {
        QModelIndex source = row;
        // Goes down through the proxies: the first row on screen may be row 7 of the source, and 7
        // is what the receiver needs. A row that cannot be mapped is left out.
        while (auto *proxy = qobject_cast<const QAbstractProxyModel *>(source.model()))
            source = proxy->mapToSource(source);
        if (source.isValid())
            rows.append(quint32(source.row()));
    }
    if (!rows.isEmpty())
        emit doHistoryDeleteSelected(rows);
}

// Uses the first selected message only, passed on as an index of the source model. It also serves
// a double click on a message.
void CMainFormBase::onShowInFileTree()
{
    QItemSelectionModel *selection = m_Ui.tblViewHistory->selectionModel();
    if (!selection)
        return;
    const QModelIndexList rows = selection->selectedRows(0);
    if (rows.isEmpty())
        return;
    QModelIndex source = rows.first();
    while (auto *proxy = qobject_cast<const QAbstractProxyModel *>(source.model()))
        source = proxy->mapToSource(source);
    emit doShowInFileSystem(source);
}

void CMainFormBase::onShowWebView(QString content)
{
    QV_LOG_DEBUG << "\"" << content << "\"" << m_Ui.webViewMain->url().toString(QUrl::RemoveUserInfo);
    const QUrl address(content);
    // The information page shows web pages only, with scripts off.
    if (!webAddress(address)) {
        QV_LOG_WARNING << "not showing a page that is not http(s)";
        return;
    }
    CBannerWebPage::load(m_Ui.webViewInformation, address);
    showTopPage(eTopInformation);
}

// ---------------------------------------------------------------------------------------------
// Members, rights and user details

namespace {

// The three looks of a member's header: normal, selected, and with its details open.
// onSelectionChanged() and setUserDetails() exchange them. The names frameTop and lblUsername must
// match the form, or the rules apply to nothing.
const char *const cStyleNormal = "#frameTop { border-top: 1px solid #EAEDF1; background-color: "
                                 "qlineargradient(x1: 0, y1: 0.4, x2: 0, y2: 0.6, "
                                 "stop: 0 #FFFFFF stop: 1 #F1F1F1); }\n"
                                 "#frameTop:selected { background-color: qlineargradient(x1: 0, y1: 0.4, x2: "
                                 "0, y2: 0.6, stop: 0 #000000 stop: 1 "
                                 "#D4E1ED); }\n"
                                 "#frameTop:hover { background-color: qlineargradient(x1: 0, y1: 0.5, x2: 0, "
                                 "y2: 0.6, stop: 0 #F0F4F7 stop: 1 "
                                 "#D4E1ED); }\n"
                                 "#lblUsername { color: #6e6e6e; font-weight: bold; }";
const char *const cStyleSelected = "#frameTop { border-top: 1px solid #EAEDF1; background-color: "
                                   "qlineargradient(x1: 0, y1: 0.4, x2: 0, y2: 0.6, "
                                   "stop: 0 #DADEE6 stop: 1 #B9C3D1); }\n"
                                   "#frameTop:hover { background-color: qlineargradient(x1: 0, y1: 0.5, x2: "
                                   "0, y2: 0.6, stop: 0 #F0F4F7 stop: 1 "
                                   "#D4E1ED); }\n"
                                   "#lblUsername { color: #6e6e6e; font-weight: bold; }";
const char *const cStyleDetails = "#frameTop { border-top: 1px solid #EAEDF1; background-color: "
                                  "qlineargradient(x1: 0, y1: 0.4, x2: 0, y2: 0.6, "
                                  "stop: 0 #EAF6FD stop: 1 #B2E0F9); }\n"
                                  "#frameTop:hover { background-color: qlineargradient(x1: 0, y1: 0.5, x2: "
                                  "0, y2: 0.6, stop: 0 #F0F4F7 stop: 1 "
                                  "#D4E1ED); }\n"
                                  "#lblUsername { color: #6e6e6e; font-weight: bold; }";

// The names of the spaces the member still belongs to. An empty list marks a member without a
// common space, which the members menu and the details panel treat differently.
QStringList notLeftSpaceNames(const QString &userName)
{
    QList<unsigned int> ids;
    members().getNotLeftSpaceAdressesByUser(userName, ids);
    return spaces().getSpaceNamesByID(ids, true);
}

QString orUnknown(const QString &value)
{
    return value.isEmpty() ? QCoreApplication::translate("CMainFormBase", "k.a.") : value;
}

} // namespace

// Members are the top rows and their details lie below them. The header widget sits on the top
// row, so an index from a detail row has to be led up first.
QModelIndex CMainFormBase::topLevelOf(QModelIndex index) const
{
    while (index.parent().isValid())
        index = index.parent();
    return index;
}

// Finds a member's row in the view's own model by name. Index widgets can be set and read only
// with indexes of that model, so indexes from elsewhere are translated this way.
QModelIndex CMainFormBase::findMember(const QString &userName) const
{
    QAbstractItemModel *model = m_Ui.trViewMembers->model();
    if (!model || model->rowCount() == 0)
        return QModelIndex();
    // Compares the whole name including its case, and looks at the top level alone, since no
    // recursive search is asked for.
    const QModelIndexList hits
        = model->match(model->index(0, 0), Qt::DisplayRole, userName, model->rowCount(), Qt::MatchExactly);
    return hits.isEmpty() ? QModelIndex() : hits.first();
}

// Sets the members model and builds the header widgets for the rows it has. Rows that come later
// get theirs through onRowsInserted().
void CMainFormBase::setProxyRemoveDoubleWithoutIcons(const QAbstractItemModel *model)
{
    m_MembersProxy = qobject_cast<QSortFilterProxyModel *>(const_cast<QAbstractItemModel *>(model));
    if (m_MembersProxy)
        m_MembersProxy->setDynamicSortFilter(true);
    m_Ui.trViewMembers->setRootIsDecorated(false);
    m_Ui.trViewMembers->setModel(const_cast<QAbstractItemModel *>(model));
    if (!model)
        return;
    // Setting the model has just given the view a new selection model, so the connection is made
    // after it.
    check(bool(connect(m_Ui.trViewMembers->selectionModel(), &QItemSelectionModel::selectionChanged, this,
              &CMainFormBase::onSelectionChanged)),
        __LINE__);
    for (int row = 0; row < model->rowCount(); ++row)
        setIndexWidgetForUser(model->index(row, 0));
}

void CMainFormBase::setUserModelContr(const CUserModelController *controller)
{
    if (m_FileModel)
        setSelection(m_FileModel->index(0, 0), eSpaces);
    if (!controller)
        return;
    const bool connRes = bool(connect(
        controller, &CUserModelController::dataChanged, this, &CMainFormBase::onUserModelDataChanged));
    if (!connRes)
        qvThrowAssert("connRes", __FILE__, __LINE__);
}

// Gives a member's row its header, and its child row the details panel. The widgets are made at
// the first call; later calls renew the list of spaces only, so it can be run over all rows again
// without building them twice.
void CMainFormBase::setIndexWidgetForUser(QModelIndex index)
{
    QAbstractItemModel *model = m_Ui.trViewMembers->model();
    if (index.isValid() && index.model() != model)
        QV_LOG_CRITICAL << "index from wrong model" << index.data().toString() << "index.model"
                        << index.model() << "trViewMembers.model" << model;
    if (index.isValid()) {
        const QString userName = index.data().toString();
        auto *header = qobject_cast<CItemWidgetUserInfoTop *>(m_Ui.trViewMembers->indexWidget(index));
        if (!header) {
            header = new CItemWidgetUserInfoTop(this);
            header->setStyleSheet(gs(cStyleNormal));
            header->setUserName(userName);
            // Filled before the connection below: selecting the first space would otherwise
            // already call onUserDetailsChanged() for a row without its widget.
            header->setSpaces(notLeftSpaceNames(userName));
            header->setUserStatusForIcon(index.data(CTreeItemUserBase::USER_STATUS).toUInt(),
                index.data(CTreeItemUserBase::USER_IS_LOCAL).toBool());
            const bool connRes = bool(connect(header, &CItemWidgetUserInfoTop::currentIndexChanged, this,
                &CMainFormBase::onUserDetailsChanged));
            if (!connRes)
                qvThrowAssert("connRes", __FILE__, __LINE__);
            const QModelIndex child = model->index(0, 0, index);
            if (child.isValid()) {
                auto *details = new CItemWidgetUserInfoBottom(this);
                // An edit request travels from the panel's button to the header, which adds the
                // name and the chosen space, and from there to onEditProfile() of this window.
                bool res = bool(connect(details, &CItemWidgetUserInfoBottom::editProfile, header,
                    &CItemWidgetUserInfoTop::onEditProfile));
                res = res
                    && bool(connect(
                        header, &CItemWidgetUserInfoTop::editProfile, this, &CMainFormBase::onEditProfile));
                if (!res)
                    qvThrowAssert("connRes", __FILE__, __LINE__);
                m_Ui.trViewMembers->setIndexWidget(child, details);
            }
            // The view owns the widget from here on and deletes it with the row.
            m_Ui.trViewMembers->setIndexWidget(index, header);
        } else {
            // Refilling puts the box back on its first space and reports it, so an open details
            // panel is loaded anew.
            header->setSpaces(notLeftSpaceNames(userName));
        }
    }
    m_Ui.trViewMembers->viewport()->update();
}

void CMainFormBase::onRowsInserted()
{
    m_Ui.trViewMembers->setAlternatingRowColors(false);
    m_Ui.trViewMembers->setColumnHidden(1, true);
    m_Ui.trViewMembers->setColumnHidden(2, true);
    QAbstractItemModel *model = m_Ui.trViewMembers->model();
    if (!model)
        return;
    // Goes over all rows and not just the new ones; for those that have a header it comes down to
    // renewing their spaces.
    for (int row = 0; row < model->rowCount(); ++row)
        setIndexWidgetForUser(model->index(row, 0));
}

void CMainFormBase::onUserModelDataChanged(QModelIndex topLeft, QModelIndex)
{
    // A changed detail row stands for its member: type 0 is the member's own row, and for any
    // other the parent is taken.
    QModelIndex member
        = topLeft.data(CTreeItemUserBase::USER_ITEM_TYPE).toInt() == 0 ? topLeft : topLeft.parent();
    if (member.isValid()) {
        // Looked up by name, because the index belongs to the controller's model and not to the
        // one the view shows.
        const QModelIndex hit = findMember(member.data().toString());
        if (hit.isValid())
            setIndexWidgetForUser(hit);
    }
    m_Ui.trViewMembers->viewport()->update();
}

void CMainFormBase::onSpaceDeletedForUsers()
{
    onRowsInserted();
}

// Renews the headers of the members of one space, and then the invite actions.
void CMainFormBase::userSpaceChanged(quint32 spaceID)
{
    QStringList names;
    members().getAllUserNamesBySpaceID(spaceID, names, false);
    for (const QString &name : qAsConst(names)) {
        const QModelIndex hit = findMember(name);
        if (hit.isValid())
            setIndexWidgetForUser(hit);
    }
    // The space's members changed: what the local user may do there is read again.
    onSetSpaceMembersInviteEnabled();
}

// Loads the details panel for the space chosen in the member's header. A row without a header is
// skipped, and a member without a panel still gets the "open" look.
void CMainFormBase::setUserDetails(QModelIndex index)
{
    if (!index.isValid())
        return;
    auto *header = qobject_cast<CItemWidgetUserInfoTop *>(m_Ui.trViewMembers->indexWidget(index));
    if (!header)
        return;
    header->setStyleSheet(gs(cStyleDetails));
    const QString userName = index.data().toString();
    // Rights and profile data are kept per space, so the same member can show other values after
    // another choice in the box.
    const QString spaceName = header->getCurrentSpace();
    unsigned int spaceID = 0;
    unsigned int userID = 0;
    spaces().getSpaceIDByLocalName(spaceName, spaceID);
    members().getUserIDInSpace(spaceID, userName, userID);
    QAbstractItemModel *model = m_Ui.trViewMembers->model();
    auto *details = qobject_cast<CItemWidgetUserInfoBottom *>(
        m_Ui.trViewMembers->indexWidget(model->index(0, 0, index)));
    if (details) {
        const QStringList spaceNames = notLeftSpaceNames(userName);
        QString right;
        members().getUserRightBySpaceID(spaceID, userID, right);
        // The profile arrives as pairs of name and value. Collected in a map, a missing field
        // reads as empty and is shown as "k.a.", like one left blank.
        QMap<QString, QString> values;
        QList<CUserMetaEntry> meta;
        members().getUserMetaDataBySpaceID(userID, spaceID, userName, meta);
        for (const CUserMetaEntry &entry : qAsConst(meta))
            values.insert(entry.getName(), entry.getValue());
        details->setSurName(orUnknown(values.value(QStringLiteral("Lastname"))));
        details->setName(orUnknown(values.value(QStringLiteral("Firstname"))));
        details->setEmail(orUnknown(values.value(QStringLiteral("Email"))));
        details->setRights(right.isEmpty() ? QStringLiteral("--") : CRightMap::shownRoleName(right));
        details->setPhoneNumber(orUnknown(values.value(QStringLiteral("Phone"))));
        details->setMobileNumber(orUnknown(values.value(QStringLiteral("Mobile"))));
        details->setMiscellaneous(orUnknown(values.value(QStringLiteral("Miscellaneous"))));
        // The edit button is for the local user's own panel; his name is compared without regard
        // to case.
        details->setIsLocalUser(
            userName.compare(QV2GlobalData()->getLocalUserName(), Qt::CaseInsensitive) == 0);
        details->setUserHasSpaces(!spaceNames.isEmpty());
    }
    m_Ui.trViewMembers->viewport()->update();
}

void CMainFormBase::onSetSelectedData(QModelIndex index)
{
    // Selected before the row is opened. The selection paints the header in its "selected" look,
    // which setUserDetails() then replaces by the "open" one; in the other order that look would
    // be lost.
    setSelection(index.sibling(index.row(), 0), EStackdWidgetMainWindowIndex(getCurrentPage()));
    if (m_Ui.trViewMembers->isExpanded(index)) {
        m_Ui.trViewMembers->collapse(index);
    } else if (qobject_cast<CItemWidgetUserInfoTop *>(m_Ui.trViewMembers->indexWidget(index))) {
        // Reached for a member's row alone: the widget on a detail row is of another type, so a
        // click on the details neither opens nor closes anything.
        m_Ui.trViewMembers->expand(index);
        onClickedTreeViewMembers(index);
    }
}

void CMainFormBase::onClickedTreeViewMembers(QModelIndex index)
{
    // A detail row stands for its member, whose row holds the header.
    setUserDetails(index.parent().isValid() ? index.parent() : index);
}

void CMainFormBase::onSelectionChanged(QItemSelection selected, QItemSelection deselected)
{
    // The row left is painted first and the new one second. When both belong to the same member,
    // as between his header and his details, the header ends up selected. A member left open keeps
    // the selected look.
    if (!deselected.indexes().isEmpty()) {
        const QModelIndex top = topLevelOf(deselected.indexes().first());
        if (auto *header = qobject_cast<CItemWidgetUserInfoTop *>(m_Ui.trViewMembers->indexWidget(top)))
            header->setStyleSheet(gs(m_Ui.trViewMembers->isExpanded(top) ? cStyleSelected : cStyleNormal));
    }
    if (!selected.indexes().isEmpty()) {
        const QModelIndex top = topLevelOf(selected.indexes().first());
        if (auto *header = qobject_cast<CItemWidgetUserInfoTop *>(m_Ui.trViewMembers->indexWidget(top)))
            header->setStyleSheet(gs(cStyleSelected));
    }
    m_Ui.trViewMembers->viewport()->update();
}

// Runs when another space is chosen in a member's box. The space itself is not taken from the
// signal: setUserDetails() and setSelection() read it from the header.
void CMainFormBase::onUserDetailsChanged(QString, QString userName)
{
    const QModelIndex hit = findMember(userName);
    if (!hit.isValid())
        return;
    if (m_Ui.trViewMembers->isExpanded(hit))
        setUserDetails(hit);
    // Adds the row to the selection without clearing the rest.
    if (QItemSelectionModel *selection = m_Ui.trViewMembers->selectionModel())
        selection->select(QItemSelection(hit, hit.sibling(hit.row(), 1)), QItemSelectionModel::Select);
    // On the members page the side window follows the newly chosen space; on another page
    // setSelection() would not act.
    if (getCurrentPage() == eMembers)
        setSelection(hit.sibling(hit.row(), 0), eMembers);
}

void CMainFormBase::onEditProfile(QString userName, QString spaceName)
{
    // A member without a common space has an empty box, and there is no profile to edit then.
    if (userName.isEmpty() || spaceName.isEmpty())
        return;
    unsigned int spaceID = 0;
    unsigned int userID = 0;
    spaces().getSpaceIDByLocalName(spaceName, spaceID);
    members().getLocalUserIDBySpaceID(spaceID, userName, userID);
    QModelIndex row;
    members().getUserByUserNameAndSpaceID(spaceID, userName, row);
    // The row is selected only when it belongs to the very model the view shows, since an index of
    // another model means nothing to the view. The profile dialog is asked for in any case.
    if (row.isValid() && getCurrentPage() == eMembers && row.model() == m_Ui.trViewMembers->model())
        onSetSelectedData(row);
    emit doEditProfile(spaceID, userID);
}

void CMainFormBase::onShowUserDetails(QString userName, QString)
{
    // The page comes first; the member's row is then opened if he is in the list.
    onSetComboBoxSite(eMembers);
    const QModelIndex hit = findMember(userName);
    if (hit.isValid())
        m_Ui.trViewMembers->expand(hit);
}

// An unknown name gives an invalid index, for which the view has no widget, and nothing happens.
void CMainFormBase::changeCurrentSpaceForMember(QString spaceName, QString userName)
{
    const QModelIndex hit = findMember(userName);
    if (auto *header = qobject_cast<CItemWidgetUserInfoTop *>(m_Ui.trViewMembers->indexWidget(hit)))
        header->changeCurrentSpace(spaceName);
}

// Returns true for a member chosen in the side window. False does not mean an empty index: the
// first member is offered instead, if there is one. Without a selection model the caller's index
// is not touched.
bool CMainFormBase::getSelectMemberInSideWindow(QModelIndex &index) const
{
    if (!m_UserSideWindowsSelectionModel) {
        qvPrintAssert("m_UserSideWindowsSelectionModel", __FILE__, __LINE__);
        return false;
    }
    const QModelIndexList rows = m_UserSideWindowsSelectionModel->selectedRows(0);
    if (!rows.isEmpty() && rows.first().isValid()) {
        index = rows.first();
        return true;
    }
    index = m_Ui.trViewMembers->model() ? m_Ui.trViewMembers->model()->index(0, 0) : QModelIndex();
    return false;
}

void CMainFormBase::onChooseMenuMembers(bool mainMenu)
{
    QAbstractItemModel *model = m_Ui.trViewMembers->model();
    if (mainMenu && model && model->rowCount() == 0)
        return;
    for (QActionGroup *g :
        {m_GroupFileOpen, m_GroupSpace, m_GroupFileEdit, m_GroupTrash, m_GroupVersions, m_GroupSearchFilter})
        setGroup(g, mainMenu, !mainMenu);
    m_Ui.menuVersions->setEnabled(!mainMenu);
    m_Ui.menuMessages->setEnabled(!mainMenu);
    m_GroupMessages->setVisible(false);
    m_GroupMessages->setEnabled(mainMenu);
    // Off until a member is selected for whom something can be done. If none of the cases below
    // applies, the user actions stay hidden.
    setGroup(m_GroupUser, false, false);
    QItemSelectionModel *selection = m_Ui.trViewMembers->selectionModel();
    if (!selection || selection->selectedIndexes().isEmpty())
        return;
    const QString userName = topLevelOf(selection->selectedIndexes().first()).data().toString();
    if (notLeftSpaceNames(userName).isEmpty()) {
        setGroup(m_GroupUser, true, true);
        m_Ui.actnUserKickMember->setVisible(mainMenu);
        m_Ui.actnUserShowUserDetails->setVisible(mainMenu);
        // A member of no space has nowhere to be removed from.
        m_Ui.actnUserKickMember->setEnabled(false);
        return;
    }
    // A member who shares spaces: removed from one the local user may remove him from, in the
    // Edit menu and the members context menu alike.
    if (!memberKickTargets(userName).isEmpty()) {
        setGroup(m_GroupUser, true, true);
        m_Ui.actnUserShowUserDetails->setVisible(false);
        m_Ui.actnUserKickMember->setVisible(true);
        m_Ui.actnUserKickMember->setEnabled(true);
    }
}

QString CMainFormBase::getSelectedMemberName() const
{
    const QItemSelectionModel *selection = m_Ui.trViewMembers->selectionModel();
    if (!selection || selection->selectedIndexes().isEmpty())
        return QString();
    return topLevelOf(selection->selectedIndexes().first()).data().toString();
}

// Empty when the member is not in the list or his row has no header yet.
QString CMainFormBase::getMemberCurrentSpace(const QString &userName) const
{
    const QModelIndex hit = findMember(userName);
    const auto *header = qobject_cast<CItemWidgetUserInfoTop *>(m_Ui.trViewMembers->indexWidget(hit));
    return header ? header->getCurrentSpace() : QString();
}

void CMainFormBase::onCustomContextMenuMembers()
{
    onChooseMenuMembers(false);
    m_ContextMenu->popup(QCursor::pos());
}

// Decides whether members can be invited into a space. The space decides first (rights, sync
// status, state), then the account and the network. It ends by setting the action for one's own
// devices and the tips that explain a refusal.
void CMainFormBase::onSetSpaceMembersInviteEnabled(quint32 spaceID, CRightMap::ERightFlags rights)
{
    bool candidate = false;
    // 0 stands for no chosen space; the validator then says whether inviting is possible without
    // one.
    if (spaceID == 0) {
        candidate = allowed(m_Ui.actnSpaceInviteMember, 0, 0u);
    } else {
        CSpaceEntry entry;
        if (spaces().getSpaceEntryCopy(spaceID, entry)) {
            // Empty rights mean that the caller does not know them, and the local user's own are
            // looked up.
            if (rights == 0) {
                QFlags<CRightMap::ERightFlag> own;
                spaces().getLocalUserRights(spaceID, own);
                rights = own;
            }
            // The right to invite is required, and a sync status of 1 rules the space out. After
            // that the space's status must be 0 or have one of the bits of 0x38 set: 8 passes, 1
            // does not. A passing space still needs its transfer enabled.
            if (!rights.testFlag(CRightMap::RIGHT_INVITE_MEMBERS) || entry.getSyncStatus() == 1)
                candidate = false;
            else if (entry.getSpaceStatus() == 0 || (entry.getSpaceStatus() & 0x38) != 0)
                candidate = entry.getTransferEnabled() != 0;
        }
    }
    const CNetworkState *network = CNetworkState::instance();
    // Invitations go through the registration server: a local account has none to send them.
    const bool server = QV2GlobalData()->hasRegistrationServer();
    // All four must hold: a registration server, a suitable space, that server reachable and the
    // sync online. Losing the connection disables the action, and the network signals connected in
    // the constructor enable it again.
    m_Ui.actnSpaceInviteMember->setEnabled(server && candidate
        && network->getRegserverState() == CNetworkState::eReachable
        && network->getSyncState() == CNetworkState::eOnline);
    setOwnDevicesInviteEnabled(spaceID, rights);
    showWhyInvitationsAreOff(!server);
}

// One's own devices need a chosen space and the right to invite there. The network state does not
// count here, in contrast to inviting members.
void CMainFormBase::setOwnDevicesInviteEnabled(quint32 spaceID, CRightMap::ERightFlags rights)
{
    if (spaceID != 0 && rights == 0) {
        QFlags<CRightMap::ERightFlag> own;
        if (spaces().getLocalUserRights(spaceID, own))
            rights = own;
    }
    m_Ui.actnSpaceInviteAllOwnDevices->setEnabled(QV2GlobalData()->hasRegistrationServer() && spaceID != 0
        && rights.testFlag(CRightMap::RIGHT_INVITE_MEMBERS));
}

void CMainFormBase::showWhyInvitationsAreOff(bool localAccount)
{
    const QString why
        = tr("A local account has no registration server to send invitations through. Your other "
             "devices join a space from its space access file.");
    for (auto it = m_InviteToolTips.constBegin(); it != m_InviteToolTips.constEnd(); ++it) {
        QAction *a = it.key();
        // An action without a tip of its own shows its text again (and none in the File menu).
        const bool ownTip = it.value() != QString(a->text()).remove(QLatin1Char('&'));
        // Example: an action "&Invite" whose remembered tip was "Invite" has no tip of its own,
        // because the two differ only by the mnemonic sign. It gets an empty tip, from which Qt
        // makes the text again.
        a->setToolTip(localAccount ? why : ownTip ? it.value() : QString());
        a->setStatusTip(localAccount ? why : QString());
    }
}

// Gives the space group back after a menu has hidden or disabled it. The group is switched on as a
// whole first, and the invite actions are then corrected for the selected space; in the other
// order the group could switch them on again.
void CMainFormBase::onRestoreSpaceActions()
{
    setGroup(m_GroupSpace, true, true);
    onSetSpaceMembersInviteEnabled();
}

// The form without arguments suits signals that carry no space: it takes the selected one, or 0
// without a controller, and leaves the rights to be looked up.
void CMainFormBase::onSetSpaceMembersInviteEnabled()
{
    onSetSpaceMembersInviteEnabled(
        m_FileModelController ? m_FileModelController->getSelectedSpaceID() : 0, CRightMap::ERightFlags());
}

void CMainFormBase::onGiveRightForSpace(quint32 spaceID, CRightMap::ERightFlags flags)
{
    // True for exactly the administrator's set of rights; a set with one right less does not
    // count.
    m_AllRights = flags == CRightMap::instance()->getAdminKey();
    onSetSpaceMembersInviteEnabled(spaceID, flags);
}

void CMainFormBase::onRightTriggered(QAction *action)
{
    if (!action)
        return;
    CRightMap *map = CRightMap::instance();
    const QString role = action->data().toString();
    // A role the map does not know has the key 0, and nothing is sent for it.
    if (map->getKey(role) == 0)
        return;
    // The flag is true on the members page, so the receiver knows whether the role is meant for a
    // member chosen there.
    emit setNewRight(map->getFlags(role), getCurrentPage() == eMembers);
}

void CMainFormBase::onNewRole()
{
    CRightMap *map = CRightMap::instance();
    // The role made last is the one with the highest key in use; an empty name means there is
    // none.
    const QString name = map->getRight(int(map->getLastKey()));
    if (name.isEmpty())
        return;
    // An action with a group as its parent joins that group by itself. The text is translated,
    // while the data keeps the stored name that onRightTriggered() looks up.
    auto *action = new QAction(CRightMap::shownRoleName(name), m_GroupRights);
    action->setData(name);
    action->setObjectName(QStringLiteral("act") + name);
    emit roleChange();
}

// ---------------------------------------------------------------------------------------------
// Messages, counts and invitations

void CMainFormBase::onMessageCountChanged(quint32 msgCount)
{
    const QString tip
        = msgCount == 0 ? tr("Keine neue Nachrichten") : tr("%n neue Nachrichte(n)", nullptr, int(msgCount));
    // The pictures change when the first unread message comes, not with each further one: from 0
    // to 3 they are switched, from 3 to 5 only the tip changes. A count of 0 sets the plain
    // pictures again.
    if (msgCount > 0 && !m_Unread) {
        setStatusButtonPixmaps(m_BtnMessages, Icons::Statusbar::MESSAGES, true);
        m_Unread = true;
    } else if (msgCount == 0) {
        setStatusButtonPixmaps(m_BtnMessages, Icons::Statusbar::MESSAGES, false);
        m_Unread = false;
    }
    m_BtnMessages->setToolTip(tip);
}

void CMainFormBase::onRWTransferCounts(quint32 upload, quint32 download, quint32 refresh)
{
    // 1 renews the upload, 2 the download and 3 both. Any other number disables the two labels
    // without touching their tips.
    if (refresh != 1 && refresh != 2 && refresh != 3) {
        m_LblUpload->setEnabled(false);
        m_LblDownload->setEnabled(false);
        return;
    }
    if (refresh == 1 || refresh == 3) {
        m_LblUpload->setToolTip(tr("%n Pakete im Upload", nullptr, int(upload)));
        // The symbol is grey when nothing is waiting.
        m_LblUpload->setEnabled(upload > 0);
    }
    if (refresh == 2 || refresh == 3) {
        m_LblDownload->setToolTip(tr("%n Pakete im Download", nullptr, int(download)));
        m_LblDownload->setEnabled(download > 0);
    }
}

// Shared by both transfer bars.
void CMainFormBase::setProgress(QProgressBar *bar, quint32 minimum, quint32 maximum, quint32 value)
{
    // Values that do not fit together, or an empty range such as 0 to 0, mean that there is
    // nothing to show: the bar is emptied and greyed, and its tip removed.
    if (maximum < minimum || maximum < value || value < minimum || maximum == minimum) {
        bar->reset();
        bar->setEnabled(false);
        bar->setToolTip(QString());
        CStatusBarLayout::fitCount(bar);
        return;
    }
    bar->setEnabled(true);
    // Above 9999 the value is replaced by an "x" to keep the text short: 12 of 500 shows as
    // "12/500", 12 of 12000 as "x/12000".
    bar->setFormat(maximum > 9999 ? QStringLiteral("x/%m") : QStringLiteral("%v/%m"));
    // The bar counts in int; larger counts are shown scaled.
    const quint32 scale = maximum > quint32(INT_MAX) ? (maximum / quint32(INT_MAX)) + 1 : 1;
    // All three values are divided alike, so the share stays right. A maximum of 4294967295 gives
    // the scale 3 and counts to 1431655765. The range is set before the value, because a
    // QProgressBar ignores a value outside its range.
    bar->setMinimum(int(minimum / scale));
    bar->setMaximum(int(maximum / scale));
    bar->setValue(int(value / scale));
    // Also where a narrowed bar has no room to write it.
    bar->setToolTip(bar->text());
    CStatusBarLayout::fitCount(bar);
}

void CMainFormBase::onUpdateEventOutProgress(quint32 minimum, quint32 maximum, quint32 value)
{
    setProgress(m_PrgUpload, minimum, maximum, value);
}

void CMainFormBase::onUpdateEventInProgress(quint32 minimum, quint32 maximum, quint32 value)
{
    setProgress(m_PrgDownload, minimum, maximum, value);
}

void CMainFormBase::onDelayedCountChanged(qint32 newDelayedCount)
{
    // The button is there only while files are waiting.
    m_BtnLockedFiles->setVisible(newDelayedCount != 0);
    m_BtnLockedFiles->setToolTip(tr("%n gesperrte Dateien", nullptr, newDelayedCount));
}

void CMainFormBase::onNewInvitations(qint32 count)
{
    // The starred icon and the count stay until a later call reports 0.
    if (count != 0) {
        m_Ui.actnShowInvitationList->setIcon(icons().getIcon(Icons::Toolbar::INVITATIONS_STAR));
        m_Ui.actnShowInvitationList->setToolTip(tr("%n new Invitation(s)", nullptr, count));
    } else {
        m_Ui.actnShowInvitationList->setIcon(icons().getIcon(Icons::Toolbar::INVITATIONS));
        m_Ui.actnShowInvitationList->setToolTip(tr("Einladungen abrufen"));
    }
}

void CMainFormBase::onActionSyncAll()
{
    // This is the state being left, so each branch below sets the opposite one. The actions are
    // switched the other way round than in readSettings(), which shows the state that holds.
    const bool online = settings().getOnlineState();
    m_Ui.actnSyncAllSpaceOff->setVisible(!online);
    m_Ui.actnSyncAllSpaceOn->setVisible(online);
    m_Ui.actnSyncNow->setEnabled(!online);
    if (online) {
        setStatusText(tr("Offline"));
        CNetworkState::instance()->setSyncState(CNetworkState::eStopped);
    } else {
        setStatusText(tr("Online"));
        CNetworkState::instance()->setSyncState(CNetworkState::eOnline);
    }
}

void CMainFormBase::onActnSyncAllSpaceOn()
{
    onActionSyncAll();
}

void CMainFormBase::onActnSyncAllSpaceOff()
{
    onActionSyncAll();
}

// The filter slots follow one pattern: the button takes the filter's icon, and the request goes on
// as a signal. This one is also called by setSiteText() to reset the filter on a page change.
void CMainFormBase::onMessageSearchAll()
{
    showSearchIcon(Icons::Searchfilter::SEARCH_DEFAULT);
    emit doMessageSearchAll();
}

void CMainFormBase::onMessageSearchSpace()
{
    showSearchIcon(Icons::Searchfilter::SEARCH_SPACE);
    emit doMessageSearchSpace();
}

void CMainFormBase::onMessageSearchMsgTxt()
{
    showSearchIcon(Icons::Searchfilter::SEARCH_MESSAGE);
    emit doMessageSearchMsgTxt();
}

void CMainFormBase::onMessageSearchUser()
{
    showSearchIcon(Icons::Searchfilter::SEARCH_USER);
    emit doMessageSearchUser();
}

void CMainFormBase::onMessageSearchDownload()
{
    showSearchIcon(Icons::Searchfilter::SEARCH_DOWNLOAD);
    emit doMessageSearchDownload();
}

void CMainFormBase::onMessageSearchUpload()
{
    showSearchIcon(Icons::Searchfilter::SEARCH_UPLOAD);
    emit doMessageSearchUpload();
}

void CMainFormBase::onMessageSearchError()
{
    showSearchIcon(Icons::Searchfilter::SEARCH_ERROR);
    emit doMessageSearchError();
}

void CMainFormBase::onShowRecoverSpace(QString spaceID)
{
    // While the page is open for another space or file, it is not taken over.
    if (m_Ui.stckdWidgetTopViews->currentIndex() == eTopRecover)
        return;
    QV_LOG_DEBUG << "\"" << spaceID << "\"";
    // The page comes up first, and the dialog then fills it for this space.
    showTopPage(eTopRecover);
    if (m_InvitationDialog)
        m_InvitationDialog->recoverSpaceByPSS(spaceID);
}

// Passes the widgets on page by page. A QMap is walked in the order of its keys, so the side
// window receives the lists by rising page number; the numbers themselves are not passed on.
void CMainFormBase::setOptionsForView(QMap<int, QList<QWidget *>> pages)
{
    for (auto it = pages.constBegin(); it != pages.constEnd(); ++it)
        m_SideWindow->setWidgets(it.value());
}
