// The space row item: its columns by role, its children and what it owns.
#include "QV2DataModules/CQuorvexIcons.h"
#include "dbapi/CSpaceEntry.h"
#include "spaceFacts/CSpaceTreeBaseItem.h"

#include <QGuiApplication>
#include <QIcon>
#include <QtTest>

namespace {

// Counts the records alive, to see what an item deletes.
class CCountedEntry : public CSpaceEntry
{
public:
    CCountedEntry() { ++s_Alive; }
    // Overrides a virtual destructor, so the count also drops when an item deletes the record
    // through a CSpaceEntry pointer.
    ~CCountedEntry() override { --s_Alive; }
    static int s_Alive;
};
int CCountedEntry::s_Alive = 0;

// A record with a different, recognisable value in nearly every field, so that two mixed-up
// columns show. The caller owns it until setData() hands it to an item, which deletes it.
CSpaceEntry *sampleEntry()
{
    auto *e = new CSpaceEntry();
    e->setSpaceID(42);
    e->setLocalName(QStringLiteral("Local"));
    e->setSpaceOwner(7);
    e->setPollInterval(60);
    // Negative, to show that the priority stays signed on its way to the column.
    e->setPriority(-3);
    e->setSpaceVersion(9);
    e->setLastSuccess(11);
    e->setLastFailure(12);
    e->setTransferEnabled(0);
    // 260 is 0x104. Column 10 shows only the low byte, 4.
    e->setDownloadContent(260);
    e->setSyncStatus(2);
    e->setSpaceStatus(13);
    e->setDeleted(1);
    e->setVersionCount(14);
    e->setSpaceType(QStringLiteral("type"));
    e->setSpacePassword(QStringLiteral("secret-pw"));
    e->setGlobalSpaceID(QStringLiteral("GSID"));
    e->setURL(QStringLiteral("host.example/path/"));
    e->setSpaceName(QStringLiteral("Name"));
    e->setOrignalName(QStringLiteral("Original"));
    e->setLocalUser(15);
    e->setSpaceRoot(QStringLiteral("/home/u/space"));
    // Three bytes, the middle one 0xE9, which is "é" in Latin-1 but not valid UTF-8 in this place.
    // Decoding the key as UTF-8 would therefore change the text in column 25.
    e->setSpacekey(QByteArray("k\xe9y", 3));
    e->setSpaceError(5);
    e->setDepotType(4);
    e->setDepotGlobalID(QStringLiteral("DEPOT"));
    e->setLocalUserRights(CRightMap::eSeeMembers | CRightMap::eFileChange);
    // Needs more than 32 bits, so a cut on the way to column 32 would show.
    e->setRestoreID(Q_UINT64_C(0x1234567890));
    return e;
}

} // namespace

// Covers the item alone, without a model around it. Most tests put the item on the stack and give
// it a record from sampleEntry(); the item's destructor clears up the record and any children
// still attached.
class TstSpaceTreeItem : public QObject
{
    Q_OBJECT

private slots:
    void withoutRecord_data();
    void withoutRecord();
    void displayColumns_data();
    void displayColumns();
    void userRoleIsTheSpaceIdForEveryColumn();
    void decorationOnlyInColumnOne();
    void childrenAndRows();
    void settersForwardToTheRecord();
    void destroyingDeletesRecordsAndChildren();
};

// An item without a record must answer each of these with an invalid value, even the user role,
// although it knows its space id.
void TstSpaceTreeItem::withoutRecord_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::newRow("id display") << 0 << int(Qt::DisplayRole);
    QTest::newRow("name icon") << 1 << int(Qt::DecorationRole);
    QTest::newRow("user role") << 5 << int(Qt::UserRole);
    QTest::newRow("url beyond count") << 33 << int(Qt::DisplayRole);
}

