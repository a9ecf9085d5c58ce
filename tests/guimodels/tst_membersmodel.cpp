// The members tree loaded from the private database (seeded spaces, members, devices, profile
// values), its proxies under QAbstractItemModelTester, the member controller's changes and the
// look-up facade.
#include "MembersSupport.h"
#include "QV2DataModules/CUserModelController.h"
#include "dbapi/CDeviceEntry.h"
#include "dbapi/CUserEntry.h"
#include "dbapi/CUserMetaEntry.h"
#include "dbapi/CUserModelEntry.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Item = CTreeItemUserBase;
using MembersTest::SMember;

// Qt Test runs the slots in order of declaration, except that initTestCase comes before the first
// test and cleanupTestCase after the last. Apart from itemsAlone, the tests share one database,
// one controller and one loaded model, so their order matters: facade expects bert with status 2
// and rights 1, and the later tests change his rights, status and profile. A test that adds rows
// must take them out again if a later one counts on exact numbers.
class TstMembersModel : public QObject
{
    Q_OBJECT

private slots:
    void itemsAlone();
    void initTestCase();
    void cleanupTestCase();
    void loaded();
    void lookUps();
    void removeDoubleLists_data();
    void removeDoubleLists();
    void spacePage();
    void devicePage();
    void allDevices();
    void facade();
    void metaOfEveryType_data();
    void metaOfEveryType();
    void rightsChangeReachesDataBaseAndViews();
    void statusChangeNotifies();
    void metaDataByMap();
    void addAndRemove();
    void addUserWritesAndTakesRecords();

private:
    QStringList listed(QAbstractItemModel *model) const;
    QString column(const QString &table, const QString &col, unsigned int id) const;

    // Has to outlive the controller, whose model loads from this database and writes to it;
    // cleanupTestCase therefore releases it last.
    std::unique_ptr<DBAPITest::CFixture> m_Fixture;
    std::unique_ptr<CUserModelController> m_Controller;
    // Parented to the test object, but deleted by hand in cleanupTestCase, because they must go
    // before the models they watch.
    QList<QAbstractItemModelTester *> m_Testers;
    // Local ids of the seeded spaces and members as the support functions return them. Zero means
    // the insert failed, which initTestCase checks before anything is loaded.
    unsigned int m_S1 = 0, m_S2 = 0, m_Anna = 0, m_Bert = 0, m_Carl = 0, m_Erin = 0, m_Anna2 = 0;
};

