// This device's own file creations read back, settled for a whole batch at once: two spaces are
// seeded alike, one settles its returns together (settleOwnReturns), the other one by one as the
// synchroniser's single road does (the version's file looked up, settleOwnChange,
// setVersionNumber, deleteEventIn). Both end with the same counters, own-change rows, version
// numbers and incoming rows; the batch takes a fixed number of statements whatever its size, and
// a failure at any of its statements leaves nothing written.
#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBExceptions.h"

#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using DBAPITest::CFixture;
using TestSupport::thrown;

namespace {

// The letter n gives a null QDateTime, which seedSpace hands on as a return without a time; any
// other word is read as milliseconds since the epoch in UTC, so 100 is a tenth of a second past
// it.
QDateTime at(const QString &ms)
{
    return ms == QLatin1String("n") ? QDateTime() : QDateTime::fromMSecsSinceEpoch(ms.toLongLong(), Qt::UTC);
}

// The version's id follows from the file's, so a return can name another file's version just by
// naming that file: "B G 110" becomes file B with version G-V.
QString versionOf(const QString &fileID)
{
    return fileID + QStringLiteral("-V");
}

} // namespace

// The cases are short strings that seedSpace turns into database rows and state() turns back into
// comparable text. Row ids differ between two spaces seeded alike, so whatever is compared goes by
// global ids, times, packages and counts.
class TestDBOwnSettle : public QObject
{
    Q_OBJECT

private:
    // Made in initTestCase and released in cleanupTestCase, so one database serves all the test
    // functions; init() empties it before each of them and before each data row.
    std::unique_ptr<CFixture> m_Fixture;

    CDBAPI &api() { return m_Fixture->api(); }

    // A space with the files of `files` ("<id> <counter> <number> <rows>": its NameConfirmed, its
    // one version's number, its own-change rows in order as "<ms or n>:<package or n>" joined by
    // commas, or "-"), and an incoming row per return; the returns as the batch gets them
    // ("<file> <file whose version it names> <ms or n>").
    unsigned int seedSpace(
        const QStringList &files, const QStringList &returns, QList<CDBAPI::SOwnReturn> &out)
    {
        using namespace DBAPITest;
        // The directory comes first because the files below are seeded under /docs/.
        QList<SSeed> rows {dir("/", "docs", "D1")};
        for (const QString &given : files) {
            const QStringList words = given.split(QLatin1Char(' '));
            const QByteArray id = words.value(0).toLatin1();
            rows << file("/docs/", words.value(0).toLower() + QStringLiteral(".txt"), id)
                 << version(id, versionOf(words.value(0)).toLatin1(), words.value(2).toInt())
                 << current(id, versionOf(words.value(0)).toLatin1());
        }
        const DBAPITest::SSeeded seeded = m_Fixture->seed(rows);
        // A space id of 0 stands for a failed seed, here and at the later returns; callers check
        // it with QVERIFY before they use the space.
        const unsigned int space = seeded.spaceId;
        if (!space)
            return 0;
        // A second pass is needed because the counter and the own-change rows refer to the file's
        // row id, which is known only once the seed has run.
        for (const QString &given : files) {
            const QStringList words = given.split(QLatin1Char(' '));
            const unsigned int fileID = seeded.fileId(words.value(0).toLatin1());
            if (!m_Fixture->exec(QStringLiteral("UPDATE tbl_file SET NameConfirmed = %1 WHERE ID = %2")
                                     .arg(words.value(1))
                                     .arg(fileID)))
                return 0;
            if (words.value(3) == QLatin1String("-"))
                continue;
            // The rows go in one by one in the order given, since state() lists them by ID and so
            // shows them in that same order.
            for (const QString &row : words.value(3).split(QLatin1Char(','))) {
                // "100:7" is split into time 100 and package 7. An n on either side is written as
                // SQL NULL, so "150:n" is a change at 150 that belongs to no package yet.
                const QString time = row.section(QLatin1Char(':'), 0, 0);
                const QString package = row.section(QLatin1Char(':'), 1);
                if (!m_Fixture->exec(
                        QStringLiteral(
                            "INSERT INTO tbl_ownchange (SpaceID, FileID, EventTime, Package) VALUES "
                            "(%1, %2, %3, %4)")
                            .arg(space)
                            .arg(fileID)
                            .arg(time == QLatin1String("n") ? QStringLiteral("NULL") : time)
                            .arg(package == QLatin1String("n") ? QStringLiteral("NULL") : package)))
                    return 0;
            }
        }
        // The list is filled anew at each call. Its event ids belong to the space just seeded, so
        // a batch can't be used for the other space even when both come from the same strings.
        out.clear();
        for (const QString &given : returns) {
            const QStringList words = given.split(QLatin1Char(' '));
            QVariant id;
            if (!DBAPITest::execBound(m_Fixture->admin(),
                    QStringLiteral("INSERT INTO tbl_eventin (SpaceID, EventStatus, Flags, CreatorID, Event) "
                                   "VALUES (:s, 1, 0, 'OWN', 'e')"),
                    {{QStringLiteral(":s"), space}}, &id))
                return 0;
            CDBAPI::SOwnReturn one;
            // The id of the row just inserted goes into the return, so that settling it has a real
            // incoming row to delete.
            one.eventID = id.toUInt();
            one.fileGlobalID = words.value(0).toLatin1();
            // The version is taken from the second word and the file from the first; they differ
            // only where a case wants a return whose version belongs to another file.
            one.versionGlobalID = versionOf(words.value(1)).toLatin1();
            one.eventTime = at(words.value(2));
            out << one;
        }
        return space;
    }

