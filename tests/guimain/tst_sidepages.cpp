// The side window and its pages: pages by index, the widget moved to the top, the window beside
// its parent and following it; the space information page (depot addresses without credentials,
// type, state and depot bars); the invitation list and profile; the transfer pages; the member
// widgets.
#include "gui/forms/CItemWidgetUserInfo.h"
#include "gui/forms/CSideWindowSharedSpaceInfo.h"
#include "gui/forms/SideWindowHistoryInfo.h"
#include "gui/forms/SideWindowInvitation.h"
#include "gui/forms/SideWindowMain.h"

#include "QV2DataModules/CTransferProgressModel.h"

#include "IniFile/CIniFileSettings.h"
#include "dbapi/CInvitationEntry.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

class TstSidePages : public QObject
{
    Q_OBJECT

private slots:
    void pagesByIndex();
    void besideTheParent_data();
    void besideTheParent();
    void depotAddress_data();
    void depotAddress();
    void spaceType_data();
    void spaceType();
    void spaceState_data();
    void spaceState();
    void depotFigures_data();
    void depotFigures();
    void invitationListKeepsRowsTogether();
    void profilePage();
    void transferPages();
    void memberWidgets();
};

void TstSidePages::pagesByIndex()
{
    QWidget parent;
    CAnimatedSideWindow side(&parent);
    auto *a = new QLabel(QStringLiteral("a"));
    auto *b = new QLabel(QStringLiteral("b"));
    auto *c = new QLabel(QStringLiteral("c"));
    side.setWidgets({a, b});
    side.setWidgets({c});
    QCOMPARE(side.pageCount(), 2);
    side.changePage(1);
    QCOMPARE(side.getCurrentPage(), 1);
    // An index without a page keeps the page shown but is recorded.
    side.changePage(7);
    QCOMPARE(side.getCurrentPage(), 7);
    side.changeWidgetPosition(0, b);
    auto *first = qobject_cast<QSplitter *>(side.pageWidget(0));
    QVERIFY(first);
    QCOMPARE(first->widget(0), static_cast<QWidget *>(b));
    QCOMPARE(first->widget(1), static_cast<QWidget *>(a));
    side.changeWidgetPosition(5, a);
    QCOMPARE(first->widget(1), static_cast<QWidget *>(a));
    side.setSideBarEnabled(false);
    QVERIFY(!a->isEnabled() && !b->isEnabled() && !c->isEnabled());
    side.setSideBarEnabled(true);
    QVERIFY(a->isEnabled());
}

void TstSidePages::besideTheParent_data()
{
    QTest::addColumn<int>("parentX");
    QTest::addColumn<bool>("forceRight");
    QTest::addColumn<bool>("left");
    QTest::newRow("room on the left") << 400 << false << true;
    QTest::newRow("exactly the width: right") << 300 << false << false;
    QTest::newRow("one pixel more: left") << 301 << false << true;
    QTest::newRow("forced right") << 400 << true << false;
}

void TstSidePages::besideTheParent()
{
    QFETCH(int, parentX);
    QFETCH(bool, forceRight);
    QFETCH(bool, left);
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    // A window's position is its frame's.
    parent.move(parentX, 100);
    QCOMPARE(parent.x(), parentX);
    CAnimatedSideWindow side(&parent);
    side.forceRightSide(forceRight);
    QVERIFY(side.isHidden());
    side.doShow();
    QVERIFY(!side.isHidden());
    QVERIFY2(side.isOnLeftSide() == left,
        qPrintable(QStringLiteral("parent frame at %1").arg(parent.frameGeometry().x())));
    const QRect frame = parent.frameGeometry();
    QCOMPARE(side.x(), left ? frame.x() - 300 : frame.x() + frame.width());
    QCOMPARE(side.width(), 300);
    // It follows the parent.
    parent.move(parent.x() + 50, parent.y() + 20);
    side.onParentMoved();
    QCOMPARE(side.y(), parent.frameGeometry().y());
    side.resize(340, side.height());
    side.doHide();
    QVERIFY(side.isHidden());
    QCOMPARE(side.getTargetWidth(), 340);
    side.forcedHide();
    QVERIFY(side.isHidden());
}