// Builds a small tree by hand, with no model and no database, so a failure here points at the item
// classes themselves. Items join their parent through the last constructor argument, which is why
// none of them is added or deleted explicitly.
void TstMembersModel::itemsAlone()
{
    // The root has no parent and carries user id -1. It answers in column 0 with the text that the
    // model later shows as its header.
    CTreeItemUserBase root(-1, 0, nullptr);
    QCOMPARE(root.data(0, Qt::DisplayRole).toString(), QStringLiteral("Member"));
    QVERIFY(!root.data(1, Qt::DisplayRole).isValid());
    QCOMPARE(root.data(0, Item::USER_ITEM_TYPE).toInt(), 1);
    QCOMPARE(root.data(0, Item::USER_ID).toInt(), -1);

    auto *member = new CTreeItemUser(7, 3, &root);
    // Without a record: the default icon, no text.
    QVERIFY(!member->data(0, Qt::DisplayRole).isValid());
    QVERIFY(!member->data(0, Item::USER_STATUS_TEXT).isValid());
    QVERIFY(!member->data(0, Item::USER_STATUS_ICON).value<QIcon>().isNull());
    auto *record = new CUserEntry;
    // Status 11 together with the local flag gives the text "active (self)" further down, while
    // the status column still shows the raw number.
    record->setUserStatus(11);
    record->setIsLocalUser(true);
    // The item keeps this pointer rather than a copy: the later setUserName and setUserStatus
    // calls on the record show up in the item's data at once.
    member->setData(record);
    auto *rights = new CTreeItemUserRights(7, 3, member);
    auto *meta = new CTreeItemUserMetaData(7, 3, member);
    // Creates one entry and hangs it below the meta container as a child item. The child takes
    // over the entry, so the lambda keeps no pointer to either.
    const auto addMeta = [&](const char *type, const char *name, const char *value) {
        auto *e = new CUserMetaEntry;
        e->setType(QLatin1String(type));
        e->setName(QLatin1String(name));
        e->setValue(QLatin1String(value));
        (new CTreeItemUserMetaData(7, 3, meta))->setData(e);
    };
    // From here on the display text is built up step by step. With a record but neither a name nor
    // an address, it is empty.
    QVERIFY(member->data(0, Qt::DisplayRole).toString().isEmpty());
    addMeta("QV_USERPROFILE", "Email", "first@example.org");
    QCOMPARE(member->data(0, Qt::DisplayRole).toString(), QStringLiteral("first@example.org"));
    // With two addresses present, the text changes from the profile one to this one, although its
    // type and name differ. The Firstname entry added next has no effect on it.
    addMeta("QV_STOREFORWARD", "SFEmail", "later@example.org");
    addMeta("QV_USERPROFILE", "Firstname", "Ann");
    QCOMPARE(member->data(0, Qt::DisplayRole).toString(), QStringLiteral("later@example.org"));
    // A user name wins over any address, so the addresses serve as a fallback for members without
    // a name.
    record->setUserName(QStringLiteral("ann"));
    QCOMPARE(member->data(0, Qt::DisplayRole).toString(), QStringLiteral("ann"));
    QCOMPARE(member->data(0, Item::USER_STATUS_TEXT).toString(), QStringLiteral("active (self)"));
    QCOMPARE(member->data(Item::cStatusColumn, Qt::DisplayRole).toString(), QStringLiteral("11"));
    QVERIFY(!member->data(1, Qt::DisplayRole).isValid());
    QCOMPARE(member->data(2, Qt::SizeHintRole).toSize(), QSize(380, 31));
    QVERIFY(!rights->data(0, Qt::SizeHintRole).isValid());
    // Status 4 has no text at all, so the role returns an invalid value and not an empty string.
    // Status 1 has one again.
    record->setUserStatus(4);
    QVERIFY(!member->data(0, Item::USER_STATUS_TEXT).isValid());
    record->setUserStatus(1);
    QCOMPARE(member->data(0, Item::USER_STATUS_TEXT).toString(), QStringLiteral("not registered"));
    // Rights: the role name, or what no role names.
    QCOMPARE(rights->data(0, Qt::DisplayRole).toString(), QStringLiteral("Undefined"));
    // A combination that matches no role is shown as "UserDefined", whereas the item showed
    // "Undefined" before any flags were set. 2047 matches a role and shows its name.
    rights->setData(CRightMap::ERightFlags(3));
    QCOMPARE(rights->data(0, Qt::DisplayRole).toString(), QStringLiteral("UserDefined"));
    rights->setData(CRightMap::ERightFlags(2047));
    QCOMPARE(rights->data(0, Qt::DisplayRole).toString(), QStringLiteral("Administrator"));
    // The typed role hands back the flags themselves, here from column 1, so callers need not
    // parse the role name.
    QCOMPARE(int(rights->data(1, Item::USER_RIGHTS).value<CRightMap::ERightFlags>()), 2047);
    // Containers show their caption; entries carry the member's ids.
    QCOMPARE(meta->data(0, Qt::DisplayRole).toString(), QStringLiteral("MetaData"));
    QVERIFY(!meta->data(1, Qt::DisplayRole).isValid());
    QCOMPARE(meta->child(0)->data(0, Item::USER_ID).toInt(), 7);
    // The same class serves as container and as entry: the outer item stays without a record and
    // shows a caption, the inner one gets a device record and shows its values.
    auto *devices = new CTreeItemUserDevices(7, 3, member);
    auto *device = new CTreeItemUserDevices(7, 3, devices);
    auto *d = new CDeviceEntry;
    d->setID(42);
    d->setDeviceName(QStringLiteral("box"));
    device->setData(d);
    QCOMPARE(devices->data(0, Qt::DisplayRole).toString(), QStringLiteral("DeviceData"));
    QCOMPARE(device->data(0, Qt::DisplayRole).toUInt(), 42u);
    // Column 6 repeats the device id of column 0, here 42. Valid columns run from 0 to 8, so
    // column 9 gives nothing.
    QCOMPARE(device->data(6, Qt::DisplayRole), device->data(0, Qt::DisplayRole));
    QVERIFY(!device->data(9, Qt::DisplayRole).isValid());
    QCOMPARE(device->columnCount(), 9);
    // The root's destruction takes everything with it (the sanitizer build checks).
}

