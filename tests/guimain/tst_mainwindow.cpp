// The main window built from the real models over seeded spaces: its form, actions, menus and
// tool bar; every action's request signal; the actions each kind of files-tree node enables; the
// stored layout written and read back; the views, content pages and side window; the counts of
// the status bar.
#include "MainWindowSupport.h"

#include "IniFile/CGlobalData.h"
#include "IniFile/CIniFileSettings.h"
#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CFileSortProxy.h"
#include "QV2DataModules/CQuorvexIcons.h"
#include "QV2DataModules/CRowTreeFileItem.h"
#include "QV2DataModules/CTreeModelFiles.h"
#include "QV2DataModules/CTreeViewFiles.h"
#include "QV2DataModules/CTreeViewUsers.h"
#include "QV2DataModules/CVersionModelController.h"
#include "ReaderWriter/ReaderWriter/CNetworkState.h"
#include "app/CSpaceAccessFiles.h"
#include "cryptography/CPassPhraseSeal.h"
#include "cwiz/CBannerWebPage.h"
#include "gui/dialogs/CDialogInvitation.h"
#include "gui/dialogs/CModalPrompt.h"
#include "gui/forms/CColumnFit.h"
#include "gui/forms/CFillColumn.h"
#include "gui/forms/CMainFormBase.h"
#include "gui/forms/CQVButtonLabel.h"
#include "gui/forms/CSideWindowSharedSpaces.h"
#include "gui/forms/CSideWindowSpaceUser.h"
#include "gui/forms/SideWindowHistoryInfo.h"
#include "gui/forms/SideWindowMain.h"
#include "gui/forms/linux/CMainFormLinux.h"
#include "spaceFacts/CActionValidator.h"
#include "spaceFacts/CSpaceController.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryFile>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QTranslator>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>
#include <QtTest>
#include <qtestspontaneevent.h>

using namespace MainWindowTest;

namespace {

// Maps a list of actions to comparable strings, so menusAndToolBar can check contents and order
// with one string list. A separator becomes "-", an action that opens a submenu gives the
// submenu's object name, and a plain action gives its own. For example, a menu with Save, a
// separator and a submenu called menuVersions would give Save's object name, "-" and
// "menuVersions".
QStringList names(const QList<QAction *> &actions)
{
    QStringList out;
    // The separator test comes first because a separator is an action too and would otherwise fall
    // through to its object name. The menu test precedes the last branch because the name that
    // identifies a submenu belongs to the QMenu, not to the action that opens it.
    for (QAction *a : actions)
        out << (a->isSeparator() ? QStringLiteral("-")
                : a->menu()      ? a->menu()->objectName()
                                 : a->objectName());
    return out;
}

// Searches the whole child tree of the window by object name, not by the visible text, so the
// lookup does not depend on the language. The result is null when no action has the name;
// actionsEmitRequests checks that before it uses the pointer.
QAction *action(CMainFormBase *w, const QString &name)
{
    return w->findChild<QAction *>(name);
}

// QIcon has no comparison operator, so two icons are compared by rendering both to images. The
// size is the same in every call, because images of different sizes never compare equal.
QImage picture(const QIcon &icon)
{
    return icon.pixmap(QSize(30, 21)).toImage();
}

// The picture of a search-filter icon as the icon provider gives it.
QImage searchPicture(Icons::Searchfilter::_QRCIDSearchfilter_ id)
{
    return picture(CSingleton<CQuorvexIcons>::instance()->getIcon(id));
}

} // namespace

namespace {

// The program's access files for the inbox the window keeps beyond one test.
CSpaceAccessFiles &accessFiles()
{
    // Built on the first call and alive until the program ends. The invitation dialog receives a
    // reference to it and stays with the window after the test that created it, so a local object
    // in that test would not live long enough.
    static CSpaceAccessFiles files;
    return files;
}

} // namespace

// One world with one main window serves all test functions, and Qt Test runs them in the order the
// slots are declared here, not in the order of the definitions below. A test that changes rights,
// layout, page or action states therefore has to put them back, apart from the page resets that
// init() does. Tests that need an untouched window build their own with
// CMainFormBase::getMainForm().
class TstMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void constructedState();
    void menusAndToolBar();
    void actionsEmitRequests_data();
    void actionsEmitRequests();
    void actionStatesByNode_data();
    void actionStatesByNode();
    void deleteKeyDeletesTheSelection_data();
    void deleteKeyDeletesTheSelection();
    void selectionFillsVersions();
    void versionActionsFollowTheChoice_data();
    void versionActionsFollowTheChoice();
    void firstStartDefaults();
    void storedLayoutRoundTrip();
    void positionKeptOnScreen_data();
    void positionKeptOnScreen();
    void viewsAndStatusButtons_data();
    void viewsAndStatusButtons();
    void sideWindowOpensBesideAndSwapsActions();
    void focusStaysWithAnotherWindow_data();
    void focusStaysWithAnotherWindow();
    void sideWindowFollowsTheMainWindow_data();
    void sideWindowFollowsTheMainWindow();
    void searchIconFollowsView_data();
    void searchIconFollowsView();
    void columnsFitTheirContent_data();
    void columnsFitTheirContent();
    void messagesTakeTheRoom();
    void spaceLimitPage_data();
    void spaceLimitPage();
    void limitNoticeWaitsForInvitations();
    void progressTriples_data();
    void progressTriples();
    void messageCount();
    void transferCounts();
    void longStatusTextKeepsTheWindow_data();
    void longStatusTextKeepsTheWindow();
    void syncStateReadableAtTheDefaultWidth_data();
    void syncStateReadableAtTheDefaultWidth();
    void invitationCount();
    void syncAllToggles();
    void membersViewHasWidgets();
    void spaceMembersMenu_data();
    void spaceMembersMenu();
    void inviteActionsFollowTheSpaceAtOnce();
    void fileMenuKeepsInviteAllOwnDevices_data();
    void fileMenuKeepsInviteAllOwnDevices();
    void localAccountIsNotOfferedInvitations();
    void helpMenuOffersOnlyWhatHasAServer_data();
    void helpMenuOffersOnlyWhatHasAServer();
    void sharedSpacesReportTheChosenSpace();
    void webViewsLockedDown();
    void embeddedInvitationPage();
    void aBackedUpCopyIsImportedFirst();
    void closeRequests_data();
    void closeRequests();

private:
    // Owns the world and, through it, the shared window. Set in initTestCase and released in
    // cleanupTestCase; everything in between may use it without a null check, because a failure in
    // initTestCase keeps the test functions from running.
    std::unique_ptr<CMainWorld> m_W;
};

void TstMainWindow::initTestCase()
{
    // The C locale as default keeps numbers formatted through QLocale the same on every machine,
    // whatever the user's settings are.
    QLocale::setDefault(QLocale::c());
    m_W = std::make_unique<CMainWorld>("guimain");
    // A failed check in initTestCase stops the run before the first test function, so a world that
    // could not be seeded gives one failure here and not one in every test.
    QVERIFY(m_W->isValid());
    // As the controller does: the layout read, then the member page's menu built from the roles.
    m_W->window()->readSettings();
    m_W->spaceUsers()->setMenu(m_W->window()->getActionGroupUser(), m_W->window()->getActionGroupRights());
    // The size is set after readSettings, which applies a stored or default size of its own and
    // would otherwise override this one.
    m_W->window()->resize(700, 640);
    m_W->window()->show();
    // Later tests click by position, ask for focus and read layout geometry. None of that works
    // until the window system has really put the window on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_W->window()));
}

// Destroys the world at a fixed point, while the application object still exists; widgets must not
// outlive it.
void TstMainWindow::cleanupTestCase()
{
    m_W.reset();
}

// Runs before every test function and before every data row, and brings the shared window back to
// the spaces view with no notice page in front.
void TstMainWindow::init()
{
    CMainFormBase *w = m_W->window();
    w->onSetComboBoxSite(0);
    w->onCloseInvitations();
    // This has to come after onCloseInvitations: closing the invitation pages brings up a limit
    // notice that was waiting behind them (see limitNoticeWaitsForInvitations). In the other order
    // that notice would still cover the views when the test starts.
    w->onCloseDepotWiget();
}

// Looks at a window straight from getMainForm(), because the shared one has already read its
// settings and been shown. Only the geometry of the progress bars is taken from the shared window,
// since a window that was never shown has no final layout.
void TstMainWindow::constructedState()
{
    std::unique_ptr<CMainFormBase> fresh(CMainFormBase::getMainForm());
    CMainFormBase *w = fresh.get();
    QVERIFY(qobject_cast<CMainFormLinux *>(w));
    QVERIFY(qobject_cast<CTreeViewUsers *>(w->form().trViewMembers));
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("Quorvex - ")));
    QCOMPARE(w->objectName(), QStringLiteral("frmQuorvexMain"));
    QCOMPARE(w->form().stckdWidgetTopViews->currentIndex(), 0);
    QCOMPARE(w->form().stckdWidgetMainWindow->currentIndex(), 0);
    // Other tests address these six pages by index: 0 the views, 1 the invitation download, 2 no
    // invitations, 3 the space limit and 5 the page onShowDialogReenter opens. Inserting a page
    // before the end shifts those numbers.
    QCOMPARE(w->form().stckdWidgetTopViews->count(), 6);
    QCOMPARE(w->form().cmbBoxViews->count(), 3);
    QCOMPARE(w->form().cmbBoxViews->itemText(2), QStringLiteral("Messages"));
    // Counts every action below the window whose object name starts with "actn". Adding or
    // removing such an action in the form means changing this number as well.
    QCOMPARE(w->findChildren<QAction *>(QRegularExpression(QStringLiteral("^actn"))).size(), 78);
    for (const char *hidden : {"actnGUISideBarHide", "actnSpaceSyncActiv", "actnSpaceDeleteUnsynced",
             "actnUserDeleteUser", "actnGUIShowOne2OneSupport"})
        QVERIFY2(!action(w, QLatin1String(hidden))->isVisible(), hidden);
    QVERIFY(!w->form().actnFileCopy->isEnabled());
    QVERIFY(w->form().actnMessageSearchAll->isChecked());
    // isHidden() is used for widgets here, not !isVisible(): the fresh window has never been
    // shown, so isVisible() would be false for every child and the check would pass without
    // proving anything. Actions have their own visible flag, which does not depend on the window.
    QVERIFY(w->getLockedFilesButton()->isHidden());
    QVERIFY(w->form().tBtnClearSearch->isHidden());
    QVERIFY(w->form().webViewMain->isHidden());
    QVERIFY(!w->invitationsInProgress());
    // The side-bar pair: only the visible one carries the shortcut.
    QCOMPARE(w->form().actnGUISideBarShow->shortcut(), QKeySequence(QStringLiteral("Ctrl+I")));
    // Two enabled actions with the same key in one window make the shortcut ambiguous in Qt, and
    // then neither is triggered. The key therefore moves with the visible action;
    // sideWindowOpensBesideAndSwapsActions checks the opposite state.
    QVERIFY(w->form().actnGUISideBarHide->shortcut().isEmpty());
    // The tab switches do not take the page keys from the views.
    QCOMPARE(w->form().actnGUISwitchTabsUp->shortcutContext(), Qt::WidgetShortcut);
    // With the WidgetShortcut context a key works only while the widget that holds the action has
    // the focus. The action is attached to the window itself, so a focused list inside it keeps
    // its page keys.
    QVERIFY(w->actions().contains(w->form().actnGUISwitchTabsUp));
    // QMainWindow::statusBar() creates an empty bar when none is installed, so equality shows that
    // getStatusBar() returns the bar that is really in the window.
    QCOMPARE(w->statusBar(), w->getStatusBar());
    for (const char *name : {"StatusbarUploadProgressBar", "StatusbarDownloadProgressBar"}) {
        QVERIFY(w->getStatusBar()->findChild<QProgressBar *>(QLatin1String(name)));
        // Its width is what the bar's room gives it: whole in the shown window, which has room.
        auto *bar = m_W->window()->getStatusBar()->findChild<QProgressBar *>(QLatin1String(name));
        QVERIFY(bar);
        // Retried, because the layout gives the bar its final width only after the event loop has
        // handled the pending layout requests.
        QTRY_COMPARE(bar->size(),
            QSize(CMainFormBase::cStatusbarProgressWidth, CMainFormBase::cStatusbarProgressHeight));
        QVERIFY(bar->isTextVisible());
        // A count of three digits over three is written whole, inside the bar.
        QVERIFY2(bar->fontMetrics().horizontalAdvance(QStringLiteral("999/999")) < bar->width(),
            qPrintable(QStringLiteral("digits %1 wide")
                           .arg(bar->fontMetrics().horizontalAdvance(QStringLiteral("999/999")))));
        // tightBoundingRect measures the inked part of the digits. The font's full height also
        // counts room for accents and descenders, which digits do not use, and would be too strict
        // for so low a bar.
        const QRect digits = bar->fontMetrics().tightBoundingRect(QStringLiteral("999/999"));
        QVERIFY2(digits.height() <= bar->height(),
            qPrintable(QStringLiteral("digits %1 high").arg(digits.height())));
        QCOMPARE(bar->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    }
}

