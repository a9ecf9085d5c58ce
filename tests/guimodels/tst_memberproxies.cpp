// The smaller member proxies over the members tree: what each passes, as tables, and each under
// QAbstractItemModelTester while members come, change and go; the members tree view hosts them.
#include "MembersSupport.h"
#include "QV2DataModules/CTreeViewUsers.h"
#include "QV2DataModules/CUserModelController.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

using Item = CTreeItemUserBase;

CUserModelEntry member(unsigned int id, unsigned int spaceID, const QString &name, int status)
{
    return MembersTest::memberEntry(id, spaceID, name, status, 1345, id == 1);
}

// The display texts of a proxy's top-level rows, in order.
QStringList names(const QAbstractItemModel &model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << model.index(i, 0).data().toString();
    return out;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class TstMemberProxies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void base();
    void noMeta();
    void dontShowBySpace_data();
    void dontShowBySpace();
    void onlySelf_data();
    void onlySelf();
    void onlySelfSignals();
    void delegate_data();
    void delegate();
    void delegateKeepsNoStaleIndexes();
    void testersFollowChanges();
    void treeView();

private:
    CUserModelController *m_Controller = nullptr;
    QAbstractItemModel *m_Model = nullptr;
};

void TstMemberProxies::initTestCase()
{
    m_Controller = new CUserModelController;
    m_Model = m_Controller->getModel();
    // Space 1: me, anna (invited), bert (declined), carla (left); space 2: me, anna, dora (kicked).
    const struct
    {
        unsigned int id;
        unsigned int space;
        const char *name;
        int status;
    } rows[] = {{1, 1, "me", 0}, {2, 1, "anna", 2}, {3, 1, "bert", 3}, {4, 1, "carla", 4}, {5, 2, "me", 0},
        {6, 2, "Anna", 0}, {7, 2, "dora", 5}};
    for (const auto &r : rows)
        QVERIFY(m_Controller->addUser(
            member(r.id, r.space, QLatin1String(r.name), r.status), false, QString(), QString(), QString()));
    QCOMPARE(m_Model->rowCount(), 7);
}

void TstMemberProxies::cleanupTestCase()
{
    m_Controller->finalize();
    delete m_Controller;
}

void TstMemberProxies::base()
{
    CUserProxyBase proxy;
    proxy.setSourceModel(m_Model);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // No row of the tree is a root item.
    QCOMPARE(proxy.rowCount(), 0);
}

void TstMemberProxies::noMeta()
{
    CUserProxyNoMeta proxy;
    proxy.setSourceModel(m_Model);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(proxy.rowCount(), m_Model->rowCount());
    QCOMPARE(proxy.columnCount(), m_Model->columnCount());
    for (int i = 0; i < proxy.rowCount(); ++i) {
        const QModelIndex p = proxy.index(i, 0);
        // Flat: nothing below a member, and the rows map one to one to the top level.
        QCOMPARE(proxy.rowCount(p), 0);
        QVERIFY(!proxy.index(0, 0, p).isValid());
        QCOMPARE(proxy.mapToSource(p), m_Model->index(i, 0));
        QCOMPARE(proxy.mapFromSource(m_Model->index(i, 0)), p);
        QCOMPARE(p.data(Item::USER_ID), m_Model->index(i, 0).data(Item::USER_ID));
    }
    // A row below a member has no place in the flat table.
    QVERIFY(!proxy.mapFromSource(m_Model->index(0, 0, m_Model->index(0, 0))).isValid());
    QVERIFY(!proxy.index(proxy.rowCount(), 0).isValid());
}

void TstMemberProxies::dontShowBySpace_data()
{
    QTest::addColumn<int>("space");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("every space") << 0 << QStringList {"Anna", "anna", "bert", "carla", "dora", "me", "me"};
    QTest::newRow("not space 1") << 1 << QStringList {"Anna", "dora", "me"};
    QTest::newRow("not space 2") << 2 << QStringList {"anna", "bert", "carla", "me"};
    QTest::newRow("no such space") << 9 << QStringList {"Anna", "anna", "bert", "carla", "dora", "me", "me"};
}