// The order is fixed: seed the rows, name the database, create the controller, attach the testers,
// then load. Rows added to the database after the load stay unknown to the model until they are
// added by id, as addAndRemove does.
void TstMembersModel::initTestCase()
{
    m_Fixture = std::make_unique<DBAPITest::CFixture>("membersmodel");
    QVERIFY(m_Fixture->isValid());
    // The last argument is the local user's rights in the space. 2047 lets him see its members and
    // 1024 does not, which decides what the filtered lists show for space two.
    m_S1 = MembersTest::addSpace(*m_Fixture, QStringLiteral("one"), 2047);
    m_S2 = MembersTest::addSpace(*m_Fixture, QStringLiteral("two"), 1024);
    QVERIFY(m_S1 && m_S2);
    // The values are name, status, rights, device names, profile entries and the address stored
    // under QV_STOREFORWARD. Later tests expect exactly status 0, rights 1345, two devices and one
    // profile entry for anna.
    SMember anna {QStringLiteral("anna"), 0, 1345, {QStringLiteral("laptop"), QStringLiteral("desk")},
        {{QStringLiteral("Email"), QStringLiteral("anna@example.org")}},
        QStringLiteral("anna-sf@example.org")};
    m_Anna = MembersTest::addMember(*m_Fixture, m_S1, anna);
    m_Bert = MembersTest::addMember(*m_Fixture, m_S1, {QStringLiteral("bert"), 2, 1, {}, {}, QString()});
    m_Carl = MembersTest::addMember(*m_Fixture, m_S1, {QStringLiteral("carl"), 4, 1, {}, {}, QString()});
    QVERIFY(MembersTest::addMember(*m_Fixture, m_S1, {QStringLiteral("dora"), 5, 1, {}, {}, QString()}));
    // The empty name is intended: this member can be listed and found by her address alone.
    m_Erin = MembersTest::addMember(*m_Fixture, m_S1,
        {QString(), 1, 1, {}, {{QStringLiteral("Email"), QStringLiteral("erin@example.org")}}, QString()});
    // Same name as in space one but with a capital letter, so that look-ups can be tested for
    // ignoring case and for keeping the spaces apart.
    m_Anna2 = MembersTest::addMember(
        *m_Fixture, m_S2, {QStringLiteral("Anna"), 0, 1, {QStringLiteral("phone")}, {}, QString()});
    QVERIFY(m_Anna && m_Bert && m_Carl && m_Erin && m_Anna2);

    // The model is a static object shared with the look-up facade, so it has to know the database
    // before onInitModel reads from it.
    CExternalUserModelController::s_UserModel.setDataBaseName(m_Fixture->dataBaseName());
    m_Controller = std::make_unique<CUserModelController>();
    // The testers watch every change of the model and its proxies from the empty start on.
    for (QAbstractItemModel *model : std::initializer_list<QAbstractItemModel *> {m_Controller->getModel(),
             m_Controller->getProxyRemoveDoubleWithoutIcons(), m_Controller->getProxyRemoveDouble(),
             &m_Controller->m_UserProxySpaceDelegate, m_Controller->getAllUserDevicesProxy(),
             m_Controller->getProxyDevices()})
        m_Testers << new QAbstractItemModelTester(
            model, QAbstractItemModelTester::FailureReportingMode::QtTest, this);
    // Creating the controller loads nothing; the header is there even while the model is empty.
    QCOMPARE(m_Controller->getModel()->rowCount(), 0);
    QCOMPARE(m_Controller->getModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Member"));
    QSignalSpy changed(m_Controller.get(), &CUserModelController::dataChanged);
    m_Controller->onInitModel();
    // The second call must do nothing: one signal for two calls shows that the members are not
    // loaded and announced again.
    m_Controller->onInitModel();
    QCOMPARE(changed.count(), 1);
    QVERIFY(changed.at(0).at(0).value<QModelIndex>().isValid());
}

// Takes things down in reverse order of dependence: testers, then the controller with its proxies,
// then the database. Deleting a tester also removes it from its parent, so the test object does
// not delete it a second time.
void TstMembersModel::cleanupTestCase()
{
    qDeleteAll(m_Testers);
    m_Testers.clear();
    m_Controller->finalize();
    m_Controller.reset();
    m_Fixture.reset();
}

// Reads the display text of column 0 for the top-level rows, in the model's present order. Callers
// that compare whole lists therefore sort the proxy first.
QStringList TstMembersModel::listed(QAbstractItemModel *model) const
{
    QStringList names;
    for (int i = 0; i < model->rowCount(); ++i)
        names << model->index(i, 0).data().toString();
    return names;
}

// Reads one value straight from the database, past the model, to tell what was written from what
// is only in memory. Without a matching row, value(0) returns a default value instead of failing.
QString TstMembersModel::column(const QString &table, const QString &col, unsigned int id) const
{
    return m_Fixture->rows(QStringLiteral("SELECT %1 FROM %2 WHERE ID = %3").arg(col, table).arg(id))
        .value(0);
}

void TstMembersModel::loaded()
{
    CTreeModelUsers &model = CExternalUserModelController::s_UserModel;
    // me twice, anna, bert, carl, erin, Anna; the kicked dora is not loaded.
    QCOMPARE(model.rowCount(), 7);
    QVERIFY(!listed(&model).contains(QStringLiteral("dora")));
    const QModelIndex anna = model.getUserByID(m_Anna);
    QVERIFY(anna.isValid());
    // An invalid parent means a top-level row; the root item itself is never handed out as an
    // index.
    QVERIFY(!model.parent(anna).isValid());
    // Rights item, meta container, devices container.
    QCOMPARE(model.rowCount(anna), 3);
    const QModelIndex rights = model.index(0, 0, anna);
    QCOMPARE(model.parent(rights), anna);
    QCOMPARE(rights.data().toString(), QStringLiteral("Read / Write"));
    const QModelIndex devices = model.index(2, 0, anna);
    QCOMPARE(model.rowCount(devices), 2);
    QCOMPARE(model.columnCount(devices), 9);
    QCOMPARE(model.parent(model.index(1, 0, devices)), devices);
    // The number of columns depends on the parent: column 2 does not exist at the top level but
    // does below a member, and the devices container has 9.
    QVERIFY(!model.index(0, 2).isValid());
    QVERIFY(model.index(0, 2, anna).isValid());
    // 33 is Qt::ItemIsSelectable (1) plus Qt::ItemIsEnabled (32), so the row cannot be edited in a
    // view.
    QCOMPARE(int(model.flags(anna)), 33);
    // The local user comes as active and local, whatever his stored status.
    int locals = 0;
    for (int i = 0; i < model.rowCount(); ++i)
        if (model.index(i, 0).data(Item::USER_IS_LOCAL).toBool()) {
            ++locals;
            QCOMPARE(model.index(i, 0).data(Item::USER_STATUS).toInt(), 0);
        }
    // One local user for each of the two seeded spaces.
    QCOMPARE(locals, 2);
}

void TstMembersModel::lookUps()
{
    CTreeModelUsers &model = CExternalUserModelController::s_UserModel;
    QVERIFY(model.getUserBySpaceID(m_S1, QStringLiteral("ANNA")));
    QVERIFY(!model.getUserBySpaceID(m_S1, QStringLiteral("nobody")));
    // The space narrows the search: the same name gives another member here than in space one.
    QCOMPARE(model.getUserBySpaceID(m_S2, QStringLiteral("anna"))->getID(), int(m_Anna2));
    // Known by the e-mail address when the name is empty.
    QCOMPARE(model.getUserBySpaceID(m_S1, QStringLiteral("erin@example.org"))->getID(), int(m_Erin));
    QCOMPARE(model.getDevicesByUserName(m_S1, QStringLiteral("anna")).size(), 2);
    QVERIFY(model.getDevicesByUserName(m_S1, QStringLiteral("bert")).isEmpty());
    // Anna has two stored entries, but the QV_STOREFORWARD one is not counted here.
    QCOMPARE(model.getUserMetaBySpaceID(m_S1, QStringLiteral("anna")).size(), 1);
    QVERIFY(!model.getUserByID(99999).isValid());
}

// An empty pattern lets everything through that the rights allow. Names are expected in sorted
// order.
void TstMembersModel::removeDoubleLists_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("names");
    // Space two gives no right to see members: its rows are not listed. Sorted by name.
    QTest::newRow("all") << QString() << QStringList {"anna", "bert", "carl", "erin@example.org", "me"};
    QTest::newRow("lower case") << "ann" << QStringList {"anna"};
    QTest::newRow("upper case finds the same") << "ANN" << QStringList {"anna"};
    // The pattern is matched against the text shown, not against stored addresses: anna has an
    // address with "@example" too, but is listed by name and so is not found.
    QTest::newRow("address") << "@example" << QStringList {"erin@example.org"};
    QTest::newRow("nothing") << "zzz" << QStringList();
}