void TstSidePages::depotAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("selector");
    QTest::addColumn<bool>("idVisible");
    QTest::addColumn<QString>("id");
    QTest::newRow("davs with user, password, port")
        << "davs://anna:secret@dav.example.org:8443/remote/space"
        << "https://dav.example.org:8443/remote/space" << 2 << false << "k.a.";
    QTest::newRow("dav") << "dav://u:p@host/x"
                         << "http://host/x" << 2 << false << "k.a.";
    QTest::newRow("qvp") << "qvp://SPACE42:pw@qvps.example.org/depot"
                         << "http://qvps.example.org/depot" << 3 << true << "SPACE42";
    QTest::newRow("qv2") << "qv2://ID7:pw@host:81/d"
                         << "http://host:81/d" << 1 << true << "ID7";
    QTest::newRow("no path: shown as given without password")
        << "https://anna:secret@host.example.org"
        << "https://host.example.org" << 1 << true << "k.a.";
}

void TstSidePages::depotAddress()
{
    QFETCH(QString, url);
    QFETCH(QString, shown);
    QFETCH(int, selector);
    QFETCH(bool, idVisible);
    QFETCH(QString, id);
    CSideWindowSharedSpaceInfo page(nullptr);
    page.resize(466, 661);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.setSpaceURL(url);
    QCOMPARE(page.getDisplayUrl(), shown);
    QCOMPARE(page.getDepotSelector(), selector);
    QCOMPARE(page.form().lblIdInfo->isVisible(), idVisible);
    QCOMPARE(page.form().lblIdInfo->text(), id);
    QVERIFY(!page.form().lblServerUrlInfo->text().contains(QStringLiteral("secret")));
    QVERIFY(!page.form().lblServerUrlInfo->toolTip().contains(QStringLiteral("secret")));
    QVERIFY(!page.form().lblServerUrlInfo->toolTip().contains(QStringLiteral("pw@")));
    QCOMPARE(page.form().frameBottomWebDav->isVisible(), selector == 2);
    QCOMPARE(page.form().frameBottomQVPS->isVisible(), selector == 3);
    QCOMPARE(page.form().frameProgress->isVisible(), selector == 1);
}

void TstSidePages::spaceType_data()
{
    QTest::addColumn<quint32>("versions");
    QTest::addColumn<quint32>("rights");
    QTest::addColumn<bool>("meta");
    QTest::addColumn<QString>("text");
    QTest::newRow("unlimited") << 0u << 2047u << false << "Unlimited versioning";
    QTest::newRow("unlimited max") << 0xFFFFFFFFu << 2047u << false << "Unlimited versioning";
    QTest::newRow("five, read only") << 5u << 1u << false << "5 versions on server, Read only";
    QTest::newRow("meta data") << 3u << 1025u << true << "3 versions on server, Only MetaData";
}

void TstSidePages::spaceType()
{
    QFETCH(quint32, versions);
    QFETCH(quint32, rights);
    QFETCH(bool, meta);
    QFETCH(QString, text);
    CSideWindowSharedSpaceInfo page(nullptr);
    page.setSpaceType(versions, rights, meta);
    QCOMPARE(page.form().lblTypInfo->text(), text);
}

