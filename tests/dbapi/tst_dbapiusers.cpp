// Members of the spaces: look-ups, state and rights changes, recording and
// invitations, removal of members that never joined, administrator counts.
#include "DBAPIMemberTestSupport.h"
#include "dbapi/CDBDeviceEntry.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBUserEntry.h"
#include "spaceTypes/CRightMap.h"

#include <QtTest>

using DBAPITest::CFixture;
using TestSupport::thrown;
using namespace DBAPIMemberTest;

namespace {

const unsigned int cAdmin = 2047;
const char *const cNull = "~";

// A record from test columns: "~" is a null value.
CDBUserEntry record(unsigned int spaceID, const QString &userName, const QString &regServerName,
    const QByteArray &globalID, unsigned int userStatus = 0, unsigned int userType = 1)
{
    CDBUserEntry entry;
    entry.setSpaceID(spaceID);
    if (userName != QLatin1String(cNull))
        entry.setUserName(userName);
    if (regServerName != QLatin1String(cNull))
        entry.setRegServerName(regServerName);
    if (globalID != cNull)
        entry.setGlobalID(globalID);
    entry.setUserType(userType);
    entry.setUserStatus(userStatus);
    return entry;
}

QString nullable(const QString &text)
{
    return text == QLatin1String(cNull) ? QString() : text;
}

} // namespace