void TstMainWindow::menusAndToolBar()
{
    CMainFormBase *w = m_W->window();
    QCOMPARE(names(w->menuBar()->actions()),
        QStringList({"menuDatei", "menuBearbeiten", "menuVerwaltung", "menuFenster", "menu"}));
    QCOMPARE(names(w->form().menuDatei->actions()),
        QStringList({"actnSpaceInviteMember", "actnSpaceCreate", "actnSyncNow", "actnShowInvitationList",
            "actnSpaceInviteAllOwnDevices", "-", "actnSpaceReEntry", "actnGUICloseForm", "actnProgExit"}));
    const QStringList edit = names(w->form().menuBearbeiten->actions());
    // Exactly one entry stands between the two submenus: with menuVersions at index 4, for
    // example, menuMessages has to be at 6. Only the distance is checked, so entries added further
    // up do not disturb it.
    QCOMPARE(edit.indexOf(QStringLiteral("menuVersions")) + 2, edit.indexOf(QStringLiteral("menuMessages")));
    QCOMPARE(edit.last(), QStringLiteral("actnGUISideBarHide"));
    QCOMPARE(names(w->form().menuFenster->actions()),
        QStringList({"actnShowSpaces", "actnShowMembers", "actnShowMessages", "-", "actnGUISideBarShow",
            "actnGUISideBarHide"}));
    QCOMPARE(names(w->form().tlBarMitglieder->actions()),
        QStringList({"actnSpaceInviteMember", "actnSpaceCreate", "actnSyncNow", "actnShowInvitationList",
            "actnGUISideBarShow", "actnGUISideBarHide"}));
    QCOMPARE(w->toolBarArea(w->form().tlBarMitglieder), Qt::TopToolBarArea);
    // The shared context menu holds the groups in order, with its separators.
    const QStringList context = names(w->getContextMenu()->actions());
    QCOMPARE(context.first(), QStringLiteral("actnSpaceSyncActiv"));
    QCOMPARE(context.at(context.indexOf(QStringLiteral("actnShowInFs")) - 1), QStringLiteral("-"));
    QCOMPARE(context.last(), QStringLiteral("actnGUISideBarHide"));
    // Seven entries, as many as there are actnMessageSearch actions in actionsEmitRequests_data.
    QCOMPARE(w->getHistorySearchMenu()->actions().size(), 7);
}

// Pairs each action with the window signal it has to send. The signal is given as a normalised
// signature, with parameter types but no names or spaces, because it is looked up as a string in
// the meta object.
void TstMainWindow::actionsEmitRequests_data()
{
    QTest::addColumn<QString>("actionName");
    QTest::addColumn<QString>("signal");
    // Some signals occur twice on purpose: both sync actions send doChangeSyncStates(), and the
    // invite action of the menu bar and that of the context menu both send inviteMembers(bool).
    const char *rows[][2] = {{"actnSpaceCreate", "spaceCreating()"},
        {"actnShowInvitationList", "doShowInvitationList()"}, {"actnProgExit", "doExitClicked()"},
        {"actnGUIShowPreferences", "adminPanelShow()"}, {"actnGUIShowForum", "doShowWebForum()"},
        {"actnGUIShowQuorvexTutorials", "doShowTutorials()"}, {"actnGUIShowFAQ", "doShowFAQ()"},
        {"actnProgSendLogfiles", "doSendLogFiles()"}, {"actnProgCheckForUpdates", "doCheckForUpdates()"},
        {"actnSpaceSyncActiv", "doChangeSyncStates()"}, {"actnSpaceSyncDeActiv", "doChangeSyncStates()"},
        {"actnSpaceScann", "spaceScann()"}, {"actnSpaceRecover", "doRecoverSpace()"},
        {"actnSpaceLeave", "spaceLeft()"}, {"actnSpaceDeleteUnsynced", "deleteSpaceLocaly()"},
        {"actnSpaceDelete", "spaceDelete()"}, {"actnDownloadCurrentVersions", "doDownloadCurrentVersions()"},
        {"actnDownloadAllVersions", "doDownloadAllVersions()"},
        {"actnSpaceInviteAllOwnDevices", "doInviteAllOwnDevices()"},
        {"actnSpaceSendEMail", "doSendSpaceEMail()"}, {"actnFileDownload", "fileDownload()"},
        {"actnFileOpen", "openFile()"}, {"actnFileOpenWith", "fileOpenWith()"},
        {"actnFileAddComment", "doAddFileComment()"}, {"actnVersionPublish", "doPublishVersion()"},
        {"actnFileDeleteLocally", "doFileDeleteLocally()"}, {"actnFileCopy", "copyFileFolder()"},
        {"actnFilePaste", "pasteFileFolder()"}, {"actnFileCreateFolder", "createNewFolder()"},
        {"actnFileRename", "rename()"}, {"actnFileDelete", "deleteFileFolder()"},
        {"actnFileEmptyTrash", "doEmptyTrash()"}, {"actnShowInFs", "showInFileSystem()"},
        {"actnFileDeleteFinally", "deleteFileFinally()"},
        {"actnFileRecoverFromTrash", "doRecoverFromTrash()"}, {"actnVersionDownload", "versionDownload()"},
        {"actnVersionOpen", "versionOpen()"}, {"actnVersionOpenWith", "versionOpenWith()"},
        {"actnVersionMakeCurrent", "versionMakeCurrent()"},
        {"actnVersionDissolveConflict", "versionDissolveConflict()"},
        {"actnVersionUnpublish", "doUnpublishVersion()"}, {"actnVersionDelete", "versionDelete()"},
        {"actnShowVersionDetails", "doShowVersionDetails()"},
        {"actnUserShowUserDetails", "showUserDetails()"}, {"actnUserKickMember", "kickMember()"},
        {"actnUserDeleteUser", "deleteUser()"}, {"actnUserSendMessage", "sendMessage()"},
        {"actnMessageDeleteAll", "messageDeleteAll()"},
        {"actnMessageMarkAllAsRead", "messageMarkAllAsRead()"},
        {"actnMessageSearchAll", "doMessageSearchAll()"},
        {"actnMessageSearchSpace", "doMessageSearchSpace()"},
        {"actnMessageSearchMsgTxt", "doMessageSearchMsgTxt()"},
        {"actnMessageSearchUser", "doMessageSearchUser()"},
        {"actnMessageSearchDownload", "doMessageSearchDownload()"},
        {"actnMessageSearchUpload", "doMessageSearchUpload()"},
        {"actnMessageSearchError", "doMessageSearchError()"}, {"actnSyncNow", "doSyncNow(bool)"},
        {"actnSpaceInviteMember", "inviteMembers(bool)"},
        {"actnSpaceInviteMemberContext", "inviteMembers(bool)"}};
    // The action's name doubles as the row name, so a failure names the action and a single one
    // can be run from the command line.
    for (const auto &row : rows)
        QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
}

// Resolves the signal by name at run time and listens to it through its QMetaMethod, so one
// function covers the whole table. It then triggers the action and expects exactly one emission; a
// second connection by mistake would show as a count of two.
void TstMainWindow::actionsEmitRequests()
{
    QFETCH(QString, actionName);
    QFETCH(QString, signal);
    CMainFormBase *w = m_W->window();
    QAction *a = action(w, actionName);
    QVERIFY(a);
    // The lookup gives -1 for a signature the class does not have. Without the check that follows,
    // a typing error in the table would only show up as an invalid spy.
    const int index = w->metaObject()->indexOfSignal(signal.toLatin1().constData());
    QVERIFY2(index >= 0, qPrintable(signal));
    QSignalSpy spy(w, w->metaObject()->method(index));
    // trigger() does nothing on a disabled action, and the states at this point are whatever the
    // last menu left. What the states should be is the matter of actionStatesByNode.
    a->setEnabled(true);
    a->trigger();
    QCOMPARE(spy.count(), 1);
    if (actionName == QLatin1String("actnSyncNow")) {
        // Disabled until the switch board reports the end.
        QVERIFY(!a->isEnabled());
        QCOMPARE(spy.first().first().toBool(), true);
        // Stands in for the end of the synchronisation. Without it the action would stay disabled
        // for the tests that follow.
        w->onSyncNowDone();
        QVERIFY(a->isEnabled());
    }
    if (signal == QLatin1String("inviteMembers(bool)"))
        QCOMPARE(spy.first().first().toBool(), true);
}

// The path leads from the space's root to the node: an empty list is the space itself and "#trash"
// is its trash. "disabled" only requires that the action cannot be used, it may still be shown
// greyed; "hidden" requires that it is not shown at all.
void TstMainWindow::actionStatesByNode_data()
{
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QStringList>("disabled");
    QTest::addColumn<QStringList>("hidden");
    QTest::newRow("space") << QStringList()
                           << QStringList({"actnSpaceLeave", "actnSpaceScann", "actnShowInFs",
                                  "actnFileCreateFolder"})
                           << QStringList({"actnFileRename", "actnFileCopy"})
                           << QStringList({"actnFileDelete", "actnFileOpen", "actnFileDeleteFinally"});
    QTest::newRow("folder") << QStringList({"docs"})
                            << QStringList({"actnFileDelete", "actnFileRename", "actnFileCreateFolder"})
                            << QStringList()
                            << QStringList({"actnSpaceLeave", "actnFileOpen", "actnFileDeleteFinally"});
    QTest::newRow("file") << QStringList({"top.txt"})
                          << QStringList(
                                 {"actnFileDelete", "actnFileCopy", "actnFileRename", "actnFileAddComment"})
                          << QStringList({"actnFileCreateFolder", "actnFilePaste"})
                          << QStringList({"actnSpaceLeave", "actnFileDeleteFinally"});
    QTest::newRow("trash") << QStringList({"#trash"}) << QStringList({"actnFileEmptyTrash"})
                           << QStringList({"actnShowInFs"})
                           << QStringList(
                                  {"actnFileDelete", "actnFileCopy", "actnSpaceLeave", "actnFileOpen"});
    QTest::newRow("trashed file") << QStringList({"#trash", "gone.txt"})
                                  << QStringList({"actnFileDeleteFinally", "actnFileRecoverFromTrash"})
                                  << QStringList({"actnShowInFs"})
                                  << QStringList({"actnFileDelete", "actnFileCopy", "actnSpaceLeave"});
}

// Selects the node, lets the window work out the context menu's action states without opening the
// menu, and compares the three lists. The Edit menu's states are then computed for the same
// selection, and the disabled list has to hold there too.
void TstMainWindow::actionStatesByNode()
{
    QFETCH(QStringList, path);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, disabled);
    QFETCH(QStringList, hidden);
    CMainFormBase *w = m_W->window();
    const QModelIndex node = m_W->find(m_W->projects().spaceId, path);
    QVERIFY(node.isValid());
    m_W->select(node);
    w->onChooseMenuFiles(false);
    for (const QString &name : enabled) {
        QAction *a = action(w, name);
        // When an action is not offered, the message asks CActionValidator for its verdict on the
        // same action, space and node, so the failure tells which rule refused it.
        QVERIFY2(a->isVisible() && a->isEnabled(),
            qPrintable(name + QStringLiteral(" not offered: ")
                + CActionValidator::validResultToString(CActionValidator::isAllowed(
                    name, m_W->projects().spaceId, QList<quint32>({node.data(QV_LOCAL_ID).toUInt()})))));
    }
    for (const QString &name : disabled)
        QVERIFY2(!action(w, name)->isEnabled(), qPrintable(name + QStringLiteral(" enabled")));
    for (const QString &name : hidden)
        QVERIFY2(!action(w, name)->isVisible(), qPrintable(name + QStringLiteral(" shown")));
    // The Edit menu shows everything it may, and disables what the node does not allow.
    w->onChooseContextForMainMenu();
    QVERIFY(!w->form().actnVersionDissolveConflict->isEnabled());
    for (const QString &name : disabled)
        QVERIFY2(!action(w, name)->isEnabled(), qPrintable(name + QStringLiteral(" enabled in the menu")));
}

// requests is the number of deleteFileFolder signals one key press has to cause: 1 for a file or
// folder in the space, 0 for the space itself and for a file that is already in the trash.
void TstMainWindow::deleteKeyDeletesTheSelection_data()
{
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<int>("requests");
    QTest::newRow("file") << QStringList({"top.txt"}) << 1;
    QTest::newRow("folder") << QStringList({"docs"}) << 1;
    // Where the context menu offers no Delete, the key deletes nothing either.
    QTest::newRow("space") << QStringList() << 0;
    QTest::newRow("trashed file") << QStringList({"#trash", "gone.txt"}) << 0;
}

// The Del key on the files view asks for what the context menu's Delete asks for, after the
// same checks of the node and the member's rights; the request's receiver moves it to the trash.
void TstMainWindow::deleteKeyDeletesTheSelection()
{
    QFETCH(QStringList, path);
    QFETCH(int, requests);
    CMainFormBase *w = m_W->window();
    const QModelIndex node = m_W->find(m_W->projects().spaceId, path);
    QVERIFY(node.isValid());
    // The actions' states are whatever an earlier menu left: here the context menu of a space.
    m_W->select(m_W->find(m_W->projects().spaceId, {}));
    w->onChooseMenuFiles(false);
    m_W->select(node);
    QTreeView *view = m_W->files()->getTreeViewFiles();
    // Only an active window can give one of its widgets the focus, and the window system grants
    // the activation later. The test waits until the view really has the focus before it sends the
    // key.
    w->activateWindow();
    view->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(view->hasFocus());
    QSignalSpy deleted(w, &CMainFormBase::deleteFileFolder);
    QSignalSpy finally(w, &CMainFormBase::deleteFileFinally);
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(deleted.size(), requests);
    // The final deletion has its own signal, and the key must not send it for any row, not even
    // for the trashed file, where the context menu offers that action.
    QCOMPARE(finally.size(), 0);
    // The selection stays for the answer to act on.
    QCOMPARE(m_W->files()->getMappedFromProxy(node), view->currentIndex());
    // Recomputes the action states, so that the space's context menu chosen above does not leave
    // its states to the next test.
    w->onChooseContextForMainMenu();
}