void TstSpaceTreeItem::withoutRecord()
{
    QFETCH(int, column);
    QFETCH(int, role);
    CSpaceTreeBaseItem item(3, nullptr);
    QVERIFY(!item.data(column, role).isValid());
    // Without a record the setters have nothing to write to. They must return quietly and not
    // create one.
    item.setTransferState(0);
    item.setSpaceRoot(QStringLiteral("/x"));
    QCOMPARE(item.getData(), nullptr);
    // The count covers columns 0 to 27. Columns 30 to 33 answer data() all the same, as
    // displayColumns() shows.
    QCOMPARE(item.columnCount(), 28);
}

void TstSpaceTreeItem::displayColumns_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("expected");
    // The type is checked apart from the value, because QVariant compares numbers across types: an
    // int 42 would equal the expected unsigned 42.
    QTest::addColumn<int>("type");
    QTest::newRow("0 id") << 0 << QVariant(42u) << int(QMetaType::UInt);
    QTest::newRow("1 local name") << 1 << QVariant(QStringLiteral("Local")) << int(QMetaType::QString);
    QTest::newRow("2 owner") << 2 << QVariant(7u) << int(QMetaType::UInt);
    QTest::newRow("3 poll") << 3 << QVariant(60u) << int(QMetaType::UInt);
    QTest::newRow("4 priority") << 4 << QVariant(-3) << int(QMetaType::Int);
    QTest::newRow("5 version") << 5 << QVariant(9u) << int(QMetaType::UInt);
    QTest::newRow("6 success") << 6 << QVariant(11) << int(QMetaType::Int);
    QTest::newRow("7 failure") << 7 << QVariant(12) << int(QMetaType::Int);
    // fromValue<uchar> keeps the one-byte type; the plain constructor would turn the value into an
    // int.
    QTest::newRow("8 transfer") << 8 << QVariant::fromValue<uchar>(0) << int(QMetaType::UChar);
    // Columns 9, 18 and 20 lie inside the column count but carry nothing, so they give an invalid
    // value and not an empty string.
    QTest::newRow("9 none") << 9 << QVariant() << int(QMetaType::UnknownType);
    QTest::newRow("10 download low byte") << 10 << QVariant::fromValue<uchar>(4) << int(QMetaType::UChar);
    QTest::newRow("11 sync") << 11 << QVariant::fromValue<uchar>(2) << int(QMetaType::UChar);
    QTest::newRow("12 status") << 12 << QVariant(13u) << int(QMetaType::UInt);
    QTest::newRow("13 deleted") << 13 << QVariant::fromValue<uchar>(1) << int(QMetaType::UChar);
    QTest::newRow("14 versions") << 14 << QVariant(14u) << int(QMetaType::UInt);
    QTest::newRow("15 type") << 15 << QVariant(QStringLiteral("type")) << int(QMetaType::QString);
    QTest::newRow("16 password") << 16 << QVariant(QStringLiteral("secret-pw")) << int(QMetaType::QString);
    QTest::newRow("17 global id") << 17 << QVariant(QStringLiteral("GSID")) << int(QMetaType::QString);
    QTest::newRow("18 none") << 18 << QVariant() << int(QMetaType::UnknownType);
    QTest::newRow("19 url") << 19 << QVariant(QStringLiteral("host.example/path/"))
                            << int(QMetaType::QString);
    QTest::newRow("20 none") << 20 << QVariant() << int(QMetaType::UnknownType);
    QTest::newRow("21 name") << 21 << QVariant(QStringLiteral("Name")) << int(QMetaType::QString);
    QTest::newRow("22 original") << 22 << QVariant(QStringLiteral("Original")) << int(QMetaType::QString);
    QTest::newRow("23 local user") << 23 << QVariant(15u) << int(QMetaType::UInt);
    QTest::newRow("24 root") << 24 << QVariant(QStringLiteral("/home/u/space")) << int(QMetaType::QString);
    QTest::newRow("25 key as Latin-1")
        << 25 << QVariant(QStringLiteral("k\u00e9y")) << int(QMetaType::QString);
    QTest::newRow("26 error") << 26 << QVariant(5u) << int(QMetaType::UInt);
    QTest::newRow("27 depot type") << 27 << QVariant(4u) << int(QMetaType::UInt);
    QTest::newRow("30 depot id") << 30 << QVariant(QStringLiteral("DEPOT")) << int(QMetaType::QString);
    // The rights keep their own flag type, so the expected type id comes from qMetaTypeId and not
    // from the built-in ones.
    QTest::newRow("31 rights") << 31
                               << QVariant::fromValue(
                                      CRightMap::ERightFlags(CRightMap::eSeeMembers | CRightMap::eFileChange))
                               << qMetaTypeId<CRightMap::ERightFlags>();
    QTest::newRow("32 restore id") << 32 << QVariant::fromValue<qulonglong>(Q_UINT64_C(0x1234567890))
                                   << int(QMetaType::ULongLong);
    // Put together and not stored: a scheme in front of the record's URL and an empty user and
    // password before the "@". The record's space password must not appear in it.
    QTest::newRow("33 complete url") << 33 << QVariant(QStringLiteral("davs://:@host.example/path/"))
                                     << int(QMetaType::QString);
    // A column past the last one or below zero gives an invalid value.
    QTest::newRow("34 outside") << 34 << QVariant() << int(QMetaType::UnknownType);
    QTest::newRow("-1 outside") << -1 << QVariant() << int(QMetaType::UnknownType);
}