void TstMembersModel::removeDoubleLists()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, names);
    QSignalSpy relayed(m_Controller.get(), &CUserModelController::doRowsInserted);
    m_Controller->setProxyPattern(pattern);
    // Setting the pattern is announced exactly once, through the same signal the controller uses
    // for inserted rows.
    QCOMPARE(relayed.count(), 1);
    QCOMPARE(m_Controller->getProxyPattern(), pattern);
    for (QAbstractItemModel *proxy :
        {m_Controller->getProxyRemoveDoubleWithoutIcons(), m_Controller->getProxyRemoveDouble()}) {
        auto *sortable = static_cast<QSortFilterProxyModel *>(proxy);
        // The expected lists are in order of name, so the proxy has to be sorted before the
        // comparison.
        sortable->sort(0);
        // The list with icons gets its pattern set directly here, while the list without icons
        // relies on setProxyPattern alone.
        if (proxy == m_Controller->getProxyRemoveDouble())
            static_cast<CUserProxyRemoveDoubleWithOutIcons *>(proxy)->setPattern(pattern);
        QCOMPARE(listed(proxy), names);
        // Below each member only its rights item.
        for (int i = 0; i < proxy->rowCount(); ++i)
            QCOMPARE(proxy->rowCount(proxy->index(i, 0)), 1);
    }
    // The icons list decorates with the status icon.
    if (!names.isEmpty())
        QVERIFY(!m_Controller->getProxyRemoveDouble()
                     ->index(0, 0)
                     .data(Qt::DecorationRole)
                     .value<QIcon>()
                     .isNull());
    // The proxies live on in the controller. A pattern such as "zzz" left behind would hide fred
    // in addAndRemove.
    m_Controller->setProxyPattern(QString());
}