// Follows one selection in the files tree to the signals it causes: the ids for the versions list
// and the chosen file with its space. It then checks that setSelection with eSpaces asks once for
// the data of the node's space.
void TstMainWindow::selectionFillsVersions()
{
    CMainFormBase *w = m_W->window();
    const QModelIndex top = m_W->find(m_W->projects().spaceId, {QStringLiteral("top.txt")});
    QVERIFY(top.isValid());
    // The spies are set up before the selection is made, because a QSignalSpy records only what is
    // emitted while it exists.
    QSignalSpy ids(w, &CMainFormBase::doNewFileProxyIDS);
    QSignalSpy selected(w, &CMainFormBase::fileSelectedInTreeView);
    m_W->select(top);
    m_W->files()->onSelectionChanged();
    // Selecting the node may already send the signal, and the direct call of onSelectionChanged
    // sends it again. The checks therefore look at the last emission and leave the number open.
    QVERIFY(!ids.isEmpty());
    QCOMPARE(ids.last().first().value<QList<quint32>>(), QList<quint32>({m_W->projects().fileId("GTOP")}));
    QCOMPARE(selected.last().at(1).toUInt(), m_W->projects().spaceId);
    QSignalSpy space(w, &CMainFormBase::dataBySpaceID);
    w->setSelection(m_W->files()->getMappedFromProxy(top), CMainFormBase::eSpaces);
    QCOMPARE(space.count(), 1);
    QCOMPARE(space.first().first().toUInt(), m_W->projects().spaceId);
}

// The two versions belong to the same file. Only VC3 is marked as being in conflict, so the
// dissolve action has to be offered for it and not for VC1.
void TstMainWindow::versionActionsFollowTheChoice_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("dissolve");
    QTest::newRow("a version in conflict") << QByteArray("VC3") << true;
    QTest::newRow("the version they branch from") << QByteArray("VC1") << false;
}

// A version chosen in the list sets what its actions offer at once, whatever menu came before
// (here the files' context menu, which turns the version actions off): a click that reaches the
// action otherwise (the Versions menu, or right after the choice) acts on what it offers.
void TstMainWindow::versionActionsFollowTheChoice()
{
    QFETCH(QByteArray, version);
    QFETCH(bool, dissolve);
    CMainFormBase *w = m_W->window();
    CVersionModelController *versions = m_W->versions();
    const quint32 file = m_W->projects().fileId("GC");
    // The file chosen in the tree, as a person chooses it before its versions.
    const QModelIndex inTree = m_W->find(m_W->projects().spaceId, {QStringLiteral("c.txt")});
    QVERIFY(inTree.isValid());
    m_W->select(inTree);
    // The file's versions are fetched first, and then the list is told which file to show. The
    // search below needs rows in the model, so both calls have to come before it.
    QVERIFY(versions->getVersionsForFile(file, m_W->projects().spaceId));
    versions->onNewFileProxyIDS({file});
    QAbstractItemModel *proxy = versions->getModel();
    QModelIndex row;
    // The model has two levels: files at the top and their versions below. The outer loop ends as
    // soon as a version with the wanted id has been found; if none is found, row stays invalid and
    // the check after the loops fails.
    for (int f = 0; f < proxy->rowCount() && !row.isValid(); ++f) {
        const QModelIndex fileRow = proxy->index(f, 0);
        for (int v = 0; v < proxy->rowCount(fileRow); ++v) {
            const QModelIndex candidate = proxy->index(v, 0, fileRow);
            if (candidate.data(QV_VERSION_ID).toUInt() == m_W->projects().versionId(version))
                row = candidate;
        }
    }
    QVERIFY(row.isValid());
    // Checks the seeded data itself: the row must carry the conflict flag the table assumes.
    // Otherwise the action could show the expected state for the wrong reason.
    QCOMPARE(row.data(QV_VERSION_CONFLICTED).toBool(), dissolve);
    QAction *action = w->form().actnVersionDissolveConflict;
    // The opposite of what the choice will say, as a menu before left it.
    versions->getSelectionModel()->clearSelection();
    w->onChooseMenuFiles(false);
    // The action must start in the opposite state, or the choice would prove nothing. For VC3 the
    // files' menu has already turned it off. For VC1 the first version of the same file is chosen
    // first, which turns it on, so that choosing VC1 has to turn it off again.
    if (!dissolve) {
        versions->getSelectionModel()->select(proxy->index(0, 0, row.parent()),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QVERIFY(action->isEnabled());
    } else {
        QVERIFY(!action->isEnabled());
    }
    versions->getSelectionModel()->select(
        row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCOMPARE(action->isEnabled(), dissolve);
    if (dissolve) {
        QSignalSpy asked(w, &CMainFormBase::versionDissolveConflict);
        // trigger() is ignored by a disabled action, so one signal also shows that the action
        // could be used right after the choice.
        action->trigger();
        QCOMPARE(asked.count(), 1);
    }
    // The menu bar's Versions menu says the same.
    w->onChooseMenuFiles(false);
    // Emitting aboutToShow runs the slots that prepare the menu without opening it, so there is no
    // popup to close again. The state has to come out right even though onChooseMenuFiles has just
    // turned the version actions off.
    emit w->form().menuVersions->aboutToShow();
    QCOMPARE(action->isEnabled(), dissolve);
    QVERIFY(action->isVisible());
    versions->getSelectionModel()->clearSelection();
    // The Edit menu's states, as the tests after this one find them.
    w->onChooseContextForMainMenu();
}

// Gives the shared window a layout of recognisable values, writes it, and lets a second window
// read it back. Every width is different (211, 77, 133, 99 and 333), so a value stored under
// another view's key would show up as a wrong number.
void TstMainWindow::storedLayoutRoundTrip()
{
    CMainFormBase *w = m_W->window();
    // An open side window limits the window's width to what the screen leaves beside it.
    w->onHideSideBarWithMain();
    w->move(120, 80);
    w->resize(720, 600);
    w->getTreeViewFiles()->setColumnWidth(0, 211);
    // The versions list has its columns once it shows a file; a stand-in model gives them now.
    QTreeView *versions = w->form().treeViewVersions;
    // Remembered so that the real model can be put back after writing; fiveColumns exists only
    // inside this function.
    QAbstractItemModel *versionModel = versions->model();
    QStandardItemModel fiveColumns(1, 5);
    versions->setModel(&fiveColumns);
    versions->setColumnWidth(1, 77);
    w->form().tblViewHistory->setColumnWidth(2, 133);
    w->form().splitter->setSizes({300, 0, 150});
    const QList<int> sizes = w->form().splitter->sizes();
    m_W->uploads()->getView()->setColumnWidth(1, 99);
    w->getSideWindow()->setTargetWidth(333);
    w->onSetComboBoxSite(2);
    // Lets the move, the resize and the splitter change take effect before the geometry is read.
    QCoreApplication::processEvents();
    // The position is read back and not assumed to be (120, 80), because the window manager may
    // place the window elsewhere. The second window has to land where this one really was.
    const QPoint position = w->pos();
    QCOMPARE(versions->columnWidth(1), 77);
    w->writeSettings();
    versions->setModel(versionModel);
    // setModel() gives a view a new selection model, so the controller's own has to be set again.
    // Without it a choice in the versions list would no longer reach the controller in later
    // tests.
    if (QItemSelectionModel *selection = m_W->versions()->getSelectionModel())
        versions->setSelectionModel(selection);

    std::unique_ptr<CMainFormBase> again(CMainFormBase::getMainForm());
    // The window's splitter takes the view.
    auto *view = new CTreeViewFiles(CExternalFileController::s_FileModel, nullptr);
    again->setTreeViewFiles(view);
    view->setModel(m_W->files()->getProxy());
    // A header can only take widths for columns that exist, so every view of the second window
    // gets its model before readSettings is called.
    QStandardItemModel versionsModel(1, 5);
    again->form().treeViewVersions->setModel(&versionsModel);
    QStandardItemModel historyModel(1, 5);
    again->setHistoryModel(&historyModel);
    QTableView upload;
    QStandardItemModel uploadModel(1, 5);
    upload.setModel(&uploadModel);
    again->setTransferViewsForSettings(&upload, nullptr);
    again->readSettings();
    QCOMPARE(again->size(), QSize(720, 600));
    QCOMPARE(again->pos(), position);
    QCOMPARE(again->getCurrentPage(), 2);
    QCOMPARE(again->form().cmbBoxViews->currentIndex(), 2);
    QCOMPARE(view->columnWidth(0), 211);
    QCOMPARE(again->form().treeViewVersions->columnWidth(1), 77);
    QCOMPARE(again->form().tblViewHistory->columnWidth(2), 133);
    QCOMPARE(upload.columnWidth(1), 99);
    QCOMPARE(again->getSideWindow()->getTargetWidth(), 333);
    QCOMPARE(again->form().splitter->saveState(), w->form().splitter->saveState());
    Q_UNUSED(sizes)
    // The side window was closed: the show action is offered.
    QVERIFY(again->form().actnGUISideBarShow->isVisible());
    QVERIFY(!again->form().actnGUISideBarHide->isVisible());
    // A hidden window stores nothing.
    again->hide();
    again->move(5, 5);
    again->writeSettings();
    // The local models are declared after the window and so are destroyed before it. The views are
    // detached first and do not hold a model that is going away.
    again->form().treeViewVersions->setModel(nullptr);
    again->setHistoryModel(nullptr);
    // Read from the settings and not from a window: the stored position must still be the one
    // written above, and not the (5, 5) of the hidden window.
    QCOMPARE(CIniFileSettings::instance()
                 ->readSettings(QStringLiteral("gui/general"))
                 .value(QStringLiteral("frmQuorvexMainPos"))
                 .toPoint(),
        position);
    w->onSetComboBoxSite(0);
}

// The expected points are computed from the real screen. With an area from (0, 0) to (1919, 1079)
// and a window of 468 x 500, "below" stores y = 1579 and expects 1079 - 250 + 1 = 830, while
// "right" stores x = 2819 and expects 1919 - 234 + 1 = 1686. The + 1 belongs to QRect, whose
// bottom() and right() are the last pixel inside the area.
void TstMainWindow::positionKeptOnScreen_data()
{
    // The available geometry leaves out panels and docks, so it may start at a point other than
    // (0, 0). That is why every value is counted from its edges.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<QPoint>("expected");
    const QSize size(468, 500);
    QTest::newRow("on screen") << QPoint(area.left() + 10, area.top() + 10)
                               << QPoint(area.left() + 10, area.top() + 10);
    // Below the bottom: the centre comes onto the bottom edge.
    QTest::newRow("below") << QPoint(area.left() + 10, area.bottom() + 500)
                           << QPoint(area.left() + 10, area.bottom() - size.height() / 2 + 1);
    // Above the top: the top edge comes onto the area's top.
    QTest::newRow("above") << QPoint(area.left() + 10, area.top() - 300)
                           << QPoint(area.left() + 10, area.top());
    // Off the right edge: the centre comes onto the right edge.
    QTest::newRow("right") << QPoint(area.right() + 900, area.top() + 10)
                           << QPoint(area.right() - size.width() / 2 + 1, area.top() + 10);
}

// Writes a position and a size straight into the settings and lets a new window read them. Only
// the correction on reading is tested here; the normal way of writing is covered by
// storedLayoutRoundTrip.
void TstMainWindow::positionKeptOnScreen()
{
    QFETCH(QPoint, stored);
    QFETCH(QPoint, expected);
    CIniFileSettings &ini = *CIniFileSettings::instance();
    ini.writeUiSettings(QStringLiteral("gui/general"),
        {{QStringLiteral("frmQuorvexMainPos"), stored},
            {QStringLiteral("frmQuorvexMainSize"), QSize(468, 500)}});
    std::unique_ptr<CMainFormBase> w(CMainFormBase::getMainForm());
    // The position is checked with the size the window has before the stored one.
    w->resize(468, 500);
    w->readSettings();
    QCOMPARE(w->pos(), expected);
    QCOMPARE(w->size(), QSize(468, 500));
}

// Reads the settings with the whole section removed, which is what the very first start finds, and
// checks the defaults for size, side window, view and roles.
void TstMainWindow::firstStartDefaults()
{
    // No stored layout: other tests of the run share the settings file, so it is removed here.
    CIniFileSettings &ini = *CIniFileSettings::instance();
    ini.removeSection(QStringLiteral("gui/general"));
    QVERIFY(ini.readSettings(QStringLiteral("gui/general")).isEmpty());
    std::unique_ptr<CMainFormBase> w(CMainFormBase::getMainForm());
    w->readSettings();
    const int available = QGuiApplication::primaryScreen()->availableGeometry().height();
    // The default height is 640, reduced on low screens: an available height of 1080 gives 640,
    // one of 600 gives 590, and exactly 640 gives 630, because the limit itself counts as low.
    QCOMPARE(w->size(), QSize(468, available <= 640 ? available - 10 : 640));
    // The side window starts open.
    QVERIFY(w->form().actnGUISideBarHide->isVisible());
    QVERIFY(!w->form().actnGUISideBarShow->isVisible());
    QCOMPARE(w->getCurrentPage(), 0);
    QVERIFY(w->getActionGroupRights()->actions().size() >= 4);
    // A role's action is named "act" followed by its text, which ties the object name to the role
    // it stands for.
    QCOMPARE(w->getActionGroupRights()->actions().first()->objectName(),
        QStringLiteral("act") + w->getActionGroupRights()->actions().first()->text());
}

void TstMainWindow::viewsAndStatusButtons_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<int>("sidePage");
    QTest::addColumn<bool>("searchMenu");
    QTest::newRow("spaces") << 0 << 0 << false;
    QTest::newRow("members") << 1 << 1 << false;
    QTest::newRow("messages") << 2 << 2 << true;
}

// Clicks a status bar button as a person would and checks all that changes with the view: the
// page, the side window's page, the search menu and the emptied search field.
void TstMainWindow::viewsAndStatusButtons()
{
    QFETCH(int, view);
    QFETCH(int, sidePage);
    QFETCH(bool, searchMenu);
    CMainFormBase *w = m_W->window();
    // Starts on a different view, so the click has something to change: view 0 starts from 1, view
    // 1 from 2 and view 2 from 0.
    w->onSetComboBoxSite((view + 1) % 3);
    // The text is entered after the view was changed, because changing the view clears the search
    // field. In the other order there would be nothing left for the click to clear.
    w->form().lnEditSearchField->setText(QStringLiteral("x"));
    QVERIFY(!w->form().tBtnClearSearch->isHidden());
    // A person's click, found by where it lands in the window: nothing may lie over the button.
    const char *const buttons[] = {"btnSpaces", "btnMembers", "btnMessages"};
    auto *button = w->findChild<QWidget *>(QLatin1String(buttons[view]));
    QVERIFY(button);
    QVERIFY(button->isEnabled());
    const QPoint inWindow = button->mapTo(w, button->rect().center());
    // childAt returns the topmost widget at the point, so a label or frame lying over the button
    // would be found instead of it.
    QCOMPARE(w->childAt(inWindow), button);
    // The click goes to the native window and not to the button. Qt then finds the receiving
    // widget itself, as with a real mouse.
    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow);
    QTRY_COMPARE(w->getCurrentPage(), view);
    QCOMPARE(w->getSideWindow()->getCurrentPage(), sidePage);
    QCOMPARE(w->getHistorySearchMenu()->isEnabled(), searchMenu);
    QVERIFY(w->form().lnEditSearchField->text().isEmpty());
    QVERIFY(w->form().tBtnClearSearch->isHidden());
    QVERIFY(w->form().actnMessageSearchAll->isChecked());
    QSignalSpy invite(w, &CMainFormBase::inviteMembers);
    w->onMembersInviteTriggered();
    // The signal's argument tells where the invitation came from: it is true on the spaces view
    // and false on the members and messages views.
    QCOMPARE(invite.first().first().toBool(), view == 0);
    w->onSetComboBoxSite(0);
}

