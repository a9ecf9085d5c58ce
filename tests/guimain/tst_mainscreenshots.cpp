// Pictures of the main window for a person to look at: each of the three views with data, the
// status bar, every content page, the side window with each of its pages, the space information
// page with its depot bars, the member widgets and the locked-files tip. Saved under the build
// tree's screenshots folder.
#include "MainWindowSupport.h"

#include "IniFile/CGlobalData.h"
#include "QV2DataModules/CFileModelController.h"
#include "QV2DataModules/CTreeViewFiles.h"
#include "QV2DataModules/CVersionModelController.h"
#include "dbapi/CInvitationEntry.h"
#include "gui/forms/CItemWidgetUserInfo.h"
#include "gui/forms/CMainFormBase.h"
#include "gui/forms/CSideWindowSharedSpaceInfo.h"
#include "gui/forms/CSideWindowSpaceUser.h"
#include "gui/forms/CToolTipWidget.h"
#include "gui/forms/SideWindowInvitation.h"
#include "gui/forms/SideWindowMain.h"

#include <QDir>
#include <QMenu>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QtTest>

#include <functional>

using namespace MainWindowTest;

class TstMainScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void views_data();
    void views();
    void messagesWide();
    void statusBar();
    void contentPages_data();
    void contentPages();
    void sideWindowPages_data();
    void sideWindowPages();
    void spaceInformation();
    void memberWidgets_data();
    void memberWidgets();
    void lockedFilesTip();
    void helpMenu_data();
    void helpMenu();

private:
    void save(QWidget *widget, const QString &name);
    // Runs `shoot` with the side window closed and the window at `size`; both as they were after.
    void atSize(const QSize &size, const std::function<void()> &shoot);
    std::unique_ptr<CMainWorld> m_W;
};

void TstMainScreenshots::save(QWidget *widget, const QString &name)
{
    QVERIFY(QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR)));
    const QString path = QStringLiteral(QV_SCREENSHOT_DIR "/main-") + name + QStringLiteral(".png");
    const QPixmap picture = widget->grab();
    QVERIFY(!picture.isNull());
    QVERIFY(picture.save(path));
}

void TstMainScreenshots::initTestCase()
{
    // The pictures show dates and numbers as a person of the catalogue's language reads them.
#ifdef QV_TEST_LANGUAGE
    QLocale::setDefault(QLocale(QStringLiteral(QV_TEST_LANGUAGE)));
#else
    QLocale::setDefault(QLocale::c());
#endif
    m_W = std::make_unique<CMainWorld>("guimainshots");
    QVERIFY(m_W->isValid());
    CMainFormBase *w = m_W->window();
    w->readSettings();
    w->resize(760, 640);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->onMessageCountChanged(2);
    w->onRWTransferCounts(3, 1, 3);
    w->onUpdateEventOutProgress(0, 20, 7);
    w->onUpdateEventInProgress(0, 12000, 4000);
    w->onDelayedCountChanged(1);
}

void TstMainScreenshots::cleanupTestCase()
{
    m_W.reset();
}

void TstMainScreenshots::views_data()
{
    QTest::addColumn<int>("view");
    QTest::newRow("spaces") << 0;
    QTest::newRow("members") << 1;
    QTest::newRow("messages") << 2;
}

void TstMainScreenshots::views()
{
    QFETCH(int, view);
    CMainFormBase *w = m_W->window();
    w->onSetComboBoxSite(view);
    if (view == 0) {
        m_W->find(m_W->projects().spaceId, {QStringLiteral("docs")});
        const QModelIndex top = m_W->find(m_W->projects().spaceId, {QStringLiteral("top.txt")});
        QVERIFY(top.isValid());
        m_W->select(top);
        m_W->files()->onSelectionChanged();
        m_W->versions()->getVersionsForFile(m_W->projects().fileId("GTOP"), m_W->projects().spaceId);
        m_W->versions()->onNewFileProxyIDS({m_W->projects().fileId("GTOP")});
        w->onVersionsChanged();
    } else if (view == 1) {
        QAbstractItemModel *model = w->form().trViewMembers->model();
        const QModelIndex anna
            = model->match(model->index(0, 0), Qt::DisplayRole, QStringLiteral("anna"), 1, Qt::MatchExactly)
                  .value(0);
        QVERIFY(anna.isValid());
        if (!w->form().trViewMembers->isExpanded(anna))
            w->onSetSelectedData(anna);
    } else {
        w->form().tblViewHistory->selectRow(1);
    }
    QCoreApplication::processEvents();
    save(w, QStringLiteral("view-") + QString::fromLatin1(QTest::currentDataTag()));
}