    // What the returns leave in the space, told by global ids.
    QStringList state(unsigned int space) const
    {
        // Three parts are compared: each file's counter with its version number, the own-change
        // rows, and how many incoming rows are left. The last is a bare count, since the ids of
        // those rows differ between spaces.
        QStringList shown;
        shown << m_Fixture->rows(
            QStringLiteral("SELECT f.GlobalID, f.NameConfirmed, v.VersionNo FROM tbl_file f "
                           "JOIN tbl_version v ON v.FileID = f.ID AND v.SpaceID = f.SpaceID "
                           "WHERE f.SpaceID = %1 ORDER BY f.GlobalID")
                .arg(space));
        // NULL is shown as N, so a missing time or package can't be mistaken for a number. The
        // order by ID keeps the text the same for rows that were seeded in the same order.
        shown << m_Fixture->rows(
            QStringLiteral("SELECT f.GlobalID, IFNULL(o.EventTime, 'N'), IFNULL(o.Package, 'N') "
                           "FROM tbl_ownchange o JOIN tbl_file f ON f.ID = o.FileID WHERE "
                           "o.SpaceID = %1 ORDER BY o.ID")
                .arg(space));
        shown << QStringLiteral("incoming %1")
                     .arg(m_Fixture->count(
                         QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE SpaceID = %1").arg(space)));
        return shown;
    }

    // The single road, return by return, each in its own transaction as the synchroniser's.
    void oneByOne(unsigned int space, const QList<CDBAPI::SOwnReturn> &returns)
    {
        // The returns are settled in list order, and the order matters: a return of package 8 ends
        // the rows of package 5 before a later return of package 5 gets its turn.
        for (const CDBAPI::SOwnReturn &one : returns) {
            // A failing QVERIFY leaves only this helper, not the test function that called it; the
            // failure is still recorded for the test.
            QVERIFY(api().inTransactionAllOrNothing([&] {
                unsigned int fileID = 0;
                unsigned int versionID = 0;
                QByteArray fileGlobalID;
                // The file's row id is found through the version, while setVersionNumber gets the
                // file the return names. For "B G 110" the own change settled is therefore G's,
                // and the batch has to leave such a return to this road.
                api().getIDsByGlobalVersionID(space, one.versionGlobalID, fileID, versionID, fileGlobalID);
                api().settleOwnChange(space, fileID, one.eventTime);
                api().setVersionNumber(space, one.fileGlobalID, one.versionGlobalID);
                return api().deleteEventIn(space, one.eventID);
            }));
        }
    }

    // Statements the connection runs (BEGIN, COMMIT and ROLLBACK left out), through `body`;
    // with `failFrom` >= 0 that statement and every later one fails.
    int counted(const std::function<void()> &body, int failFrom = -1, bool *fired = nullptr)
    {
        // The hook is stored in the connection and copies what it captures, so the counter and the
        // flag sit behind shared pointers: the copies and this function see the same values.
        auto calls = std::make_shared<int>(0);
        auto hit = std::make_shared<bool>(false);
        api().dbConnection().setFaultHook([=](const QString &statement, int) {
            // Leaving these out makes statement n the same one however the transaction is opened,
            // and lets the ROLLBACK after an injected failure go through.
            if (statement == QLatin1String("BEGIN") || statement == QLatin1String("COMMIT")
                || statement == QLatin1String("ROLLBACK") || statement.startsWith(QLatin1String("START")))
                return QSqlError();
            // Numbering starts at 0: failFrom 0 fails the first statement, and failFrom 11 does
            // not touch a body that runs 11 statements (0 to 10).
            const int call = (*calls)++;
            if (failFrom >= 0 && call >= failFrom) {
                *hit = true;
                return QSqlError(QStringLiteral("injected"), QStringLiteral("injected fault"),
                    QSqlError::StatementError, QStringLiteral("1064"));
            }
            return QSqlError();
        });
        // Bodies that expect a failure catch it themselves with thrown(): an exception leaving the
        // body would skip the next line and leave the hook on the connection for whatever runs
        // afterwards.
        body();
        api().dbConnection().setFaultHook({});
        if (fired)
            *fired = *hit;
        return *calls;
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("dbownsettle");
        QVERIFY(m_Fixture->isValid());
    }

    void init() { QVERIFY(m_Fixture->clear()); }

    void cleanupTestCase() { m_Fixture.reset(); }

    // The expected counts show that the batch's cost doesn't grow with its size: 11 for two
    // returns as for three where a returned file has a packaged row, 7 where the rows have no
    // package. A batch it declines costs one statement at most.
    void togetherAsOneByOne_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("returns");
        // Whether the batch settles them itself (else it leaves them to the single road).
        QTest::addColumn<bool>("together");
        // The batch's statements.
        QTest::addColumn<int>("statements");

        // BY is a file no return names, with a row of an earlier and one of a later package.
        const QString bystander = QStringLiteral("BY 2 1 50:5,60:9");
        // All three returns match rows of package 7. BY's row 50:5 belongs to an earlier package
        // and ends, which takes its counter from 2 to 1; 60:9 is of a later one and stays.
        QTest::newRow("one package") << QStringList {"A 1 -1 100:7", "B 1 -1 110:7", "C 1 -1 120:7",
            bystander} << QStringList {"A A 100", "B B 110", "C C 120"}
                                     << true << 11;
        // A has two pending changes and only the one at 100 comes back. The row at 150 has no
        // package and must outlive the sweep, with the counter at 1 for it.
        QTest::newRow("a newer own change stays pending")
            << QStringList {"A 2 -1 100:7,150:n", "B 1 -1 110:7", bystander}
            << QStringList {"A A 100", "B B 110"} << true << 11;
        // A's return at 100 is of package 8, so its own older row 90:5 ends with it: the counter
        // goes from 2 to 0, one for each row.
        QTest::newRow("the rows of earlier packages end, of the returns' files too")
            << QStringList {"A 2 -1 100:8,90:5", "B 1 -1 110:8", bystander}
            << QStringList {"A A 100", "B B 110"} << true << 11;
        // Settled in order, A's return of package 8 already sweeps B's row 90:5, and B's own
        // return then finds no row and still counts down once. That is why B starts at 2 with a
        // single row; the batch must reach the same end.
        QTest::newRow("an earlier package read back after a later one")
            << QStringList {"A 1 -1 100:8", "B 2 -1 90:5", bystander} << QStringList {"A A 100", "B B 90"}
            << true << 11;
        QTest::newRow("a carried-over row without a time")
            << QStringList {"A 3 -1 n:n", "B 1 -1 110:7", bystander} << QStringList {"A A 100", "B B 110"}
            << true << 11;
        // A's only row is at 80 and the return is at 100. The row goes and takes the counter from
        // 2 to 1, then the return itself takes it to 0.
        QTest::newRow("no row of its own: the earlier ones go, the counter down by one more")
            << QStringList {"A 2 -1 80:n", "B 1 -1 110:n", bystander} << QStringList {"A A 100", "B B 110"}
            << true << 7;
        QTest::newRow("a return without a time") << QStringList {"A 1 -1 100:n", "B 2 -1 n:n", bystander}
                                                 << QStringList {"A A n", "B B n"} << true << 7;
        QTest::newRow("a version numbered already") << QStringList {"A 1 -1 100:7", "B 1 1 110:7", bystander}
                                                    << QStringList {"A A 100", "B B 110"} << true << 11;
        QTest::newRow("nothing to number")
            << QStringList {"A 0 2 -", bystander} << QStringList {"A A 100"} << true << 3;
        // G-V exists but isn't B's. The batch finds this out with its first statement and returns
        // false.
        QTest::newRow("a version of another file")
            << QStringList {"A 1 -1 100:7", "B 1 -1 110:7", "G 1 -1 110:7"}
            << QStringList {"A A 100", "B G 110"} << false << 1;
        // The repeated file is noticed in the list itself, before a statement is run, hence the
        // count of 0.
        QTest::newRow("one file twice") << QStringList {"A 2 -1 100:7,110:7", bystander}
                                        << QStringList {"A A 100", "A A 110"} << false << 0;
        // GONE is never seeded, so the return names a file the space doesn't have, together with a
        // version that does exist.
        QTest::newRow("a file not found")
            << QStringList {"A 1 -1 100:7", bystander} << QStringList {"A A 100", "GONE A 110"} << false << 1;
    }
    void togetherAsOneByOne()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, returns);
        QFETCH(bool, together);
        QFETCH(int, statements);
        QList<CDBAPI::SOwnReturn> single;
        // Both spaces stand in the same database at once with the same global ids, so a statement
        // that forgot its space would also change the other one and show in the comparison.
        const unsigned int alone = seedSpace(files, returns, single);
        QVERIFY(alone);
        QList<CDBAPI::SOwnReturn> batch;
        const unsigned int joint = seedSpace(files, returns, batch);
        QVERIFY(joint);
        const QStringList before = state(joint);