void TstMembersModel::spacePage()
{
    CUserProxySpaceDelegate &page = m_Controller->m_UserProxySpaceDelegate;
    // Space 0 stands for no space and lists nothing, even with full rights.
    page.setSpaceIDAndLocalRights(0, CRightMap::ERightFlags(2047));
    QCOMPARE(page.rowCount(), 0);
    // A real space with rights that do not include seeing its members gives an empty page too.
    page.setSpaceIDAndLocalRights(m_S1, CRightMap::ERightFlags(1024));
    QCOMPARE(page.rowCount(), 0);
    page.setSpaceIDAndLocalRights(m_S1, CRightMap::ERightFlags(2047));
    page.sort(0);
    // The left carl is not listed; the invited bert and the unregistered erin are.
    QCOMPARE(listed(&page), QStringList({"anna", "bert", "erin@example.org", "me"}));
    QCOMPARE(page.columnCount(), 2);
    // Row 0 is anna after sorting. Column 1 shows the role name for her rights 1345, and row 1 is
    // bert, whose status 2 becomes the tooltip in column 0 only.
    QCOMPARE(page.index(0, 1).data().toString(), QStringLiteral("Read / Write"));
    QCOMPARE(page.index(1, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("invited"));
    QVERIFY(!page.index(1, 1).data(Qt::ToolTipRole).isValid());
    QVERIFY(page.getUserData(page.index(0, 0)));
    QVERIFY(!page.getUserData(QModelIndex()));
    QModelIndex source;
    // Maps a row of the page back to the shared model and tells by its return value whether that
    // worked, so callers must check it before using the source index.
    QVERIFY(m_Controller->getSourceIndexFromSide(page.index(0, 0), source));
    QCOMPARE(source.data(Item::USER_ID).toUInt(), m_Anna);
    QVERIFY(!m_Controller->getSourceIndexFromSide(QModelIndex(), source));
}

void TstMembersModel::devicePage()
{
    CDeviceProxyBySpaceAndUserID *page = m_Controller->getProxyDevices();
    QCOMPARE(page->rowCount(), 0);
    // Both members are given, but the second belongs to space two, so her "phone" is filtered out.
    page->setSpaceAndUserID(m_S1, {m_Anna, m_Anna2});
    // Only space one's devices, by name descending.
    QCOMPARE(listed(page).size(), 2);
    QCOMPARE(page->index(0, 1).data().toString(), QStringLiteral("laptop"));
    QCOMPARE(page->index(1, 1).data().toString(), QStringLiteral("desk"));
    QCOMPARE(page->columnCount(), 2);
    QVERIFY(!page->index(0, 1).data(Qt::DecorationRole).value<QIcon>().isNull());
    // The reset keeps the chosen space and members: the same two rows are there afterwards.
    page->reset();
    QCOMPARE(page->rowCount(), 2);
}

void TstMembersModel::allDevices()
{
    CAllUserDevicesProxy *all = m_Controller->getAllUserDevicesProxy();
    // anna's two, Anna's one, the local user's one in each space.
    QCOMPARE(all->rowCount(), 5);
    QCOMPARE(all->columnCount(), 9);
    // The cell ids fit row * 9 + column + 1 for the 9 columns: cell (0, 0) has 1 and cell (1, 0)
    // has 1 * 9 + 0 + 1 = 10.
    QCOMPARE(all->index(0, 0).internalId(), quintptr(1));
    QCOMPARE(all->index(1, 0).internalId(), quintptr(10));
    // Outside the table: no index, so no cell id is handed out.
    QVERIFY(!all->index(50, 0).isValid());
    QVERIFY(!all->mapToSource(all->index(50, 0)).isValid());
    const QModelIndex member = CExternalUserModelController::s_UserModel.getUserByID(m_Anna);
    // This proxy flattens the tree to devices, so a member's own index has no place in it.
    QVERIFY(!all->mapFromSource(member).isValid());
    const QModelIndex first = all->index(0, 1);
    // Mapping to the source and back must return the same cell, or selections would land on the
    // wrong device.
    QCOMPARE(all->mapFromSource(all->mapToSource(first)), first);
    QVERIFY(!all->parent(first).isValid());
    QCOMPARE(all->rowCount(first), 0);
}

void TstMembersModel::facade()
{
    CExternalUserModelController *f = CExternalUserModelController::instance();
    QString name = QStringLiteral("");
    QVERIFY(!f->getUserNameByID(99999, name));
    QVERIFY(f->getUserNameByID(m_Bert, name));
    QCOMPARE(name, QStringLiteral("bert"));
    // Found is found, also for an active member.
    CTreeItemUserBase::_EUserStatus_ status = CTreeItemUserBase::eKicked;
    QVERIFY(f->getUserStatusByID(m_Anna, status));
    QCOMPARE(int(status), 0);
    QVERIFY(f->getUserStatusByID(m_Bert, status));
    QCOMPARE(int(status), 2);
    QCOMPARE(f->getUserStatus(m_S1, QStringLiteral("carl")), 4);
    // This getter has no separate success flag; -1 means that no such member was found, as 0 is a
    // real status.
    QCOMPARE(f->getUserStatus(m_S1, QStringLiteral("nobody")), -1);
    QList<unsigned int> spaces;
    // Ignores case as well, so "anna" in space one and "Anna" in space two are both found, in the
    // order of the spaces.
    QVERIFY(f->getAllSpacesAdressesByUser(QStringLiteral("aNNa"), spaces));
    QCOMPARE(spaces, QList<unsigned int>({m_S1, m_S2}));
    spaces.clear();
    // Carl's one membership has status 4, which counts as left, so no space remains and the call
    // returns false.
    QVERIFY(!f->getNotLeftSpaceAdressesByUser(QStringLiteral("carl"), spaces));
    unsigned int id = 0;
    // Anna is a known member of the space but not the local user, so this look-up fails where the
    // next one succeeds.
    QVERIFY(!f->getLocalUserIDBySpaceID(m_S2, QStringLiteral("anna"), id));
    QVERIFY(f->getUserIDInSpace(m_S2, QStringLiteral("anna"), id));
    QCOMPARE(id, m_Anna2);
    QFlags<CRightMap::ERightFlag> rights;
    QVERIFY(f->getExistingRightsInSpace(QStringLiteral("anna"), m_S1, rights));
    QCOMPARE(int(rights), 1345);
    QVERIFY(f->getUserRightsFlag(m_S1, QStringLiteral("bert"), rights));
    QCOMPARE(int(rights), 1);
    QString right;
    QVERIFY(f->getUserRightBySpaceID(m_S1, m_Anna, right));
    QCOMPARE(right, QStringLiteral("Read / Write"));
    QList<CDeviceEntry> devices;
    QVERIFY(f->getDevicesByUserName(m_S1, QStringLiteral("anna"), devices));
    QCOMPARE(devices.size(), 2);
    CDeviceEntry device;
    QString owner;
    // The explicit length of 15 counts the 10 characters of the id, the zero byte and "tail";
    // without it the array would end at the zero byte. The device must be found in spite of what
    // follows that byte.
    QVERIFY(f->getDeviceByGlobalID(m_S1, QByteArray("DEV-anna-2\0tail", 15), device, owner));
    QCOMPARE(owner, QStringLiteral("anna"));
    QCOMPARE(device.getDeviceName(), QStringLiteral("desk"));
    QList<CUserMetaEntry> meta;
    QVERIFY(!f->getUserMetaDataBySpaceIDAndType(
        m_Anna, m_S1, QStringLiteral("QV_STOREFORWARD"), QStringLiteral("anna"), meta));
    QVERIFY(f->getUserMetaDataBySpaceID(m_Anna, m_S1, QStringLiteral("anna"), meta));
    QCOMPARE(meta.value(0).getValue(), QStringLiteral("anna@example.org"));
    // The profile getters read the profile only; every type is read by its own getter.
    QCOMPARE(meta.size(), 1);
    QList<CUserMetaEntry> all;
    QVERIFY(f->getAllUserMetaDataBySpaceID(m_Anna, m_S1, QStringLiteral("anna"), all));
    QCOMPARE(all.size(), 2);
    QList<CUserMetaEntry> none;
    QVERIFY(!f->getAllUserMetaDataBySpaceID(m_Bert, m_S1, QStringLiteral("bert"), none));
    QStringList names;
    QVERIFY(f->getAllUserNamesBySpaceID(m_S1, names, true));
    QVERIFY(!names.contains(QStringLiteral("erin@example.org")));
    QList<QString> active;
    QVERIFY(f->getActiveUserInSpace(m_S1, active));
    QVERIFY(active.contains(QStringLiteral("anna::reg")));
    QString global;
    // Goes from local id to global id and back again; the round trip has to end at the same
    // member.
    QVERIFY(f->getGlobalUserIDByID(m_Anna, global));
    QVERIFY(f->getLocalUserIDByGlobalID(m_S1, global, id));
    QCOMPARE(id, m_Anna);
    CUserEntry user;
    QVERIFY(f->getUserDataByID(m_S1, QStringLiteral("ANNA"), user));
    QCOMPARE(user.getID(), m_Anna);
    // The copy is whole: the member's space too.
    QCOMPARE(user.getSpaceID(), m_S1);
    QVERIFY(f->getSelectionModelAllWithoutIcons());
    QModelIndex index;
    QVERIFY(f->getUserByUserNameAndSpaceID(m_S1, QStringLiteral("bert"), index));
}

// A null value in the last column marks the cases where nothing must be found. Type and name have
// to match together: "SFEmail" exists for anna, but not as a profile entry.
void TstMembersModel::metaOfEveryType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("profile item") << "QV_USERPROFILE"
                                  << "Email"
                                  << "anna@example.org";
    QTest::newRow("item of another type") << "QV_STOREFORWARD"
                                          << "SFEmail"
                                          << "anna-sf@example.org";
    QTest::newRow("name of another type") << "QV_USERPROFILE"
                                          << "SFEmail" << QString();
    QTest::newRow("unknown name") << "QV_STOREFORWARD"
                                  << "Email" << QString();
    QTest::newRow("no type") << QString() << "Email" << QString();
}

