// The space model's member reads (all members with their devices and
// metadata, one member, devices, metadata) and the member write with its
// transaction, including a sweep of faults through every statement.
#include "DBAPIMemberTestSupport.h"
#include "dbapi/CDBSpaceModelAPI.h"

#include <QtTest>

#include <memory>

using namespace DBAPITest;
using namespace DBAPIMemberTest;
using TestSupport::thrown;

namespace {

// Fields: id|space|name|registration server|user id there|global id|rights|status|local user. The
// expected rows of the tests below follow this order.
QString describe(const CUserEntry &u)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
        .arg(u.getID())
        .arg(u.getSpaceID())
        .arg(u.getUserName(), u.getRegServName())
        .arg(u.getRegServUserID())
        .arg(u.getGlobalID())
        .arg(int(u.getUserRights()))
        .arg(u.getUserStatus())
        .arg(u.getIsLocalUser());
}
// Fields: id|space|user|device id at the registration server|global id|name|last online|status.
// Last online is a double and is written without exponent or decimals, as in 1600000000000.
QString describe(const CDeviceEntry &d)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
        .arg(d.getID())
        .arg(d.getSpaceID())
        .arg(d.getUserID())
        .arg(d.getRegServerDeviceID())
        .arg(d.getGlobalID(), d.getDeviceName())
        .arg(d.getLastOnline(), 0, 'f', 0)
        .arg(d.getDeviceStatus());
}
// Fields: id|user|space|type|name|value. Here the user comes before the space, the other way round
// from the device rows.
QString describe(const CUserMetaEntry &m)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(m.getID())
        .arg(m.getUserID())
        .arg(m.getSpaceID())
        .arg(m.getType(), m.getName(), m.getValue());
}
// The member, then "D:" devices, then "M:" metadata items.
QStringList describe(const CUserModelEntry &e)
{
    QStringList out;
    // An entry without a user shows "-" in first place, so device and metadata rows cannot move up
    // into the member's row.
    out << (e.m_User ? describe(*e.m_User) : QStringLiteral("-"));
    for (const CDeviceEntry *d : e.m_DeviceList)
        out << QStringLiteral("D:") + describe(*d);
    for (const CUserMetaEntry *m : e.m_UserMetaList)
        out << QStringLiteral("M:") + describe(*m);
    return out;
}

// Leaves the item's own id and its user id unset, since the member may not have a row yet. The
// write fills in both.
CUserMetaEntry *newMeta(unsigned int spaceID, const QString &type, const QString &name, const QString &value)
{
    auto *m = new CUserMetaEntry();
    m->setSpaceID(spaceID);
    m->setType(type);
    m->setName(name);
    m->setValue(value);
    return m;
}

CDeviceEntry *newDevice(unsigned int spaceID, const QString &globalID, const QString &name)
{
    auto *d = new CDeviceEntry();
    d->setSpaceID(spaceID);
    d->setGlobalID(globalID);
    d->setDeviceName(name);
    // Differs from the 7 that the devices seeded by init() read back with, so a mixed-up record
    // shows in the comparison.
    d->setRegServerDeviceID(3);
    d->setLastOnline(1600000000000.0);
    return d;
}

} // namespace