// Closes the side window if it is open, opens it, and hides it again through
// onHideSideBarWithMain. At each stage the pair of show and hide actions has to match the side
// window's state.
void TstMainWindow::sideWindowOpensBesideAndSwapsActions()
{
    CMainFormBase *w = m_W->window();
    CAnimatedSideWindow *side = w->getSideWindow();
    // onClickedSidebar toggles, so the current state has to be looked at first. An unconditional
    // call would open the side window whenever an earlier test left it closed.
    if (!side->isHidden())
        w->onClickedSidebar();
    QVERIFY(side->isHidden());
    QVERIFY(w->form().actnGUISideBarShow->isVisible());
    w->onClickedSidebar();
    QVERIFY(!side->isHidden());
    QVERIFY(!w->form().actnGUISideBarShow->isVisible());
    QVERIFY(w->form().actnGUISideBarHide->isVisible());
    QCOMPARE(w->form().actnGUISideBarHide->shortcut(), QKeySequence(QStringLiteral("Ctrl+I")));
    QVERIFY(w->form().actnGUISideBarShow->shortcut().isEmpty());
    // Qt::Tool consists of several bits, one of which every window has. The masked value must
    // equal the whole constant; a plain & would be true for an ordinary window as well. The
    // frameless hint is a single bit and needs no comparison.
    QVERIFY((side->windowFlags() & Qt::Tool) == Qt::Tool);
    QVERIFY(side->windowFlags() & Qt::FramelessWindowHint);
    const QRect frame = w->frameGeometry();
    // The side window stands flush against the left or the right edge of the frame, depending on
    // where there is room. For a frame at x = 400 that is 700 wide and a side window of 300, x is
    // either 100 or 1100.
    QVERIFY(side->x() == frame.x() - side->width() || side->x() == frame.x() + frame.width());
    w->onHideSideBarWithMain();
    QVERIFY(side->isHidden());
    QVERIFY(w->form().actnGUISideBarShow->isVisible());
    // 16777215 is the largest size Qt gives a widget, which means no limit. While the side window
    // is open the main window's width is restricted, and hiding it has to lift that again.
    QCOMPARE(w->maximumSize(), QSize(16777215, 16777215));
}

void TstMainWindow::focusStaysWithAnotherWindow_data()
{
    QTest::addColumn<bool>("sideOpen");
    QTest::newRow("side window open") << true;
    QTest::newRow("side window closed") << false;
}

// A window that takes no focus itself stands for another program's window: while it is active the
// application has no focus widget, which is when the old side window activated the main window.
void TstMainWindow::focusStaysWithAnotherWindow()
{
    QFETCH(bool, sideOpen);
    CMainFormBase *w = m_W->window();
    CAnimatedSideWindow *side = w->getSideWindow();
    // Both sides being equal means the state is the wrong one, for example hidden although the row
    // wants it open. One toggle then puts it right.
    if (side->isHidden() == sideOpen)
        w->onClickedSidebar();
    QCOMPARE(side->isHidden(), !sideOpen);
    w->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(w));

    QWidget other;
    other.setWindowTitle(QStringLiteral("another program"));
    other.resize(200, 100);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &other);
    // Whatever our windows asked for in answer is delivered now.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    QCOMPARE(QApplication::activeWindow(), &other);
    // Checks the same at the level of native windows, where the focus could have moved although
    // the active widget window still looks right.
    QCOMPARE(QGuiApplication::focusWindow(), other.windowHandle());
    QCOMPARE(side->isHidden(), !sideOpen);

    other.close();
    // Gives the activation back to the main window; the tests that follow ask for focus or click
    // in it.
    w->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(w));
}

void TstMainWindow::sideWindowFollowsTheMainWindow_data()
{
    QTest::addColumn<bool>("minimise"); // else hidden
    QTest::newRow("minimised and restored") << true;
    QTest::newRow("hidden and shown") << false;
}

// Takes the main window away and brings it back twice, first with the side window open and then
// with it closed by the person. The side window has to follow in the first case and stay away in
// the second, so it must remember which of the two hid it.
void TstMainWindow::sideWindowFollowsTheMainWindow()
{
    QFETCH(bool, minimise);
    CMainFormBase *w = m_W->window();
    CAnimatedSideWindow *side = w->getSideWindow();
    if (side->isHidden())
        w->onClickedSidebar();
    QVERIFY(!side->isHidden());
    const int width = side->width();
    // Only the minimised bit is set here and cleared below, so other state such as maximised
    // survives.
    if (minimise)
        w->setWindowState(w->windowState() | Qt::WindowMinimized);
    else
        w->hide();
    QTRY_VERIFY(side->isHidden());
    // Hidden with the main window, not closed: the side-bar actions still say open.
    QVERIFY(w->form().actnGUISideBarHide->isVisible());
    QVERIFY(!w->form().actnGUISideBarShow->isVisible());

    if (minimise)
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    else
        w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTRY_VERIFY(!side->isHidden());
    QCOMPARE(side->width(), width);
    const QRect frame = w->frameGeometry();
    QVERIFY(side->x() == frame.x() - side->width() || side->x() == frame.x() + frame.width());
    // It came back without taking the activation.
    QVERIFY(QApplication::activeWindow() != side);

    // Closed by the person, it stays closed when the main window comes back.
    w->onClickedSidebar();
    // From here the side window is hidden by choice, not along with the main window. The round
    // that follows must not bring it back.
    QVERIFY(side->isHidden());
    if (minimise)
        w->setWindowState(w->windowState() | Qt::WindowMinimized);
    else
        w->hide();
    if (minimise)
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    else
        w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(side->isHidden());
    QVERIFY(w->form().actnGUISideBarShow->isVisible());
    w->activateWindow();
}

void TstMainWindow::searchIconFollowsView_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<bool>("menu");
    QTest::newRow("spaces") << 0 << false;
    QTest::newRow("members") << 1 << false;
    QTest::newRow("messages") << 2 << true;
}

// The search button shows the icon of the view on screen: after choosing the view, after the
// side window opens (which resets the search) and when a restart restores the view.
void TstMainWindow::searchIconFollowsView()
{
    QFETCH(int, view);
    QFETCH(bool, menu);
    // The messages view has a search menu and therefore the icon with the menu mark; the other two
    // views share the plain one.
    const QImage expected = searchPicture(
        menu ? Icons::Searchfilter::SEARCH_DEFAULT_MENU : Icons::Searchfilter::SEARCH_DEFAULT);
    // If both icons rendered to the same picture, every comparison below would pass whichever icon
    // is shown.
    QVERIFY(searchPicture(Icons::Searchfilter::SEARCH_DEFAULT_MENU)
        != searchPicture(Icons::Searchfilter::SEARCH_DEFAULT));
    CMainFormBase *w = m_W->window();
    // Goes to another view first, so that the next line is a real change of view and not a call
    // that finds everything in place.
    w->onSetComboBoxSite((view + 1) % 3);
    w->onSetComboBoxSite(view);
    QCOMPARE(picture(w->form().tBtnSearchField->icon()), expected);
    // Closes the side window if it is open, so the following call is certain to open it. The
    // opening is what resets the search.
    if (!w->getSideWindow()->isHidden())
        w->onClickedSidebar();
    w->onClickedSidebar();
    QVERIFY(!w->getSideWindow()->isHidden());
    QCOMPARE(picture(w->form().tBtnSearchField->icon()), expected);
    // Stores the view on screen, which the second window restores below. The shared window goes
    // back to the spaces view only after that, otherwise page 0 would be stored for every row.
    w->writeSettings();
    w->onSetComboBoxSite(0);

    // Both objects are declared before the second window, so they are destroyed after it and the
    // pointer it receives stays valid for its whole life.
    QStandardItemModel users(1, 1);
    QItemSelectionModel userSelection(&users);
    std::unique_ptr<CMainFormBase> again(CMainFormBase::getMainForm());
    again->setUserSideWindowSelectionModel(&userSelection);
    auto *files = new CTreeViewFiles(CExternalFileController::s_FileModel, nullptr);
    again->setTreeViewFiles(files);
    files->setModel(m_W->files()->getProxy());
    again->readSettings();
    QCOMPARE(again->getCurrentPage(), view);
    QCOMPARE(picture(again->form().tBtnSearchField->icon()), expected);
    again->show();
    QVERIFY(QTest::qWaitForWindowExposed(again.get()));
    // Checked again after showing, because the side window may open along with the main window,
    // and opening it resets the search.
    QCOMPARE(picture(again->form().tBtnSearchField->icon()), expected);
    again->onHideSideBarWithMain();
}

void TstMainWindow::columnsFitTheirContent_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("layout");
    // Without a stored layout the columns widen to their content; a stored layout and a column
    // the user resized keep their widths.
    for (const char *view : {"upload", "download", "versions", "messages"}) {
        for (const char *layout : {"none", "stored", "stored narrower than the titles", "user resized"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(view, layout))) << view << layout;
    }
}