void TstSpaceTreeItem::displayColumns()
{
    QFETCH(int, column);
    QFETCH(QVariant, expected);
    QFETCH(int, type);
    CSpaceTreeBaseItem item(42, nullptr);
    item.setData(sampleEntry());
    const QVariant value = item.data(column, Qt::DisplayRole);
    // Compared first, so a wrong type is reported as such and not hidden by a converting
    // comparison.
    QCOMPARE(value.userType(), type);
    QCOMPARE(value, expected);
}

void TstSpaceTreeItem::userRoleIsTheSpaceIdForEveryColumn()
{
    CSpaceTreeBaseItem item(42, nullptr);
    item.setData(sampleEntry());
    // Takes in a negative column, an empty one and one past the end: this role does not look at
    // the column. The id comes as text, "42", not as a number.
    for (int column : {-1, 0, 9, 16, 33, 40})
        QCOMPARE(item.data(column, Qt::UserRole), QVariant(QStringLiteral("42")));
    QVERIFY(!item.data(0, Qt::ToolTipRole).isValid());
}

void TstSpaceTreeItem::decorationOnlyInColumnOne()
{
    CSpaceTreeBaseItem item(42, nullptr);
    item.setData(sampleEntry());
    // The row knows no icon of its own: the GUI models hand theirs in.
    CSpaceTreeBaseItem::setSpaceIconSource(nullptr);
    QVERIFY(!item.data(1, Qt::DecorationRole).isValid());
    // From here on the same item has an icon, though nothing was set on the item itself.
    CQuorvexIcons::installSpaceIcon();
    QVERIFY(!item.data(0, Qt::DecorationRole).isValid());
    const QVariant icon = item.data(1, Qt::DecorationRole);
    QCOMPARE(icon.userType(), int(QMetaType::QIcon));
    QVERIFY(!icon.value<QIcon>().isNull());
}

void TstSpaceTreeItem::childrenAndRows()
{
    CSpaceTreeBaseItem root(0, nullptr);
    // The constructor enters the new item in its parent's list, so no separate append is needed.
    // The parent then owns it.
    auto *a = new CSpaceTreeBaseItem(1, &root);
    auto *b = new CSpaceTreeBaseItem(2, &root);
    QCOMPARE(root.childCount(), 2);
    // An item without a parent reports row 0.
    QCOMPARE(root.row(), 0);
    QCOMPARE(a->row(), 0);
    QCOMPARE(b->row(), 1);
    QCOMPARE(root.child(1), b);
    // A negative index and one just past the end give a null pointer instead of reading outside
    // the list.
    QCOMPARE(root.child(-1), nullptr);
    QCOMPARE(root.child(root.childCount()), nullptr);
    QCOMPARE(b->parent(), &root);
    QCOMPARE(b->getSpaceID(), 2u);
    // The model detaches a child this way before deleting it.
    root.children().removeAt(1);
    b->resetParent();
    QCOMPARE(b->parent(), nullptr);
    QCOMPARE(root.childCount(), 1);
    // Once detached, b has no owner and the test has to delete it. a is still attached and goes
    // with root.
    delete b;
}