void TstMainScreenshots::atSize(const QSize &size, const std::function<void()> &shoot)
{
    CMainFormBase *w = m_W->window();
    CAnimatedSideWindow *side = w->getSideWindow();
    const bool sideOpen = !side->isHidden();
    if (sideOpen)
        w->onClickedSidebar();
    const QSize before = w->size();
    w->resize(size);
    QTRY_COMPARE(w->width(), size.width());
    shoot();
    w->resize(before);
    if (sideOpen)
        w->onClickedSidebar();
}

// The messages list in a window with room: the text takes it, every column in sight.
void TstMainScreenshots::messagesWide()
{
    CMainFormBase *w = m_W->window();
    w->onSetComboBoxSite(2);
    atSize(QSize(980, 420), [&] {
        w->form().tblViewHistory->selectRow(1);
        QCoreApplication::processEvents();
        save(w, QStringLiteral("view-messages-wide"));
    });
    w->onSetComboBoxSite(0);
}

void TstMainScreenshots::statusBar()
{
    save(m_W->window()->getStatusBar(), QStringLiteral("statusbar"));
    // Long texts in a narrow window: cut at the bar's end, the window as wide as it was.
    CMainFormBase *w = m_W->window();
    atSize(QSize(640, w->height()), [&] {
        w->onChangeStatusbarText(QCoreApplication::translate("CAnimatedTray", "Verbindung verloren"));
        w->onChangeDepotStatus(QCoreApplication::translate("CAnimatedTray", "Login refused: %1")
                                   .arg(QStringLiteral("<a href=\"space:7\">Projects of the third quarter "
                                                       "(dav.example.org)</a>, <a href=\"space:8\">Photos "
                                                       "(photos.example.org)</a>")));
        QCoreApplication::processEvents();
        QCOMPARE(w->width(), 640);
        save(w, QStringLiteral("statusbar-long-texts"));
        w->onChangeDepotStatus(QString());
        w->onChangeStatusbarText(QCoreApplication::translate("CAnimatedTray", "Sync an"));
        // The pointer on "Invite members" of a local account: its hint right of the buttons.
        const unsigned int device = QV2GlobalData()->getRegServerDeviceID();
        QV2GlobalData()->setRegServerDeviceID(0);
        w->onSetSpaceMembersInviteEnabled();
        QToolBar *bar = w->findChild<QToolBar *>(QStringLiteral("tlBarMitglieder"));
        QVERIFY(bar && bar->widgetForAction(w->form().actnSpaceInviteMember));
        QWidget *invite = bar->widgetForAction(w->form().actnSpaceInviteMember);
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(invite, &enter);
        QCoreApplication::processEvents();
        save(w, QStringLiteral("statusbar-hint"));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(invite, &leave);
        QV2GlobalData()->setRegServerDeviceID(device);
        w->onSetSpaceMembersInviteEnabled();
    });
}

void TstMainScreenshots::contentPages_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<uint>("device");
    QTest::newRow("1-invitation-progress") << 1 << 17u;
    QTest::newRow("2-no-invitations") << 2 << 17u;
    // A local account's page says that nothing was asked.
    QTest::newRow("2-no-invitations-local-account") << 2 << 0u;
    QTest::newRow("3-space-limit") << 3 << 17u;
    QTest::newRow("4-information") << 4 << 17u;
    QTest::newRow("5-recover") << 5 << 17u;
}

void TstMainScreenshots::contentPages()
{
    QFETCH(int, page);
    QFETCH(uint, device);
    QV2GlobalData()->setRegServerDeviceID(device);
    CMainFormBase *w = m_W->window();
    w->onSetComboBoxSite(0);
    switch (page) {
    case 1:
        w->onShowInvitationsDownload(45);
        break;
    case 2:
        w->onShowNoInvitations();
        break;
    case 3:
        w->onShowSpaceLimitReached(m_W->projects().spaceId, quint64(1000) << 20, quint64(800) << 20,
            quint64(500) << 20, quint64(480) << 20);
        break;
    case 4:
        // Nothing is fetched: the page is shown with the empty page it starts with.
        w->form().stckdWidgetTopViews->setCurrentIndex(4);
        break;
    case 5:
        w->form().stckdWidgetTopViews->setCurrentIndex(5);
        break;
    }
    QCOMPARE(w->form().stckdWidgetTopViews->currentIndex(), page);
    QCoreApplication::processEvents();
    save(w, QStringLiteral("page-") + QString::fromLatin1(QTest::currentDataTag()));
    w->onCloseDepotWiget();
    w->onCloseInvitations();
    QV2GlobalData()->setRegServerDeviceID(0);
}