        // This shows that the hook really sees the connection's statements. Without it the
        // expected count of 0 in one of the cases could pass with a hook that never ran.
        QCOMPARE(counted([&] { oneByOne(alone, single); }) > 0, true);
        bool settled = false;
        const int run = counted([&] {
            // The exception is caught so that its text can be reported, and so that counted() gets
            // to take its hook off again.
            auto e = thrown(
                [&] { settled = api().inTransaction([&] { return api().settleOwnReturns(joint, batch); }); });
            QVERIFY2(!e, e ? e->what() : "");
        });
        QCOMPARE(settled, together);
        QCOMPARE(run, statements);
        if (!together) {
            // Nothing written: the single road follows in the caller's transaction.
            QCOMPARE(state(joint), before);
            oneByOne(joint, batch);
        }
        // Reached on both roads: after a batch that settled everything, and after one that
        // declined and left the work to the single road.
        QCOMPARE(state(joint), state(alone));
    }

    void failureLeavesNothing()
    {
        // Every statement of the batch fails in turn, and every later one with it: the transaction
        // leaves the space as it was, and the batch run again settles it as one by one.
        const QStringList files {
            "A 2 -1 100:8,90:5", "B 2 -1 110:8,150:n", "C 1 1 120:8", "BY 2 1 50:5,60:9"};
        const QStringList returns {"A A 100", "B B 110", "C C 120"};
        QList<CDBAPI::SOwnReturn> single;
        const unsigned int alone = seedSpace(files, returns, single);
        QVERIFY(alone);
        // The yardstick is settled once, without a hook, and each round of the loop below is
        // compared with it.
        oneByOne(alone, single);
        int faults = 0;
        bool completed = false;
        // n is the first statement to fail, and the loop ends at the first round in which nothing
        // failed. With 11 statements that is n = 11; the limit of 20 only keeps a batch that never
        // completes from looping on.
        for (int n = 0; n < 20 && !completed; ++n) {
            QList<CDBAPI::SOwnReturn> batch;
            // Each round needs a fresh space, as the round before ends with its space settled.
            const unsigned int joint = seedSpace(files, returns, batch);
            QVERIFY(joint);
            const QStringList before = state(joint);
            bool fired = false;
            counted(
                [&] {
                    // Whether the failure arrives as an exception or as a false result is not
                    // checked here; what counts is the state that the transaction leaves.
                    auto e = thrown(
                        [&] { api().inTransaction([&] { return api().settleOwnReturns(joint, batch); }); });
                    Q_UNUSED(e);
                },
                n, &fired);
            if (!fired) {
                completed = true;
                QCOMPARE(state(joint), state(alone));
                continue;
            }
            ++faults;
            QCOMPARE(state(joint), before);
            // The same list is run again on the same space without a fault, which also shows that
            // the failed transaction is no longer open and holds nothing back.
            QVERIFY(api().inTransaction([&] { return api().settleOwnReturns(joint, batch); }));
            QCOMPARE(state(joint), state(alone));
        }
        QVERIFY(completed);
        QCOMPARE(faults, 11);
    }

    void sweepLeavesAnotherConnectionsMarksAlone_data()
    {
        QTest::addColumn<bool>("together");
        QTest::addColumn<bool>("markFirst");
        QTest::newRow("one by one, the mark first") << false << true;
        QTest::newRow("one by one, the sweep first") << false << false;
        QTest::newRow("together, the mark first") << true << true;
        QTest::newRow("together, the sweep first") << true << false;
    }
    void sweepLeavesAnotherConnectionsMarksAlone()
    {
        // A return of package 7 ends the rows of earlier packages while a message builder marks
        // the unpackaged rows of its package on another connection. Neither waits for the other:
        // such waits deadlocked the two transactions.
        QFETCH(bool, together);
        QFETCH(bool, markFirst);
        QStringList files {QStringLiteral("A 1 -1 100:7")};
        // Thirty files with one row each of packages 5 and 6, both earlier than 7: E0 gets 50:5
        // and 80:6, E29 gets 79:5 and 109:6. The sweep has 60 rows to end next to the ones being
        // marked.
        for (int i = 0; i < 30; ++i)
            files << QStringLiteral("E%1 2 -1 %2:5,%3:6").arg(i).arg(50 + i).arg(80 + i);
        for (int i = 0; i < 3; ++i)
            files << QStringLiteral("N%1 1 -1 %2:n").arg(i).arg(200 + i);
        const QStringList returns {QStringLiteral("A A 100")};
        QList<CDBAPI::SOwnReturn> batch;
        const unsigned int space = seedSpace(files, returns, batch);
        QVERIFY(space);

        QSqlDatabase other = m_Fixture->admin();
        QSqlQuery otherSession(other);
        // Both transactions are driven from this one thread, so a lock held by one would never be
        // released while the other waits. The short timeout turns such a wait into an error after
        // a second; it is a session setting and has to be made on each connection.
        QVERIFY(otherSession.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));
        QSqlQuery ownSession(api().dbConnection().getConnection());
        QVERIFY(ownSession.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));
        // No transaction is opened in here: the one started below must stay open after settling,
        // so that its locks are still held when the mark runs second.
        const auto settle = [&] {
            if (together)
                return api().settleOwnReturns(space, batch);
            unsigned int fileID = 0;
            unsigned int versionID = 0;
            QByteArray fileGlobalID;
            api().getIDsByGlobalVersionID(
                space, batch.first().versionGlobalID, fileID, versionID, fileGlobalID);
            return api().settleOwnChange(space, fileID, batch.first().eventTime)
                && api().setVersionNumber(space, batch.first().fileGlobalID, batch.first().versionGlobalID)
                && api().deleteEventIn(space, batch.first().eventID);
        };
        // Only the three N rows have no package, so the two connections never want the same row.
        // Package 9 is later than 7, so the marks are none of the sweep's business either.
        const QString mark = QStringLiteral("UPDATE tbl_ownchange SET Package = 9 WHERE SpaceID = %1 AND "
                                            "Package IS NULL")
                                 .arg(space);
        QVERIFY(other.transaction());
        // A failing QVERIFY returns from the function at once; the guards then end both
        // transactions, so no lock is left to block the clearing before the next data row.
        auto endOther = qScopeGuard([&] { other.rollback(); });
        auto endOwn = qScopeGuard([&] {
            if (api().dbConnection().isInTransaction())
                api().dbConnection().rollbackTransaction();
        });
        QSqlQuery marking(other);
        // The mark stays uncommitted from here on, so its locks are held all the while the return
        // is being settled.
        if (markFirst)
            QVERIFY2(marking.exec(mark), qPrintable(marking.lastError().text()));
        api().dbConnection().startTransaction();
        bool settled = false;
        auto e = thrown([&] { settled = settle(); });
        QVERIFY2(!e, e ? e->what() : "");
        QVERIFY(settled);
        if (!markFirst)
            QVERIFY2(marking.exec(mark), qPrintable(marking.lastError().text()));
        // Three in either order: the mark finds the N rows whether or not the sweep has run before
        // it.
        QCOMPARE(marking.numRowsAffected(), 3);
        QVERIFY(api().dbConnection().commitTransaction());
        QVERIFY(other.commit());
        endOther.dismiss();

        // The earlier packages' rows are gone, each counter down by its rows among them; the
        // other connection's marks stand.
        QCOMPARE(m_Fixture->count(
                     QStringLiteral("SELECT COUNT(*) FROM tbl_ownchange WHERE SpaceID = %1").arg(space)),
            qlonglong(3));
        // The same number as the total above, so the rows left are exactly the marked ones; A's
        // own row has gone with its return.
        QCOMPARE(m_Fixture->count(
                     QStringLiteral("SELECT COUNT(*) FROM tbl_ownchange WHERE SpaceID = %1 AND Package = 9")
                         .arg(space)),
            qlonglong(3));
        // Each E file started at 2 and lost two rows, so the thirty counters add up to 0.
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT SUM(NameConfirmed) FROM tbl_file WHERE SpaceID = %1 "
                                                 "AND GlobalID LIKE 'E%'")
                                      .arg(space)),
            qlonglong(0));
        // The N files keep their 1 each: marking a row doesn't settle it.
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT SUM(NameConfirmed) FROM tbl_file WHERE SpaceID = %1 "
                                                 "AND GlobalID LIKE 'N%'")
                                      .arg(space)),
            qlonglong(3));
    }
};

QTEST_GUILESS_MAIN(TestDBOwnSettle)
#include "tst_dbownsettle.moc"