void TstSpaceTreeItem::settersForwardToTheRecord()
{
    CSpaceTreeBaseItem item(42, nullptr);
    item.setData(sampleEntry());
    // The three one-byte fields keep only the low byte: 257 becomes 1, 256 becomes 0 and 0x103
    // becomes 3. A caller that passes 256 for "deleted" thus clears the flag.
    item.setTransferState(257);
    item.setSpaceDeleted(256);
    item.setSpaceSyncStatus(0x103);
    item.setSpaceOwner(70);
    item.setSpaceVersion(90);
    item.setSpaceStatus(130);
    item.setSpaceError(6);
    item.setRestoreID(77);
    item.setDepotTrafficLimit(1);
    item.setDepotTrafficAct(2);
    item.setDepotVolumeLimit(3);
    item.setDepotVolumeAct(4);
    item.setDepotStatus(-5);
    item.setLocalSpaceRights(CRightMap::eChangeRights);
    item.setSpaceRoot(QStringLiteral("/new"));
    // A reference to the record the item holds, which shows that the setters change that record
    // and not a copy.
    const CSpaceEntry &e = *item.getData();
    QCOMPARE(int(e.getTransferEnabled()), 1);
    QCOMPARE(int(e.getDeleted()), 0);
    QCOMPARE(int(e.getSyncStatus()), 3);
    QCOMPARE(e.getSpaceOwner(), 70u);
    QCOMPARE(e.getSpaceVersion(), 90u);
    QCOMPARE(e.getSpaceStatus(), 130u);
    QCOMPARE(e.getSpaceError(), 6u);
    QCOMPARE(e.getRestoreID(), quint64(77));
    QCOMPARE(e.getDepotTrafficLimit(), quint64(1));
    QCOMPARE(e.getDepotTrafficAct(), quint64(2));
    QCOMPARE(e.getDepotVolumeLimit(), quint64(3));
    QCOMPARE(e.getDepotVolumeAct(), quint64(4));
    QCOMPARE(e.getDepotStatus(), -5);
    QCOMPARE(e.getLocalUserRights(), CRightMap::ERightFlags(CRightMap::eChangeRights));
    QCOMPARE(e.getSpaceRoot(), QStringLiteral("/new"));
}

void TstSpaceTreeItem::destroyingDeletesRecordsAndChildren()
{
    // The counter is static, so the test first makes sure that no record is left over from
    // elsewhere.
    QCOMPARE(CCountedEntry::s_Alive, 0);
    auto *root = new CSpaceTreeBaseItem(0, nullptr);
    root->setData(new CCountedEntry());
    // The children hang only on root and are never deleted here. If root did not delete them, or
    // they their records, the count would stay above zero.
    auto *a = new CSpaceTreeBaseItem(1, root);
    a->setData(new CCountedEntry());
    auto *b = new CSpaceTreeBaseItem(2, root);
    b->setData(new CCountedEntry());
    QCOMPARE(CCountedEntry::s_Alive, 3);
    delete root;
    QCOMPARE(CCountedEntry::s_Alive, 0);
}

// Written out instead of using a QTEST macro, because the platform has to be chosen before the
// application object exists.
int main(int argc, char **argv)
{
    // The icon needs a GUI application. The offscreen platform leaves its
    // screen behind at exit (LeakSanitizer reports it); the minimal one does not.
    qputenv("QT_QPA_PLATFORM", "minimal");
    QGuiApplication app(argc, argv);
    TstSpaceTreeItem test;
    // Returns the number of failed tests, so zero means success.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_spacetreeitem.moc"
