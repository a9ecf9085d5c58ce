// Devices of the members and the key table: look-up, recording, states,
// active counts, a member leaving or kicked, key rows.
#include "DBAPIMemberTestSupport.h"
#include "dbapi/CDBDeviceEntry.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBKeyEntry.h"
#include "dbapi/CDBUserEntry.h"

#include <QtTest>

using DBAPITest::CFixture;
using TestSupport::thrown;
using namespace DBAPIMemberTest;

namespace {

// Builds the record handed to the calls under test. Registration device id 9 differs from the 7 in
// the seeded rows, so a row showing 9 was written from this record and one showing 7 kept its
// stored value.
CDBDeviceEntry device(unsigned int spaceID, unsigned int userID, const QByteArray &globalID,
    unsigned int status, const QString &name = QString(), double lastOnline = 0)
{
    CDBDeviceEntry entry;
    entry.setSpaceID(spaceID);
    entry.setUserID(userID);
    entry.setRegServerDeviceID(9);
    entry.setGlobalID(globalID);
    // Tests for null, not empty: a null name never reaches the setter, so the record carries no
    // name at all. Last-online time and status, in contrast, are set even when they are 0.
    if (!name.isNull())
        entry.setDeviceName(name);
    entry.setLastOnline(lastOnline);
    entry.setDeviceStatus(status);
    return entry;
}

} // namespace

// Qt Test runs the private slots in order, and a slot ending in _data supplies the rows for the
// slot it is named after. One database fixture serves the whole run, while init() empties and
// seeds it again before every row, so no test depends on another. Most tests call the API once and
// then compare complete table contents with expected rows, which also catches changes to rows the
// call should have left alone.
class TestDBAPIDevices : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase() and released in cleanupTestCase(). The helpers below dereference
    // it without a check, so they work only between those two.
    std::unique_ptr<CFixture> m_Fixture;
    // S: members A (devices DA1, DA2 active) and B (DB1 active, DB2 left);
    // T: A2 (the same person, DA1 active). Device keys as "<space>:<global id>".
    QHash<QString, unsigned int> m_Ids;

    CDBAPI &api() { return m_Fixture->api(); }
    // An unknown key yields 0 instead of failing. init() checks that no seeded id is 0, so a
    // mistyped key cannot pass for a seeded row.
    unsigned int id(const QString &key) const { return m_Ids.value(key); }
    QStringList devices() const { return m_Fixture->rows(devicesQuery()); }
    // Replaces placeholders such as {S} or {A2} with the ids of the current seeding. Expected rows
    // can therefore be written in the _data slots without knowing ids.
    QStringList expected(const QStringList &rows) const { return expand(rows, m_Ids); }
    // Columns are space, member, registration device id, global id, name, last online and status.
    // The order is that of the inserts in init(), and the data slots cut this list by index: 0 and
    // 1 are A's devices, 2 and 3 are B's, 4 is the one in T. A row added or moved here shifts
    // every mid() call that builds expected rows.
    static QStringList seededDevices()
    {
        return {"{S}|{A}|7|DA1|a1|0|0", "{S}|{A}|7|DA2|a2|0|0", "{S}|{B}|7|DB1|b1|0|0",
            "{S}|{B}|7|DB2|b2|0|4", "{T}|{A2}|7|DA1|a1|0|0"};
    }
    // Ordered by ID so that the rows come back in seeding order: alice in S, bob in S, alice in T.
    // The space id tells the two alice rows apart.
    QStringList memberStates() const
    {
        return m_Fixture->rows(
            QStringLiteral("SELECT UserName, SpaceID, UserStatus FROM tbl_user ORDER BY ID"));
    }