void TstMainScreenshots::sideWindowPages_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("0-spaces") << 0;
    QTest::newRow("1-members") << 1;
    QTest::newRow("2-transfers") << 2;
    QTest::newRow("3-invitations") << 3;
    QTest::newRow("4-invitation-download") << 4;
}

void TstMainScreenshots::sideWindowPages()
{
    QFETCH(int, page);
    CMainFormBase *w = m_W->window();
    CAnimatedSideWindow *side = w->getSideWindow();
    if (page == 0) {
        CSideWindowSharedSpaceInfo *info = m_W->spaceInfo();
        info->setSpaceNameLabel(QStringLiteral("Projects"));
        info->setSpaceOwner(QStringLiteral("me"));
        info->setSpaceType(0, 2047, false);
        info->setLocalPath(QStringLiteral("/home/me/Quorvex/Projects"));
        info->setFilesSize(1610612736);
        info->setFileCount(1234);
        info->setSpaceURL(QStringLiteral("qv2://SPACE42:secret@depot.example.org:8080/spaces/projects"));
        info->setOrigSpaceName(QStringLiteral("Projects"));
        info->setDepotStatus(m_W->projects().spaceId, quint64(2000) << 20, quint64(1700) << 20,
            quint64(1000) << 20, quint64(450) << 20, 1);
        info->setSpaceStatus(0, 0, 0, 1);
        m_W->spaceUsers()->setSpaceName(QStringLiteral("Projects"));
        m_W->spaceUsers()->onGiveRightForSpace(m_W->projects().spaceId, CRightMap::ERightFlags(2047));
    } else if (page == 3) {
        QList<CInvitationEntry *> entries;
        for (const auto &row :
            {std::make_pair("Holiday pictures", "anna"), std::make_pair("Budget 2027", "bert")}) {
            auto *e = new CInvitationEntry;
            e->setSpaceName(QLatin1String(row.first));
            e->setInviter(QLatin1String(row.second));
            entries << e;
        }
        m_W->invitations()->setSpaces(entries, 0);
        m_W->profile()->setSpace(QStringLiteral("Holiday pictures"));
        qDeleteAll(entries);
    }
    side->setTargetWidth(380);
    side->changePage(page);
    side->doShow();
    QCoreApplication::processEvents();
    save(side, QStringLiteral("side-") + QString::fromLatin1(QTest::currentDataTag()));
    side->doHide();
}

void TstMainScreenshots::spaceInformation()
{
    const struct
    {
        const char *name;
        const char *url;
        int flags;
        int error;
        quint64 limit;
        quint64 used;
        quint32 depot;
        bool connected;
        bool loginRefused;
        bool waits;
    } rows[] = {{"own-server-yellow", "qv2://ID7:pw@depot.example.org/spaces/a", 0, 0, 1000, 800, 1, true},
        {"own-server-red-error", "qv2://ID7:pw@depot.example.org/spaces/a", 0x10, 0, 1000, 990, 1, true},
        {"webdav", "davs://anna:secret@dav.example.org:8443/remote/space", 0, 0, 0, 0, 2, true},
        {"personal-server", "qvp://SPACE9:pw@qvps.example.org/depot", 0, 0, 1000, 200, 5, true},
        {"webdav-not-connected", "davs://anna:secret@dav.example.org:8443/remote/space", 0, 0, 0, 0, 2,
            false},
        // Its transfers wait for their next try, after the connection was lost and when it stands.
        {"webdav-not-connected-waiting", "davs://anna:secret@dav.example.org:8443/remote/space", 0, 0, 0, 0,
            2, false, false, true},
        {"webdav-waiting", "davs://anna:secret@dav.example.org:8443/remote/space", 0, 0, 0, 0, 2, true, false,
            true},
        // The depot refused the login: named, with the button to its dialog.
        {"webdav-login-refused", "davs://anna:secret@dav.example.org:8443/remote/space", 0, 0, 0, 0, 2, true,
            true, true}};
    for (const auto &r : rows) {
        CSideWindowSharedSpaceInfo info(nullptr);
        info.resize(340, 560);
        info.setSpaceNameLabel(QStringLiteral("Projects"));
        info.setSpaceOwner(QStringLiteral("me"));
        info.setSpaceType(5, 1, false);
        info.setLocalPath(QStringLiteral("/home/me/Quorvex/a rather long folder name/Projects"));
        info.setFilesSize(2500);
        info.setFileCount(3);
        info.setSpaceURL(QLatin1String(r.url));
        info.setOrigSpaceName(QStringLiteral("Projects"));
        info.setDepotStatus(1, r.limit << 20, r.used << 20, r.limit << 20, r.used << 20, r.depot);
        CSideWindowSharedSpaceInfo::SDepotState state;
        state.connected = r.connected;
        state.loginRefused = r.loginRefused;
        state.server = QStringLiteral("dav.example.org:8443");
        state.waits = r.waits;
        state.nextTry = r.loginRefused ? QDateTime() : QDateTime::currentDateTime().addSecs(47);
        info.setSpaceStatus(0, r.flags, r.error, r.depot, state);
        info.show();
        QVERIFY(QTest::qWaitForWindowExposed(&info));
        save(&info, QStringLiteral("spaceinfo-") + QLatin1String(r.name));
    }
}