// Builds a window with the wanted layout in the settings, adds one row of long texts, and compares
// the column widths. The same steps serve a tree, the messages table and two transfer tables; only
// the settings group, the key and the header differ.
void TstMainWindow::columnsFitTheirContent()
{
    QFETCH(QString, view);
    QFETCH(QString, layout);
    const bool messages = view == QLatin1String("messages");
    const QString group = view == QLatin1String("versions") ? QStringLiteral("gui/treeViewVersions")
        : messages                                          ? QStringLiteral("gui/tblViewHistory")
        : view == QLatin1String("upload")                   ? QStringLiteral("gui/sideWindowUpload")
                                                            : QStringLiteral("gui/sideWindowDownload");
    const QString key = view == QLatin1String("versions") ? QStringLiteral("treeViewVersionsCol%1")
        : messages                                        ? QStringLiteral("tblViewHistoryCol%1")
        : view == QLatin1String("upload")                 ? QStringLiteral("uploadCol%1")
                                                          : QStringLiteral("downloadCol%1");
    CIniFileSettings &ini = *CIniFileSettings::instance();
    // Clears what an earlier row or test stored for this view, so that "none" and "user resized"
    // really start without a layout.
    ini.removeSection(group);
    const bool narrow = layout == QLatin1String("stored narrower than the titles");
    // 70 is an ordinary stored width, while 3 is smaller than any title and shows whether a column
    // is kept readable.
    const int stored = narrow ? 3 : 70;
    if (layout == QLatin1String("stored") || narrow) {
        QMap<QString, QVariant> widths;
        // The keys count from 1, so column 0 is stored under uploadCol1, for example. Only the
        // first four of the five columns get a width.
        for (int c = 0; c < 4; ++c)
            widths.insert(key.arg(c + 1), stored);
        ini.writeUiSettings(group, widths);
    }

    std::unique_ptr<CMainFormBase> w(CMainFormBase::getMainForm());
    QStandardItemModel model(0, 5);
    QTableView table;
    QAbstractItemView *shown = &table;
    if (view == QLatin1String("versions")) {
        w->form().treeViewVersions->setModel(&model);
        shown = w->form().treeViewVersions;
    } else if (messages) {
        w->setHistoryModel(&model);
        shown = w->form().tblViewHistory;
    } else {
        table.setModel(&model);
        table.horizontalHeader()->setStretchLastSection(true);
        // Only the table of the row under test is handed over; the other transfer view stays null.
        if (view == QLatin1String("upload"))
            w->setTransferViewsForSettings(&table, nullptr);
        else
            w->setTransferViewsForSettings(nullptr, &table);
    }
    w->readSettings();
    // The automatic fit is attached only when no widths were stored. It is also there for "user
    // resized", where the user's own resizing has to switch it off for that one column.
    QCOMPARE(CColumnFit::of(shown) != nullptr, layout != QLatin1String("stored") && !narrow);
    QHeaderView *header = view == QLatin1String("versions") ? w->form().treeViewVersions->header()
        : messages                                          ? w->form().tblViewHistory->horizontalHeader()
                                                            : table.horizontalHeader();
    // The messages' text column follows the list's width: the user resizes the next one there.
    const int resized = messages ? 2 : 1;
    // Resized after the settings were read, when the fit is already in place and can notice the
    // change.
    if (layout == QLatin1String("user resized"))
        header->resizeSection(resized, 61);
    const QList<int> before
        = {header->sectionSize(0), header->sectionSize(1), header->sectionSize(2), header->sectionSize(3)};

    // What the road saw cut: a size, a waiting state, a long name.
    const QStringList texts
        = {QStringLiteral("minutes-of-the-meeting.txt"), QStringLiteral("in Vorbereitung"),
            QStringLiteral("40.0 MBytes"), QStringLiteral("Unknown Network Error.")};
    QList<QStandardItem *> row;
    row << new QStandardItem(QStringLiteral("x"));
    for (const QString &t : texts) {
        row << new QStandardItem(t);
        // As the messages list gives: an empty icon beside every text.
        row.last()->setData(QIcon(), Qt::DecorationRole);
    }
    // The row is added after the settings have been read and the widths recorded, so the columns
    // have to react to new content and not only to what was there at the start.
    model.appendRow(row);

    // Columns 1 to 3 are compared. Column 0 holds only a short "x", and the last one takes what is
    // left in the tables. Text c - 1 belongs to column c, because the list of texts starts at
    // column 1.
    for (int c = 1; c < 4; ++c) {
        const int width = header->sectionSize(c);
        // The messages' text takes the list's room (messagesTakeTheRoom), whatever was stored.
        if (messages && c == 1) {
            QCOMPARE(CFillColumn::columnOf(header), 1);
            continue;
        }
        if (layout == QLatin1String("none")) {
            QVERIFY2(width > QFontMetrics(shown->font()).horizontalAdvance(texts.at(c - 1)),
                qPrintable(texts.at(c - 1)));
            QVERIFY(width >= before.at(c) && width <= CColumnFit::cMaximumWidth);
            // No room for a picture that is not there.
            QFont bold = shown->font();
            bold.setBold(true);
            // The upper bound is the text in bold plus 24 pixels for margins, or the width the
            // column had before if that was larger. Room reserved for an empty icon would push the
            // width past it. A column that reached the maximum is exempt, since its text is cut
            // there anyway.
            QVERIFY2(width <= qMax(before.at(c), QFontMetrics(bold).horizontalAdvance(texts.at(c - 1)) + 24)
                    || width == CColumnFit::cMaximumWidth,
                qPrintable(QStringLiteral("%1: %2 px").arg(texts.at(c - 1)).arg(width)));
        } else if (layout == QLatin1String("stored")) {
            QCOMPARE(width, stored);
        } else if (narrow) {
            // Each column keeps room for its title.
            QCOMPARE(width, qMax(stored, header->sectionSizeHint(c)));
            QVERIFY(width > stored);
        } else {
            QCOMPARE(width, c == resized ? 61 : before.at(c));
        }
    }
    // The model is local and is destroyed before the window, so the view lets go of it first.
    if (view == QLatin1String("versions"))
        w->form().treeViewVersions->setModel(nullptr);
    if (messages)
        w->setHistoryModel(nullptr);
    // Removes the widths written for this row, so that no later window starts with them.
    ini.removeSection(group);
}

// The messages list gives its text the room the window has beside the short columns and cuts it
// only where that room ends, the whole text in its tool tip; every column stays in sight.
void TstMainWindow::messagesTakeTheRoom()
{
    CMainFormBase *w = m_W->window();
    // Closed, the side window leaves the main window the screen's width.
    if (!w->getSideWindow()->isHidden())
        w->onClickedSidebar();
    w->onSetComboBoxSite(2);
    QTableView *list = w->form().tblViewHistory;
    QHeaderView *header = list->horizontalHeader();
    QVERIFY(list->model() && list->model()->rowCount() > 0);
    // Sums the visible columns except column 1, the message text. Hidden columns are left out
    // because they take no room in the list.
    const auto othersWidth = [header] {
        int width = 0;
        for (int c = 0; c < header->count(); ++c) {
            if (c != 1 && !header->isSectionHidden(c))
                width += header->sectionSize(c);
        }
        return width;
    };
    const QSize before = w->size();
    for (const int width : {900, 1200}) {
        w->resize(width, 640);
        QTRY_COMPARE(w->width(), width);
        // The message gets exactly what the others leave: in a viewport of 860 with 400 used by
        // the other columns it has to be 460 wide. Retried, since the header is laid out after the
        // window's resize.
        QTRY_COMPARE(header->sectionSize(1), list->viewport()->width() - othersWidth());
        // Nothing beyond the list's edge: no column cut by it, no sideways scrolling.
        QVERIFY(header->length() <= list->viewport()->width());
        QTRY_VERIFY(!list->horizontalScrollBar()->isVisible());
    }
    // The room goes to the message, the other columns keep theirs.
    w->resize(900, 640);
    QTRY_COMPARE(w->width(), 900);
    const int narrow = header->sectionSize(1);
    const int others = othersWidth();
    w->resize(1200, 640);
    // The window grew from 900 to 1200, and all 300 pixels have to go to the message. The next
    // check confirms that the other columns neither gained nor lost.
    QTRY_COMPARE(header->sectionSize(1), narrow + 300);
    QCOMPARE(othersWidth(), others);
    // Too narrow for all: the message keeps its share of the list, the list scrolls sideways to
    // the others.
    const int narrowest = qMax(w->minimumWidth(), w->minimumSizeHint().width());
    w->resize(narrowest, 640);
    QTRY_COMPARE(w->width(), narrowest);
    // The share of the viewport is rarely a whole number of pixels. The cast and the - 1 allow for
    // rounding either way.
    QTRY_VERIFY(header->sectionSize(1) >= int(list->viewport()->width() * CFillColumn::cLeastShare) - 1);
    QCOMPARE(othersWidth(), others);
    // A text longer than its room: the tool tip holds all of it, plain.
    const QModelIndex first = list->model()->index(0, 1);
    // The tip is wrapped in qt tags so that Qt treats it as rich text and breaks long lines. The
    // message is escaped inside, so characters such as < show as themselves and are not read as
    // markup.
    QCOMPARE(first.data(Qt::ToolTipRole).toString(),
        QStringLiteral("<qt>%1</qt>").arg(first.data(Qt::DisplayRole).toString().toHtmlEscaped()));
    w->resize(before);
    w->onSetComboBoxSite(0);
}

// limit and used are in megabytes. The rows sit on the thresholds: a share of exactly 0.9 is still
// yellow and exactly 0.75 still green, so each boundary belongs to the lower colour.
void TstMainWindow::spaceLimitPage_data()
{
    QTest::addColumn<quint64>("limit");
    QTest::addColumn<quint64>("used");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("colour");
    QTest::newRow("exactly 0.9 is yellow") << quint64(100) << quint64(90) << 100 << 90 << "#bebc12";
    QTest::newRow("exactly 0.75 is green") << quint64(100) << quint64(75) << 100 << 75 << "#13BF2C";
    // 30 of 10 used is cut to the maximum: a QProgressBar ignores a value outside its range, so it
    // would not show as full without that.
    QTest::newRow("above the limit is full and red") << quint64(10) << quint64(30) << 10 << 10 << "#be1216";
    // Without a limit there is no share to compute. The bar gets 0 of 1, not a maximum of 0,
    // because Qt shows a bar whose range is 0 to 0 as busy.
    QTest::newRow("no limit") << quint64(0) << quint64(3) << 1 << 0 << "";
}

void TstMainWindow::spaceLimitPage()
{
    QFETCH(quint64, limit);
    QFETCH(quint64, used);
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(QString, colour);
    CMainFormBase *w = m_W->window();
    // Removes the colour the previous row left; the row without a limit expects that none is set.
    w->form().prgBarSpaceLimit->setStyleSheet(QString());
    // Shifting by 20 turns megabytes into bytes: a limit of 100 becomes 104857600. The page has to
    // turn it back into 100 for the label and the bar.
    w->onShowSpaceLimitReached(7, limit << 20, used << 20, limit << 20, used << 20);
    QCOMPARE(w->form().stckdWidgetTopViews->currentIndex(), 3);
    // invitationsInProgress also answers true for the limit page, as it does for the re-entry page
    // in embeddedInvitationPage. It tells that a page lies over the views, not only that
    // invitations are loading.
    QVERIFY(w->invitationsInProgress());
    QVERIFY(w->form().webViewMain->isHidden());
    QCOMPARE(w->form().prgBarSpaceLimit->maximum(), maximum);
    QCOMPARE(w->form().prgBarSpaceLimit->value(), value);
    QCOMPARE(w->form().lblSpaceSizeInfo->text(), QStringLiteral("<B> %1 MB </B>").arg(limit));
    if (colour.isEmpty())
        QVERIFY(w->form().prgBarSpaceLimit->styleSheet().isEmpty());
    else
        QVERIFY(w->form().prgBarSpaceLimit->styleSheet().contains(colour));
    QVERIFY(w->form().frameSpaceLimitContent->styleSheet().contains(QStringLiteral("space_limit.png")));
    w->onCloseDepotWiget();
    QCOMPARE(w->form().stckdWidgetTopViews->currentIndex(), 0);
}

// A limit notice that arrives while an invitation page is open must not replace it. The notice is
// filled in at once but shown only when the invitations are closed; other ways of closing leave it
// waiting until onShowLimitWidget asks for it.
void TstMainWindow::limitNoticeWaitsForInvitations()
{
    CMainFormBase *w = m_W->window();
    w->onShowInvitationsDownload(40);
    QCOMPARE(w->form().stckdWidgetTopViews->currentIndex(), 1);
    QCOMPARE(w->form().prgBarInvitationProggress->value(), 40);
    QCOMPARE(w->getSideWindow()->getCurrentPage(), 4);
    // 1048575 bytes is one byte less than a megabyte (1 << 20 = 1048576). The label is expected to
    // round down and show 0 MB.
    w->onShowSpaceLimitReached(3, 0, 0, 1048575, 0);
    QCOMPARE(w->form().stckdWidgetTopViews->currentIndex(), 1);
    QCOMPARE(w->form().lblSpaceSizeInfo->text(), QStringLiteral("<B> 0 MB </B>"));
    w->onShowNoInvitations();
    QCOMPARE(w->form().stckdWidgetTopViews->currentIndex(), 2);
    // Closing the invitation pages shows the notice that waited.
    w->onCloseInvitations();
    QCOMPARE(w->form().stckdWidgetTopViews->currentIndex(), 3);
    QCOMPARE(w->getSideWindow()->getCurrentPage(), 0);
    w->onCloseDepotWiget();
    QCOMPARE(w->form().stckdWidgetTopViews->currentIndex(), 0);
    // The information page does not show a waiting notice when it closes.
    w->onShowInvitationsDownload(0);
    w->onShowSpaceLimitReached(3, 0, 0, 0, 0);
    w->onCloseInformation();
    QCOMPARE(w->form().stckdWidgetTopViews->currentIndex(), 0);
    // Asked for directly, the notice appears although onCloseInformation did not bring it up.
    w->onShowLimitWidget();
    QCOMPARE(w->form().stckdWidgetTopViews->currentIndex(), 3);
    w->onCloseDepotWiget();
}

// Covers the limits of the status bar's progress bars. A range that is empty or a value outside it
// turns the bar off, so its format and value no longer matter.
void TstMainWindow::progressTriples_data()
{
    QTest::addColumn<quint32>("minimum");
    QTest::addColumn<quint32>("maximum");
    QTest::addColumn<quint32>("value");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("format");
    QTest::newRow("empty range") << 0u << 0u << 0u << false << "";
    // From a maximum of 10000 on, the current value is replaced by a plain x, while 9999 still
    // shows both numbers. In a QProgressBar format %v is the value and %m the number of steps.
    QTest::newRow("large") << 0u << 10000u << 3u << true << "x/%m";
    QTest::newRow("small") << 0u << 9999u << 3u << true << "%v/%m";
    QTest::newRow("value below minimum") << 5u << 10u << 4u << false << "";
    QTest::newRow("value above maximum") << 0u << 10u << 11u << false << "";
}