void TstSidePages::spaceState_data()
{
    QTest::addColumn<quint32>("sync");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("error");
    QTest::addColumn<quint32>("depot");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("red");
    QTest::newRow("ok") << 0u << 0 << 0 << 1u << true << "Ok" << false;
    QTest::newRow("joining") << 1u << 0 << 0 << 1u << true << "Beitritt" << false;
    QTest::newRow("lower bit wins") << 0u << 0x030 << 0 << 1u << true << "Fehler: Speicherlimit erreicht"
                                    << true;
    QTest::newRow("login") << 0u << 0 << 1 << 1u << true << "Fehler: Logindaten falsch" << true;
    QTest::newRow("unknown code") << 0u << 0 << 3 << 1u << true << "Fehler: " << true;
    QTest::newRow("restore qvps") << 0u << 0x200 << 0 << 5u << true << "Fehler: Disabled to Restore QVPS"
                                  << true;
    QTest::newRow("restore") << 0u << 0x200 << 0 << 1u << true << "Fehler: Disabled to Restore" << true;
    // The depot did not answer its latest request.
    QTest::newRow("depot not connected")
        << 0u << 0 << 0 << 1u << false << "Fehler: Verbindung verloren" << true;
    QTest::newRow("a known error says more")
        << 0u << 0 << 1 << 1u << false << "Fehler: Logindaten falsch" << true;
    QTest::newRow("a host state says more")
        << 0u << 0x002 << 0 << 1u << false << "Fehler: Disabled by owner" << true;
}

void TstSidePages::spaceState()
{
    QFETCH(quint32, sync);
    QFETCH(int, flags);
    QFETCH(int, error);
    QFETCH(quint32, depot);
    QFETCH(bool, connected);
    QFETCH(QString, text);
    QFETCH(bool, red);
    CSideWindowSharedSpaceInfo page(nullptr);
    page.setSpaceStatus(sync, flags, error, depot, connected);
    QCOMPARE(page.form().lblStatusInfo->text(), text);
    QCOMPARE(page.form().lblStatusInfo->styleSheet().contains(QStringLiteral("red")), red);
}

void TstSidePages::depotFigures_data()
{
    QTest::addColumn<quint64>("limit");
    QTest::addColumn<quint64>("used");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("colour"); // "" for unchanged
    QTest::newRow("green") << quint64(100) * 1048576 << quint64(50) * 1048576 << 100 << 50 << "#13BF2C";
    QTest::newRow("yellow at 80 %") << quint64(100) * 1048576 << quint64(80) * 1048576 << 100 << 80
                                    << "#bebc12";
    QTest::newRow("red at 95 %") << quint64(100) * 1048576 << quint64(95) * 1048576 << 100 << 95 << "#be1216";
    QTest::newRow("above the limit") << quint64(10) * 1048576 << quint64(20) * 1048576 << 10 << 10
                                     << "#be1216";
    QTest::newRow("no limit") << quint64(0) << quint64(5) << 1 << 0 << "";
    QTest::newRow("below a megabyte") << quint64(1000) << quint64(950) << 1 << 0 << "#be1216";
}

void TstSidePages::depotFigures()
{
    QFETCH(quint64, limit);
    QFETCH(quint64, used);
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(QString, colour);
    CSideWindowSharedSpaceInfo page(nullptr);
    page.setDepotStatus(9, limit, used, limit, used, 1);
    QCOMPARE(page.getSpaceID(), 9u);
    for (QProgressBar *bar : {page.storageBar(), page.trafficBar()}) {
        QCOMPARE(bar->maximum(), maximum);
        QCOMPARE(bar->value(), value);
        if (colour.isEmpty())
            QVERIFY(bar->styleSheet().isEmpty());
        else
            QVERIFY2(bar->styleSheet().contains(colour), qPrintable(bar->styleSheet()));
        QVERIFY(bar->styleSheet().isEmpty()
            || bar->styleSheet().startsWith(QLatin1Char('#') + bar->objectName()));
    }
    QCOMPARE(page.sizeValue()->text(), QStringLiteral("<B> %1 MB </B>").arg(limit / 1048576));
    QCOMPARE(page.usedValue()->text(), QStringLiteral("<B> %1 MB </B>").arg(qMin(used, limit) / 1048576));
    // The personal server's frame has no traffic.
    CSideWindowSharedSpaceInfo qvps(nullptr);
    qvps.setDepotStatus(9, 0, 0, limit, used, 5);
    QCOMPARE(qvps.storageBarQVPS()->maximum(), maximum);
    QCOMPARE(qvps.trafficBar()->maximum(), 100);
}