void TstMainScreenshots::memberWidgets_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("email");
    QTest::newRow("short e-mail") << "member-widgets"
                                  << "anna@example.org";
    // Elided in the middle, the rights beside it keep their room.
    QTest::newRow("very long e-mail")
        << "member-widgets-long-email"
        << "anna.maria.theresia.von.und.zu.berg-hohenstein@registration.example-organisation.org";
}

void TstMainScreenshots::memberWidgets()
{
    QFETCH(QString, picture);
    QFETCH(QString, email);
    QWidget host;
    host.resize(453, 31 + 252);
    CItemWidgetUserInfoTop top(&host);
    top.setGeometry(0, 0, 453, 31);
    top.setUserName(QStringLiteral("anna.with.a.long.name@registration.example.org"));
    top.setSpaces({QStringLiteral("Projects"), QStringLiteral("Photos")});
    top.setUserStatusForIcon(0, false);
    CItemWidgetUserInfoBottom bottom(&host);
    bottom.setGeometry(0, 31, 453, 252);
    bottom.setName(QStringLiteral("Anna"));
    bottom.setSurName(QStringLiteral("Berg"));
    bottom.setEmail(email);
    bottom.setPhoneNumber(QStringLiteral("+49 30 1234"));
    bottom.setMobileNumber(QStringLiteral("k.a."));
    bottom.setMiscellaneous(QStringLiteral("<b>not bold</b>"));
    bottom.setRights(QStringLiteral("Read / Write"));
    bottom.setIsLocalUser(true);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    save(&host, picture);
}

void TstMainScreenshots::lockedFilesTip()
{
    CToolTipWidget tip(m_W->window());
    QList<CLockEntry> entries {CLockEntry(QStringLiteral("report.docx"), QStringLiteral("/docs/"),
                                   QStringLiteral("Projects"), 1, 11),
        CLockEntry(QStringLiteral("table.ods"), QStringLiteral("/docs/a/long/way/down/to/the/numbers/"),
            QStringLiteral("Projects"), 1, 12)};
    tip.showTip(entries);
    QVERIFY(QTest::qWaitForWindowExposed(&tip));
    save(&tip, QStringLiteral("locked-files-tip"));
}

void TstMainScreenshots::helpMenu_data()
{
    QTest::addColumn<uint>("device");
    QTest::newRow("registered") << 17u;
    // A local account has no update or log server to ask: those items are not there.
    QTest::newRow("local-account") << 0u;
}

void TstMainScreenshots::helpMenu()
{
    QFETCH(uint, device);
    QV2GlobalData()->setRegServerDeviceID(device);
    CMainFormBase *w = m_W->window();
    w->showHelpActionsThatApply();
    QMenu *menu = w->form().menu;
    menu->popup(w->mapToGlobal(QPoint(40, 30)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QCoreApplication::processEvents();
    save(menu, QStringLiteral("help-menu-") + QString::fromLatin1(QTest::currentDataTag()));
    menu->hide();
    QV2GlobalData()->setRegServerDeviceID(0);
    w->showHelpActionsThatApply();
}

QTEST_MAIN(TstMainScreenshots)
#include "tst_mainscreenshots.moc"