private slots:
    // A failed check here makes Qt Test skip the test functions, so they never run against an
    // unusable fixture.
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("dbapidevices");
        QVERIFY(m_Fixture->isValid());
    }

    void cleanupTestCase() { m_Fixture.reset(); }

    // Qt Test calls this before every data row, not just once per test function. A failed check in
    // here skips that row.
    void init()
    {
        const CFixture &f = *m_Fixture;
        QVERIFY(f.clear());
        const QString reg = QStringLiteral("reg.example");
        const unsigned int s = addSpace(f, QStringLiteral("S"));
        const unsigned int t = addSpace(f, QStringLiteral("T"));
        const unsigned int a = addMember(f, s, QStringLiteral("alice"), reg, QStringLiteral("1"), "GA", 1, 0);
        const unsigned int b = addMember(f, s, QStringLiteral("bob"), reg, QStringLiteral("2"), "GB", 1, 0);
        // Same name, registration server, registration id and global id as A, but in space T.
        // Calls that forget to filter by space would touch or count this member as well.
        const unsigned int a2
            = addMember(f, t, QStringLiteral("alice"), reg, QStringLiteral("1"), "GA", 1, 0);
        // Assigning a whole new hash drops the ids of the previous seeding. The device keys are
        // added afterwards because their inserts need the space and member ids.
        m_Ids = {{QStringLiteral("S"), s}, {QStringLiteral("T"), t}, {QStringLiteral("A"), a},
            {QStringLiteral("B"), b}, {QStringLiteral("A2"), a2}};
        m_Ids[QStringLiteral("S:DA1")] = addDevice(f, s, a, "DA1", QStringLiteral("a1"), 0);
        m_Ids[QStringLiteral("S:DA2")] = addDevice(f, s, a, "DA2", QStringLiteral("a2"), 0);
        m_Ids[QStringLiteral("S:DB1")] = addDevice(f, s, b, "DB1", QStringLiteral("b1"), 0);
        m_Ids[QStringLiteral("S:DB2")] = addDevice(f, s, b, "DB2", QStringLiteral("b2"), 4);
        m_Ids[QStringLiteral("T:DA1")] = addDevice(f, t, a2, "DA1", QStringLiteral("a1"), 0);
        for (unsigned int value : m_Ids)
            QVERIFY(value != 0);
        // Checks the starting point itself, so a mistake in seeding shows up here and not as a
        // puzzling difference in a later comparison.
        QCOMPARE(devices(), expected(seededDevices()));
    }

    void globalDeviceIDExists_data()
    {
        QTest::addColumn<QString>("space");
        QTest::addColumn<QByteArray>("globalID");
        // The device key expected, "none", or "multiple".
        QTest::addColumn<QString>("found");
        QTest::newRow("in its space") << "S" << QByteArray("DA1") << "S:DA1";
        QTest::newRow("the same id in another space") << "T" << QByteArray("DA1") << "T:DA1";
        QTest::newRow("not in that space") << "T" << QByteArray("DB1") << "none";
        QTest::newRow("two rows") << "S" << QByteArray("DB1") << "multiple";
    }
    void globalDeviceIDExists()
    {
        QFETCH(QString, space);
        QFETCH(QByteArray, globalID);
        QFETCH(QString, found);
        // The seeding holds DB1 once in S. The ambiguous case is made here by adding a second row
        // with the same space and global id.
        if (found == QLatin1String("multiple"))
            QVERIFY(
                addDevice(*m_Fixture, id(space), id(QStringLiteral("B")), globalID, QStringLiteral("b1"), 0));
        // 4711 is a marker: if it is still there after the call, the call did not write the out
        // parameter. The "none" case relies on this.
        unsigned int deviceID = 4711;
        bool result = false;
        auto e = thrown<Exceptions::CDBAPIException>(
            [&] { result = api().globalDeviceIDExists(id(space), globalID, deviceID); });
        if (found == QLatin1String("multiple")) {
            QVERIFY(e);
            QCOMPARE(e->getPrimaryErrorCode(), 20);
            QCOMPARE(e->getSecondaryErrorCode(), 203);
            QCOMPARE(QString::fromLatin1(e->getSubException()), QStringLiteral("Multiple entries found."));
            // With an exception there is no return value to check, so the comparisons below do not
            // apply.
            return;
        }
        QVERIFY(!e);
        QCOMPARE(result, found != QLatin1String("none"));
        // A miss must return false and also leave the caller's id untouched, so 4711 is expected
        // and not 0.
        QCOMPARE(deviceID, found == QLatin1String("none") ? 4711u : id(found));
    }

    void createOrUpdateDevice_data()
    {
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QByteArray>("globalID");
        QTest::addColumn<bool>("result");
        // The device key expected in the out id: "new", or "none" (left as it was).
        QTest::addColumn<QString>("deviceKey");
        QTest::addColumn<QStringList>("rows");
        const QStringList seeded = seededDevices();
        // The record passed in carries last online 1234 and status 4, yet the stored row must show
        // 0 and 0. On insert these two values are not taken from the record.
        QTest::newRow("new device starts active, never online")
            << "S"
            << "A" << QByteArray("DN") << true << "new" << seeded + QStringList {"{S}|{A}|9|DN|laptop|0|0"};
        // On update everything in the record is taken over: 7 becomes 9, a1 becomes laptop, and
        // last online and status become 1234 and 4. seeded.mid(1) requires the other four rows to
        // be unchanged.
        QTest::newRow("known device of the member")
            << "S"
            << "A" << QByteArray("DA1") << true << "S:DA1"
            << QStringList {"{S}|{A}|9|DA1|laptop|1234|4"} + seeded.mid(1);
        // DA1 exists in S but belongs to A. The call for B returns false, keeps the out id and
        // neither moves the device nor adds a second row.
        QTest::newRow("device of another member") << "S"
                                                  << "B" << QByteArray("DA1") << false << "none" << seeded;
        // DA2 is stored for S only, so in T it counts as new and gets its own row, with 0 and 0 as
        // for any insert.
        QTest::newRow("a global id known only in another space")
            << "T"
            << "A2" << QByteArray("DA2") << true << "new"
            << seeded + QStringList {"{T}|{A2}|9|DA2|laptop|0|0"};
    }
    void createOrUpdateDevice()
    {
        QFETCH(QString, space);
        QFETCH(QString, member);
        QFETCH(QByteArray, globalID);
        QFETCH(bool, result);
        QFETCH(QString, deviceKey);
        QFETCH(QStringList, rows);
        unsigned int deviceID = 4711;
        QCOMPARE(api().createOrUpdateDevice(
                     device(id(space), id(member), globalID, 4, QStringLiteral("laptop"), 1234), deviceID),
            result);
        // Checked for the refused case as well: returning false must not leave a transaction open
        // on the connection.
        QVERIFY(!api().dbConnection().isInTransaction());
        // A new row's id is not known beforehand. As the latest insert it has the highest ID in
        // the table, which is read back here.
        if (deviceKey == QLatin1String("new"))
            QCOMPARE(deviceID, uint(m_Fixture->count(QStringLiteral("SELECT MAX(ID) FROM tbl_device"))));
        else
            QCOMPARE(deviceID, deviceKey == QLatin1String("none") ? 4711u : id(deviceKey));
        QCOMPARE(devices(), expected(rows));
    }

    // A record naming only the device (a member's join carries neither its state nor when it was
    // last online) changes none of the stored values it leaves unset: the device still counts.
    void createOrUpdateDeviceKeepsUnsetValues_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QByteArray>("globalID");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("active");
        const QStringList seeded = seededDevices();
        // Status -1 means that the setter is not called. The stored row must stay exactly as
        // seeded, including name and registration id, and both of A's devices still count as
        // active.
        QTest::newRow("an active device, nothing but its ids")
            << "A" << QByteArray("DA1") << -1 << seeded << 2;
        // Only the status of DB2 changes, from 4 to 0. With DB1 already active, B's count rises
        // from 1 to 2.
        QTest::newRow("a device that left, made active")
            << "B" << QByteArray("DB2") << 0
            << seeded.mid(0, 3) + QStringList {"{S}|{B}|7|DB2|b2|0|0"} + seeded.mid(4) << 2;
    }
    void createOrUpdateDeviceKeepsUnsetValues()
    {
        QFETCH(QString, member);
        QFETCH(QByteArray, globalID);
        QFETCH(int, status);
        QFETCH(QStringList, rows);
        QFETCH(int, active);
        // Filled by hand because device() always sets registration id, last online and status, and
        // this test needs them unset.
        CDBDeviceEntry entry;
        entry.setSpaceID(id(QStringLiteral("S")));
        entry.setUserID(id(member));
        entry.setGlobalID(globalID);
        if (status >= 0)
            entry.setDeviceStatus(uint(status));
        unsigned int deviceID = 0;
        QVERIFY(api().createOrUpdateDevice(entry, deviceID));
        QCOMPARE(deviceID, id(QStringLiteral("S:") + QString::fromLatin1(globalID)));
        QCOMPARE(devices(), expected(rows));
        // Looks for NULL directly in the table, because an unset value written as NULL might not
        // be told apart from a stored one in the row texts.
        QCOMPARE(
            m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_device WHERE LastOnline IS NULL OR "
                                            "DeviceStatus IS NULL")),
            qlonglong(0));
        QCOMPARE(api().getAllActiveDeviceStatusByUserID(entry, false), active);
    }

    // Two rows of the same member share one global id, so there is no single row to update. The
    // call must throw, close its transaction and change nothing.
    void createOrUpdateDeviceWithTwoRows()
    {
        QVERIFY(addDevice(
            *m_Fixture, id(QStringLiteral("S")), id(QStringLiteral("A")), "DA1", QStringLiteral("x"), 0));
        // Taken after the duplicate is inserted, so the comparison at the end covers only what the
        // call itself did.
        const QStringList before = snapshot(*m_Fixture);
        unsigned int deviceID = 0;
        auto e = thrown<Exceptions::CDBAPIException>([&] {
            api().createOrUpdateDevice(
                device(id(QStringLiteral("S")), id(QStringLiteral("A")), "DA1", 4), deviceID);
        });
        QVERIFY(e);
        QCOMPARE(QString::fromLatin1(e->getSubException()), QStringLiteral("Multiple entries found."));
        QVERIFY(!api().dbConnection().isInTransaction());
        QCOMPARE(snapshot(*m_Fixture), before);
    }

    void createOrUpdateDeviceFaultSweep_data()
    {
        QTest::addColumn<QByteArray>("globalID");
        QTest::newRow("new device") << QByteArray("DN");
        QTest::newRow("known device") << QByteArray("DA2");
    }
    // Repeats the call with injected faults, once for the insert path (DN) and once for the update
    // path (DA2).
    void createOrUpdateDeviceFaultSweep()
    {
        QFETCH(QByteArray, globalID);
        const CDBDeviceEntry entry = device(
            id(QStringLiteral("S")), id(QStringLiteral("A")), globalID, 4, QStringLiteral("laptop"), 1234);
        unsigned int deviceID = 0;
        bool result = false;
        int faults = 0;
        faultSweep(
            *m_Fixture, [&] { return api().createOrUpdateDevice(entry, deviceID); }, result, faults);
        // A failed check inside a helper function returns only from the helper. Without this test
        // the code would go on and compare results of a sweep that has already failed.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(result);
        // Guards the sweep itself: with no or too few faults injected it would pass without having
        // tested much.
        QVERIFY(faults >= 4);
        // The id handed out at the end must belong to a row that is really stored.
        QCOMPARE(m_Fixture->rows(devicesQuery(QStringLiteral("WHERE ID = %1").arg(deviceID))).size(), 1);
    }

    void statusUpdates_data()
    {
        QTest::addColumn<bool>("allOfMember");
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QByteArray>("globalID");
        QTest::addColumn<QStringList>("rows");
        // The seeded devices and one of B's without a global id.
        const QStringList seeded = seededDevices();
        // This row is inserted by the test after the seeding, so it comes last in every expected
        // list.
        const QString noID = QStringLiteral("{S}|{B}|7||e|0|0");
        QTest::newRow("one device by global id")
            << false << "S"
            << "A" << QByteArray("DA1")
            << QStringList {"{S}|{A}|7|DA1|a1|0|5"} + seeded.mid(1) + QStringList {noID};
        // DA1 is stored in both spaces. Only the row in T, at index 4, turns to 5, while the one
        // in S at index 0 stays 0.
        QTest::newRow("by global id, in its space only")
            << false << "T"
            << "A2" << QByteArray("DA1") << seeded.mid(0, 4) + QStringList {"{T}|{A2}|7|DA1|a1|0|5", noID};
        // A stored row without global id exists for this very member, so a plain comparison of
        // empty with empty could hit it. Nothing may change, and the call still has to return
        // true.
        QTest::newRow("empty global id names no device")
            << false << "S"
            << "B" << QByteArray("") << seeded + QStringList {noID};
        // DB2 had already left with status 4 and is set to 5 too: the update does not look at the
        // earlier state. The row without global id is included, since the member decides here and
        // not the global id.
        QTest::newRow("every device of a member") << true << "S"
                                                  << "B" << QByteArray()
                                                  << seeded.mid(0, 2)
                + QStringList {"{S}|{B}|7|DB1|b1|0|5", "{S}|{B}|7|DB2|b2|0|5", "{T}|{A2}|7|DA1|a1|0|0",
                    "{S}|{B}|7||e|0|5"};
    }
    void statusUpdates()
    {
        QFETCH(bool, allOfMember);
        QFETCH(QString, space);
        QFETCH(QString, member);
        QFETCH(QByteArray, globalID);
        QFETCH(QStringList, rows);
        QVERIFY(addDevice(
            *m_Fixture, id(QStringLiteral("S")), id(QStringLiteral("B")), "", QStringLiteral("e"), 0));
        // The record also carries registration id 9, no name and last online 0. The expected rows
        // keep 7 and their names, so these calls may write nothing but the status.
        const CDBDeviceEntry entry = device(id(space), id(member), globalID, 5);
        QVERIFY(
            allOfMember ? api().updateAllDevicesForUser(entry) : api().updateDeviceStatusByGlobalID(entry));
        QCOMPARE(devices(), expected(rows));
    }

    void getAllActiveDeviceStatusByUserID_data()
    {
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("member");
        QTest::addColumn<int>("active");
        QTest::newRow("two active") << "S"
                                    << "A" << 2;
        QTest::newRow("one active, one left") << "S"
                                              << "B" << 1;
        // The person has three active devices over both spaces, but A2 in T has one.
        QTest::newRow("in its space only") << "T"
                                           << "A2" << 1;
        // A's id belongs to S. Combined with space T it matches no device, and the result is 0,
        // not an error.
        QTest::newRow("member of another space") << "T"
                                                 << "A" << 0;
    }
    void getAllActiveDeviceStatusByUserID()
    {
        QFETCH(QString, space);
        QFETCH(QString, member);
        QFETCH(int, active);
        const CDBDeviceEntry entry = device(id(space), id(member), QByteArray(), 0);
        // Both values of the flag must give the same number for the same data.
        QCOMPARE(api().getAllActiveDeviceStatusByUserID(entry, false), active);
        QCOMPARE(api().getAllActiveDeviceStatusByUserID(entry, true), active);
    }

    // A device change reaches the member's own state only when no active device is left. The cases
    // vary which devices are hit and whether the member record can be matched.
    void updateDeviceAndUserStatus_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QByteArray>("memberGlobalID");
        QTest::addColumn<QByteArray>("deviceGlobalID");
        QTest::addColumn<unsigned int>("status");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("states");
        const QStringList seeded = seededDevices();
        const QStringList states = {"alice|{S}|0", "bob|{S}|0", "alice|{T}|0"};
        // DB2 has already left, so once DB1 goes to 4 the count is 0 and bob himself becomes 4.
        QTest::newRow("the last active device leaves")
            << "B" << QByteArray("GB") << QByteArray("DB1") << 4u << true << 0
            << seeded.mid(0, 2) + QStringList {"{S}|{B}|7|DB1|b1|0|4"} + seeded.mid(3)
            << QStringList {"alice|{S}|0", "bob|{S}|4", "alice|{T}|0"};
        // DA2 stays active, so the count is 1 and alice keeps state 0 although the member record
        // passed in carries 4.
        QTest::newRow("another device stays active")
            << "A" << QByteArray("GA") << QByteArray("DA1") << 4u << true << 1
            << QStringList {"{S}|{A}|7|DA1|a1|0|4"} + seeded.mid(1) << states;
        // Without a device global id the update covers all of A's devices in S. The count drops
        // from 2 to 0 and alice becomes 5 there, while her member row and device in T stay 0.
        QTest::newRow("kicked: every device of the member in the space")
            << "A" << QByteArray("GA") << QByteArray() << 5u << true << 0
            << QStringList {"{S}|{A}|7|DA1|a1|0|5", "{S}|{A}|7|DA2|a2|0|5"} + seeded.mid(2)
            << QStringList {"alice|{S}|5", "bob|{S}|0", "alice|{T}|0"};
        // The device is updated and the count is 0, but no member row changes because the record
        // does not say which member is meant. The call still returns true.
        QTest::newRow("member record without global id")
            << "B" << QByteArray() << QByteArray("DB1") << 4u << true << 0
            << seeded.mid(0, 2) + QStringList {"{S}|{B}|7|DB1|b1|0|4"} + seeded.mid(3) << states;
        // DA1 belongs to A, so nothing is written and the result is false. The count is filled in
        // all the same: 1, for B's active DB1.
        QTest::newRow("a device of another member")
            << "B" << QByteArray("GB") << QByteArray("DA1") << 4u << false << 1 << seeded << states;
    }
    void updateDeviceAndUserStatus()
    {
        QFETCH(QString, member);
        QFETCH(QByteArray, memberGlobalID);
        QFETCH(QByteArray, deviceGlobalID);
        QFETCH(unsigned int, status);
        QFETCH(bool, result);
        QFETCH(int, count);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, states);
        CDBUserEntry user;
        user.setSpaceID(id(QStringLiteral("S")));
        // A null global id is left unset in the record, which is the case of the member record
        // without global id.
        if (!memberGlobalID.isNull())
            user.setGlobalID(memberGlobalID);
        user.setUserStatus(status);
        // No case expects 4711, so the call has to write the count even when it returns false.
        int active = 4711;
        QCOMPARE(api().updateDeviceAndUserStatus(
                     user, device(id(QStringLiteral("S")), id(member), deviceGlobalID, status), active),
            result);
        QCOMPARE(active, count);
        QVERIFY(!api().dbConnection().isInTransaction());
        QCOMPARE(devices(), expected(rows));
        QCOMPARE(memberStates(), expected(states));
    }

    void updateDeviceAndUserStatusFaultSweep_data()
    {
        QTest::addColumn<QByteArray>("deviceGlobalID");
        QTest::addColumn<unsigned int>("status");
        QTest::newRow("leaving") << QByteArray("DB1") << 4u;
        QTest::newRow("kicked") << QByteArray() << 5u;
    }
    // Uses B because DB1 is its only active device: both leaving and being kicked bring the count
    // to 0, so the device update and the member update are both part of the swept call.
    void updateDeviceAndUserStatusFaultSweep()
    {
        QFETCH(QByteArray, deviceGlobalID);
        QFETCH(unsigned int, status);
        CDBUserEntry user;
        user.setSpaceID(id(QStringLiteral("S")));
        user.setGlobalID("GB");
        user.setUserStatus(status);
        const CDBDeviceEntry entry
            = device(id(QStringLiteral("S")), id(QStringLiteral("B")), deviceGlobalID, status);
        // Starts at -1 so that the 0 expected below must have been written by the call.
        int active = -1;
        bool result = false;
        int faults = 0;
        faultSweep(
            *m_Fixture, [&] { return api().updateDeviceAndUserStatus(user, entry, active); }, result, faults);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(result);
        QVERIFY(faults >= 4);
        QCOMPARE(active, 0);
        QCOMPARE(memberStates(),
            expected({"alice|{S}|0", QStringLiteral("bob|{S}|%1").arg(status), "alice|{T}|0"}));
    }

    void keys()
    {
        CDBKeyEntry key;
        key.setDeviceName(QStringLiteral("Desk"));
        key.setCreationTime(1600000000000.0);
        key.setData(QByteArray("secret-key-bytes"));
        QVERIFY(!api().keyExists(QStringLiteral("Desk")));
        QVERIFY(api().insertKeyEntry(key));
        // The creation time is compared inside SQL and yields 1 when equal. This avoids depending
        // on how a number of this size is turned into text.
        QCOMPARE(m_Fixture->rows(
                     QStringLiteral("SELECT DeviceName, CreationTime = 1600000000000, Data FROM tbl_key")),
            QStringList {QStringLiteral("Desk|1|secret-key-bytes")});
        QVERIFY(api().keyExists(QStringLiteral("Desk")));
        QVERIFY(!api().keyExists(QStringLiteral("Laptop")));

        // Device names compare ignoring letter case.
        {
            bool found = false;
            auto e = thrown([&] { found = api().keyExists(QStringLiteral("DESK")); });
            QVERIFY(!e);
            // The expected failure is announced only if the column really compares
            // case-sensitively. Announcing it without that condition would turn a passing check
            // into a failure. Continue lets the rest of the test run.
            if (!ignoresCase(*m_Fixture, "tbl_key", "DeviceName"))
                QEXPECT_FAIL("", "the schema still compares device names byte-exact", Continue);
            QVERIFY(found);
        }

        // Inserting the same name again succeeds, so insertKeyEntry() does not keep names unique.
        // The duplicate is noticed only on look-up, where keyExists() throws instead of returning
        // true.
        QVERIFY(api().insertKeyEntry(key));
        auto e = thrown<Exceptions::CDBAPIException>([&] { api().keyExists(QStringLiteral("Desk")); });
        QVERIFY(e);
        QCOMPARE(e->getPrimaryErrorCode(), 20);
        QCOMPARE(QString::fromLatin1(e->getSubException()), QStringLiteral("Multiple entries found."));
    }

    void keyDataNeverLogged()
    {
        CDBKeyEntry key;
        key.setDeviceName(QStringLiteral("Desk"));
        key.setCreationTime(1600000000000.0);
        key.setData(QByteArray("secret-key-bytes"));
        CDBConnection &connection = api().dbConnection();
        // Makes just the key insert fail. For other statements the hook returns an empty
        // QSqlError, which means no error.
        connection.setFaultHook([](const QString &statement, int) {
            return statement.startsWith(QLatin1String("INSERT INTO tbl_key"))
                ? QSqlError(QStringLiteral("injected"), QStringLiteral("injected fault"),
                    QSqlError::StatementError, QStringLiteral("1064"))
                : QSqlError();
        });
        // Capturing starts right before the failing call, so the log checked below includes what
        // that call writes.
        TestSupport::LogCapture log;
        auto e = thrown([&] { api().insertKeyEntry(key); });
        // The hook is removed before the first check: a failing QVERIFY leaves the function at
        // once, and the hook would then stay on the connection for later statements.
        connection.setFaultHook(CDBConnection::FaultHook());
        QVERIFY(e);
        // Shows that the failed statement was logged at all. Without this, the two checks for the
        // absence of the key data would also pass on an empty log.
        QVERIFY(log.contains(QStringLiteral("INSERT INTO tbl_key")));
        QVERIFY(!log.contains(QStringLiteral("secret-key-bytes")));
        // Binary data may be printed as hex, so that form must be absent too.
        QVERIFY(!log.contains(QString::fromLatin1(QByteArray("secret-key-bytes").toHex())));
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_key")), 0);
    }
};

// Creates a main() with a QCoreApplication, so no display is needed. The .moc include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDBAPIDevices)
#include "tst_dbapidevices.moc"