void TstMainWindow::progressTriples()
{
    QFETCH(quint32, minimum);
    QFETCH(quint32, maximum);
    QFETCH(quint32, value);
    QFETCH(bool, enabled);
    QFETCH(QString, format);
    CMainFormBase *w = m_W->window();
    auto *out = w->getStatusBar()->findChild<QProgressBar *>(QStringLiteral("StatusbarUploadProgressBar"));
    auto *in = w->getStatusBar()->findChild<QProgressBar *>(QStringLiteral("StatusbarDownloadProgressBar"));
    // Both directions get the same triple and must react alike. The slots are called directly, so
    // no transfer is needed.
    w->onUpdateEventOutProgress(minimum, maximum, value);
    w->onUpdateEventInProgress(minimum, maximum, value);
    for (QProgressBar *bar : {out, in}) {
        QCOMPARE(bar->isEnabled(), enabled);
        // Format and value are compared only for an enabled bar; for a refused triple only the
        // disabled state is required.
        if (enabled) {
            QCOMPARE(bar->format(), format);
            QCOMPARE(bar->value(), int(value));
        }
    }
}

void TstMainWindow::messageCount()
{
    CMainFormBase *w = m_W->window();
    CQVButtonLabel *messages = w->getStatusBar()->findChild<CQVButtonLabel *>(QStringLiteral("btnMessages"));
    QVERIFY(messages);
    // The picture for "no messages" is taken before the first count arrives, so this relies on the
    // shared window having no unread messages at this point. The last step has to lead back to the
    // same picture.
    const QImage off = messages->pixmapStandard().toImage();
    w->onMessageCountChanged(1);
    const QImage on = messages->pixmapStandard().toImage();
    QVERIFY(on != off);
    // The texts are the German source strings, since no translation is installed in this test.
    QCOMPARE(messages->toolTip(), QStringLiteral("1 neue Nachrichte(n)"));
    w->onMessageCountChanged(5);
    // The picture only tells whether there are messages: one and five look the same, and the
    // number is in the tip.
    QCOMPARE(messages->pixmapStandard().toImage(), on);
    QCOMPARE(messages->toolTip(), QStringLiteral("5 neue Nachrichte(n)"));
    w->onMessageCountChanged(0);
    QCOMPARE(messages->pixmapStandard().toImage(), off);
    QCOMPARE(messages->toolTip(), QStringLiteral("Keine neue Nachrichten"));
}

// The arguments are uploads, downloads and their total. A label is on when its own count is above
// zero and the numbers agree; the tip carries the count.
void TstMainWindow::transferCounts()
{
    CMainFormBase *w = m_W->window();
    auto *up = w->getStatusBar()->findChild<QLabel *>(QStringLiteral("lblStatusbarUpload"));
    auto *down = w->getStatusBar()->findChild<QLabel *>(QStringLiteral("lblStatusbarDownload"));
    w->onRWTransferCounts(3, 0, 3);
    QVERIFY(up->isEnabled());
    QVERIFY(!down->isEnabled());
    QCOMPARE(up->toolTip(), QStringLiteral("3 Pakete im Upload"));
    w->onRWTransferCounts(0, 2, 2);
    QVERIFY(down->isEnabled());
    QCOMPARE(down->toolTip(), QStringLiteral("2 Pakete im Download"));
    // 1 + 1 is not 9. For counts that do not add up, neither label may claim a running transfer.
    w->onRWTransferCounts(1, 1, 9);
    QVERIFY(!up->isEnabled() && !down->isEnabled());
    w->onDelayedCountChanged(2);
    QVERIFY(!w->getLockedFilesButton()->isHidden());
    QCOMPARE(w->getLockedFilesButton()->toolTip(), QStringLiteral("2 gesperrte Dateien"));
    QSignalSpy locked(w, &CMainFormBase::doShowLockedList);
    emit w->getLockedFilesButton()->btnUp();
    emit w->getLockedFilesButton()->doShowBtnToolTip(w->getLockedFilesButton());
    // Two signals of the button, the click and the request for its tip, lead to the same request
    // for the list of locked files, hence two emissions.
    QCOMPARE(locked.count(), 2);
    w->onDelayedCountChanged(0);
    QVERIFY(w->getLockedFilesButton()->isHidden());
}

namespace {

// What a status label holds, whatever part of it shows.
QString wholeText(const QLabel *label)
{
    // The label keeps its uncut text in a dynamic property, because text() returns what is shown,
    // possibly shortened. The result is an empty string for a label without that property.
    return label->property("fullText").toString();
}

} // namespace

// A long status text is cut where the bar ends and shown whole in its tip: the window keeps the
// size and the minimum width it had, and a link of the cut part still opens its depot's dialog.
void TstMainWindow::longStatusTextKeepsTheWindow_data()
{
    QTest::addColumn<QString>("online");
    QTest::addColumn<QString>("depot"); // rich text; empty: none
    // Whether the bar keeps the first link's start in sight (the other text is short).
    QTest::addColumn<bool>("linkShown");
    // The number after "space:" is the id that doEditDepotOfSpace hands on when the link is
    // clicked. The second link contains an escaped ampersand, so the tip's plain text differs from
    // the markup.
    const QString refused = QStringLiteral(
        "Login refused: <a href=\"space:7\">Projects of the third quarter (dav.example.org)</a>, "
        "<a href=\"space:8\">Photos of the summer holidays &amp; more (photos.example.org)</a>");
    QTest::newRow("long online text")
        << "Connection lost: the depot of the space Projects of the third quarter did not answer in time"
        << QString() << false;
    QTest::newRow("refused login with links") << "Sync an" << refused << true;
    QTest::newRow("both long")
        << "Connection lost: the depot of the space Projects of the third quarter did not answer in time"
        << refused << false;
}

// The sync state is read whole in the status bar of a window of the first start's width, in
// both languages: on, off and held are told apart without the tip.
void TstMainWindow::syncStateReadableAtTheDefaultWidth_data()
{
    // source is the text as the program has it, shown is what the catalogue makes of it. The
    // German catalogue also shortens one source text: "Sync angehalten" becomes "Sync ruht".
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("shown");
    QTest::newRow("en on") << "en"
                           << "Sync an"
                           << "Sync on";
    QTest::newRow("en off") << "en"
                            << "Sync aus"
                            << "Sync off";
    QTest::newRow("en held") << "en"
                             << "Sync angehalten"
                             << "Sync held";
    QTest::newRow("de on") << "de"
                           << "Sync an"
                           << "Sync an";
    QTest::newRow("de off") << "de"
                            << "Sync aus"
                            << "Sync aus";
    QTest::newRow("de held") << "de"
                             << "Sync angehalten"
                             << "Sync ruht";
}

void TstMainWindow::syncStateReadableAtTheDefaultWidth()
{
    QFETCH(QString, language);
    QFETCH(QString, source);
    QFETCH(QString, shown);
    QTranslator catalogue;
    QVERIFY(catalogue.load(QStringLiteral("QuorvexVel_") + language, QStringLiteral(QV_TRANSLATIONS_DIR)));
    // Installed before the window is built, because texts are translated at the moment the form
    // sets them.
    QVERIFY(QCoreApplication::installTranslator(&catalogue));
    // A failed QVERIFY leaves the function early. The guard removes the catalogue in that case
    // too, so later tests still find the untranslated texts. It is declared after the catalogue
    // and therefore runs before the catalogue is destroyed.
    const auto removeCatalogue = qScopeGuard([&] { QCoreApplication::removeTranslator(&catalogue); });
    // No stored layout: the window of a first start.
    CIniFileSettings &ini = *CIniFileSettings::instance();
    ini.removeSection(QStringLiteral("gui/general"));
    std::unique_ptr<CMainFormBase> w(CMainFormBase::getMainForm());
    w->readSettings();
    QCOMPARE(w->width(), 468);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto *label = w->getStatusBar()->findChild<QLabel *>(QStringLiteral("lblStatusbarOnline"));
    QVERIFY(label);
    // As the tray hands the state to the window.
    const QString text = QCoreApplication::translate("CAnimatedTray", source.toUtf8().constData());
    w->onChangeStatusbarText(text);
    QCoreApplication::processEvents();
    QTRY_VERIFY(label->geometry().right() < w->getStatusBar()->width());
    QCOMPARE(w->width(), 468);
    // Equality shows that nothing was cut, and the next check that the label has the width its
    // text asks for. Either alone could pass with the text partly covered.
    QVERIFY2(label->text() == text, qPrintable(label->text()));
    QVERIFY2(label->width() >= label->sizeHint().width(),
        qPrintable(QStringLiteral("%1 < %2").arg(label->width()).arg(label->sizeHint().width())));
    QCOMPARE(text, shown);
}

// Puts texts into the two status labels that need more than the window's width. It then checks
// that the window did not grow, that each label either shows its whole text or a cut one with the
// whole in its tip, and that a link in the visible part still works.
void TstMainWindow::longStatusTextKeepsTheWindow()
{
    QFETCH(QString, online);
    QFETCH(QString, depot);
    QFETCH(bool, linkShown);
    CMainFormBase *w = m_W->window();
    const QSize before = w->size();
    // The window's first width here, narrower than the texts need.
    const int width = 700;
    w->resize(width, before.height());
    QTRY_COMPARE(w->width(), width);
    // Recorded before the texts are set. A plain QLabel would raise the minimum width to fit its
    // text, and the window could then no longer be made narrow.
    const int minimum = w->minimumWidth();
    QStatusBar *bar = w->getStatusBar();
    auto *onlineLabel = bar->findChild<QLabel *>(QStringLiteral("lblStatusbarOnline"));
    QLabel *depotLabel = w->depotStatusLabel();
    QVERIFY(onlineLabel && depotLabel);
    QSignalSpy edit(w, &CMainFormBase::doEditDepotOfSpace);

    w->onChangeStatusbarText(online);
    w->onChangeDepotStatus(depot);
    QCoreApplication::processEvents();
    // Laid out inside the bar, the bar inside the window.
    QTRY_VERIFY(onlineLabel->geometry().right() < bar->width());
    QCOMPARE(w->size(), QSize(width, before.height()));
    QCOMPARE(w->minimumWidth(), minimum);
    QCOMPARE(bar->width(), w->width());
    QCOMPARE(w->getStatusText(), online);
    QCOMPARE(onlineLabel->toolTip(), online);
    const QChar ellipsis(0x2026);
    // The tip shows plain text, so the depot's markup is stripped in the same way before the
    // comparison.
    const QString plainDepot = QTextDocumentFragment::fromHtml(depot).toPlainText();
    for (QLabel *label : {onlineLabel, depotLabel}) {
        if (label->isHidden())
            continue;
        const QString whole = label == onlineLabel ? online : plainDepot;
        // The label has all the room it wants, so the text has to be whole and the checks for a
        // cut text do not apply.
        if (label->width() >= label->sizeHint().width()) {
            QCOMPARE(label->text(), wholeText(label));
            continue;
        }
        // Cut: what shows ends with the ellipsis and needs no more than the room it has.
        QVERIFY2(label->text() != wholeText(label), qPrintable(label->text()));
        QVERIFY2(label->text().endsWith(ellipsis), qPrintable(label->text()));
        QCOMPARE(label->toolTip(), whole);
        // A second label with the same format and text measures what is shown, since for rich text
        // the length of the string says nothing about its width.
        QLabel probe;
        probe.setTextFormat(label->textFormat());
        probe.setText(label->text());
        QVERIFY(probe.sizeHint().width() <= label->width());
    }
    // The sync state's short word stays whole beside a long account of the depots.
    if (online == QLatin1String("Sync an"))
        QCOMPARE(onlineLabel->text(), online);
    if (depot.isEmpty()) {
        QVERIFY(depotLabel->isHidden());
        QVERIFY(onlineLabel->text() != online);
    } else {
        QVERIFY(!depotLabel->isHidden());
        QCOMPARE(wholeText(depotLabel), depot);
        QVERIFY(depotLabel->text() != depot);
    }
    if (linkShown) {
        // The first space's link starts where the bar has room: it stays a link and opens the
        // depot's dialog of that space.
        QVERIFY2(
            depotLabel->text().contains(QStringLiteral("href=\"space:7\"")), qPrintable(depotLabel->text()));
        // The link begins behind the words "Login refused: ", so their width plus 4 pixels lands
        // on the first letter of the link.
        const int linkAt = depotLabel->fontMetrics().horizontalAdvance(QStringLiteral("Login refused: ")) + 4;
        QTest::mouseClick(
            depotLabel, Qt::LeftButton, Qt::NoModifier, QPoint(linkAt, depotLabel->height() / 2));
        QTRY_COMPARE(edit.count(), 1);
        QCOMPARE(edit.first().first().toUInt(), 7u);
    }

    // A short text shows whole again.
    w->onChangeDepotStatus(QString());
    w->onChangeStatusbarText(QStringLiteral("Sync an"));
    QTRY_COMPARE(onlineLabel->text(), QStringLiteral("Sync an"));
    QVERIFY(depotLabel->isHidden());
    QCOMPARE(w->minimumWidth(), minimum);
    // The original size is restored for the tests that follow.
    w->resize(before);
}

void TstMainWindow::invitationCount()
{
    CMainFormBase *w = m_W->window();
    w->onNewInvitations(0);
    QCOMPARE(w->form().actnShowInvitationList->toolTip(), QStringLiteral("Einladungen abrufen"));
    // A count above zero replaces the form's own tip. A negative count is not treated like zero:
    // the last check only requires that the tip still speaks of new invitations.
    w->onNewInvitations(3);
    QCOMPARE(w->form().actnShowInvitationList->toolTip(), QStringLiteral("3 new Invitation(s)"));
    w->onNewInvitations(-1);
    QVERIFY(w->form().actnShowInvitationList->toolTip().contains(QStringLiteral("new Invitation")));
}

