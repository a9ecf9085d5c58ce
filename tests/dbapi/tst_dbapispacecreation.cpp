// Space records on the real server: the insert, the existence test, and the
// creation of a space with its root directory (alone, inside a caller's
// transaction, under injected faults and from two threads at once).
#include "DBAPIConcurrentCalls.h"
#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBSpaceEntry.h"

#include <QSqlError>
#include <QtTest>

using namespace DBAPITest;
using TestSupport::thrown;

namespace {

// A tbl_space row in column order (NULL as "N"); the two time stamps as one
// test of their equality.
const char *const cSpaceRow
    = "SELECT ID, SpaceName, OriginalName, LocalName, URL, GlobalID, LocalUser, SpaceRoot, SpaceOwner, "
      "IFNULL(LogPosition,'N'), PollInterval, Priority, SpaceKey, IFNULL(SpacePassword,'N'), SpaceVersion, "
      "IFNULL(SpaceType,'N'), LastSuccess = LastFailure, TransferEnabled, DownloadContent, SyncStatus, "
      "SpaceStatus, "
      "SpaceError, Deleted, MarkerID, VersionCount, DepotType, RestoreID, DepotGlobalID, DepotUserName, "
      "DepotPassword FROM tbl_space";
// Thirteen columns in the order of the second string in expectedRows, so a column added here needs
// a field there too. IFNULL keeps a NULL apart from an empty string: the root's empty Path reads
// as nothing between two bars, its missing TrashTime as N.
const char *const cFileRow
    = "SELECT ID, SpaceID, CreatorID, IFNULL(CurrentVersionID,'N'), "
      "IFNULL(CurrentVersionInFSID,'N'), Name, Path, FSID, GlobalID, IFNULL(TrashTime,'N'), "
      "Flags, NameConfirmed, Permissions FROM tbl_file";

// The arguments of one space creation.
struct SSpace
{
    QString name = QStringLiteral("Alpha");
    QString originalName = QStringLiteral("AlphaOrig");
    QString localName = QStringLiteral("AlphaLocal");
    QString url = QStringLiteral("https://depot.example/alpha");
    QByteArray globalID = "G-A";
    QString root = QStringLiteral("/home/u/Alpha");
    QByteArray rootGlobalID = "R-A";
    // Zero lies below the lowest version createSpaceInDB stores, so a space made from the defaults
    // ends up with 1000.
    unsigned int spaceVersion = 0;
    QByteArray depotGlobalID = "DEPOT";
};

// The code goes in as text because QSqlError keeps the native error code as a string.
QSqlError injected(int code)
{
    return QSqlError(QStringLiteral("injected"), QStringLiteral("injected fault"), QSqlError::StatementError,
        QString::number(code));
}

// Passes fixed values for all that SSpace does not hold. expectedRows repeats them as literals
// (depot type 3, sync status 2, poll interval 30, priority 5, marker M1, version count 9), so the
// two must change together. The password and type texts are there to show that their columns stay
// NULL.
bool create(CDBAPI &api, const SSpace &s, unsigned int &spaceID, unsigned int &rootID)
{
    return api.createSpaceInDB(s.name, s.originalName, s.localName, s.url, s.globalID, s.root, s.rootGlobalID,
        "KEY", "password-not-stored", "type-not-stored", 3, s.depotGlobalID, "enc-user", "enc-pw", spaceID,
        rootID, s.spaceVersion, 2, 30, 5, "M1", 9, 1, false);
}

} // namespace

class TestDBAPISpaceCreation : public QObject
{
    Q_OBJECT

private:
    // One fixture serves the whole run: initTestCase builds it, init empties its tables before
    // each test function and each data row, and cleanupTestCase drops it. api() dereferences it
    // without a check, so it may be called only between the first and the last of these.
    std::unique_ptr<CFixture> m_Fixture;