class TestDBAPIUsers : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;
    // Seeded keys by name: spaces S and T, members A ... Z (see init).
    QHash<QString, unsigned int> m_Ids;

    CDBAPI &api() { return m_Fixture->api(); }
    unsigned int id(const QString &name) const { return m_Ids.value(name); }
    QStringList users(const QString &where = QString()) const { return m_Fixture->rows(usersQuery(where)); }
    QStringList memberRow(unsigned int userID) const
    {
        return users(QStringLiteral("WHERE ID = %1").arg(userID));
    }
    QStringList metasOf(unsigned int userID) const
    {
        return m_Fixture->rows(metasQuery(QStringLiteral("WHERE UserID = %1").arg(userID)));
    }
    QStringList expected(const QStringList &rows, unsigned int newID = 0) const
    {
        QHash<QString, unsigned int> ids = m_Ids;
        ids.insert(QStringLiteral("new"), newID);
        return expand(rows, ids);
    }
    bool namesIgnoreCase() const
    {
        return ignoresCase(*m_Fixture, "tbl_user", "UserName")
            && ignoresCase(*m_Fixture, "tbl_user", "RegServerName");
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("dbapiusers");
        QVERIFY(m_Fixture->isValid());
    }

    void cleanupTestCase() { m_Fixture.reset(); }

    // Space S (local member A, no owner yet) and space T.
    //   S: A alice (admin, active, profile e-mail), B bob (invited, store-and-forward address),
    //      C e-mail invitee without account, D "Dave" on "Reg.Example", E with empty name and id
    //      (declined, an empty profile e-mail), G gina (invited, also in T), I e-mail invitee with
    //      a profile e-mail, J jack (invited, no metadata), K kim (kicked, known in T)
    //   T: F alice, G2 gina, K2 kim
    //   detached: Z zoe, Z2 bob
    void init()
    {
        const CFixture &f = *m_Fixture;
        QVERIFY(f.clear());
        m_Ids.clear();
        const QString reg = QStringLiteral("reg.example");
        m_Ids[QStringLiteral("S")] = addSpace(f, QStringLiteral("S"));
        m_Ids[QStringLiteral("T")] = addSpace(f, QStringLiteral("T"));
        const unsigned int s = id(QStringLiteral("S"));
        const unsigned int t = id(QStringLiteral("T"));
        QVERIFY(s && t);
        m_Ids[QStringLiteral("A")]
            = addMember(f, s, QStringLiteral("alice"), reg, QStringLiteral("11"), "GA", cAdmin, 0);
        m_Ids[QStringLiteral("B")]
            = addMember(f, s, QStringLiteral("bob"), reg, QStringLiteral("12"), "GB", 3, 2);
        m_Ids[QStringLiteral("C")] = addMember(f, s, QString(), reg, QString(), QByteArray(), 1, 1);
        m_Ids[QStringLiteral("D")] = addMember(
            f, s, QStringLiteral("Dave"), QStringLiteral("Reg.Example"), QStringLiteral("14"), "GD", 1, 0);
        m_Ids[QStringLiteral("E")] = addMember(f, s, QLatin1String(""), reg, QStringLiteral("0"), "", 0, 3);
        m_Ids[QStringLiteral("G")]
            = addMember(f, s, QStringLiteral("gina"), reg, QStringLiteral("16"), "GG", 1, 2);
        m_Ids[QStringLiteral("I")] = addMember(f, s, QString(), reg, QString(), QByteArray(), 1, 1);
        m_Ids[QStringLiteral("J")]
            = addMember(f, s, QStringLiteral("jack"), reg, QStringLiteral("18"), "GJ", 1, 2);
        m_Ids[QStringLiteral("K")]
            = addMember(f, s, QStringLiteral("kim"), reg, QStringLiteral("19"), "GK", 1, 5);
        m_Ids[QStringLiteral("F")]
            = addMember(f, t, QStringLiteral("alice"), reg, QStringLiteral("11"), "GA", 1, 0);
        m_Ids[QStringLiteral("G2")]
            = addMember(f, t, QStringLiteral("gina"), reg, QStringLiteral("16"), "GG", 1, 0);
        m_Ids[QStringLiteral("K2")]
            = addMember(f, t, QStringLiteral("kim"), reg, QStringLiteral("19"), "GK", 1, 0);
        m_Ids[QStringLiteral("Z")]
            = addMember(f, 0, QStringLiteral("zoe"), reg, QStringLiteral("0"), "", 0, 0);
        m_Ids[QStringLiteral("Z2")]
            = addMember(f, 0, QStringLiteral("bob"), reg, QStringLiteral("0"), "", 0, 0);
        for (auto it = m_Ids.constBegin(); it != m_Ids.constEnd(); ++it)
            QVERIFY2(it.value() != 0 || it.key() == QLatin1String("new"), qPrintable(it.key()));
        QVERIFY(addMeta(f, id(QStringLiteral("A")), s, QStringLiteral("QV_USERPROFILE"),
            QStringLiteral("Email"), QStringLiteral("alice@example.org")));
        QVERIFY(addMeta(f, id(QStringLiteral("B")), s, QStringLiteral("QV_STOREFORWARD"),
            QStringLiteral("SFEmail"), QStringLiteral("bob@sf.example")));
        QVERIFY(addMeta(f, id(QStringLiteral("C")), s, QStringLiteral("QV_STOREFORWARD"),
            QStringLiteral("SFEmail"), QStringLiteral("carol@sf.example")));
        QVERIFY(addMeta(f, id(QStringLiteral("E")), s, QStringLiteral("QV_USERPROFILE"),
            QStringLiteral("Email"), QLatin1String("")));
        QVERIFY(addMeta(f, id(QStringLiteral("G")), s, QStringLiteral("QV_USERPROFILE"),
            QStringLiteral("Nick"), QStringLiteral("gi")));
        QVERIFY(addMeta(f, id(QStringLiteral("I")), s, QStringLiteral("QV_USERPROFILE"),
            QStringLiteral("Email"), QStringLiteral("ivy@example.org")));
        QVERIFY(addMeta(f, id(QStringLiteral("K")), s, QStringLiteral("QV_USERPROFILE"),
            QStringLiteral("Email"), QStringLiteral("kim@example.org")));
        QVERIFY(f.exec(QStringLiteral("UPDATE tbl_space SET LocalUser = %1, SyncStatus = 3 WHERE ID = %2")
                           .arg(id(QStringLiteral("A")))
                           .arg(s)));
    }

    // ---- look-ups ------------------------------------------------------------------------

    void userExists_data()
    {
        QTest::addColumn<QString>("space");
        QTest::addColumn<QByteArray>("globalID");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("regServerName");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("oldSFEmail");
        QTest::addColumn<QString>("sfEmail");
        QTest::addColumn<bool>("forUpdate");
        // A member's name, "none", or "multiple" for the exception.
        QTest::addColumn<QString>("found");
        QTest::addColumn<bool>("needsCaseInsensitiveNames");
        const QString reg = QStringLiteral("reg.example");
        const QString n = QLatin1String(cNull);
        QTest::newRow("by global id")
            << "S" << QByteArray("GA") << n << n << n << n << n << false << "A" << false;
        QTest::newRow("by profile e-mail")
            << "S" << QByteArray(cNull) << n << n << "alice@example.org" << n << n << false << "A" << false;
        QTest::newRow("by replaced store-and-forward address")
            << "S" << QByteArray(cNull) << n << n << n << "bob@sf.example" << n << false << "B" << false;
        QTest::newRow("by store-and-forward address")
            << "S" << QByteArray(cNull) << n << n << n << n << "carol@sf.example" << false << "C" << false;
        QTest::newRow("by account") << "S" << QByteArray(cNull) << "alice" << reg << n << n << n << false
                                    << "A" << false;
        QTest::newRow("account of another server")
            << "S" << QByteArray(cNull) << "alice"
            << "other.example" << n << n << n << false << "none" << false;
        QTest::newRow("one row matched two ways") << "S" << QByteArray("GA") << "alice" << reg
                                                  << "alice@example.org" << n << n << true << "A" << false;
        QTest::newRow("two rows") << "S" << QByteArray("GA") << n << n << n << n << "carol@sf.example"
                                  << false << "multiple" << false;
        QTest::newRow("two rows, locking form") << "S" << QByteArray("GA") << n << n << n << n
                                                << "carol@sf.example" << true << "multiple" << false;
        QTest::newRow("empty global id never matches")
            << "S" << QByteArray("") << n << n << n << n << n << false << "none" << false;
        QTest::newRow("empty user name never matches")
            << "S" << QByteArray(cNull) << "" << reg << n << n << n << false << "none" << false;
        QTest::newRow("empty e-mail never matches") << "S" << QByteArray(cNull) << n << n << ""
                                                    << ""
                                                    << "" << false << "none" << false;
        QTest::newRow("a member of another space")
            << "T" << QByteArray("GB") << n << n << n << n << n << false << "none" << false;
        QTest::newRow("locking form")
            << "T" << QByteArray("GA") << n << n << n << n << n << true << "F" << false;
        QTest::newRow("account in another letter case")
            << "S" << QByteArray(cNull) << "dave"
            << "reg.example" << n << n << n << false << "D" << true;
    }
    void userExists()
    {
        QFETCH(QString, space);
        QFETCH(QByteArray, globalID);
        QFETCH(QString, userName);
        QFETCH(QString, regServerName);
        QFETCH(QString, email);
        QFETCH(QString, oldSFEmail);
        QFETCH(QString, sfEmail);
        QFETCH(bool, forUpdate);
        QFETCH(QString, found);
        QFETCH(bool, needsCaseInsensitiveNames);
        const CDBUserEntry entry = record(id(space), userName, regServerName, globalID);
        unsigned int userID = 4711;
        bool result = false;
        auto e = thrown<Exceptions::CDBAPIException>([&] {
            result = api().userExists(
                entry, nullable(email), nullable(oldSFEmail), nullable(sfEmail), userID, forUpdate);
        });
        if (found == QLatin1String("multiple")) {
            QVERIFY(e);
            QCOMPARE(e->getPrimaryErrorCode(), 20);
            QCOMPARE(e->getSecondaryErrorCode(), 203);
            QCOMPARE(QString::fromLatin1(e->getSubException()), QStringLiteral("Multiple entries found."));
            QCOMPARE(userID, 4711u);
            return;
        }
        QVERIFY(!e);
        if (needsCaseInsensitiveNames && !namesIgnoreCase())
            QEXPECT_FAIL("", "the schema still compares member names byte-exact", Abort);
        QCOMPARE(result, found != QLatin1String("none"));
        QCOMPARE(userID, found == QLatin1String("none") ? 4711u : id(found));
    }

    void userExistsInAllSpaces_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("exists");
        QTest::newRow("global id in another space") << "G"
                                                    << "" << true;
        QTest::newRow("account detached") << "B"
                                          << "" << true;
        QTest::newRow("only itself") << "J"
                                     << "" << false;
        QTest::newRow("profile e-mail of another row") << "J"
                                                       << "kim@example.org" << true;
        QTest::newRow("store-and-forward address of another row") << "J"
                                                                  << "carol@sf.example" << true;
        QTest::newRow("its own e-mail only") << "I"
                                             << "ivy@example.org" << false;
    }
    void userExistsInAllSpaces()
    {
        QFETCH(QString, member);
        QFETCH(QString, email);
        QFETCH(bool, exists);
        const QStringList row = memberRow(id(member)).value(0).split(QLatin1Char('|'));
        CDBUserEntry entry
            = record(id(QStringLiteral("S")), row.value(2), row.value(3), row.value(5).toLatin1());
        entry.setID(id(member));
        QCOMPARE(api().userExistsInAllSpaces(entry, email), exists);
    }

    void ownerExists_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("exists");
        QTest::newRow("no owner") << "0" << false;
        QTest::newRow("owner unknown") << "NULL" << false;
        QTest::newRow("owner set") << "7" << true;
    }
    void ownerExists()
    {
        QFETCH(QString, owner);
        QFETCH(bool, exists);
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_space SET SpaceOwner = %1 WHERE ID = %2")
                                    .arg(owner)
                                    .arg(id(QStringLiteral("S")))));
        QCOMPARE(api().ownerExists(id(QStringLiteral("S"))), exists);
        QVERIFY(!api().ownerExists(id(QStringLiteral("S")) + 1000));
    }

    // ---- changes of a row --------------------------------------------------------------------

    void statusUpdates_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("space");
        QTest::addColumn<QByteArray>("globalID");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("regServerName");
        // The members whose state becomes 4.
        QTest::addColumn<QStringList>("changed");
        QTest::addColumn<bool>("needsCaseInsensitiveNames");
        const QString n = QLatin1String(cNull);
        const QString reg = QStringLiteral("reg.example");
        QTest::newRow("by global id") << "globalID"
                                      << "S" << QByteArray("GB") << n << n << QStringList {"B"} << false;
        QTest::newRow("by global id, in its space only")
            << "globalID"
            << "T" << QByteArray("GG") << n << n << QStringList {"G2"} << false;
        QTest::newRow("by empty global id") << "globalID"
                                            << "S" << QByteArray("") << n << n << QStringList() << false;
        QTest::newRow("by unknown global id") << "globalID"
                                              << "S" << QByteArray("GX") << n << n << QStringList() << false;
        QTest::newRow("by account") << "userName"
                                    << "S" << QByteArray(cNull) << "bob" << reg << QStringList {"B"} << false;
        QTest::newRow("by empty user name")
            << "userName"
            << "S" << QByteArray(cNull) << "" << reg << QStringList() << false;
        QTest::newRow("by account, active member too")
            << "userName"
            << "S" << QByteArray(cNull) << "alice" << reg << QStringList {"A"} << false;
        QTest::newRow("sparing the active: active member")
            << "exceptActive"
            << "S" << QByteArray(cNull) << "alice" << reg << QStringList() << false;
        QTest::newRow("sparing the active: invited member")
            << "exceptActive"
            << "S" << QByteArray(cNull) << "gina" << reg << QStringList {"G"} << false;
        QTest::newRow("by account in another letter case") << "userName"
                                                           << "S" << QByteArray(cNull) << "dave"
                                                           << "reg.example" << QStringList {"D"} << true;
        QTest::newRow("sparing the active, another letter case")
            << "exceptActive"
            << "S" << QByteArray(cNull) << "KIM"
            << "REG.EXAMPLE" << QStringList {"K"} << true;
    }
    void statusUpdates()
    {
        QFETCH(QString, operation);
        QFETCH(QString, space);
        QFETCH(QByteArray, globalID);
        QFETCH(QString, userName);
        QFETCH(QString, regServerName);
        QFETCH(QStringList, changed);
        QFETCH(bool, needsCaseInsensitiveNames);
        QStringList expectedRows = users();
        for (const QString &name : changed) {
            const QString row = memberRow(id(name)).value(0);
            expectedRows.replace(expectedRows.indexOf(row),
                row.left(row.lastIndexOf(QLatin1Char('|')) + 1) + QLatin1Char('4'));
        }
        const CDBUserEntry entry = record(id(space), userName, regServerName, globalID, 4);
        bool result = false;
        if (operation == QLatin1String("globalID"))
            result = api().updateUserStatusByGlobalID(entry);
        else if (operation == QLatin1String("userName"))
            result = api().updateUserStatusByUserName(entry);
        else
            result = api().updateUserStatusByUserNameExceptActive(entry);
        QVERIFY(result);
        if (needsCaseInsensitiveNames && !namesIgnoreCase())
            QEXPECT_FAIL("", "the schema still compares member names byte-exact", Abort);
        QCOMPARE(users(), expectedRows);
    }

    void updateUserEntry()
    {
        const unsigned int s = id(QStringLiteral("S"));
        // A null global id and account id are written as NULL; the state stays.
        CDBUserEntry entry = record(s, QStringLiteral("bobby"), QStringLiteral("reg2.example"), cNull, 0, 9);
        unsigned int userID = id(QStringLiteral("B"));
        QVERIFY(api().updateUserEntry(entry, userID));
        QCOMPARE(memberRow(userID), expected({"{B}|{S}|bobby|reg2.example|~|~|9|2"}));
        // A row of another space is not touched, and that is no failure.
        const QStringList before = users();
        entry.setSpaceID(id(QStringLiteral("T")));
        QVERIFY(api().updateUserEntry(entry, userID));
        QCOMPARE(users(), before);
    }

    void updateUserEntryUserType_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("space");
        QTest::addColumn<unsigned int>("type");
        QTest::addColumn<bool>("throws");
        QTest::newRow("new type") << "B"
                                  << "S" << 5u << false;
        QTest::newRow("the type it has") << "A"
                                         << "S" << cAdmin << false;
        QTest::newRow("member of another space") << "B"
                                                 << "T" << 5u << true;
        QTest::newRow("unknown member") << "none"
                                        << "S" << 5u << true;
    }
    void updateUserEntryUserType()
    {
        QFETCH(QString, member);
        QFETCH(QString, space);
        QFETCH(unsigned int, type);
        QFETCH(bool, throws);
        const QStringList before = users();
        const unsigned int userID = member == QLatin1String("none") ? 999999 : id(member);
        bool result = false;
        auto e = thrown<Exceptions::CDBAPIException>(
            [&] { result = api().updateUserEntryUserType(userID, id(space), type); });
        if (throws) {
            QVERIFY(e);
            QCOMPARE(e->getPrimaryErrorCode(), 20);
            QCOMPARE(e->getSecondaryErrorCode(), 205);
            QCOMPARE(
                QString::fromLatin1(e->getSubException()), QStringLiteral("No or multiple entries found."));
            QVERIFY(QString::fromUtf8(e->getExceptionMessage())
                        .contains(QStringLiteral("\nQuery: UPDATE tbl_user")));
            QCOMPARE(users(), before);
            return;
        }
        QVERIFY(!e);
        QVERIFY(result);
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT UserType FROM tbl_user WHERE ID = %1").arg(userID)),
            qlonglong(type));
    }

    void deleteZeroSpaceUsers()
    {
        // Only the detached rows of that account go.
        QVERIFY(api().deleteZeroSpaceUsers(
            record(0, QStringLiteral("bob"), QStringLiteral("reg.example"), cNull)));
        QCOMPARE(users(QStringLiteral("WHERE SpaceID = 0")), expected({"{Z}|0|zoe|reg.example|0||0|0"}));
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_user WHERE UserName = 'bob'")), 1);
        QVERIFY(api().deleteZeroSpaceUsers(
            record(0, QStringLiteral("bob"), QStringLiteral("reg.example"), cNull)));
    }

    // ---- recording members -------------------------------------------------------------------

    void createOrUpdateUser_data()
    {
        QTest::addColumn<QByteArray>("globalID");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<unsigned int>("status");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("oldSFEmail");
        QTest::addColumn<QString>("sfEmail");
        QTest::addColumn<bool>("noOwnerUpdate");
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QStringList>("metas");
        QTest::addColumn<QString>("owner");
        const QString n = QLatin1String(cNull);
        QTest::newRow("new member becomes the owner")
            << QByteArray("GN") << "nina" << 0u << "nina@example.org" << n << "nina@sf.example" << false
            << QStringList {"{new}|{S}|nina|reg.example|31|GN|6|0"}
            << QStringList {"{new}|{S}|QV_USERPROFILE|Email|nina@example.org",
                   "{new}|{S}|QV_STOREFORWARD|SFEmail|nina@sf.example"}
            << "{new}";
        QTest::newRow("new member, owner left to others")
            << QByteArray("GN") << "nina" << 0u << n << n << n << true
            << QStringList {"{new}|{S}|nina|reg.example|31|GN|6|0"} << QStringList() << "0";
        QTest::newRow("new member without global id is not made owner")
            << QByteArray(cNull) << "nina" << 0u << n << n << n << false
            << QStringList {"{new}|{S}|nina|reg.example|31|~|6|0"} << QStringList() << "0";
        QTest::newRow("new member replaces its detached row")
            << QByteArray("GZ") << "zoe" << 0u << n << n << n << true
            << QStringList {"{new}|{S}|zoe|reg.example|31|GZ|6|0"} << QStringList() << "0";
        QTest::newRow("known member by global id")
            << QByteArray("GB") << "bobby" << 0u << "bob@example.org" << n << n << false
            << QStringList {"{B}|{S}|bobby|reg.example|31|GB|6|0"}
            << QStringList {"{B}|{S}|QV_STOREFORWARD|SFEmail|bob@sf.example",
                   "{B}|{S}|QV_USERPROFILE|Email|bob@example.org"}
            << "0";
        QTest::newRow("known member: replaced address removed, new one not stored")
            << QByteArray(cNull) << "bob" << 4u << n << "bob@sf.example"
            << "bob@new.example" << false << QStringList {"{B}|{S}|bob|reg.example|31|GB|6|4"}
            << QStringList() << "0";
        QTest::newRow("known member without global id or account keeps its state")
            << QByteArray(cNull) << n << 4u << n << n << "carol@sf.example" << true
            << QStringList {"{C}|{S}|~|reg.example|31|~|1|1"}
            << QStringList {"{C}|{S}|QV_STOREFORWARD|SFEmail|carol@sf.example"} << "0";
    }
    void createOrUpdateUser()
    {
        QFETCH(QByteArray, globalID);
        QFETCH(QString, userName);
        QFETCH(unsigned int, status);
        QFETCH(QString, email);
        QFETCH(QString, oldSFEmail);
        QFETCH(QString, sfEmail);
        QFETCH(bool, noOwnerUpdate);
        QFETCH(QStringList, row);
        QFETCH(QStringList, metas);
        QFETCH(QString, owner);
        CDBUserEntry entry
            = record(id(QStringLiteral("S")), userName, QStringLiteral("reg.example"), globalID, status, 6);
        entry.setRegServerUserID(31);
        const int before = int(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_user")));
        unsigned int userID = 0;
        QVERIFY(api().createOrUpdateUser(
            entry, nullable(email), nullable(oldSFEmail), nullable(sfEmail), noOwnerUpdate, userID));
        QVERIFY(userID != 0);
        QVERIFY(!api().dbConnection().isInTransaction());
        QCOMPARE(memberRow(userID), expected(row, userID));
        QCOMPARE(metasOf(userID), expected(metas, userID));
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT SpaceOwner FROM tbl_space WHERE ID = %1")
                                      .arg(id(QStringLiteral("S")))),
            expected({owner}, userID).first().toLongLong());
        // A new member adds one row; its detached row of the same account goes.
        const bool isNew = !m_Ids.values().contains(userID);
        const int removed = userName == QLatin1String("zoe") ? 1 : 0;
        QCOMPARE(int(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_user"))),
            before + (isNew ? 1 : 0) - removed);
    }

    void createOrUpdateUserWithTwoMatches()
    {
        // Global id of A, store-and-forward address of C: nothing is written.
        const QStringList before = snapshot(*m_Fixture);
        CDBUserEntry entry = record(id(QStringLiteral("S")), cNull, cNull, "GA");
        unsigned int userID = 0;
        auto e = thrown<Exceptions::CDBAPIException>([&] {
            api().createOrUpdateUser(
                entry, QString(), QString(), QStringLiteral("carol@sf.example"), false, userID);
        });
        QVERIFY(e);
        QCOMPARE(QString::fromLatin1(e->getSubException()), QStringLiteral("Multiple entries found."));
        QCOMPARE(userID, 0u);
        QVERIFY(!api().dbConnection().isInTransaction());
        QCOMPARE(snapshot(*m_Fixture), before);
    }

    void createOrUpdateUserInCallersTransaction()
    {
        // Joined: neither committed nor rolled back here.
        CDBConnection &c = api().dbConnection();
        c.startTransaction();
        unsigned int userID = 0;
        QVERIFY(api().createOrUpdateUser(
            record(id(QStringLiteral("S")), QStringLiteral("nina"), QStringLiteral("reg.example"), "GN"),
            QString(), QString(), QString(), false, userID));
        QVERIFY(c.isInTransaction());
        QCOMPARE(
            m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_user WHERE UserName = 'nina'")), 0);
        c.rollbackTransaction();
        QCOMPARE(
            m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_user WHERE UserName = 'nina'")), 0);
    }

    void createOrUpdateUserFaultSweep_data()
    {
        QTest::addColumn<QByteArray>("globalID");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("oldSFEmail");
        QTest::addColumn<QString>("sfEmail");
        QTest::newRow("new member and owner") << QByteArray("GN") << "nina" << QString() << "y@sf.example";
        QTest::newRow("known member") << QByteArray("GB") << "bob"
                                      << "bob@sf.example" << QString();
    }
    void createOrUpdateUserFaultSweep()
    {
        QFETCH(QByteArray, globalID);
        QFETCH(QString, userName);
        QFETCH(QString, oldSFEmail);
        QFETCH(QString, sfEmail);
        const CDBUserEntry entry
            = record(id(QStringLiteral("S")), userName, QStringLiteral("reg.example"), globalID);
        unsigned int userID = 0;
        bool result = false;
        int faults = 0;
        faultSweep(
            *m_Fixture,
            [&] {
                return api().createOrUpdateUser(
                    entry, QStringLiteral("x@example.org"), oldSFEmail, sfEmail, false, userID);
            },
            result, faults);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(result);
        QVERIFY(faults >= 5);
        QCOMPARE(metasOf(userID).filter(QStringLiteral("x@example.org")).size(), 1);
    }

    // ---- the first member of a new space ----------------------------------------------------------

    void insertFirstMemberOfNewSpace()
    {
        // A space without members: member, e-mail, device, owner and local member; the detached
        // row of the same account goes.
        const unsigned int n = addSpace(*m_Fixture, QStringLiteral("N"));
        QVERIFY(n);
        CDBUserEntry entry
            = record(n, QStringLiteral("zoe"), QStringLiteral("reg.example"), "GZN", 0, cAdmin);
        entry.setRegServerUserID(31);
        CDBDeviceEntry device;
        device.setRegServerDeviceID(7);
        device.setGlobalID("DEV-Z");
        device.setDeviceName(QStringLiteral("zoe's laptop"));
        unsigned int userID = 0;
        unsigned int deviceID = 0;
        QVERIFY(api().insertFirstMemberOfNewSpace(
            entry, QStringLiteral("zoe@example.org"), device, userID, deviceID));
        QVERIFY(userID != 0);
        QVERIFY(deviceID != 0);
        QVERIFY(!api().dbConnection().isInTransaction());
        QCOMPARE(memberRow(userID),
            expected({"{new}|" + QString::number(n) + "|zoe|reg.example|31|GZN|2047|0"}, userID));
        QCOMPARE(metasOf(userID),
            expected({"{new}|" + QString::number(n) + "|QV_USERPROFILE|Email|zoe@example.org"}, userID));
        QCOMPARE(m_Fixture->rows(
                     QStringLiteral("SELECT UserID, RegServerDeviceID, GlobalID, DeviceName, DeviceStatus "
                                    "FROM tbl_device WHERE SpaceID = %1")
                         .arg(n)),
            QStringList {QStringLiteral("%1|7|DEV-Z|zoe's laptop|0").arg(userID)});
        QCOMPARE(m_Fixture->rows(
                     QStringLiteral("SELECT SpaceOwner, LocalUser FROM tbl_space WHERE ID = %1").arg(n)),
            QStringList {QStringLiteral("%1|%1").arg(userID)});
        QCOMPARE(users(QStringLiteral("WHERE SpaceID = 0")), expected({"{Z2}|0|bob|reg.example|0||0|0"}));
    }

    void insertFirstMemberOfNewSpaceRefused_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QByteArray>("globalID");
        QTest::newRow("space with an owner") << "A" << QByteArray("GN");
        QTest::newRow("no global id") << QString() << QByteArray(cNull);
    }
    void insertFirstMemberOfNewSpaceRefused()
    {
        // Nothing is written, whether the refusal is a false result or an exception.
        QFETCH(QString, owner);
        QFETCH(QByteArray, globalID);
        const unsigned int s = id(QStringLiteral("S"));
        if (!owner.isEmpty())
            QVERIFY(m_Fixture->exec(
                QStringLiteral("UPDATE tbl_space SET SpaceOwner = %1 WHERE ID = %2").arg(id(owner)).arg(s)));
        const QStringList before = snapshot(*m_Fixture);
        unsigned int userID = 0;
        unsigned int deviceID = 0;
        bool result = true;
        auto e = thrown<Exceptions::CDBAPIException>([&] {
            result = api().insertFirstMemberOfNewSpace(
                record(s, QStringLiteral("nina"), QStringLiteral("reg.example"), globalID), QString(),
                CDBDeviceEntry(), userID, deviceID);
        });
        QVERIFY(e || !result);
        QCOMPARE(userID, 0u);
        QVERIFY(!api().dbConnection().isInTransaction());
        QCOMPARE(snapshot(*m_Fixture), before);
    }

    void insertFirstMemberOfNewSpaceFaultSweep()
    {
        const unsigned int n = addSpace(*m_Fixture, QStringLiteral("N"));
        QVERIFY(n);
        const CDBUserEntry entry = record(n, QStringLiteral("nina"), QStringLiteral("reg.example"), "GN");
        CDBDeviceEntry device;
        device.setGlobalID("DEV-N");
        unsigned int userID = 0;
        unsigned int deviceID = 0;
        bool result = false;
        int faults = 0;
        faultSweep(
            *m_Fixture,
            [&] {
                return api().insertFirstMemberOfNewSpace(
                    entry, QStringLiteral("x@example.org"), device, userID, deviceID);
            },
            result, faults);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(result);
        QVERIFY(faults >= 5);
        QCOMPARE(
            m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_device WHERE SpaceID = %1").arg(n)), 1);
    }

    // ---- invitations ---------------------------------------------------------------------------

    void invitations_data()
    {
        QTest::addColumn<bool>("byEmail");
        QTest::addColumn<QString>("invitee");
        // The member expected to be found ("new" for a new row), and its row and metas after.
        QTest::addColumn<QString>("member");
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QStringList>("metas");
        QTest::newRow("new invitee by account")
            << false << "nora"
            << "new" << QStringList {"{new}|{S}|nora|reg.example|~|~|5|2"} << QStringList();
        QTest::newRow("new invitee by e-mail")
            << true << "nora@example.org"
            << "new" << QStringList {"{new}|{S}|~|reg.example|~|~|5|1"}
            << QStringList {"{new}|{S}|QV_STOREFORWARD|SFEmail|nora@example.org"};
        QTest::newRow("declined member invited again keeps name, ids and type")
            << false << "jack"
            << "J" << QStringList {"{J}|{S}|jack|reg.example|18|GJ|1|2"} << QStringList();
        QTest::newRow("active member invited again stays active")
            << false << "alice"
            << "A" << QStringList {"{A}|{S}|alice|reg.example|11|GA|2047|0"}
            << QStringList {"{A}|{S}|QV_USERPROFILE|Email|alice@example.org"};
        QTest::newRow("e-mail invitee invited again")
            << true << "carol@sf.example"
            << "C" << QStringList {"{C}|{S}|~|reg.example|~|~|1|1"}
            << QStringList {"{C}|{S}|QV_STOREFORWARD|SFEmail|carol@sf.example"};
    }
    void invitations()
    {
        QFETCH(bool, byEmail);
        QFETCH(QString, invitee);
        QFETCH(QString, member);
        QFETCH(QStringList, row);
        QFETCH(QStringList, metas);
        QVERIFY(m_Fixture->exec(
            QStringLiteral("UPDATE tbl_user SET UserStatus = 3 WHERE ID = %1").arg(id(QStringLiteral("J")))));
        unsigned int userID = 0;
        const unsigned int s = id(QStringLiteral("S"));
        const QString reg = QStringLiteral("reg.example");
        QVERIFY(byEmail ? api().inviteUserByEmail(s, invitee, reg, 5, userID)
                        : api().inviteUserByRegServer(s, invitee, reg, 5, userID));
        if (member != QLatin1String("new"))
            QCOMPARE(userID, id(member));
        QCOMPARE(memberRow(userID), expected(row, userID));
        QCOMPARE(metasOf(userID), expected(metas, userID));
        // Invitations never name the owner.
        QCOMPARE(
            m_Fixture->count(QStringLiteral("SELECT SpaceOwner FROM tbl_space WHERE ID = %1").arg(s)), 0);
    }

    // ---- removing members that never joined -------------------------------------------------------

    void deleteInactiveUser_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("space");
        QTest::addColumn<bool>("result");
        // "deleted", "detached" or "kept".
        QTest::addColumn<QString>("outcome");
        QTest::newRow("invited, known in another space") << "G"
                                                         << "S" << true << "deleted";
        QTest::newRow("invited by e-mail with a profile e-mail") << "I"
                                                                 << "S" << true << "deleted";
        QTest::newRow("invited, known as a detached row") << "B"
                                                          << "S" << true << "deleted";
        QTest::newRow("invited by e-mail without profile e-mail") << "C"
                                                                  << "S" << true << "detached";
        QTest::newRow("declined") << "E"
                                  << "S" << true << "detached";
        QTest::newRow("invited, known nowhere else, without metadata") << "J"
                                                                       << "S" << true << "detached";
        QTest::newRow("active") << "D"
                                << "S" << false << "kept";
        QTest::newRow("active, known in another space") << "A"
                                                        << "S" << false << "kept";
        QTest::newRow("kicked, known in another space") << "K"
                                                        << "S" << false << "kept";
        QTest::newRow("member of another space") << "B"
                                                 << "T" << false << "kept";
        QTest::newRow("unknown member") << "none"
                                        << "S" << false << "kept";
    }
    void deleteInactiveUser()
    {
        QFETCH(QString, member);
        QFETCH(QString, space);
        QFETCH(bool, result);
        QFETCH(QString, outcome);
        const unsigned int userID = member == QLatin1String("none") ? 999999 : id(member);
        const QStringList before = snapshot(*m_Fixture);
        const QStringList row = memberRow(userID);
        QCOMPARE(api().deleteInactiveUser(id(space), userID), result);
        QVERIFY(!api().dbConnection().isInTransaction());
        if (outcome == QLatin1String("kept")) {
            QCOMPARE(snapshot(*m_Fixture), before);
            return;
        }
        QCOMPARE(metasOf(userID), QStringList());
        if (outcome == QLatin1String("deleted")) {
            QCOMPARE(memberRow(userID), QStringList());
            return;
        }
        // Detached: name and server stay for a later member of that account.
        const QStringList fields = row.value(0).split(QLatin1Char('|'));
        QCOMPARE(memberRow(userID),
            QStringList {
                QStringLiteral("%1|0|%2|%3|0||0|0").arg(userID).arg(fields.value(2), fields.value(3))});
    }

    void deleteInactiveUserFaultSweep_data()
    {
        QTest::addColumn<QString>("member");
        QTest::newRow("deleting") << "G";
        QTest::newRow("detaching") << "J";
    }
    void deleteInactiveUserFaultSweep()
    {
        QFETCH(QString, member);
        bool result = false;
        int faults = 0;
        faultSweep(
            *m_Fixture, [&] { return api().deleteInactiveUser(id(QStringLiteral("S")), id(member)); }, result,
            faults);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(result);
        QVERIFY(faults >= 6);
        QCOMPARE(metasOf(id(member)), QStringList());
        QCOMPARE(
            m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_user WHERE ID = %1 AND SpaceID = %2")
                                 .arg(id(member))
                                 .arg(id(QStringLiteral("S")))),
            0);
    }

    // ---- administrators ------------------------------------------------------------------------------

    void activeAdmins_data()
    {
        QTest::addColumn<QString>("space");
        QTest::addColumn<unsigned int>("localStatus");
        QTest::addColumn<bool>("found");
        QTest::addColumn<unsigned int>("admins");
        QTest::addColumn<unsigned int>("adminDevices");
        QTest::newRow("local member active") << "S" << 0u << true << 2u << 3u;
        QTest::newRow("local member left") << "S" << 4u << false << 0u << 0u;
        QTest::newRow("space without local member") << "T" << 0u << false << 0u << 0u;
    }
    void activeAdmins()
    {
        QFETCH(QString, space);
        QFETCH(unsigned int, localStatus);
        QFETCH(bool, found);
        QFETCH(unsigned int, admins);
        QFETCH(unsigned int, adminDevices);
        const CFixture &f = *m_Fixture;
        const unsigned int s = id(QStringLiteral("S"));
        const unsigned int a = id(QStringLiteral("A"));
        // Administrators of S: A (two active devices, one left), M (one active, one kicked);
        // N left the space (its device still active) and counts nowhere.
        const unsigned int m = addMember(f, s, QStringLiteral("mike"), QStringLiteral("reg.example"),
            QStringLiteral("40"), "GM", cAdmin, 0);
        const unsigned int n = addMember(f, s, QStringLiteral("nick"), QStringLiteral("reg.example"),
            QStringLiteral("41"), "GNI", cAdmin, 4);
        QVERIFY(addDevice(f, s, a, "DA1", QStringLiteral("a1"), 0)
            && addDevice(f, s, a, "DA2", QStringLiteral("a2"), 0)
            && addDevice(f, s, a, "DA3", QStringLiteral("a3"), 4)
            && addDevice(f, s, m, "DM1", QStringLiteral("m1"), 0)
            && addDevice(f, s, m, "DM2", QStringLiteral("m2"), 5)
            && addDevice(f, s, n, "DN1", QStringLiteral("n1"), 0));
        QVERIFY(f.exec(
            QStringLiteral("UPDATE tbl_user SET UserStatus = %1 WHERE ID = %2").arg(localStatus).arg(a)));

        unsigned int count = 99, type = 99, sync = 99;
        QCOMPARE(api().getActiveAdmins(id(space), cAdmin, count, type, sync), found);
        if (found)
            QCOMPARE(QList<unsigned int>({count, type, sync}), QList<unsigned int>({admins, cAdmin, 3u}));
        else
            QCOMPARE(QList<unsigned int>({count, type, sync}), QList<unsigned int>({99u, 99u, 99u}));

        count = 99, sync = 99;
        CRightMap::ERightFlags rights(CRightMap::eSeeMembers);
        QCOMPARE(api().getActiveAdminsForSpaceLeave(id(space), cAdmin, count, rights, sync), found);
        if (found) {
            QCOMPARE(QList<unsigned int>({count, uint(int(rights)), sync}),
                QList<unsigned int>({adminDevices, cAdmin, 3u}));
        } else {
            QCOMPARE(QList<unsigned int>({count, uint(int(rights)), sync}),
                QList<unsigned int>({99u, uint(CRightMap::eSeeMembers), 99u}));
        }
    }
};

QTEST_GUILESS_MAIN(TestDBAPIUsers)
#include "tst_dbapiusers.moc"