class TestSpaceMemberReads : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;
    std::unique_ptr<CDBSpaceModelAPI> m_Api;
    // Maps the short names used in expected rows, such as "A" or "DA1", to the row ids of the
    // current test.
    QHash<QString, unsigned int> m_Ids;

    CDBSpaceModelAPI &api() { return *m_Api; }
    // An unknown name gives 0, the same as a failed insert, so QVERIFY(id("DA1")) catches both.
    unsigned int id(const char *name) const { return m_Ids.value(QLatin1String(name)); }
    QStringList expected(const QStringList &rows) const { return expand(rows, m_Ids); }

    // A new member "dan" of space S with two devices and the given metadata.
    CUserModelEntry newMember(const QList<CUserMetaEntry *> &metas)
    {
        CUserModelEntry entry;
        // The entry holds raw pointers. Whoever calls newMember() has to call deleteRecords() on
        // the entry once it is done with.
        entry.m_User = new CUserEntry();
        entry.m_User->setSpaceID(id("S"));
        entry.m_User->setUserName(QStringLiteral("dan"));
        entry.m_User->setRegServName(QStringLiteral("reg"));
        entry.m_User->setRegServUserID(44);
        // Global ids are bytes: a Latin-1 character stays one byte.
        entry.m_User->setGlobalID(QStringLiteral("GD\u00e9"));
        // The two flags together make 1025, the number expected in the record and in the UserType
        // column.
        entry.m_User->setUserRights(CRightMap::eSeeMembers | CRightMap::eFileChange);
        // The devices carry no user id yet; the write sets it once the member has a row.
        entry.m_DeviceList << newDevice(id("S"), QStringLiteral("DD1"), QStringLiteral("d1"))
                           << newDevice(id("S"), QStringLiteral("DD2"), QStringLiteral("d2"));
        // The items pass to the entry and are freed with it, except for those the write takes off
        // the list.
        entry.m_UserMetaList = metas;
        return entry;
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("spacememberreads");
        QVERIFY(m_Fixture->isValid());
        m_Api = std::make_unique<CDBSpaceModelAPI>(QStringLiteral("SpaceModel"), m_Fixture->dataBaseName());
        m_Api->initialize();
    }

    void cleanupTestCase()
    {
        m_Api.reset();
        m_Fixture.reset();
    }

    // Space S: ann (the local user; devices DA1 active, DA2 left), bob
    // (invited, device DB1), kim (kicked, no device). Space T: cat (DC1).
    void init()
    {
        // QtTest runs init() before each test function and again before each data row, so each
        // starts from the same rows whatever the one before has written.
        const CFixture &f = *m_Fixture;
        QVERIFY(f.clear());
        // Ids of the previous run would point at rows that are gone.
        m_Ids.clear();
        const QString reg = QStringLiteral("reg");
        m_Ids[QStringLiteral("S")] = addSpace(f, QStringLiteral("S"));
        m_Ids[QStringLiteral("T")] = addSpace(f, QStringLiteral("T"));
        const unsigned int s = id("S"), t = id("T");
        m_Ids[QStringLiteral("A")]
            = addMember(f, s, QStringLiteral("ann"), reg, QStringLiteral("11"), "GA", 2047, 0);
        // The last argument is the member's status: 2 for bob, and 5 for kim, which keeps him out
        // of the list of all members.
        m_Ids[QStringLiteral("B")]
            = addMember(f, s, QStringLiteral("bob"), reg, QStringLiteral("12"), "GB", 1, 2);
        m_Ids[QStringLiteral("K")]
            = addMember(f, s, QStringLiteral("kim"), reg, QStringLiteral("13"), "GK", 1, 5);
        m_Ids[QStringLiteral("C")]
            = addMember(f, t, QStringLiteral("cat"), reg, QStringLiteral("14"), "GC", 1, 0);
        const unsigned int a = id("A"), b = id("B"), c = id("C");
        QVERIFY(a && b && id("K") && c);
        // This can only follow the insert of ann, as it needs her id. It makes her the one member
        // whose local user field reads 1; space T gets no local user.
        QVERIFY(f.exec(QStringLiteral("UPDATE tbl_space SET LocalUser = %1 WHERE ID = %2").arg(a).arg(s)));
        m_Ids[QStringLiteral("DA1")] = addDevice(f, s, a, "DA1", QStringLiteral("a1"), 0, 1600000000000.0);
        // State 4 separates the two device reads: DA2 comes along with its member but is missing
        // from getDevices().
        m_Ids[QStringLiteral("DA2")] = addDevice(f, s, a, "DA2", QStringLiteral("a2"), 4);
        m_Ids[QStringLiteral("DB1")] = addDevice(f, s, b, "DB1", QStringLiteral("b1"), 0);
        m_Ids[QStringLiteral("DC1")] = addDevice(f, t, c, "DC1", QStringLiteral("c1"), 0);
        m_Ids[QStringLiteral("MA")]
            = addMeta(f, a, s, QStringLiteral("PROFILE"), QStringLiteral("EMAIL"), QStringLiteral("a@x"));
        m_Ids[QStringLiteral("MB")]
            = addMeta(f, b, s, QStringLiteral("PROFILE"), QStringLiteral("EMAIL"), QStringLiteral("b@x"));
        m_Ids[QStringLiteral("MK")]
            = addMeta(f, id("K"), s, QStringLiteral("PROFILE"), QStringLiteral("PHONE"), QStringLiteral("1"));
        m_Ids[QStringLiteral("MC")]
            = addMeta(f, c, t, QStringLiteral("PROFILE"), QStringLiteral("EMAIL"), QStringLiteral("c@x"));
        QVERIFY(id("DA1") && id("DC1") && id("MA") && id("MC"));
    }

    void allMembers()
    {
        QList<CUserModelEntry> list;
        // The count is the number of members and not of joined rows: ann has two devices and is
        // still one entry.
        QCOMPARE(api().getUsers(list), 3);
        QStringList got;
        for (const CUserModelEntry &e : list)
            got << describe(e);
        // Kicked members are left out; the local user has no status; every
        // device of a member comes with him, whatever its state.
        QCOMPARE(got,
            expected({QStringLiteral("{A}|{S}|ann|reg|11|GA|2047|0|1"),
                QStringLiteral("D:{DA1}|{S}|{A}|7|DA1|a1|1600000000000|0"),
                QStringLiteral("D:{DA2}|{S}|{A}|7|DA2|a2|0|4"),
                QStringLiteral("M:{MA}|{A}|{S}|PROFILE|EMAIL|a@x"),
                QStringLiteral("{B}|{S}|bob|reg|12|GB|1|2|0"), QStringLiteral("D:{DB1}|{S}|{B}|7|DB1|b1|0|0"),
                QStringLiteral("M:{MB}|{B}|{S}|PROFILE|EMAIL|b@x"),
                QStringLiteral("{C}|{T}|cat|reg|14|GC|1|0|0"), QStringLiteral("D:{DC1}|{T}|{C}|7|DC1|c1|0|0"),
                QStringLiteral("M:{MC}|{C}|{T}|PROFILE|EMAIL|c@x")}));
        // The list holds entries by value, but their records are on the heap and have to be freed
        // one entry at a time.
        for (CUserModelEntry &e : list)
            e.deleteRecords();
    }

    void oneMember_data()
    {
        // QtTest calls this function before init() has run for the rows, so no row id is known
        // yet. The columns therefore hold names and markers, which oneMember() resolves.
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QStringList>("rows");

        QTest::newRow("local user") << "S"
                                    << "A"
                                    << QStringList({QStringLiteral("{A}|{S}|ann|reg|11|GA|2047|0|1"),
                                           QStringLiteral("D:{DA1}|{S}|{A}|7|DA1|a1|1600000000000|0"),
                                           QStringLiteral("D:{DA2}|{S}|{A}|7|DA2|a2|0|4"),
                                           QStringLiteral("M:{MA}|{A}|{S}|PROFILE|EMAIL|a@x")});
        // A kicked member is found, with his space.
        QTest::newRow("kicked") << "S"
                                << "K"
                                << QStringList({QStringLiteral("{K}|{S}|kim|reg|13|GK|1|5|0"),
                                       QStringLiteral("M:{MK}|{K}|{S}|PROFILE|PHONE|1")});
        // Ann exists, but not in space T: both ids have to match. An empty list stands for "not
        // found".
        QTest::newRow("other space") << "T"
                                     << "A" << QStringList();
    }
    void oneMember()
    {
        QFETCH(QString, space);
        QFETCH(QString, member);
        QFETCH(QStringList, rows);
        // The entry holds the records of an earlier read: a found member
        // replaces them (and frees them), a missing one leaves them.
        CUserModelEntry entry;
        // Cat is a found member in any case, so the entry holds real records before the read under
        // test.
        QVERIFY(api().getUserEntryByLocalID(id("T"), id("C"), entry));
        const QStringList before = describe(entry);
        const bool found = api().getUserEntryByLocalID(m_Ids.value(space), m_Ids.value(member), entry);
        QCOMPARE(found, !rows.isEmpty());
        // For "kicked", the entry must go from cat's three rows to kim's two, with no device of
        // cat left over. For "other space" it must still show cat.
        QCOMPARE(describe(entry), found ? expected(rows) : before);
        entry.deleteRecords();
    }

    void devicesAndMetadata()
    {
        QList<CDeviceEntry *> devices;
        QCOMPARE(api().getDevices(devices), 3);
        QStringList got;
        for (const CDeviceEntry *d : devices)
            got << describe(*d);
        // Devices in state 0 only.
        QCOMPARE(got,
            expected({QStringLiteral("{DA1}|{S}|{A}|7|DA1|a1|1600000000000|0"),
                QStringLiteral("{DB1}|{S}|{B}|7|DB1|b1|0|0"), QStringLiteral("{DC1}|{T}|{C}|7|DC1|c1|0|0")}));
        // The second read appends to the same list, so the result to check is the last element.
        // DA1 is now there twice, as two separate records that are both freed below.
        QCOMPARE(api().getDevices(devices, id("S"), id("A")), 1);
        QCOMPARE(describe(*devices.last()),
            expected({QStringLiteral("{DA1}|{S}|{A}|7|DA1|a1|1600000000000|0")}).first());
        qDeleteAll(devices);

        QList<CUserMetaEntry *> metas;
        QCOMPARE(api().getUserMeta(metas, id("S"), id("B")), 1);
        // Bob has metadata in space S only. Asking with space T finds nothing and leaves the list
        // as it was.
        QCOMPARE(api().getUserMeta(metas, id("T"), id("B")), 0);
        QCOMPARE(metas.size(), 1);
        QCOMPARE(
            describe(*metas.first()), expected({QStringLiteral("{MB}|{B}|{S}|PROFILE|EMAIL|b@x")}).first());
        qDeleteAll(metas);
    }

    // A new member with two devices; of his metadata items the two with
    // empty values name no row and leave the list, the others get their rows.
    void writeNewMember()
    {
        // Pointers to the two items that stay are kept, to check later that the list holds these
        // same objects and not copies.
        CUserMetaEntry *phone
            = newMeta(id("S"), QStringLiteral("PROFILE"), QStringLiteral("PHONE"), QStringLiteral("5"));
        CUserMetaEntry *city
            = newMeta(id("S"), QStringLiteral("PROFILE"), QStringLiteral("CITY"), QStringLiteral("Rome"));
        // The empty items stand before and between the others, so removing them must neither skip
        // a neighbour nor change the order. The test keeps no pointer to them, as they leave the
        // list during the write.
        CUserModelEntry entry
            = newMember({newMeta(id("S"), QStringLiteral("X"), QStringLiteral("a"), QString()), phone,
                newMeta(id("S"), QStringLiteral("X"), QStringLiteral("b"), QString()), city});
        QVERIFY(api().createOrUpdateUserEntryInDB(entry, QString(), QString(), QString()));
        // With no transaction open beforehand, the write starts its own and must have ended it by
        // the time it returns.
        QVERIFY(!m_Api->dbConnection().isInTransaction());

        const unsigned int dan = entry.m_User->getID();
        QVERIFY(dan != 0);
        QCOMPARE(entry.m_UserMetaList, QList<CUserMetaEntry *>({phone, city}));
        // The new ids are added under names of their own, so that expected() can fill in {new},
        // {D1} or {M1}.
        m_Ids[QStringLiteral("new")] = dan;
        m_Ids[QStringLiteral("D1")] = entry.m_DeviceList.at(0)->getID();
        m_Ids[QStringLiteral("D2")] = entry.m_DeviceList.at(1)->getID();
        m_Ids[QStringLiteral("M1")] = phone->getID();
        m_Ids[QStringLiteral("M2")] = city->getID();
        QVERIFY(id("D1") && id("D2") && id("M1") && id("M2"));
        QCOMPARE(describe(entry),
            expected({QStringLiteral("{new}|{S}|dan|reg|44|GD\u00e9|1025|0|0"),
                QStringLiteral("D:{D1}|{S}|{new}|3|DD1|d1|1600000000000|0"),
                QStringLiteral("D:{D2}|{S}|{new}|3|DD2|d2|1600000000000|0"),
                QStringLiteral("M:{M1}|{new}|{S}|PROFILE|PHONE|5"),
                QStringLiteral("M:{M2}|{new}|{S}|PROFILE|CITY|Rome")}));
        // The rows as the database holds them; the global id went as one byte a character.
        QCOMPARE(m_Fixture->rows(
                     QStringLiteral("SELECT UserName, HEX(GlobalID), UserType FROM tbl_user WHERE ID = %1")
                         .arg(dan)),
            QStringList({QStringLiteral("dan|4744E9|1025")}));
        QCOMPARE(m_Fixture->rows(devicesQuery(QStringLiteral("WHERE UserID = %1").arg(dan))),
            expected({QStringLiteral("{S}|{new}|3|DD1|d1|0|0"), QStringLiteral("{S}|{new}|3|DD2|d2|0|0")}));
        QCOMPARE(m_Fixture->rows(metasQuery(QStringLiteral("WHERE UserID = %1").arg(dan))),
            expected({QStringLiteral("{new}|{S}|PROFILE|PHONE|5"),
                QStringLiteral("{new}|{S}|PROFILE|CITY|Rome")}));

        // Read back, the global id is the same text again.
        CUserModelEntry readBack;
        // This reads into an entry of its own, so its records are separate from those in entry and
        // are freed separately.
        QVERIFY(api().getUserEntryByLocalID(id("S"), dan, readBack));
        QCOMPARE(readBack.m_User->getGlobalID(), QStringLiteral("GD\u00e9"));
        QCOMPARE(readBack.m_DeviceList.size(), 2);
        readBack.deleteRecords();

        // Written again: the values are updated in place and every item stays.
        phone->setValue(QStringLiteral("6"));
        // The records now carry their ids, so the same call updates. The member and the phone item
        // must keep their ids, and the rows must still be two with only the phone value changed.
        QVERIFY(api().createOrUpdateUserEntryInDB(entry, QString(), QString(), QString()));
        QCOMPARE(entry.m_User->getID(), dan);
        QCOMPARE(entry.m_UserMetaList, QList<CUserMetaEntry *>({phone, city}));
        QCOMPARE(phone->getID(), id("M1"));
        QCOMPARE(m_Fixture->rows(metasQuery(QStringLiteral("WHERE UserID = %1").arg(dan))),
            expected({QStringLiteral("{new}|{S}|PROFILE|PHONE|6"),
                QStringLiteral("{new}|{S}|PROFILE|CITY|Rome")}));
        entry.deleteRecords();
    }

    // A device that belongs to another member makes its write answer false:
    // nothing is kept, the records are as they came and no item is lost.
    void writeAnsweringFalse()
    {
        const QStringList before = snapshot(*m_Fixture);
        CUserModelEntry entry
            = newMember({newMeta(id("S"), QStringLiteral("X"), QStringLiteral("gone"), QString()),
                newMeta(id("S"), QStringLiteral("PROFILE"), QStringLiteral("PHONE"), QStringLiteral("5"))});
        // DB1 is bob's device. It is given to the last device of the list, so the failure comes
        // when there are earlier changes to undo.
        entry.m_DeviceList.last()->setGlobalID(QStringLiteral("DB1"));
        // Taken after the global id was changed, so it shows the records exactly as they enter the
        // write, with ids still 0.
        const QStringList records = describe(entry);
        // A copy of the list of pointers. Comparing it later shows that the same objects are there
        // in the same order, including the empty item that a successful write would remove.
        const QList<CUserMetaEntry *> items = entry.m_UserMetaList;
        QVERIFY(!api().createOrUpdateUserEntryInDB(entry, QString(), QString(), QString()));
        QVERIFY(!m_Api->dbConnection().isInTransaction());
        // The whole database content is compared, so a leftover row of the member or of the first
        // device would show.
        QCOMPARE(snapshot(*m_Fixture), before);
        QCOMPARE(describe(entry), records);
        QCOMPARE(entry.m_UserMetaList, items);
        entry.deleteRecords();
    }

    // Inside the caller's transaction the write neither commits nor rolls back.
    void writeInsideCallersTransaction()
    {
        const QStringList before = snapshot(*m_Fixture);
        CDBConnection &connection = m_Api->dbConnection();
        QVERIFY(connection.startTransaction());
        // Without metadata the entry still covers the member and two devices, which is enough to
        // leave rows behind if the rollback missed any.
        CUserModelEntry entry = newMember({});
        QVERIFY(api().createOrUpdateUserEntryInDB(entry, QString(), QString(), QString()));
        QVERIFY(connection.isInTransaction());
        // The record gets its id although the caller has not committed. After the rollback below,
        // that id belongs to no row.
        QVERIFY(entry.m_User->getID() != 0);
        QVERIFY(connection.rollbackTransaction());
        QCOMPARE(snapshot(*m_Fixture), before);
        entry.deleteRecords();
    }

    // Every statement of the write fails once in turn: each run raises the
    // fault, rolls back everything and leaves the records as they came; the
    // clean run then writes all of it.
    void writeFaultSweep()
    {
        CUserMetaEntry *phone
            = newMeta(id("S"), QStringLiteral("PROFILE"), QStringLiteral("PHONE"), QStringLiteral("5"));
        CUserModelEntry entry
            = newMember({newMeta(id("S"), QStringLiteral("X"), QStringLiteral("gone"), QString()), phone});
        const QStringList records = describe(entry);
        const QList<CUserMetaEntry *> items = entry.m_UserMetaList;
        // Set only by a run that returns normally. A run with a fault leaves by exception before
        // the assignment.
        bool answer = false;
        // The sweep is given the connection to disturb, a way to picture the database, the write
        // itself and a check to make after each fault. An empty text from the check means that
        // nothing is wrong.
        const DBAPITest::SFaultSweep sweep = DBAPITest::faultSweep(
            m_Api->dbConnection(), [&] { return snapshot(*m_Fixture); },
            [&] { answer = api().createOrUpdateUserEntryInDB(entry, QString(), QString(), QString()); },
            [&](const CException &) {
                // The same entry goes into each run, so a record changed by a failed run would
                // also spoil the next one. An id left over from a rolled-back insert would show
                // here.
                if (describe(entry) != records)
                    return QStringLiteral("changed the records");
                if (entry.m_UserMetaList != items)
                    return QStringLiteral("changed the item list");
                return QString();
            });
        QVERIFY2(sweep.problem.isEmpty(), qPrintable(sweep.problem));
        // The sweep has to reach a run without a fault; otherwise the checks below would look at a
        // member that was not written.
        QVERIFY(sweep.completed);
        QVERIFY(answer);
        const int faults = sweep.faults;
        // The start, the member's statements, two devices, two items, the commit.
        QVERIFY2(faults >= 7, qPrintable(QString::number(faults)));
        // Only the clean run may take the empty item off the list; until then the check above
        // demands both.
        QCOMPARE(entry.m_UserMetaList, QList<CUserMetaEntry *>({phone}));
        QCOMPARE(m_Fixture->rows(metasQuery(QStringLiteral("WHERE UserID = %1").arg(entry.m_User->getID()))),
            QStringList({QStringLiteral("%1|%2|PROFILE|PHONE|5").arg(entry.m_User->getID()).arg(id("S"))}));
        // Exactly two rows: the devices inserted by the failed runs must not have stayed behind.
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_device WHERE UserID = %1")
                                      .arg(entry.m_User->getID())),
            2);
        entry.deleteRecords();
    }
};

QTEST_GUILESS_MAIN(TestSpaceMemberReads)
#include "tst_spacememberreads.moc"