void TstMembersModel::metaOfEveryType()
{
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QString, value);
    CUserMetaEntry meta;
    // A marker value that shows whether a failed look-up has touched the caller's record.
    meta.setName(QStringLiteral("given"));
    const bool found = CExternalUserModelController::instance()->getAnyUserMetaDataBySpaceIDTypeAndName(
        m_Anna, m_S1, type, name, QStringLiteral("anna"), meta);
    // isNull, not isEmpty, so that a row expecting an empty but existing value could still count
    // as found.
    QCOMPARE(found, !value.isNull());
    if (!found) {
        // Nothing found leaves the record as given.
        QCOMPARE(meta.getName(), QStringLiteral("given"));
        return;
    }
    QCOMPARE(meta.getValue(), value);
    QCOMPARE(meta.getType(), type);
    QCOMPARE(meta.getName(), name);
    QCOMPARE(meta.getUserID(), m_Anna);
    QCOMPARE(meta.getSpaceID(), m_S1);
}

void TstMembersModel::rightsChangeReachesDataBaseAndViews()
{
    CUserProxySpaceDelegate &page = m_Controller->m_UserProxySpaceDelegate;
    page.setSpaceIDAndLocalRights(m_S1, CRightMap::ERightFlags(2047));
    // The sorting makes row 1 bert, which the calls below rely on.
    page.sort(0);
    QSignalSpy viewChanged(&CExternalUserModelController::s_UserModel, &QAbstractItemModel::dataChanged);
    unsigned int spaceID = 0, userID = 0;
    // The last argument asks for the change to be written to the database too. Space and user id
    // come back through the references.
    m_Controller->setRightDataFromSideWindow(
        page.index(1, 0), CRightMap::ERightFlags(1875), spaceID, userID, true);
    QCOMPARE(userID, m_Bert);
    QCOMPARE(spaceID, m_S1);
    QCOMPARE(column(QStringLiteral("tbl_user"), QStringLiteral("UserType"), m_Bert), QStringLiteral("1875"));
    QVERIFY(viewChanged.count() >= 1);
    QCOMPARE(page.index(1, 1).data().toString(), QStringLiteral("SuperUser"));
    // An index of nothing changes nothing and leaves the out values.
    spaceID = userID = 77;
    m_Controller->setRightDataFromSideWindow(QModelIndex(), CRightMap::ERightFlags(1), spaceID, userID, true);
    // Both out values start at 77, so an untouched pair adds up to 154.
    QCOMPARE(spaceID + userID, 154u);
    // Without writing: the tree only.
    m_Controller->setRightData(m_S1, m_Bert, CRightMap::ERightFlags(1), false);
    QCOMPARE(column(QStringLiteral("tbl_user"), QStringLiteral("UserType"), m_Bert), QStringLiteral("1875"));
    QFlags<CRightMap::ERightFlag> rights;
    QVERIFY(
        CExternalUserModelController::instance()->getUserRightsFlag(m_S1, QStringLiteral("bert"), rights));
    QCOMPARE(int(rights), 1);
}