void TstMemberProxies::dontShowBySpace()
{
    QFETCH(int, space);
    QFETCH(QStringList, listed);
    CUserProxyDontShowBySpace proxy;
    proxy.setSourceModel(m_Model);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    proxy.setSpaceID(space);
    QCOMPARE(proxy.getSpaceID(), space);
    // Setting the space re-filters at once.
    QCOMPARE(sorted(names(proxy)), listed);
    // The rows below a shown member pass with it.
    if (proxy.rowCount() > 0)
        QCOMPARE(proxy.rowCount(proxy.index(0, 0)), m_Model->rowCount(proxy.mapToSource(proxy.index(0, 0))));
}

void TstMemberProxies::onlySelf_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<int>("space");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("nothing chosen") << 0 << 0 << QStringList();
    QTest::newRow("space 1, everyone") << 0 << 1 << QStringList {"anna", "me"};
    QTest::newRow("space 2, everyone") << 0 << 2 << QStringList {"Anna", "dora", "me"};
    QTest::newRow("space 1, me") << 1 << 1 << QStringList {"me"};
    QTest::newRow("space 1, declined bert") << 3 << 1 << QStringList();
    QTest::newRow("space 1, left carla") << 4 << 1 << QStringList();
    QTest::newRow("space 2, a member of space 1") << 2 << 2 << QStringList();
    QTest::newRow("space 2, kicked dora") << 7 << 2 << QStringList {"dora"};
}

void TstMemberProxies::onlySelf()
{
    QFETCH(int, user);
    QFETCH(int, space);
    QFETCH(QStringList, listed);
    CUserProxyOnlySelf proxy;
    proxy.setSourceModel(m_Model);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    proxy.setUserID(user);
    proxy.setSpaceID(space);
    QCOMPARE(sorted(names(proxy)), listed);
    for (int i = 0; i < proxy.rowCount(); ++i)
        QCOMPARE(proxy.rowCount(proxy.index(i, 0)), m_Model->rowCount(proxy.mapToSource(proxy.index(i, 0))));
    proxy.reset();
    QCOMPARE(sorted(names(proxy)), listed);
}

void TstMemberProxies::onlySelfSignals()
{
    CUserProxyOnlySelf proxy;
    QSignalSpy changed(&proxy, &CUserProxyOnlySelf::doDataChanged);
    QSignalSpy reset(&proxy, &QAbstractItemModel::modelReset);
    proxy.setSourceModel(m_Model);
    proxy.setSourceModel(m_Model);
    proxy.setSpaceID(1);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!changed.at(0).at(0).value<QModelIndex>().isValid());
    // The source's change reaches the signal once, though the source was set twice.
    changed.clear();
    const QModelIndex first = m_Model->index(0, 0);
    emit m_Model->dataChanged(first, first);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), first);
    reset.clear();
    proxy.reset();
    QCOMPARE(reset.count(), 1);
}

void TstMemberProxies::delegate_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("empty: everyone") << QString()
                                     << QStringList {"Anna", "anna", "bert", "carla", "dora", "me", "me"};
    QTest::newRow("any case") << QStringLiteral("ANN") << QStringList {"Anna", "anna"};
    QTest::newRow("inside the name") << QStringLiteral("r") << QStringList {"bert", "carla", "dora"};
    QTest::newRow("taken literally") << QStringLiteral("a*a") << QStringList();
    QTest::newRow("a bracket") << QStringLiteral("[") << QStringList();
    QTest::newRow("none") << QStringLiteral("zz") << QStringList();
}