    CDBAPI &api() { return m_Fixture->api(); }
    QStringList spaceRows(const QString &where = QString()) const
    {
        return m_Fixture->rows(QLatin1String(cSpaceRow)
            + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where)
            + QStringLiteral(" ORDER BY ID"));
    }
    QStringList fileRows(const QString &where = QString()) const
    {
        return m_Fixture->rows(QLatin1String(cFileRow)
            + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where)
            + QStringLiteral(" ORDER BY ID"));
    }
    // Space rows come first and then file rows, the same order in which expectedRows lists its two
    // strings, so for one space with its root the two lists compare directly.
    QStringList snapshot() const { return spaceRows() + fileRows(); }
    // The whole space row and root entry that `create` writes for `s`.
    static QStringList expectedRows(const SSpace &s, unsigned int spaceID, unsigned int rootID,
        unsigned int storedVersion, const QString &storedDepotID)
    {
        // The six texts go in with one arg call, which replaces %2 to %7 in a single pass; a
        // percent sign inside a name or path is thus not taken for a later place marker. The 1
        // after the second N is the result of LastSuccess = LastFailure: creation gives both the
        // same time.
        return {QStringLiteral(
                    "%1|%2|%3|%4|%5|%6|0|%7|0|N|30|5|KEY|N|%8|N|1|1|1|2|0|0|0|M1|9|3|1|%9|enc-user|enc-pw")
                    .arg(spaceID)
                    .arg(s.name, s.originalName, s.localName, s.url, QString::fromLatin1(s.globalID), s.root)
                    .arg(storedVersion)
                    .arg(storedDepotID),
            QStringLiteral("%1|%2|00000000000000000000000000000000|N|N|/||0|%3|N|1|0|0")
                .arg(rootID)
                .arg(spaceID)
                .arg(QString::fromLatin1(s.rootGlobalID))};
    }
    // kind is compared with the primary error code and code with the secondary one. The sub text
    // must match in full, not just in part.
    static void checkException(const CException *e, int kind, int code, const char *subText)
    {
        QVERIFY(e);
        QCOMPARE(e->getPrimaryErrorCode(), kind);
        QCOMPARE(e->getSecondaryErrorCode(), code);
        QCOMPARE(QByteArray(e->getSubException()), QByteArray(subText));
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("dbapispacecreation");
        QVERIFY(m_Fixture->isValid());
    }

    void init() { QVERIFY(m_Fixture->clear()); }

    void cleanupTestCase() { m_Fixture.reset(); }

    // The first three rows pin the lower bound of the stored version: 0 and 999 are raised to
    // 1000, while 1001 is kept. The last row starts at 1000 itself, which stays as it is.
    void createSpaceInDB_data()
    {
        QTest::addColumn<unsigned int>("spaceVersion");
        QTest::addColumn<unsigned int>("storedVersion");
        QTest::addColumn<QByteArray>("depotGlobalID");
        QTest::addColumn<QString>("storedDepotID");
        QTest::newRow("version 0") << 0u << 1000u << QByteArray("DEPOT") << "DEPOT";
        QTest::newRow("version 999") << 999u << 1000u << QByteArray("DEPOT") << "DEPOT";
        QTest::newRow("version 1001") << 1001u << 1001u << QByteArray("DEPOT") << "DEPOT";
        // The length 6 is needed because a QByteArray built from the bare literal would stop at
        // the zero byte and the test would never pass the rest. The character after \0 is the
        // letter O; an octal digit there would become part of the escape.
        QTest::newRow("depot id ends at a zero byte") << 1000u << 1000u << QByteArray("DEP\0OT", 6) << "DEP";
    }
    void createSpaceInDB()
    {
        QFETCH(unsigned int, spaceVersion);
        QFETCH(unsigned int, storedVersion);
        QFETCH(QByteArray, depotGlobalID);
        QFETCH(QString, storedDepotID);
        SSpace s;
        s.spaceVersion = spaceVersion;
        s.depotGlobalID = depotGlobalID;
        // Taken before the call so that it forms the lower end of the window in which the root's
        // creation time must fall.
        const QDateTime start = QDateTime::currentDateTimeUtc();
        unsigned int spaceID = 0, rootID = 0;
        QVERIFY(create(api(), s, spaceID, rootID));
        QVERIFY(!api().dbConnection().isInTransaction());
        QCOMPARE(spaceRows() + fileRows(), expectedRows(s, spaceID, rootID, storedVersion, storedDepotID));
        // The root's creation time is the time of the call; the space's time
        // stamps hold it in UTC.
        const qlonglong created = m_Fixture->count(
            QStringLiteral("SELECT CAST(Created AS SIGNED) FROM tbl_file WHERE ID = %1").arg(rootID));
        // Created holds milliseconds since the epoch, so it is compared with the clock directly
        // and no time zone comes in.
        QVERIFY(created >= start.toMSecsSinceEpoch() && created <= QDateTime::currentMSecsSinceEpoch());
        // The minute leaves room for a slow server, yet a local time stored by mistake would show:
        // one hour from UTC already gives 3600.
        QVERIFY(
            m_Fixture->count(QStringLiteral("SELECT ABS(TIMESTAMPDIFF(SECOND, LastSuccess, UTC_TIMESTAMP())) "
                                            "FROM tbl_space WHERE ID = %1")
                                 .arg(spaceID))
            < 60);
    }

    void createSpaceStoresItsArguments()
    {
        // Two different times, so that a swap of success and failure shows and the equality column
        // reads 0.
        const QDateTime success(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
        const QDateTime failure(QDate(2021, 6, 7), QTime(8, 9, 10), Qt::UTC);
        const unsigned int owner = 12;
        unsigned int id = 0;
        // The numbers run from 11 to 25 without repeats, so a value that lands in the wrong column
        // is seen at once. 15 is stored as it is: the raise to 1000 belongs to createSpaceInDB. 17
        // and 19 appear nowhere in the row, and RestoreID reads 1.
        QVERIFY(api().createSpace(id, "Nm", "O", "L", "U", "G", 11, "/r", owner, 13, -14, "K", "pw", 15,
            "type", success, failure, 16, 17, "DG", "DU", "DP", 18, 19, 20, 21, 22, 23, 24, "MK", 25));
        QCOMPARE(spaceRows(),
            QStringList {QStringLiteral("%1|Nm|O|L|U|G|11|/r|12|N|13|-14|K|N|15|N|0|18|20|21|22|23|"
                                        "24|MK|25|16|1|DG|DU|DP")
                             .arg(id)});
        QCOMPARE(m_Fixture->rows(QStringLiteral("SELECT LastSuccess, LastFailure FROM tbl_space")),
            QStringList {QStringLiteral("2020-01-02T03:04:05.000|2021-06-07T08:09:10.000")});
        // Only the space row: the root is createSpaceInDB's.
        QCOMPARE(fileRows(), QStringList());
    }

    void insertSpaceEntry()
    {
        CDBSpaceEntry entry;
        entry.setSpaceName("Solo");
        entry.setGlobalID("G-S");
        entry.setRestoreID(77);
        unsigned int first = 0, second = 0;
        QVERIFY(api().insertSpaceEntry(entry, first));
        // The same entry goes in twice and gets two ids: this insert makes no existence test,
        // unlike createSpaceInDB.
        QVERIFY(api().insertSpaceEntry(entry, second));
        QVERIFY(first != 0 && second != first);
        // Unset values are NULL; RestoreID is not written.
        QCOMPARE(m_Fixture->rows(
                     QStringLiteral("SELECT SpaceName, GlobalID, RestoreID, ISNULL(SpaceRoot), "
                                    "ISNULL(LastSuccess), ISNULL(SpaceKey) FROM tbl_space WHERE ID = %1")
                         .arg(first)),
            QStringList {"Solo|G-S|1|1|1|1"});
    }

    // A space matches by name and root together, or by its global ID alone. Roots are compared as
    // given, so a trailing slash makes another root. The last row finds Alpha by the first rule
    // and Beta by the second, which makes two entries.
    void spaceExists_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QByteArray>("globalID");
        // 1 or 2: that space; 0 none; -1 several.
        QTest::addColumn<int>("expected");
        QTest::newRow("name and root") << "Alpha"
                                       << "/home/u/Alpha" << QByteArray("X") << 1;
        QTest::newRow("global id") << "Other"
                                   << "/elsewhere" << QByteArray("G-B") << 2;
        QTest::newRow("name, another root") << "Alpha"
                                            << "/elsewhere" << QByteArray("X") << 0;
        QTest::newRow("root, another name") << "Other"
                                            << "/home/u/Alpha" << QByteArray("X") << 0;
        QTest::newRow("root with a trailing slash") << "Alpha"
                                                    << "/home/u/Alpha/" << QByteArray("X") << 0;
        QTest::newRow("name and root of one, global id of another")
            << "Alpha"
            << "/home/u/Alpha" << QByteArray("G-B") << -1;
    }
    void spaceExists()
    {
        QFETCH(QString, name);
        QFETCH(QString, root);
        QFETCH(QByteArray, globalID);
        QFETCH(int, expected);
        SSpace a;
        SSpace b;
        b.name = "Beta";
        b.globalID = "G-B";
        b.root = "/home/u/Beta";
        b.rootGlobalID = "R-B";
        // Slot 0 stays unused so that the expected value 1 or 2 indexes the id of its space
        // directly.
        unsigned int ids[3] = {0, 0, 0}, rootID = 0;
        QVERIFY(create(api(), a, ids[1], rootID));
        QVERIFY(create(api(), b, ids[2], rootID));
        // The lookup must give the same answer with and without the update flag, here outside a
        // transaction of the caller.
        for (bool forUpdate : {false, true}) {
            // 77 is a mark: it must still be there when no space is found and when the call
            // throws, so the id is written only on a single match.
            unsigned int id = 77;
            // The url takes no part.
            auto e = thrown<Exceptions::CDBAPIException>([&] {
                // Inside the lambda a failed QCOMPARE leaves just the lambda; the checks below
                // still run.
                QCOMPARE(
                    api().spaceExists(name, root, QStringLiteral("https://none"), globalID, id, forUpdate),
                    expected > 0);
            });
            if (expected < 0) {
                checkException(e.get(), 20, 203, "Multiple entries found.");
                QCOMPARE(id, 77u);
                continue;
            }
            QVERIFY(!e);
            QCOMPARE(id, expected > 0 ? ids[expected] : 77u);
        }
    }

    void createSpaceRefusesAnExistingSpace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QByteArray>("globalID");
        QTest::newRow("same name and root") << "Alpha"
                                            << "/home/u/Alpha" << QByteArray("G-NEW");
        QTest::newRow("same global id") << "Gamma"
                                        << "/home/u/Gamma" << QByteArray("G-A");
    }
    void createSpaceRefusesAnExistingSpace()
    {
        QFETCH(QString, name);
        QFETCH(QString, root);
        QFETCH(QByteArray, globalID);
        unsigned int spaceID = 0, rootID = 0;
        QVERIFY(create(api(), SSpace(), spaceID, rootID));
        const QStringList before = snapshot();
        SSpace s;
        s.name = name;
        s.root = root;
        s.globalID = globalID;
        // A fresh global ID for the root, so that the refusal can come only from the space's own
        // values.
        s.rootGlobalID = "R-NEW";
        // Set back to zero because the first creation filled them; otherwise the last check could
        // not tell whether the refused call wrote the root's ID.
        spaceID = rootID = 0;
        auto e = thrown<Exceptions::CDBAPIException>([&] { create(api(), s, spaceID, rootID); });
        checkException(e.get(), -1, -1, "Space already exists in Database");
        // The message names the space that was asked for, not the one found: in the global ID row
        // it says Gamma although the stored space is Alpha.
        QCOMPARE(QString::fromUtf8(e->getExceptionMessage()),
            QStringLiteral("[%1]\nSpace %2 AlphaOrig https://depot.example/alpha")
                .arg(api().dbConnection().getConnectionName(), name));
        QVERIFY(!api().dbConnection().isInTransaction());
        QCOMPARE(snapshot(), before);
        QCOMPARE(rootID, 0u);
    }

    // The name is the same as the first space's, but root and global ID differ, so neither
    // matching rule applies.
    void createSpaceWithAnotherRootIsNew()
    {
        unsigned int first = 0, second = 0, rootID = 0;
        QVERIFY(create(api(), SSpace(), first, rootID));
        SSpace s;
        s.root = "/home/u/Alpha2";
        s.globalID = "G-A2";
        s.rootGlobalID = "R-A2";
        QVERIFY(create(api(), s, second, rootID));
        QVERIFY(second != first);
        QCOMPARE(
            m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE SpaceID = %1").arg(second)),
            1);
    }

    void createSpaceInDBJoinsTheCallersTransaction()
    {
        CDBConnection &c = api().dbConnection();
        c.startTransaction();
        unsigned int spaceID = 0, rootID = 0;
        QVERIFY(create(api(), SSpace(), spaceID, rootID));
        QVERIFY(c.isInTransaction());
        // The fixture does not see the rows yet, as they are uncommitted. Were the creation to
        // commit on its own, they would show up here and outlive the rollback below.
        QCOMPARE(snapshot(), QStringList());
        c.rollbackTransaction();
        QCOMPARE(snapshot(), QStringList());
    }

    void createSpaceInDBFaultSweep()
    {
        CDBConnection &c = api().dbConnection();
        int failAt = 0;
        int calls = 0;
        // The hook counts the calls it sees and fails the one numbered failAt; a default QSqlError
        // means no error and lets the call go on.
        c.setFaultHook(
            [&](const QString &, int) { return ++calls == failAt ? injected(1105) : QSqlError(); });
        SSpace s;
        unsigned int spaceID = 0, rootID = 0;
        bool done = false;
        // The limit of 30 ends the sweep if no run comes through clean; done then stays false and
        // the check after the loop fails.
        for (failAt = 1; failAt < 30 && !done; ++failAt) {
            calls = 0;
            auto e = thrown([&] { QVERIFY(create(api(), s, spaceID, rootID)); });
            done = !e;
            if (e) {
                QVERIFY(!c.isInTransaction());
                QCOMPARE(snapshot(), QStringList());
            }
        }
        c.setFaultHook(CDBConnection::FaultHook());
        QVERIFY(done);
        // Start, look-up, insert, the test that the new id is not one still
        // being purged, re-check; the root's insert (the space row is the
        // transaction's own: no root look-ups); commit: each failed once
        // before the clean run.
        QCOMPARE(failAt - 1, 8);
        // The sweep used the same space each time, so this success also shows that no failed
        // attempt left a row that would cause a refusal.
        QCOMPARE(snapshot(), expectedRows(s, spaceID, rootID, 1000, "DEPOT"));
    }

    void createSpaceConcurrently_data()
    {
        QTest::addColumn<bool>("sameSpace");
        QTest::newRow("the same space") << true;
        QTest::newRow("two spaces") << false;
    }
    void createSpaceConcurrently()
    {
        QFETCH(bool, sameSpace);
        // The order in which the two threads meet differs from run to run, so several rounds give
        // more than one interleaving a chance.
        for (int round = 0; round < 8; ++round) {
            QVERIFY(m_Fixture->clear());
            const QVector<SCallOutcome> outcomes = runConcurrently(*m_Fixture, 2, [&](CDBAPI &a) {
                // Shared by both threads and by all rounds, hence atomic. It is not reset: the
                // first round takes 0 and 1, the next 2 and 3. The root path stays the same for
                // both spaces, which is no match as long as the names differ.
                static QAtomicInt serial;
                SSpace s;
                if (!sameSpace) {
                    const QByteArray n = QByteArray::number(serial.fetchAndAddOrdered(1));
                    s.name += QString::fromLatin1(n);
                    s.globalID += n;
                    s.rootGlobalID += n;
                }
                unsigned int spaceID = 0, rootID = 0;
                return create(a, s, spaceID, rootID);
            });
            int succeeded = 0;
            for (const SCallOutcome &o : outcomes) {
                if (!o.threw) {
                    QVERIFY(o.result);
                    ++succeeded;
                    continue;
                }
                // Concurrent: 30/301; after the other committed: the refusal.
                const bool concurrent = o.kind == 30 && o.code == 301
                    && o.subText == QByteArray("Concurrent duplicate insertion.");
                const bool refused
                    = o.kind == -1 && o.subText == QByteArray("Space already exists in Database");
                // The refusal is accepted only when both threads create the same space. The
                // concurrent insertion error is accepted for two different spaces as well, which
                // is why one success is enough below.
                QVERIFY2(concurrent || (sameSpace && refused), o.what.constData());
            }
            QVERIFY(succeeded >= 1);
            if (sameSpace)
                QCOMPARE(succeeded, 1);
            // Each space that exists exists once, with exactly one root.
            QCOMPARE(
                m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_space")), qlonglong(succeeded));
            QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(DISTINCT GlobalID) FROM tbl_space")),
                qlonglong(succeeded));
            QCOMPARE(m_Fixture->count(
                         QStringLiteral("SELECT COUNT(*) FROM tbl_file f, tbl_space s WHERE f.SpaceID = "
                                        "s.ID AND f.Path = '' AND f.Name = '/'")),
                qlonglong(succeeded));
            // The join above skips file rows whose space is missing. Counting the whole table as
            // well shows that a failed call left no such row behind.
            QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_file")), qlonglong(succeeded));
        }
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestDBAPISpaceCreation)
#include "tst_dbapispacecreation.moc"