// Either action flips the stored online state. If the program starts online, the first trigger
// stores offline, shows "Offline" and offers the "on" action; the second brings everything back.
// Written relative to the starting state, the test works from both and leaves the setting as it
// was.
void TstMainWindow::syncAllToggles()
{
    CMainFormBase *w = m_W->window();
    CIniFileSettings &ini = *CIniFileSettings::instance();
    const bool before = ini.getOnlineState();
    w->form().actnSyncAllSpaceOff->trigger();
    QCOMPARE(ini.getOnlineState(), !before);
    QCOMPARE(w->form().actnSyncAllSpaceOn->isVisible(), before);
    QCOMPARE(w->getStatusText(), before ? QStringLiteral("Offline") : QStringLiteral("Online"));
    w->form().actnSyncAllSpaceOn->trigger();
    QCOMPARE(ini.getOnlineState(), before);
    QCOMPARE(w->form().actnSyncAllSpaceOff->isVisible(), before);
    // Synchronising now is possible only while online, so the action follows the restored state.
    QCOMPARE(w->form().actnSyncNow->isEnabled(), before);
}

void TstMainWindow::membersViewHasWidgets()
{
    CMainFormBase *w = m_W->window();
    w->onSetComboBoxSite(1);
    QAbstractItemModel *model = w->form().trViewMembers->model();
    QVERIFY(model);
    QVERIFY(model->rowCount() >= 3);
    int headers = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (w->form().trViewMembers->indexWidget(model->index(row, 0)))
            ++headers;
    }
    // Every top-level row needs its own widget, as a row without one would appear without its
    // header.
    QCOMPARE(headers, model->rowCount());
    // A second refresh creates no second widget.
    const int children = w->findChildren<QWidget *>().size();
    // Called with no new rows: the number of widgets below the window must not grow, otherwise
    // each refresh would leave more of them behind.
    w->onRowsInserted();
    QCOMPARE(w->findChildren<QWidget *>().size(), children);
    // value(0) returns an invalid index when nothing matched, where first() on an empty list would
    // be undefined. The check below then reports it.
    const QModelIndex anna
        = model->match(model->index(0, 0), Qt::DisplayRole, QStringLiteral("anna"), 1, Qt::MatchExactly)
              .value(0);
    QVERIFY(anna.isValid());
    QSignalSpy selected(w, &CMainFormBase::dataByUserNameAndSpaceName);
    w->onSetSelectedData(anna);
    QVERIFY(w->form().trViewMembers->isExpanded(anna));
    QCOMPARE(selected.last().at(0).toString(), QStringLiteral("anna"));
    // The same call a second time closes the row again, so onSetSelectedData works as a toggle for
    // a member.
    w->onSetSelectedData(anna);
    QVERIFY(!w->form().trViewMembers->isExpanded(anna));
    QSignalSpy edit(w, &CMainFormBase::doEditProfile);
    // Without a user name there is no profile to edit, so the request is not passed on.
    w->onEditProfile(QString(), QStringLiteral("Projects"));
    QCOMPARE(edit.count(), 0);
    w->onSetComboBoxSite(0);
}

// localRights are the local user's rights as bit flags. 2047 has the eleven lowest bits set and
// stands for the administrator; 1345 is 1024 + 256 + 64 + 1 and stands for read / write.
void TstMainWindow::spaceMembersMenu_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<uint>("localRights");
    QTest::addColumn<bool>("kick");
    QTest::addColumn<bool>("rights");
    // Even with all rights the local user can neither remove nor change the rights of the own
    // entry.
    QTest::newRow("the local user") << "me" << 2047u << false << false;
    QTest::newRow("active member, read / write") << "anna" << 1345u << false << false;
    QTest::newRow("active member, administrator") << "anna" << 2047u << true << true;
    // An invited member can be removed with read / write rights alone, whereas removing an active
    // one takes the administrator. Roles can be changed only for active members.
    QTest::newRow("invited member") << "bert" << 1345u << true << false;
    QTest::newRow("not registered member") << "carla" << 2047u << true << false;
}

void TstMainWindow::spaceMembersMenu()
{
    QFETCH(QString, member);
    QFETCH(uint, localRights);
    QFETCH(bool, kick);
    QFETCH(bool, rights);
    CSideWindowSpaceUser *page = m_W->spaceUsers();
    // The rights have to be set before chooseMenuForRow, which decides from them what the menu
    // offers.
    page->onGiveRightForSpace(m_W->projects().spaceId, CRightMap::ERightFlags(int(localRights)));
    QAbstractItemModel *model = page->form().trViewSpaceUsers->model();
    QVERIFY(model);
    QModelIndex row;
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->index(r, 0).data().toString() == member)
            row = model->index(r, 0);
    }
    QVERIFY2(row.isValid(), qPrintable(member));
    QVERIFY(page->chooseMenuForRow(row));
    QVERIFY(m_W->window()->form().actnUserShowUserDetails->isEnabled());
    QCOMPARE(m_W->window()->form().actnUserKickMember->isEnabled(), kick);
    QCOMPARE(page->rightsMenu()->isEnabled(), rights);
    QVERIFY(!m_W->window()->form().actnUserDeleteUser->isVisible());
    // The rights submenu lists each role once, and a chosen role leaves the page.
    QStringList texts;
    for (QAction *a : page->rightsMenu()->actions())
        texts << a->text();
    // A set drops duplicates, so equal sizes mean that no role occurs twice.
    QCOMPARE(texts.size(), QSet<QString>(texts.begin(), texts.end()).size());
    QVERIFY(!texts.isEmpty());
    QSignalSpy chosen(page, &CSideWindowSpaceUser::rightTriggered);
    page->rightsMenu()->actions().first()->trigger();
    QCOMPARE(chosen.count(), 1);
}

namespace {

// A registered device, online, with the registration server answering: what the invite actions
// need besides the space's own state. The world's values come back at the end.
class CInviteWorld
{
public:
    // The current values are saved in the initialiser list, before the body overwrites them.
    // Device 0 stands for a local account without registration; any other number counts as
    // registered.
    explicit CInviteWorld(unsigned int device = 17)
        : m_Device(QV2GlobalData()->getRegServerDeviceID())
        , m_Sync(CNetworkState::instance()->getSyncState())
        , m_Reg(CNetworkState::instance()->getRegserverState())
    {
        QV2GlobalData()->setRegServerDeviceID(device);
        CNetworkState::instance()->setSyncState(CNetworkState::eOnline);
        CNetworkState::instance()->setRegserverState(CNetworkState::eReachable);
    }
    // Runs on every way out of a test, including a failed check that returns early, so the global
    // state never leaks into the next test. Objects of this class may follow one another or be
    // nested, as each puts back what it found.
    ~CInviteWorld()
    {
        QV2GlobalData()->setRegServerDeviceID(m_Device);
        CNetworkState::instance()->setSyncState(m_Sync);
        CNetworkState::instance()->setRegserverState(m_Reg);
    }

private:
    unsigned int m_Device;
    CNetworkState::ESyncState m_Sync;
    CNetworkState::ENetworkState m_Reg;
};

// A menu opened and closed again, as a person does it: the tests before left the window's shared
// action groups as their menus showed them.
void openAndCloseAMenu(CMainFormBase *w)
{
    QMenu *menu = w->getContextMenu();
    menu->popup(w->mapToGlobal(QPoint(20, 20)));
    // In a helper the macro returns only from the helper itself: the test is marked as failed, but
    // the caller continues with its next line.
    QTRY_VERIFY(menu->isVisible());
    menu->hide();
}

// Looks the label up by name; the result is null when the window has no such label, so callers
// test the pointer before they ask whether it is visible.
QLabel *noInvitationsLocalAccount(CMainFormBase *w)
{
    return w->findChild<QLabel *>(QStringLiteral("lblNoInvitationsLocalAccount"));
}

// Returns the rights with only the invite flag set or cleared. All other flags stay as they were
// seeded, so a change in the actions can only come from this one right.
CRightMap::ERightFlags withInvite(CRightMap::ERightFlags rights, bool invite)
{
    return invite ? rights | CRightMap::RIGHT_INVITE_MEMBERS
                  : rights & ~CRightMap::ERightFlags(CRightMap::RIGHT_INVITE_MEMBERS);
}

} // namespace

// Changes one condition at a time (the right, the transfer, the sync state) and checks the invite
// actions right after each call, with no wait and no new selection between. The update therefore
// has to happen within the call.
void TstMainWindow::inviteActionsFollowTheSpaceAtOnce()
{
    CMainFormBase *w = m_W->window();
    CSpaceController *spaces = m_W->fixture().spaces();
    const quint32 space = m_W->projects().spaceId;
    QFlags<CRightMap::ERightFlag> seeded;
    // The seeded rights and the transfer state are read first and put back at the end, because the
    // space is shared with all other tests.
    QVERIFY(spaces->getLocalUserRights(space, seeded));
    bool transfer = false;
    QVERIFY(spaces->getTransferEnabledForSpace(space, transfer));
    CInviteWorld world;
    openAndCloseAMenu(w);
    m_W->select(m_W->find(space, {}));
    spaces->setTransferChanged(true, space);
    QAction *invite = w->form().actnSpaceInviteMember;
    QAction *own = w->form().actnSpaceInviteAllOwnDevices;
    // The rights change while the program runs (a member with the right changed them): both
    // actions follow at once, without a restart or a new selection.
    spaces->updateLocalUserRights(space, withInvite(seeded, false));
    QVERIFY(!invite->isEnabled());
    QVERIFY(!own->isEnabled());
    spaces->updateLocalUserRights(space, withInvite(seeded, true));
    QVERIFY(invite->isEnabled());
    QVERIFY2(own->isEnabled(), "greyed");
    QVERIFY2(own->isVisible(), "hidden");
    // The space's transfer switched off: no member can be invited until it is on again.
    spaces->setTransferChanged(false, space);
    QVERIFY(!invite->isEnabled());
    spaces->setTransferChanged(true, space);
    QVERIFY(invite->isEnabled());
    // A space still synchronising its first time offers no invitation; once done it does.
    unsigned int sync = 0;
    QVERIFY(spaces->getSpaceSyncStateForSpace(space, sync));
    // Sync state 1 marks the space as not yet finished and 0 as finished. The value found before
    // is written back afterwards.
    QVERIFY(spaces->setSpaceSyncState(space, 1));
    QVERIFY(!invite->isEnabled());
    QVERIFY(spaces->setSpaceSyncState(space, 0));
    QVERIFY(invite->isEnabled());
    QVERIFY(spaces->setSpaceSyncState(space, sync));
    spaces->updateLocalUserRights(space, seeded);
    spaces->setTransferChanged(transfer, space);
}

void TstMainWindow::fileMenuKeepsInviteAllOwnDevices_data()
{
    QTest::addColumn<QString>("menu");
    // Each of these shows the window's shared action groups for what it was opened on.
    QTest::newRow("a file's context menu") << "file";
    QTest::newRow("a member's context menu") << "member";
    QTest::newRow("the messages' context menu") << "history";
    QTest::newRow("the Edit menu on the members page") << "edit-members";
    QTest::newRow("the Edit menu on a file") << "edit-file";
}

// Opens one of the window's menus for a selected file, closes it, and looks at the File menu's
// action. The same QAction object sits in several menus, so a state set for one of them would stay
// visible in the others after closing.
void TstMainWindow::fileMenuKeepsInviteAllOwnDevices()
{
    QFETCH(QString, menu);
    CMainFormBase *w = m_W->window();
    const quint32 space = m_W->projects().spaceId;
    QFlags<CRightMap::ERightFlag> seeded;
    QVERIFY(m_W->fixture().spaces()->getLocalUserRights(space, seeded));
    CInviteWorld world;
    m_W->fixture().spaces()->updateLocalUserRights(space, withInvite(seeded, true));
    m_W->select(m_W->find(space, {QStringLiteral("top.txt")}));
    QMenu *shown = w->getContextMenu();
    if (menu == QLatin1String("file")) {
        w->onCustomContextMenuFile();
    } else if (menu == QLatin1String("member")) {
        w->onCustomContextMenuMembers();
    } else if (menu == QLatin1String("history")) {
        w->onCustomContextMenuHistory();
    } else {
        // The Edit menu depends on the page that is open, so the page is chosen before the menu
        // pops up.
        w->onSetComboBoxSite(menu == QLatin1String("edit-members") ? 1 : 0);
        shown = w->form().menuBearbeiten;
        shown->popup(w->mapToGlobal(QPoint(20, 20)));
    }
    // The states are restored when a menu closes, so the menu must really have been open before it
    // is hidden.
    QTRY_VERIFY(shown->isVisible());
    shown->hide();
    w->onSetComboBoxSite(0);
    // Closed again: the File menu (and its shortcut) offers "Invite all own Devices" for the file's space.
    QAction *own = w->form().actnSpaceInviteAllOwnDevices;
    QVERIFY2(own->isVisible(), "hidden from the File menu");
    QVERIFY2(own->isEnabled(), "greyed in the File menu");
    QVERIFY(w->form().menuDatei->actions().contains(own));
    m_W->fixture().spaces()->updateLocalUserRights(space, seeded);
}

// An empty address means that the built-in server is used, which only a registered device does. An
// address of its own counts for a local account too, and for each server separately. A single
// blank means no server at all, so even a registered device offers nothing.
void TstMainWindow::helpMenuOffersOnlyWhatHasAServer_data()
{
    QTest::addColumn<uint>("device");
    QTest::addColumn<QString>("updateServer");
    QTest::addColumn<QString>("logServer");
    QTest::addColumn<bool>("checkForUpdates");
    QTest::addColumn<bool>("sendLogFiles");
    // A menu item does what it says or is not there: a local account asks no built-in server.
    QTest::newRow("registered") << 17u << ""
                                << "" << true << true;
    QTest::newRow("local account") << 0u << ""
                                   << "" << false << false;
    QTest::newRow("local account with an update server of its own") << 0u << "http://127.0.0.1:1"
                                                                    << "" << true << false;
    QTest::newRow("local account with a log server of its own") << 0u << ""
                                                                << "http://127.0.0.1:1" << false << true;
    QTest::newRow("registered, no address") << 17u << " "
                                            << " " << false << false;
}