void TstMembersModel::statusChangeNotifies()
{
    QSignalSpy viewChanged(&CExternalUserModelController::s_UserModel, &QAbstractItemModel::dataChanged);
    // Changes bert from invited (2) to active (0). Exactly one dataChanged is expected, so views
    // update once.
    m_Controller->setUserStatusByID(m_Bert, 0);
    QCOMPARE(viewChanged.count(), 1);
    QCOMPARE(CExternalUserModelController::instance()->getUserStatus(m_S1, QStringLiteral("bert")), 0);
}

void TstMembersModel::metaDataByMap()
{
    QSignalSpy changed(m_Controller.get(), &CUserModelController::dataChanged);
    // An empty map is no change and must not be announced.
    m_Controller->setUserMetaData(m_S1, m_Bert, QStringLiteral("QV_USERPROFILE"), QMap<QString, QString>());
    QCOMPARE(changed.count(), 0);
    m_Controller->setUserMetaData(m_S1, m_Bert, QStringLiteral("QV_USERPROFILE"),
        {{QStringLiteral("Lastname"), QStringLiteral("B")},
            {QStringLiteral("Email"), QStringLiteral("b@example.org")},
            {QStringLiteral("Firstname"), QStringLiteral("Bert")}});
    // Three entries in one call give one signal, not three. Bert was seeded without profile
    // values, so the table then holds exactly these three rows.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(
        m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_usermeta WHERE UserID = %1").arg(m_Bert)),
        3);
    QList<CUserMetaEntry> meta;
    QVERIFY(CExternalUserModelController::instance()->getUserMetaDataBySpaceID(
        m_Bert, m_S1, QStringLiteral("bert"), meta));
    QCOMPARE(meta.size(), 3);
    // The model reports success as success.
    CUserMetaEntry one;
    one.setType(QStringLiteral("QV_USERPROFILE"));
    one.setName(QStringLiteral("Email"));
    // An empty value removes the entry instead of storing it, which takes the row count from 3 to
    // 2.
    one.setValue(QString());
    QModelIndex first, last;
    // The entry lives on the stack, so the model must not take ownership of it, unlike the records
    // handed to addUser.
    QVERIFY(CExternalUserModelController::s_UserModel.setUserMetaData(m_S1, m_Bert, {&one}, first, last));
    QCOMPARE(
        m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_usermeta WHERE UserID = %1").arg(m_Bert)),
        2);
    // Rights item first, then the rebuilt meta container.
    const QModelIndex bert = CExternalUserModelController::s_UserModel.getUserByID(m_Bert);
    QCOMPARE(bert.model()->index(1, 0, bert).data(Item::USER_ITEM_TYPE).toInt(), int(Item::ITEM_META_DATA));
}