void TstMemberProxies::delegate()
{
    QFETCH(QString, name);
    QFETCH(QStringList, listed);
    CUserProxyDelegate proxy;
    proxy.setSourceModel(m_Model);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    proxy.setNameToFind(QStringLiteral("dora"));
    proxy.setNameToFind(name);
    QCOMPARE(proxy.getNameToFind(), name);
    QCOMPARE(sorted(names(proxy)), listed);
    QCOMPARE(proxy.columnCount(), 1);
    // A flat list of names: only the display text, nothing below a row.
    for (int i = 0; i < proxy.rowCount(); ++i) {
        const QModelIndex p = proxy.index(i, 0);
        QCOMPARE(proxy.rowCount(p), 0);
        QVERIFY(!p.data(Item::USER_ID).isValid());
        QVERIFY(!p.data(Qt::DecorationRole).isValid());
    }
    // The found rows are the listed ones of the last name only.
    QStringList found;
    for (const QModelIndex &s : proxy.getFoundIndexes()) {
        QCOMPARE(s.model(), m_Model);
        found << s.data().toString();
    }
    QCOMPARE(sorted(found), listed);
    proxy.clearAllUp();
    QVERIFY(proxy.getFoundIndexes().isEmpty());
}

void TstMemberProxies::delegateKeepsNoStaleIndexes()
{
    CUserProxyDelegate proxy;
    proxy.setSourceModel(m_Model);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(m_Controller->addUser(
        member(40, 3, QStringLiteral("emil"), 0), false, QString(), QString(), QString()));
    proxy.setNameToFind(QStringLiteral("emi"));
    QCOMPARE(proxy.getFoundIndexes().size(), 1);
    m_Controller->removeUserByLocID(40);
    QCOMPARE(proxy.rowCount(), 0);
    QVERIFY(proxy.getFoundIndexes().isEmpty());
}

void TstMemberProxies::testersFollowChanges()
{
    CUserProxyBase base;
    CUserProxyNoMeta noMeta;
    CUserProxyDontShowBySpace dontShow;
    CUserProxyOnlySelf onlySelf;
    CUserProxyDelegate delegate;
    QList<QAbstractItemModel *> proxies {&base, &noMeta, &dontShow, &onlySelf, &delegate};
    base.setSourceModel(m_Model);
    noMeta.setSourceModel(m_Model);
    dontShow.setSourceModel(m_Model);
    onlySelf.setSourceModel(m_Model);
    delegate.setSourceModel(m_Model);
    dontShow.setSpaceID(1);
    onlySelf.setSpaceID(3);
    delegate.setNameToFind(QStringLiteral("fri"));
    QList<QAbstractItemModelTester *> testers;
    for (QAbstractItemModel *p : proxies)
        testers << new QAbstractItemModelTester(
            p, QAbstractItemModelTester::FailureReportingMode::QtTest, this);

    const int before = noMeta.rowCount();
    QVERIFY(m_Controller->addUser(
        member(50, 3, QStringLiteral("frieda"), 0), false, QString(), QString(), QString()));
    QVERIFY(m_Controller->addUser(
        member(51, 3, QStringLiteral("fritz"), 2), false, QString(), QString(), QString()));
    QCOMPARE(noMeta.rowCount(), before + 2);
    QCOMPARE(sorted(names(onlySelf)), (QStringList {"frieda", "fritz"}));
    QCOMPARE(sorted(names(delegate)), (QStringList {"frieda", "fritz"}));
    QVERIFY(names(dontShow).contains(QStringLiteral("fritz")));

    // A member who leaves drops out of the one-space list.
    m_Controller->setUserStatusByID(51, Item::eLeft);
    QCOMPARE(names(onlySelf), QStringList {"frieda"});
    m_Controller->setRightData(3, 50, CRightMap::ERightFlags(1), false);

    m_Controller->removeUserByLocID(50);
    m_Controller->removeUserByLocID(51);
    QCOMPARE(noMeta.rowCount(), before);
    QCOMPARE(onlySelf.rowCount(), 0);
    QCOMPARE(delegate.rowCount(), 0);
    qDeleteAll(testers);
}

void TstMemberProxies::treeView()
{
    CUserProxyDelegate proxy;
    proxy.setSourceModel(m_Model);
    proxy.setNameToFind(QStringLiteral("a"));
    CTreeViewUsers view;
    view.setModel(&proxy);
    QCOMPARE(view.model(), &proxy);
    QVERIFY(view.selectionModel());
    QCOMPARE(view.selectionModel()->model(), &proxy);
    view.setModel(nullptr);
    QVERIFY(!view.model());
}

QTEST_MAIN(TstMemberProxies)
#include "tst_memberproxies.moc"