void TstMainWindow::helpMenuOffersOnlyWhatHasAServer()
{
    QFETCH(uint, device);
    QFETCH(QString, updateServer);
    QFETCH(QString, logServer);
    QFETCH(bool, checkForUpdates);
    QFETCH(bool, sendLogFiles);
    CMainFormBase *w = m_W->window();
    CIniFileSettings *settings = CIniFileSettings::instance();
    {
        // The inner block ends the changed device state before the final call of
        // showHelpActionsThatApply, which then computes the actions for the original device.
        CInviteWorld world(device);
        settings->setUpdateServerURL(updateServer);
        settings->setLogUploadServerURL(logServer);
        w->showHelpActionsThatApply();
        QCOMPARE(w->form().actnProgCheckForUpdates->isVisible(), checkForUpdates);
        QCOMPARE(w->form().actnProgSendLogfiles->isVisible(), sendLogFiles);
    }
    // Empty addresses are the default, so the built-in servers apply again.
    settings->setUpdateServerURL(QString());
    settings->setLogUploadServerURL(QString());
    w->showHelpActionsThatApply();
}

void TstMainWindow::localAccountIsNotOfferedInvitations()
{
    CMainFormBase *w = m_W->window();
    const quint32 space = m_W->projects().spaceId;
    QFlags<CRightMap::ERightFlag> seeded;
    QVERIFY(m_W->fixture().spaces()->getLocalUserRights(space, seeded));
    const QString why
        = QStringLiteral("A local account has no registration server to send invitations through. "
                         "Your other devices join a space from its space access file.");
    QList<QAction *> actions {w->form().actnSpaceInviteMember, w->form().actnSpaceInviteAllOwnDevices};
    {
        CInviteWorld local(0);
        m_W->select(m_W->find(space, {}));
        // The right to invite is granted, so the lack of a registration server is the only reason
        // left for the actions to be disabled.
        m_W->fixture().spaces()->updateLocalUserRights(space, withInvite(seeded, true));
        for (QAction *a : actions) {
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
            QCOMPARE(a->toolTip(), why);
            QCOMPARE(a->statusTip(), why);
        }
        QCOMPARE(w->form().actnSpaceInviteMemberContext->toolTip(), why);
        // Nor does the space's context menu offer them.
        w->onChooseMenuFiles(false);
        QVERIFY(w->form().actnSpaceLeave->isEnabled());
        QVERIFY(!w->form().actnSpaceInviteMemberContext->isEnabled());
        QVERIFY(!w->form().actnSpaceInviteAllOwnDevices->isEnabled());
        openAndCloseAMenu(w);
        // The invitation list's page without invitations says why nothing was asked.
        w->onShowNoInvitations();
        QCOMPARE(w->form().stckdWidgetTopViews->currentIndex(), int(CMainFormBase::eTopNoInvitations));
        // isVisible() takes the parents into account, so the label counts as visible only because
        // its page is the one in front.
        QVERIFY(noInvitationsLocalAccount(w) && noInvitationsLocalAccount(w)->isVisible());
        w->onCloseInvitations();
    }
    // Registered: the tips are the form's own.
    CInviteWorld registered;
    // Besides putting the seeded rights back, this call makes the window compute the action states
    // anew, now for a registered device.
    m_W->fixture().spaces()->updateLocalUserRights(space, seeded);
    QCOMPARE(w->form().actnSpaceInviteMemberContext->toolTip(),
        QStringLiteral("Ein Mitglied in einen Space einladen"));
    QCOMPARE(
        w->form().actnSpaceInviteMember->toolTip(), QStringLiteral("Ein Mitglied in einen Space einladen"));
    // A QAction without a tip of its own returns its text, so this equality shows that the
    // explanation for local accounts was removed.
    QCOMPARE(
        w->form().actnSpaceInviteAllOwnDevices->toolTip(), w->form().actnSpaceInviteAllOwnDevices->text());
    QVERIFY(w->form().actnSpaceInviteMember->statusTip().isEmpty());
    w->onShowNoInvitations();
    QVERIFY(noInvitationsLocalAccount(w) && !noInvitationsLocalAccount(w)->isVisible());
    QVERIFY(w->form().lblNoInvitations->isVisible());
    w->onCloseInvitations();
}

// Each call that chooses a space has to report it exactly once, with the space's id and the list
// handed in. The spy is cleared between the calls, so the counts belong to one call each.
void TstMainWindow::sharedSpacesReportTheChosenSpace()
{
    CSideWindowSharedSpaces *page = m_W->sharedSpaces();
    QSignalSpy changed(page, &CSideWindowSharedSpaces::spaceIDChanged);
    // With no spaces in the list there is nothing to choose: space 0 is reported, and the second
    // list is still passed on.
    page->setSpaceID({}, {102});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toUInt(), 0u);
    QCOMPARE(changed.first().at(1).value<QList<quint32>>(), QList<quint32>({102}));
    changed.clear();
    page->setSpaceIDSelected(
        {m_W->projects().spaceId, m_W->photos().spaceId}, m_W->photos().spaceId, {102, 106});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toUInt(), m_W->photos().spaceId);
    changed.clear();
    // A space the list does not hold selects nothing and reports nothing.
    page->setSpaceIDSelected({m_W->projects().spaceId}, m_W->photos().spaceId, {102});
    QCOMPARE(changed.count(), 0);
    page->selectSpaceInTreeView(QStringLiteral("Projects"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toUInt(), m_W->projects().spaceId);
}

// Checks the settings of both embedded web views, then tries a local file and a script address.
// Neither may change what is shown: the views stay in front and the banner stays blank.
void TstMainWindow::webViewsLockedDown()
{
    CMainFormBase *w = m_W->window();
    for (QWebView *view : {w->form().webViewMain, w->form().webViewInformation}) {
        QVERIFY(!view->settings()->testAttribute(QWebSettings::JavascriptEnabled));
        QVERIFY(!view->settings()->testAttribute(QWebSettings::PluginsEnabled));
        QVERIFY(!view->settings()->testAttribute(QWebSettings::LocalContentCanAccessFileUrls));
        // With this policy the page does not follow a link itself but sends a signal, so the
        // program decides what is opened.
        QCOMPARE(view->page()->linkDelegationPolicy(), QWebPage::DelegateAllLinks);
        QVERIFY(qobject_cast<CBannerWebPage *>(view->page()));
    }
    w->onShowWebView(QStringLiteral("file:///etc/passwd"));
    QCOMPARE(w->form().stckdWidgetTopViews->currentIndex(), 0);
    w->setBannerBottom(QStringLiteral("javascript:alert(1)"));
    QCOMPARE(w->form().webViewMain->url().toString(), QStringLiteral("about:blank"));
}

// Hands the re-entry page a file sealed with a pass phrase. Exactly one message is expected, and
// its text has to name the import as the step to take first.
void TstMainWindow::aBackedUpCopyIsImportedFirst()
{
    CMainFormBase *w = m_W->window();
    // The dialog is set only once and then stays with the window. Either of the two tests that
    // need it can run alone, because whichever comes first creates it.
    if (!w->getInvitationDialog())
        w->setInvitationsView(new CDialogInvitation(
            &m_W->fixture().db().api(), accessFiles(), m_W->invitations(), m_W->profile(), nullptr));
    QStringList texts;
    // Answers message boxes in place of a person, as an open modal box would block the test. The
    // function holds a reference to the local list, so it has to be taken out again before this
    // test ends.
    CModalPrompt::setMessageAnswerer([&texts](const CModalPrompt::Request &request) {
        texts << request.text;
        return QMessageBox::Ok;
    });
    // A sealed copy picked to join from: the box says to import it with its pass phrase first.
    QTemporaryFile sealed;
    QVERIFY(sealed.open());
    QByteArray bytes;
    // The smallest permitted number of iterations keeps the derivation of the key short; the test
    // only needs a file in the sealed format and never opens it.
    QVERIFY(CPassPhraseSeal::seal("<document/>",
        CPassPhraseSeal::newKey(QStringLiteral("a pass phrase"), CPassPhraseSeal::cMinimumIterations),
        bytes));
    sealed.write(bytes);
    // Closing writes the buffered bytes to disk, so the window reads the whole file. The file
    // itself remains until the QTemporaryFile is destroyed.
    sealed.close();
    w->onShowDialogReenter(sealed.fileName());
    CModalPrompt::setMessageAnswerer({});
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().contains(QStringLiteral("Import space access files")), qPrintable(texts.first()));
    w->onDontRecoverSpace();
    QCOMPARE(w->form().stckdWidgetTopViews->currentIndex(), 0);
}

// Covers the dialog embedded in the window: no stored invitations, a file that is not a space
// file, a second request while the page is open, and the count passed to the invitation action.
void TstMainWindow::embeddedInvitationPage()
{
    CMainFormBase *w = m_W->window();
    if (!w->getInvitationDialog())
        w->setInvitationsView(new CDialogInvitation(
            &m_W->fixture().db().api(), accessFiles(), m_W->invitations(), m_W->profile(), nullptr));
    QVERIFY(w->getInvitationDialog());
    QVERIFY(w->form().gridLayoutRecoverFrame->count() > 0);
    // No stored invitations: the pages stay as they are.
    QVERIFY(!w->showInvitations());
    QCOMPARE(w->form().stckdWidgetTopViews->currentIndex(), 0);
    QStringList asked;
    CModalPrompt::setMessageAnswerer([&asked](const CModalPrompt::Request &request) {
        asked << request.title;
        return QMessageBox::Ok;
    });
    QTemporaryFile junk;
    QVERIFY(junk.open());
    junk.write("not a space file");
    junk.close();
    w->onShowDialogReenter(junk.fileName());
    // The unreadable file causes one error box, and the page opens all the same, so the person can
    // pick another file there.
    QCOMPARE(asked, QStringList({QStringLiteral("Error")}));
    QCOMPARE(w->form().stckdWidgetTopViews->currentIndex(), 5);
    QVERIFY(w->invitationsInProgress());
    // A second request while the page is shown is ignored.
    w->onShowDialogReenter(QStringLiteral("/nonexistent/other.pss"));
    w->onShowRecoverSpace(QStringLiteral("/nonexistent/other.pss"));
    // Neither path exists, so a request that was not ignored would be likely to ask again. The
    // number of boxes has to stay at one.
    QCOMPARE(asked.size(), 1);
    CModalPrompt::setMessageAnswerer({});
    w->onDontRecoverSpace();
    QCOMPARE(w->form().stckdWidgetTopViews->currentIndex(), 0);
    // The dialog's count reaches the invitation list action.
    emit w->getInvitationDialog()->doInvitationsCount(2);
    QCOMPARE(w->form().actnShowInvitationList->toolTip(), QStringLiteral("2 new Invitation(s)"));
}

void TstMainWindow::closeRequests_data()
{
    QTest::addColumn<int>("how"); // 0 window system, 1 the program's close, 2 the close action
    QTest::addColumn<bool>("quitting");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("closeApp");
    QTest::newRow("close button minimises") << 0 << false << false << false;
    QTest::newRow("close button while quitting") << 0 << true << true << false;
    QTest::newRow("program's close quits") << 1 << false << true << true;
    QTest::newRow("close action minimises") << 2 << false << false << false;
}

// Uses a window of its own, because some rows really close it and the shared window is still
// needed.
void TstMainWindow::closeRequests()
{
    QFETCH(int, how);
    QFETCH(bool, quitting);
    QFETCH(bool, accepted);
    QFETCH(bool, closeApp);
    std::unique_ptr<CMainFormBase> base(CMainFormBase::getMainForm());
    // The quitting flag and the closeApp signal belong to the Linux class, so the base pointer is
    // not enough here. The unique_ptr keeps the ownership.
    auto *w = qobject_cast<CMainFormLinux *>(base.get());
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->setAboutToBeClosed(quitting);
    QSignalSpy app(w, &CMainFormLinux::closeApp);
    bool closed = false;
    if (how == 0) {
        QCloseEvent event;
        // Marks the event as coming from the window system, like a click on the title bar's close
        // button. QWidget::close() sends the same event without that mark, and that is how the
        // window tells the two apart.
        QSpontaneKeyEvent::setSpontaneous(&event);
        // event() is protected in QWidget but public in QObject. The call through the base class
        // compiles and, being virtual, still reaches the window's own handler.
        static_cast<QObject *>(w)->event(&event);
        closed = event.isAccepted();
    } else if (how == 1) {
        // close() returns whether the window accepted the event.
        closed = w->close();
    } else {
        w->form().actnGUICloseForm->trigger();
        // A minimised window still counts as visible in Qt, so this stays false when the action
        // only minimises.
        closed = !w->isVisible();
    }
    QCOMPARE(closed, accepted);
    // Only the program's own close asks the application to end. While the program is already
    // quitting, the window closes without asking again.
    QCOMPARE(app.count(), closeApp ? 1 : 0);
    if (!accepted)
        QVERIFY(w->isMinimized() || (w->windowState() & Qt::WindowMinimized));
}

// Provides main() with a QApplication and runs the test object. The include after it is needed
// because a class with Q_OBJECT is defined in this source file, so its generated code has to be
// compiled here as well.
QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
