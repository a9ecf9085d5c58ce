// Screenshots of the member list (each person once, with the status icons) and of the transfer
// list with its progress bars, in a small host widget; saved under the build tree to look at.
#include "MembersSupport.h"
#include "QV2DataModules/CTransferProgressModel.h"
#include "QV2DataModules/CTreeViewUsers.h"
#include "QV2DataModules/CUserModelController.h"
#include "dbapi/CDeviceEntry.h"
#include "dbapi/CUserEntry.h"
#include "dbapi/CUserMetaEntry.h"
#include "dbapi/CUserModelEntry.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QTreeView>
#include <QtTest>

namespace {

// Saved under the build tree for a person to look at.
bool saveShot(QWidget &host, const QString &name)
{
    const QString dir = QStringLiteral(QV_SCREENSHOT_DIR);
    if (!QDir().mkpath(dir))
        return false;
    const QString path = dir + QLatin1Char('/') + name;
    const QPixmap shot = host.grab();
    if (shot.isNull() || !shot.save(path))
        return false;
    qInfo() << "screenshot:" << path;
    return true;
}

} // namespace

class TstMembersScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void membersAndTransfers();
    void membersViewWithSearch();
};

void TstMembersScreenshot::membersAndTransfers()
{
    // The pictures show dates and numbers as a person of the catalogue's language reads them.
#ifdef QV_TEST_LANGUAGE
    QLocale::setDefault(QLocale(QStringLiteral(QV_TEST_LANGUAGE)));
#else
    QLocale::setDefault(QLocale::c());
#endif
    CUserModelController controller;
    const struct
    {
        unsigned int id;
        const char *name;
        int status;
        unsigned int rights;
        bool local;
    } members[] = {{1, "me", 0, 2047, true}, {2, "anna", 0, 1345, false}, {3, "bert", 2, 1, false},
        {4, "carla", 1, 1, false}, {5, "dieter", 5, 1, false}, {6, "Anna", 0, 1, false}};
    for (const auto &m : members)
        QVERIFY(
            controller.addUser(MembersTest::memberEntry(m.id, 1, QLatin1String(m.name), m.status, m.rights,
                                   m.local, m.id == 2 ? QStringList {"laptop", "desk"} : QStringList()),
                false, QString(), QString(), QString()));

    CTransferProgressModel transfers;
    const struct
    {
        const char *key;
        const char *file;
        quint32 direction;
        qint64 size;
    } rows[] = {{"K1", "report.pdf", 0, 1536}, {"K2", "photo.jpg", 2, 3 * 1048576},
        {"K3", "notes.txt", 0, 512}, {"K4", "video.mov", 2, 2147483648LL}, {"K5", "table.ods", 0, 4096}};
    for (const auto &r : rows) {
        CHistoryItem item = MembersTest::transferRow(
            1, QLatin1String(r.key), QLatin1String(r.file), r.direction, r.size, QStringLiteral("Projects"));
        QVERIFY(transfers.appendItem(&item).isValid());
    }
    transfers.insertTransferProgress(QStringLiteral("K1"), 0, 1000, 640);
    transfers.insertTransferProgress(QStringLiteral("K2"), 0, 100, 25);
    transfers.setStarting(QStringLiteral("K3"));
    // A failure's text as the transfers get it, through the catalogue.
    transfers.insertError(
        QStringLiteral("K4"), QCoreApplication::translate("CDepotFailure", "the server cannot be reached"));

    QWidget host;
    host.resize(900, 260);
    auto *layout = new QHBoxLayout(&host);
    auto *tree = new QTreeView;
    auto *proxy = static_cast<QSortFilterProxyModel *>(controller.getProxyRemoveDouble());
    proxy->sort(0);
    tree->setModel(proxy);
    tree->setSortingEnabled(true);
    tree->sortByColumn(0, Qt::AscendingOrder);
    tree->expandAll();
    tree->header()->setStretchLastSection(true);
    auto *table = new QTableView;
    table->setModel(&transfers);
    CTransferBarDelegate delegate;
    table->setItemDelegateForColumn(2, &delegate);
    table->setColumnWidth(0, 28);
    table->setColumnWidth(1, 110);
    table->setColumnWidth(2, 170);
    table->verticalHeader()->hide();
    layout->addWidget(tree, 2);
    layout->addWidget(table, 3);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The columns as wide as what they show, the bars no narrower than before.
    tree->resizeColumnToContents(0);
    table->resizeColumnsToContents();
    table->setColumnWidth(0, 28);
    table->setColumnWidth(2, qMax(170, table->columnWidth(2)));
    // Each person once: "Anna" and "anna" are one, listed by name.
    QCOMPARE(proxy->rowCount(), 5);

    QVERIFY(saveShot(host, QStringLiteral("members_and_transfers.png")));
    controller.finalize();
}

// The members tree view with the name search list beside it and the members of one space.
void TstMembersScreenshot::membersViewWithSearch()
{
    // The pictures show dates and numbers as a person of the catalogue's language reads them.
#ifdef QV_TEST_LANGUAGE
    QLocale::setDefault(QLocale(QStringLiteral(QV_TEST_LANGUAGE)));
#else
    QLocale::setDefault(QLocale::c());
#endif
    CUserModelController controller;
    // The tree is the program's one model: the other picture's members go first.
    while (controller.getModel()->rowCount() > 0)
        controller.removeUserByLocID(
            controller.getModel()->index(0, 0).data(CTreeItemUserBase::USER_ID).toUInt());
    const struct
    {
        unsigned int id;
        unsigned int space;
        const char *name;
        int status;
    } members[] = {{11, 7, "me", 0}, {12, 7, "annika", 0}, {13, 7, "hannes", 2}, {14, 7, "jan", 4},
        {15, 8, "me", 0}, {16, 8, "Johanna", 0}};
    for (const auto &m : members)
        QVERIFY(controller.addUser(MembersTest::memberEntry(m.id, m.space, QLatin1String(m.name), m.status,
                                       1345, m.id == 11, m.id == 12 ? QStringList {"laptop"} : QStringList()),
            false, QString(), QString(), QString()));

    QWidget host;
    host.resize(700, 260);
    auto *layout = new QHBoxLayout(&host);
    CUserProxyDelegate search;
    search.setSourceModel(controller.getModel());
    search.setNameToFind(QStringLiteral("AN"));
    auto *found = new CTreeViewUsers;
    found->setModel(&search);
    found->setHeaderHidden(true);
    CUserProxyOnlySelf space;
    space.setSourceModel(controller.getModel());
    space.setSpaceID(7);
    auto *spaceView = new CTreeViewUsers;
    spaceView->setModel(&space);
    spaceView->expandAll();
    spaceView->header()->setStretchLastSection(true);
    spaceView->setColumnWidth(0, 170);
    layout->addWidget(found, 1);
    layout->addWidget(spaceView, 2);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // Any case, inside the name: annika, hannes, jan and Johanna; of space 7 all but jan, who left.
    QCOMPARE(search.rowCount(), 4);
    QCOMPARE(space.rowCount(), 3);

    QVERIFY(saveShot(host, QStringLiteral("members_view_search.png")));
    controller.finalize();
}

QTEST_MAIN(TstMembersScreenshot)
#include "tst_membersscreenshot.moc"