void TstSidePages::invitationListKeepsRowsTogether()
{
    CSideWindowInvitationsList list(nullptr);
    QList<CInvitationEntry *> entries;
    const char *rows[][2] = {{"Zeta", "anna"}, {"Alpha", "bert"}, {"Mid", "carla"}};
    for (const auto &row : rows) {
        auto *e = new CInvitationEntry;
        e->setSpaceName(QLatin1String(row[0]));
        e->setInviter(QLatin1String(row[1]));
        entries << e;
    }
    QSignalSpy select(&list, &CSideWindowInvitationsList::doInvitationSelect);
    list.setSpaces(entries, 2);
    QTableWidget *table = list.form().tblViewInvitationList;
    QCOMPARE(table->rowCount(), 3);
    // Each row's cells belong to one invitation, whatever the sorting did.
    for (int row = 0; row < 3; ++row) {
        const int position = table->item(row, 0)->data(74).toInt();
        QCOMPARE(table->item(row, 1)->data(74).toInt(), position);
        QCOMPARE(table->item(row, 0)->text(), QLatin1String(rows[position][0]));
        QCOMPARE(table->item(row, 1)->text(), QLatin1String(rows[position][1]));
    }
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Invitor"));
    // The invitation at list position 2 is the one selected.
    QVERIFY(!select.isEmpty());
    QCOMPARE(select.last().first().toInt(), 2);
    QCOMPARE(table->item(table->currentRow(), 0)->text(), QStringLiteral("Mid"));
    select.clear();
    list.setSelectedRow(2);
    QCOMPARE(select.count(), 0);
    list.setSelectedRow(1);
    QCOMPARE(select.count(), 1);
    QCOMPARE(select.first().first().toInt(), 1);
    list.setSpaces({}, -1);
    QCOMPARE(table->rowCount(), 0);
    qDeleteAll(entries);
}

void TstSidePages::profilePage()
{
    CSideWindowInvitationProfile profile(nullptr);
    QMap<QString, QVariant> map;
    map.insert(QStringLiteral("Phone"), QStringLiteral("kept"));
    profile.getUserSettings(map);
    // Empty fields add nothing and leave the map's entries alone.
    QCOMPARE(map.value(QStringLiteral("Phone")).toString(), QStringLiteral("kept"));
    QSignalSpy edit(&profile, &CSideWindowInvitationProfile::doEditProfile);
    profile.form().pshBtnEditProfile->click();
    QCOMPARE(edit.count(), 1);
    profile.resize(250, 312);
    const QString name
        = QStringLiteral("A space with a rather long name that does not fit") + QString(40, QLatin1Char('x'));
    profile.setSpace(name);
    QCOMPARE(profile.form().lblSpaceInfo->toolTip(), QStringLiteral("<qt>%1</qt>").arg(name));
    QVERIFY(profile.form().lblSpaceInfo->text().size() < name.size());
}

