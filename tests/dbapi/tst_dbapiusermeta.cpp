// Named values of a member: set (insert, update or delete as needed), delete
// one, delete all of a member or a space, list a member's values.
#include "DBAPIMemberTestSupport.h"
#include "dbapi/CDBUserMetaEntry.h"

#include <QtTest>

using DBAPITest::CFixture;
using namespace DBAPIMemberTest;

class TestDBAPIUserMeta : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;
    unsigned int m_S = 0;
    unsigned int m_T = 0;
    // Member 1 in S has Email and Nick, member 2 in S a duplicated Phone, and
    // member 1's twin in T an Email.
    QHash<QString, unsigned int> m_Ids;

    CDBAPI &api() { return m_Fixture->api(); }
    QStringList metas() const { return m_Fixture->rows(metasQuery()); }
    QStringList expected(const QStringList &rows, unsigned int newID = 0) const
    {
        QHash<QString, unsigned int> ids = m_Ids;
        ids.insert(QStringLiteral("new"), newID);
        return expand(rows, ids);
    }
    // The seeded rows, with "{key}" for the keys (expanded by expected()).
    static QStringList seededRows()
    {
        return QStringList({"{U1}|{S}|QV_USERPROFILE|Email|one@example.org",
            "{U1}|{S}|QV_USERPROFILE|Nick|one", "{U2}|{S}|QV_USERPROFILE|Phone|1",
            "{U2}|{S}|QV_USERPROFILE|Phone|2", "{U1}|{T}|QV_USERPROFILE|Email|one@example.org"});
    }
    QStringList seeded() const { return expected(seededRows()); }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("dbapiusermeta");
        QVERIFY(m_Fixture->isValid());
    }

    void cleanupTestCase() { m_Fixture.reset(); }

    void init()
    {
        const CFixture &f = *m_Fixture;
        QVERIFY(f.clear());
        m_S = addSpace(f, QStringLiteral("S"));
        m_T = addSpace(f, QStringLiteral("T"));
        const unsigned int u1 = addMember(
            f, m_S, QStringLiteral("one"), QStringLiteral("reg.example"), QStringLiteral("1"), "G1", 1, 0);
        const unsigned int u2 = addMember(
            f, m_S, QStringLiteral("two"), QStringLiteral("reg.example"), QStringLiteral("2"), "G2", 1, 0);
        QVERIFY(m_S && m_T && u1 && u2);
        m_Ids = {{QStringLiteral("S"), m_S}, {QStringLiteral("T"), m_T}, {QStringLiteral("U1"), u1},
            {QStringLiteral("U2"), u2}};
        const QString profile = QStringLiteral("QV_USERPROFILE");
        m_Ids[QStringLiteral("M1")]
            = addMeta(f, u1, m_S, profile, QStringLiteral("Email"), QStringLiteral("one@example.org"));
        QVERIFY(addMeta(f, u1, m_S, profile, QStringLiteral("Nick"), QStringLiteral("one")));
        QVERIFY(addMeta(f, u2, m_S, profile, QStringLiteral("Phone"), QStringLiteral("1")));
        QVERIFY(addMeta(f, u2, m_S, profile, QStringLiteral("Phone"), QStringLiteral("2")));
        QVERIFY(addMeta(f, u1, m_T, profile, QStringLiteral("Email"), QStringLiteral("one@example.org")));
        QCOMPARE(metas(), seeded());
    }

    void setUserMetaEntry_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("result");
        // "new" for the new row's key, "kept" for the caller's value, else the number.
        QTest::addColumn<QString>("metaID");
        QTest::addColumn<QStringList>("rows");
        const QStringList s
            = {"{U1}|{S}|QV_USERPROFILE|Email|one@example.org", "{U1}|{S}|QV_USERPROFILE|Nick|one"};
        const QStringList dup = {"{U2}|{S}|QV_USERPROFILE|Phone|1", "{U2}|{S}|QV_USERPROFILE|Phone|2"};
        const QStringList t = {"{U1}|{T}|QV_USERPROFILE|Email|one@example.org"};
        QTest::newRow("new value inserts one row")
            << "U1"
            << "City"
            << "Bern" << true << "new" << s + dup + t + QStringList {"{U1}|{S}|QV_USERPROFILE|City|Bern"};
        QTest::newRow("changed value updated in place")
            << "U1"
            << "Email"
            << "new@example.org" << true << "kept"
            << QStringList {"{U1}|{S}|QV_USERPROFILE|Email|new@example.org", s.at(1)} + dup + t;
        QTest::newRow("the value it has") << "U1"
                                          << "Email"
                                          << "one@example.org" << true << "kept" << s + dup + t;
        QTest::newRow("empty value deletes") << "U1"
                                             << "Email"
                                             << "" << true << "0" << QStringList {s.at(1)} + dup + t;
        QTest::newRow("empty value for a missing row") << "U1"
                                                       << "City"
                                                       << "" << true << "0" << s + dup + t;
        QTest::newRow("empty value for duplicated rows") << "U2"
                                                         << "Phone"
                                                         << "" << false << "0" << s + t;
    }
    void setUserMetaEntry()
    {
        QFETCH(QString, member);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(bool, result);
        QFETCH(QString, metaID);
        QFETCH(QStringList, rows);
        unsigned int out = 4711;
        QCOMPARE(api().setUserMetaEntry(
                     m_Ids.value(member), m_S, QStringLiteral("QV_USERPROFILE"), name, value, out),
            result);
        if (metaID == QLatin1String("new")) {
            QCOMPARE(out, uint(m_Fixture->count(QStringLiteral("SELECT MAX(ID) FROM tbl_usermeta"))));
        } else {
            QCOMPARE(out, metaID == QLatin1String("kept") ? 4711u : metaID.toUInt());
        }
        QCOMPARE(metas(), expected(rows));
    }

    void insertUserMetaEntry()
    {
        CDBUserMetaEntry entry;
        entry.setUserID(m_Ids.value(QStringLiteral("U2")));
        entry.setSpaceID(m_T);
        entry.setType(QStringLiteral("QV_STOREFORWARD"));
        entry.setName(QStringLiteral("SFEmail"));
        entry.setValue(QStringLiteral("two@sf.example"));
        unsigned int first = 0;
        unsigned int second = 0;
        QVERIFY(api().insertUserMetaEntry(entry, first));
        QVERIFY(api().insertUserMetaEntry(entry, second));
        QVERIFY(first != 0 && second != 0 && first != second);
        QCOMPARE(m_Fixture->rows(metasQuery(QStringLiteral("WHERE ID IN (%1, %2)").arg(first).arg(second))),
            expected({"{U2}|{T}|QV_STOREFORWARD|SFEmail|two@sf.example",
                "{U2}|{T}|QV_STOREFORWARD|SFEmail|two@sf.example"}));
    }

    void deleteUserMetaEntry_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("deleted");
        QTest::newRow("one row") << "U1"
                                 << "S"
                                 << "Nick" << true << 1;
        QTest::newRow("no row") << "U1"
                                << "S"
                                << "City" << true << 0;
        QTest::newRow("two rows, both deleted") << "U2"
                                                << "S"
                                                << "Phone" << false << 2;
        QTest::newRow("only in its space") << "U2"
                                           << "T"
                                           << "Phone" << true << 0;
    }
    void deleteUserMetaEntry()
    {
        QFETCH(QString, member);
        QFETCH(QString, space);
        QFETCH(QString, name);
        QFETCH(bool, result);
        QFETCH(int, deleted);
        QCOMPARE(api().deleteUserMetaEntry(
                     m_Ids.value(member), m_Ids.value(space), QStringLiteral("QV_USERPROFILE"), name),
            result);
        QStringList rest = seeded();
        if (deleted) {
            const QStringList gone = rest.filter(QStringLiteral("|%1|").arg(name));
            QCOMPARE(gone.size(), deleted);
            for (const QString &row : gone)
                rest.removeOne(row);
        }
        QCOMPARE(metas(), rest);
    }

    void deleteAll_data()
    {
        QTest::addColumn<bool>("bySpace");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("space");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("a member's values in one space")
            << false << "U1"
            << "S" << true
            << QStringList {"{U2}|{S}|QV_USERPROFILE|Phone|1", "{U2}|{S}|QV_USERPROFILE|Phone|2",
                   "{U1}|{T}|QV_USERPROFILE|Email|one@example.org"};
        QTest::newRow("a member without values") << false << "U2"
                                                 << "T" << false << seededRows();
        QTest::newRow("a space's values") << true << ""
                                          << "T" << true << QStringList(seededRows().mid(0, 4));
        QTest::newRow("a space without values") << true << ""
                                                << "none" << false << seededRows();
    }
    void deleteAll()
    {
        QFETCH(bool, bySpace);
        QFETCH(QString, member);
        QFETCH(QString, space);
        QFETCH(bool, result);
        QFETCH(QStringList, rows);
        const unsigned int spaceID = space == QLatin1String("none") ? m_T + 1000 : m_Ids.value(space);
        QCOMPARE(bySpace ? api().deleteAllUserMetaEntriesBySpaceID(spaceID)
                         : api().deleteAllUserMetaEntriesByUserIDSpaceID(m_Ids.value(member), spaceID),
            result);
        QCOMPARE(metas(), expected(rows));
    }

    void getUserMetaEntriesBySpaceID()
    {
        // A member without values: false, the caller's list as it was.
        CDBUserMetaEntry earlier;
        earlier.setName(QStringLiteral("earlier"));
        QList<CDBUserMetaEntry> list {earlier};
        QVERIFY(!api().getUserMetaEntriesBySpaceID(m_Ids.value(QStringLiteral("U2")), m_T, list));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().getName(), QStringLiteral("earlier"));

        // The values of one member in one space, replacing the list.
        QVERIFY(api().getUserMetaEntriesBySpaceID(m_Ids.value(QStringLiteral("U1")), m_S, list));
        QStringList read;
        for (const CDBUserMetaEntry &entry : list) {
            QStringList fields;
            for (const QVariant &value : entry.values())
                fields << value.toString();
            read << fields.join(QLatin1Char('|'));
        }
        // In the server's order, which is not fixed.
        const QStringList want = expected({"{M1}|{U1}|{S}|QV_USERPROFILE|Email|one@example.org",
            QStringLiteral("%1|{U1}|{S}|QV_USERPROFILE|Nick|one")
                .arg(m_Ids.value(QStringLiteral("M1")) + 1)});
        QCOMPARE(read.size(), want.size());
        QCOMPARE(QSet<QString>(read.begin(), read.end()), QSet<QString>(want.begin(), want.end()));
    }
};

QTEST_GUILESS_MAIN(TestDBAPIUserMeta)
#include "tst_dbapiusermeta.moc"