void TstMembersModel::addAndRemove()
{
    CTreeModelUsers &model = CExternalUserModelController::s_UserModel;
    // Writes fred to the database alone; the model does not know him until addUserByLocalID reads
    // him in.
    const unsigned int fred = MembersTest::addMember(
        *m_Fixture, m_S1, {QStringLiteral("fred"), 0, 1, {QStringLiteral("tablet")}, {}, QString()});
    QVERIFY(fred);
    const int before = model.rowCount();
    QSignalSpy changed(m_Controller.get(), &CUserModelController::dataChanged);
    m_Controller->addUserByLocalID(m_S1, fred);
    QCOMPARE(model.rowCount(), before + 1);
    QCOMPARE(changed.count(), 1);
    QVERIFY(listed(m_Controller->getProxyRemoveDoubleWithoutIcons()).contains(QStringLiteral("fred")));
    // Fred's tablet makes six devices out of the five counted in allDevices, and removing him
    // brings back five.
    QCOMPARE(m_Controller->getAllUserDevicesProxy()->rowCount(), 6);
    // Added again: replaced, not doubled.
    m_Controller->addUserByLocalID(m_S1, fred);
    QCOMPARE(model.rowCount(), before + 1);
    m_Controller->removeUserByLocID(fred);
    QCOMPARE(model.rowCount(), before);
    QVERIFY(!listed(m_Controller->getProxyRemoveDoubleWithoutIcons()).contains(QStringLiteral("fred")));
    QCOMPARE(m_Controller->getAllUserDevicesProxy()->rowCount(), 5);
    // An id nobody has still announces the rows.
    changed.clear();
    m_Controller->removeUserByLocID(99999);
    QCOMPARE(model.rowCount(), before);
    QCOMPARE(changed.count(), 1);
    QModelIndex first, last;
    // Adding fails when the database has no member with the id; the return value is the way to
    // tell.
    QVERIFY(!model.addUserByLocalID(m_S1, 99999, first, last));
}

void TstMembersModel::addUserWritesAndTakesRecords()
{
    CTreeModelUsers &model = CExternalUserModelController::s_UserModel;
    CUserModelEntry entry;
    // An entry without a user record is refused, before anything is written.
    QVERIFY(!m_Controller->addUser(entry, true, QString(), QString(), QString()));
    // Created with new and not deleted here, because addUser takes over both this record and the
    // meta entries in the list.
    entry.m_User = new CUserEntry;
    entry.m_User->setSpaceID(m_S1);
    entry.m_User->setUserName(QStringLiteral("gina"));
    entry.m_User->setRegServName(QStringLiteral("reg"));
    entry.m_User->setGlobalID(QStringLiteral("U-gina"));
    entry.m_User->setUserRights(CRightMap::ERightFlags(1));
    auto *meta = new CUserMetaEntry;
    meta->setType(QStringLiteral("QV_USERPROFILE"));
    meta->setName(QStringLiteral("Firstname"));
    meta->setValue(QStringLiteral("Gina"));
    meta->setSpaceID(m_S1);
    entry.m_UserMetaList << meta;
    const int before = model.rowCount();
    // The second argument asks for writing to the database, as the row count below confirms. The
    // new row has to appear in the model without a reload.
    QVERIFY(m_Controller->addUser(entry, true, QStringLiteral("gina@example.org"), QString(), QString()));
    QCOMPARE(model.rowCount(), before + 1);
    QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_user WHERE UserName = 'gina'")), 1);
    unsigned int id = 0;
    QVERIFY(CExternalUserModelController::instance()->getUserIDInSpace(m_S1, QStringLiteral("gina"), id));
    // The model owns the records now; the sanitizer build checks that none leaks or is freed twice.
}

// The macro creates the application object before the tests run, which the icons checked here
// need. The include below it is required because a Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(TstMembersModel)
#include "tst_membersmodel.moc"