void TstSidePages::transferPages()
{
    QStandardItemModel source(3, 5);
    for (int row = 0; row < 3; ++row)
        source.setItem(row, 1, new QStandardItem(QStringLiteral("file%1").arg(row)));
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    SideWindowHistoryDownloadInfo download(nullptr);
    download.setModel(&proxy);
    QCOMPARE(download.getView()->columnWidth(3), 80);
    QCOMPARE(download.getView()->itemDelegateForColumn(2),
        static_cast<QAbstractItemDelegate *>(download.delegate()));
    QSignalSpy clicked(&download, &SideWindowHistoryDownloadInfo::downloadDoubleClicked);
    QMetaObject::invokeMethod(&download, "onDoubleClicked", Q_ARG(QModelIndex, proxy.index(0, 0)));
    QCOMPARE(clicked.count(), 0);
    QModelIndex invalid;
    download.onSelectDownLoadItem(invalid);
    QCOMPARE(download.getView()->selectionModel()->selectedRows().first().row(), 0);
    QModelIndex second = proxy.index(2, 0);
    download.onSelectDownLoadItem(second);
    QMetaObject::invokeMethod(&download, "onDoubleClicked", Q_ARG(QModelIndex, second));
    QCOMPARE(clicked.count(), 1);
    const QModelIndex reported = clicked.first().first().value<QModelIndex>();
    QCOMPARE(reported.model(), static_cast<const QAbstractItemModel *>(&source));
    QCOMPARE(reported.row(), 2);
    SideWindowHistoryUploadInfo upload(nullptr);
    upload.setModel(&proxy);
    QCOMPARE(upload.getView()->columnWidth(3), 90);
    QCOMPARE(upload.getView()->contextMenuPolicy(), Qt::CustomContextMenu);
}

void TstSidePages::memberWidgets()
{
    CItemWidgetUserInfoTop top(nullptr);
    top.resize(453, 31);
    QSignalSpy changed(&top, &CItemWidgetUserInfoTop::currentIndexChanged);
    const QString longName = QStringLiteral("anna.with.a.very.long.name@registration.example.org")
        + QString(30, QLatin1Char('n'));
    top.setUserName(longName);
    QCOMPARE(top.form().lblUsername->toolTip(), QStringLiteral("<qt>%1</qt>").arg(longName));
    // A name with markup reaches the tool tip as text.
    CItemWidgetUserInfoTop marked(nullptr);
    marked.setUserName(QStringLiteral("<img src=x>eve"));
    QCOMPARE(marked.form().lblUsername->toolTip(), QStringLiteral("<qt>&lt;img src=x&gt;eve</qt>"));
    QCOMPARE(marked.form().lblUsername->textFormat(), Qt::PlainText);
    top.setSpaces({QStringLiteral("Projects"), QStringLiteral("Photos")});
    QVERIFY(!top.form().cmbBoxSpaces->isHidden());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toString(), QStringLiteral("Projects"));
    QCOMPARE(changed.first().at(1).toString(), longName);
    top.changeCurrentSpace(QStringLiteral("photos"));
    QCOMPARE(changed.count(), 1);
    top.changeCurrentSpace(QStringLiteral("Photos"));
    QCOMPARE(changed.count(), 2);
    QSignalSpy edit(&top, &CItemWidgetUserInfoTop::editProfile);
    top.onEditProfile();
    QCOMPARE(edit.first().at(0).toString(), longName);
    QCOMPARE(edit.first().at(1).toString(), QStringLiteral("Photos"));
    top.setSpaces({});
    QVERIFY(top.form().cmbBoxSpaces->isHidden());
    CItemWidgetUserInfoBottom bottom(nullptr);
    QVERIFY(bottom.form().tbtEdit->isHidden());
    QVERIFY(bottom.form().widgetBottomNoSpace->isHidden());
    QCOMPARE(bottom.form().lblEmailInfo->text(), QStringLiteral("..."));
    bottom.setIsLocalUser(true);
    QVERIFY(!bottom.form().tbtEdit->isHidden());
    bottom.setUserHasSpaces(false);
    QVERIFY(bottom.form().widgetBottomSpace->isHidden());
    QVERIFY(!bottom.form().widgetBottomNoSpace->isHidden());
    QSignalSpy bottomEdit(&bottom, &CItemWidgetUserInfoBottom::editProfile);
    bottom.form().tbtEdit->click();
    QCOMPARE(bottomEdit.count(), 1);
}

QTEST_MAIN(TstSidePages)
#include "tst_sidepages.moc"
