// A file's current version and the version in its folder; version numbers:
// the last version, the next local number, the synchronised number, the
// current version chosen by number, renumbering and the version limit.
#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CQDateTimeConverter.h"

#include <QDateTime>
#include <QSemaphore>
#include <QSqlError>
#include <QThread>
#include <QtTest>

#include <atomic>

using DBAPITest::CFixture;
using TestSupport::thrown;

namespace {

// Version global ids of file F1 are "V" + the index in the number list.
QList<DBAPITest::SSeed> numberedFile(const QByteArray &fileGlobalId, const QList<int> &numbers)
{
    using namespace DBAPITest;
    // The file row goes first and its versions follow in list order, so sorting by ID later gives
    // back the order of the number list.
    QList<SSeed> rows {file(QStringLiteral("/"), QString::fromLatin1(fileGlobalId), fileGlobalId)};
    // Index i also sets the size, 100 + i, so a test can tell from the size which row was read.
    // For {1, 2, -3} the last row is F1V2 with number -3 and size 102.
    for (int i = 0; i < numbers.size(); ++i)
        rows << version(fileGlobalId, fileGlobalId + "V" + QByteArray::number(i), numbers.at(i), 0, 100 + i);
    return rows;
}

// Builds a hook that lets every statement pass except the n-th, which gets an injected error;
// later statements pass again. The counter belongs to the caller and must outlive the hook,
// because the hook keeps the pointer. Code 1064 is reported as a statement error, any other code
// as a transaction error.
CDBConnection::FaultHook failNth(int n, int *seen, const QString &code = QStringLiteral("1064"))
{
    *seen = 0;
    // A default QSqlError carries no error, which is how the hook says "let this statement run".
    return [n, seen, code](const QString &, int) {
        if (++*seen == n)
            return QSqlError(QStringLiteral("injected"), QStringLiteral("injected failure"),
                code == QLatin1String("1064") ? QSqlError::StatementError : QSqlError::TransactionError,
                code);
        return QSqlError();
    };
}

// Takes a plain pointer, so the caller keeps ownership; a null pointer means that nothing was
// thrown and fails the first check. A failing QVERIFY or QCOMPARE returns from this function only,
// and the calling test goes on with its next line.
void checkRule(CException *e, int kind, int code, const char *subText)
{
    QVERIFY(e);
    QVERIFY(dynamic_cast<Exceptions::CDBAPIException *>(e));
    QCOMPARE(e->getPrimaryErrorCode(), kind);
    QCOMPARE(e->getSecondaryErrorCode(), code);
    QCOMPARE(QString::fromLatin1(e->getSubException()), QString::fromLatin1(subText));
}

} // namespace

// Each test seeds its own numbers, so the tests do not depend on each other's rows; they share
// only the fixture and the ids of the latest seed. Where a test has a data function, an index
// there means a position in the number list, and -1 mostly stands for "no such version, expect the
// failure".
class TestDBAPICurrentVersion : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;
    // Maps global ids to row ids for the first of the two seeded spaces. It is replaced by each
    // seedNumbers() call, so ids fetched before a new seed must not be used after it.
    DBAPITest::SSeeded m_Tree;

    CDBAPI &api() { return m_Fixture->api(); }
    unsigned int spaceId() const { return m_Tree.spaceId; }
    unsigned int fileId() const { return m_Tree.fileId("F1"); }
    // Row id of the version at this position in F1's number list, not of the version with this
    // number: after seeding {2, -1, 3}, vid(0) is the version numbered 2.
    unsigned int vid(int index) const { return m_Tree.versionId("F1V" + QByteArray::number(index)); }
    QByteArray gid(int index) const { return "F1V" + QByteArray::number(index); }

    // F1 with `numbers`; in the same space F2 with higher numbers of both
    // signs, and in another space the same F1 with the same global ids: every
    // operation must keep to its file and space.
    void seedNumbers(const QList<int> &numbers)
    {
        QVERIFY(m_Fixture->clear());
        // Only this seed is kept in m_Tree, so spaceId(), fileId() and vid() refer to the first
        // space.
        m_Tree = m_Fixture->seed(numberedFile("F1", numbers) + numberedFile("F2", {7, 8, -9}));
        QVERIFY(m_Tree.spaceId != 0);
        // The second space is seeded straight after the first, and the tests reach it as spaceId()
        // + 1. It holds F1 but no F2, which some of the failure cases rely on.
        QVERIFY(m_Fixture->seed(numberedFile("F1", numbers)).spaceId != 0);
    }
    // The numbers of the other space's F1 and of F2, which no call may change.
    QStringList untouched()
    {
        // OR, not AND: a row counts as foreign as soon as either its space or its file differs,
        // which takes in F2 of the same space as well as F1 of the other one.
        return m_Fixture->rows(
            QStringLiteral("SELECT GlobalID, VersionNo FROM tbl_version WHERE SpaceID != %1 "
                           "OR FileID != %2 ORDER BY ID")
                .arg(spaceId())
                .arg(fileId()));
    }
    static QStringList untouchedFor(const QList<int> &numbers)
    {
        // F2 comes first because it is seeded together with the first F1, before the other space,
        // and untouched() sorts by ID.
        QStringList out {"F2V0|7", "F2V1|8", "F2V2|-9"};
        for (int i = 0; i < numbers.size(); ++i)
            out << QStringLiteral("F1V%1|%2").arg(i).arg(numbers.at(i));
        return out;
    }

    QStringList fileNumbers()
    {
        return m_Fixture->rows(
            QStringLiteral("SELECT GlobalID, VersionNo FROM tbl_version WHERE FileID = %1 ORDER BY ID")
                .arg(fileId()));
    }
    // Covers the version numbers and both version pointers of all spaces, so equal snapshots show
    // that a failed call left these columns alone everywhere. Other columns are not compared.
    QStringList snapshot()
    {
        return m_Fixture->rows(QStringLiteral("SELECT ID, VersionNo FROM tbl_version ORDER BY ID"))
            + m_Fixture->rows(QStringLiteral(
                "SELECT ID, CurrentVersionID, CurrentVersionInFSID FROM tbl_file ORDER BY ID"));
    }
    // Gives "current|in folder" as one string, with the word NULL for an unset pointer, so that
    // NULL and 0 can be told apart.
    QString pointers()
    {
        return m_Fixture
            ->rows(QStringLiteral(
                "SELECT IFNULL(CurrentVersionID, 'NULL'), IFNULL(CurrentVersionInFSID, 'NULL') "
                "FROM tbl_file WHERE ID = %1")
                       .arg(fileId()))
            .value(0);
    }

    // Runs `work` with the n-th statement failing for n = 1, 2, ... until it
    // completes; after each failure nothing has changed.
    template <typename Work> void faultSweep(Work work)
    {
        // Taken once before the loop: every failed attempt must lead back to this same state, so
        // the next attempt starts from it too.
        const QStringList before = snapshot();
        int seen = 0;
        // The loop ends when `work` runs through without an exception, which means its changes are
        // then in the database. A caller that wants to check a first run has to seed again
        // afterwards.
        for (int n = 1;; ++n) {
            // failNth() sets the counter back to 0, so each attempt counts its statements from the
            // start.
            api().dbConnection().setFaultHook(failNth(n, &seen));
            auto e = thrown([&] { work(); });
            // Removed before anything is checked; the hook points to the local counter and must
            // not stay installed when a check returns early.
            api().dbConnection().setFaultHook(CDBConnection::FaultHook());
            if (!e)
                return;
            QVERIFY(!api().dbConnection().isInTransaction());
            QCOMPARE(snapshot(), before);
            // Stops the sweep if the work never gets through; the operations swept here are
            // expected to need fewer than 20 statements.
            QVERIFY(n < 20);
        }
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("dbapicurrentversion");
        QVERIFY(m_Fixture->isValid());
    }

    void cleanupTestCase() { m_Fixture.reset(); }

    void currentVersion()
    {
        seedNumbers({1, 2});
        QVERIFY(api().setCurrentVersion(spaceId(), fileId(), vid(1)));
        // The same value again still counts its row.
        QVERIFY(api().setCurrentVersion(spaceId(), fileId(), vid(1)));
        QCOMPARE(pointers(), QStringLiteral("%1|NULL").arg(vid(1)));
        // Reading with and without the update flag must give the same answers and the same errors.
        for (bool forUpdate : {false, true}) {
            unsigned int got = 0;
            QVERIFY(api().getCurrentVersionID(spaceId(), fileId(), got, forUpdate));
            QCOMPARE(got, vid(1));
            // Set back to 0 so that the lookup by global id has to fill in the value itself.
            got = 0;
            QVERIFY(api().getCurrentVersionID(spaceId(), QByteArray("F1"), got, forUpdate));
            QCOMPARE(got, vid(1));
            // Another space does not know the file.
            checkRule(
                thrown([&] { api().getCurrentVersionID(spaceId() + 1, fileId(), got, forUpdate); }).get(), 20,
                203, "No or multiple entries found.");
            checkRule(
                thrown([&] { api().getCurrentVersionID(spaceId(), QByteArray("F9"), got, forUpdate); }).get(),
                20, 203, "No or multiple entries found.");
            // The other space's F1 has no current version.
            QVERIFY(api().getCurrentVersionID(spaceId() + 1, QByteArray("F1"), got, forUpdate));
            QCOMPARE(got, 0u);
        }
        // A file without a current version reads 0.
        unsigned int got = 5;
        QVERIFY(api().getCurrentVersionID(spaceId(), m_Tree.fileId("F2"), got, false));
        QCOMPARE(got, 0u);
        const QStringList before = snapshot();
        // The file exists, but not in this space: file id and space must match together.
        checkRule(thrown([&] { api().setCurrentVersion(spaceId() + 1, fileId(), vid(2)); }).get(), 20, 203,
            "No or multiple entries found.");
        QCOMPARE(snapshot(), before);
    }

    void versionInFolder()
    {
        seedNumbers({1, 2});
        // Values the seed does not use for the creation time, whose seeded value is 1600000000000,
        // so the fields read below must come from this row.
        QVERIFY(
            m_Fixture->exec(QStringLiteral("UPDATE tbl_version SET CreatorID = 'DEV2', Fingerprint = 'FP', "
                                           "Created = 1600000001234 WHERE ID = %1")
                                .arg(vid(1))));
        QVERIFY(api().setCurrentVersionInFS(spaceId(), fileId(), vid(1)));
        QCOMPARE(pointers(), QStringLiteral("NULL|%1").arg(vid(1)));
        unsigned int versionID = 0;
        qint64 size = 0;
        QDateTime created;
        QByteArray creator, global, fingerprint;
        QVERIFY(api().getCurrentVersionInFSInfo(
            spaceId(), fileId(), versionID, size, created, creator, global, fingerprint));
        QCOMPARE(versionID, vid(1));
        QCOMPARE(size, qint64(101));
        QCOMPARE(created, CQDateTimeConverter::convertDoubleToQDateTime(1600000001234.0));
        // Comparing two QDateTime values compares the moment only, so the time specification needs
        // a check of its own.
        QCOMPARE(created.timeSpec(), Qt::UTC);
        QCOMPARE(creator, QByteArray("DEV2"));
        QCOMPARE(global, gid(1));
        QCOMPARE(fingerprint, QByteArray("FP"));

        // A deleted version in the folder is no version.
        QVERIFY(
            m_Fixture->exec(QStringLiteral("UPDATE tbl_version SET Flags = 2 WHERE ID = %1").arg(vid(1))));
        // A marker value: when there is no version to report, the call returns false and leaves
        // the version id as it was.
        versionID = 77;
        QVERIFY(!api().getCurrentVersionInFSInfo(
            spaceId(), fileId(), versionID, size, created, creator, global, fingerprint));
        QCOMPARE(versionID, 77u);

        // Version id 0 stores NULL.
        QVERIFY(api().setCurrentVersionInFS(spaceId(), fileId(), 0));
        QCOMPARE(pointers(), QStringLiteral("NULL|NULL"));
        // An unset pointer is an ordinary answer here, false and no exception, unlike the wrong
        // space or unknown version further down.
        QVERIFY(!api().getCurrentVersionInFSInfo(
            spaceId(), fileId(), versionID, size, created, creator, global, fingerprint));

        // By global id: the file is found through the version.
        QVERIFY(api().setCurrentVersionInFS(spaceId(), QByteArray("ignored"), gid(0)));
        QCOMPARE(pointers(), QStringLiteral("NULL|%1").arg(vid(0)));
        // Storing the same version once more must succeed too, although the row does not change.
        QVERIFY(api().setCurrentVersionInFS(spaceId(), QByteArray("ignored"), gid(0)));
        // The version id passed here is not the one stored, yet the pointer is cleared: the id
        // does not restrict the call.
        QVERIFY(api().unsetCurrentVersionInFS(spaceId(), fileId(), 12345));
        QCOMPARE(pointers(), QStringLiteral("NULL|NULL"));
        // Clearing a pointer that is already NULL succeeds as well.
        QVERIFY(api().unsetCurrentVersionInFS(spaceId(), fileId(), 0));

        // Another space, or an unknown version, changes nothing and throws.
        const QStringList before = snapshot();
        const unsigned int otherSpace = spaceId() + 1;
        // Cases 0 and 1 pair an existing file id with the wrong space. Case 2 uses a version that
        // exists only in the first space, and case 3 a version that exists nowhere, beside a file
        // that does.
        for (int which = 0; which < 4; ++which) {
            auto e = thrown([&] {
                switch (which) {
                case 0:
                    api().setCurrentVersionInFS(otherSpace, fileId(), vid(1));
                    break;
                case 1:
                    api().unsetCurrentVersionInFS(otherSpace, fileId(), 0);
                    break;
                case 2:
                    api().setCurrentVersionInFS(otherSpace, QByteArray("F2"), QByteArray("F2V0"));
                    break;
                default:
                    api().setCurrentVersionInFS(spaceId(), QByteArray("F1"), QByteArray("unknown"));
                }
            });
            checkRule(e.get(), 20, 203, "No or multiple entries found.");
        }
        QCOMPARE(snapshot(), before);
    }

    void lastVersion_data()
    {
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<int>("lastIndex");
        // Not read when lastIndex is -1, since the test then ends after the exception; those rows
        // hold a 0 here.
        QTest::addColumn<int>("nextLocal");
        // The last version is the one with the greatest number regardless of sign, and the next
        // local number is one further on the negative side: for {1, 2, -3} that is -3 and then -4.
        QTest::newRow("local only") << QList<int> {-1, -2} << 1 << -3;
        QTest::newRow("received only") << QList<int> {1, 2} << 1 << -3;
        QTest::newRow("both") << QList<int> {1, 2, -3} << 2 << -4;
        // A received 3 beside the local -3 it overtook: the local one is the last.
        QTest::newRow("received n beside local -n") << QList<int> {1, 2, -3, 3} << 2 << -4;
        QTest::newRow("local -n beside received n") << QList<int> {1, 2, 3, -3} << 3 << -4;
        // Two versions share the greatest number, so no single last version exists and the call
        // has to throw instead of picking one.
        QTest::newRow("number held twice") << QList<int> {1, 3, 3} << -1 << 0;
        QTest::newRow("no versions") << QList<int> {} << -1 << 0;
    }
    void lastVersion()
    {
        QFETCH(QList<int>, numbers);
        QFETCH(int, lastIndex);
        QFETCH(int, nextLocal);
        seedNumbers(numbers);
        unsigned int versionID = 0;
        int versionNo = 0;
        QDateTime created;
        qint64 size = 0;
        if (lastIndex < 0) {
            checkRule(thrown([&] {
                api().getLastVersion(spaceId(), fileId(), versionID, versionNo, created, size);
            }).get(),
                20, 203, "No or multiple entries found.");
            return;
        }
        QVERIFY(api().getLastVersion(spaceId(), fileId(), versionID, versionNo, created, size));
        QCOMPARE(versionID, vid(lastIndex));
        QCOMPARE(versionNo, numbers.at(lastIndex));
        QCOMPARE(size, qint64(100 + lastIndex));
        QCOMPARE(created, CQDateTimeConverter::convertDoubleToQDateTime(1600000000000.0));

        // The local form of setVersionNumber gives a new version the next
        // local number, never blocked by the pair n / -n.
        QVERIFY(
            m_Fixture->exec(QStringLiteral("INSERT INTO tbl_version (SpaceID, FileID, GlobalID, VersionNo, "
                                           "Flags) VALUES (%1, %2, 'NEW', 0, 0)")
                                .arg(spaceId())
                                .arg(fileId())));
        // count() hands back the selected value, here the new row's ID, not a number of rows.
        const unsigned int fresh
            = unsigned(m_Fixture->count(QStringLiteral("SELECT ID FROM tbl_version WHERE "
                                                       "GlobalID = 'NEW'")));
        // The new row holds number 0 until now, which cannot win as the last version. The sweep
        // ends with a completed run, so the number can be checked without calling the function
        // again.
        faultSweep([&] { api().setVersionNumber(spaceId(), fileId(), fresh); });
        QCOMPARE(
            m_Fixture->count(QStringLiteral("SELECT VersionNo FROM tbl_version WHERE ID = %1").arg(fresh)),
            qlonglong(nextLocal));
        QCOMPARE(untouched(), untouchedFor(numbers));
    }

    void lastSynchronizedVersion_data()
    {
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<int>("index");
        // The expected version is the one with the greatest signed number, whereas lastVersion()
        // goes by the number without its sign: {1, 2, -3} gives 2 here and -3 there.
        QTest::newRow("synchronised and local") << QList<int> {1, 2, -3} << 1;
        QTest::newRow("first local only") << QList<int> {-1} << 0;
        // With no synchronised version the local number closest to zero is the answer, so -2 comes
        // before -3.
        QTest::newRow("local only") << QList<int> {-2, -3} << 0;
        QTest::newRow("highest held twice") << QList<int> {1, 2, 2} << -1;
    }
    void lastSynchronizedVersion()
    {
        QFETCH(QList<int>, numbers);
        QFETCH(int, index);
        seedNumbers(numbers);
        unsigned int versionID = 0;
        int versionNo = 0;
        QDateTime created;
        qint64 size = 0;
        if (index < 0) {
            checkRule(thrown([&] {
                api().getLastSynchronizedVersion(spaceId(), "F1", versionID, versionNo, created, size);
            }).get(),
                20, 203, "No or multiple entries found.");
            return;
        }
        QVERIFY(api().getLastSynchronizedVersion(spaceId(), "F1", versionID, versionNo, created, size));
        QCOMPARE(versionID, vid(index));
        QCOMPARE(versionNo, numbers.at(index));
        QCOMPARE(size, qint64(100 + index));
    }

    void determineCurrentVersionID_data()
    {
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<int>("index");
        // Any local version beats the synchronised ones, and among local versions the lowest
        // number wins, as it is the newest: here -4. Without local versions the highest positive
        // number is taken.
        QTest::newRow("local versions win") << QList<int> {1, 2, -3, -4} << 3;
        QTest::newRow("highest synchronised") << QList<int> {1, 2} << 1;
        // Number 0 is neither local nor synchronised, so a file with nothing else is treated like
        // one without versions.
        QTest::newRow("only number 0") << QList<int> {0} << -1;
        QTest::newRow("no versions") << QList<int> {} << -1;
    }
    void determineCurrentVersionID()
    {
        QFETCH(QList<int>, numbers);
        QFETCH(int, index);
        seedNumbers(numbers);
        unsigned int versionID = 0;
        int versionNo = 0;
        if (index < 0) {
            // Same codes as for the other lookups but a different text, "No entry found.".
            checkRule(thrown([&] {
                api().determineCurrentVersionID(spaceId(), fileId(), versionID, versionNo);
            }).get(),
                20, 203, "No entry found.");
            return;
        }
        QVERIFY(api().determineCurrentVersionID(spaceId(), fileId(), versionID, versionNo));
        QCOMPARE(versionID, vid(index));
        QCOMPARE(versionNo, numbers.at(index));
    }

    void numberLists()
    {
        seedNumbers({2, -1, 3});
        QVERIFY(!api().multipleVersionNumbersExist(spaceId(), fileId()));
        for (bool plain : {true, false}) {
            // The lists start with a marker to show that the call appends and does not clear them
            // first.
            QList<unsigned int> ids {99};
            QList<int> nos {99};
            QVERIFY(api().getAllVersionIDsAndVersionNumbers(spaceId(), fileId(), ids, nos, plain));
            // Sorted by version number, not by id: the seed {2, -1, 3} comes back as -1, 2, 3, so
            // the ids are those at positions 1, 0 and 2. Both lists stay in step.
            QCOMPARE(ids, (QList<unsigned int> {99, vid(1), vid(0), vid(2)}));
            QCOMPARE(nos, (QList<int> {99, -1, 2, 3}));
        }
        QList<unsigned int> ids;
        QList<int> nos;
        QVERIFY(!api().getAllVersionIDsAndVersionNumbers(spaceId() + 1, fileId(), ids, nos, true));
        QVERIFY(ids.isEmpty() && nos.isEmpty());

        // Gives this version the number 3 that the version at position 2 already has. The call
        // accepts that, and the duplicate is found by the check that follows.
        QVERIFY(api().updateVersionNoByID(spaceId(), vid(1), 3));
        QVERIFY(api().multipleVersionNumbersExist(spaceId(), fileId()));
        QVERIFY(api().updateVersionNoByGlobalVersionID(spaceId(), gid(1), -4));
        QVERIFY(api().changeVersionNumber(spaceId(), vid(0), -2));
        QCOMPARE(fileNumbers(), (QStringList {"F1V0|-2", "F1V1|-4", "F1V2|3"}));
        const QStringList before = snapshot();
        // Each case names a version that is not in the given space. F2V1 is used for the global id
        // because F1V1 exists in both spaces and would be found.
        for (int which = 0; which < 3; ++which) {
            auto e = thrown([&] {
                if (which == 0)
                    api().updateVersionNoByID(spaceId() + 1, vid(1), 5);
                else if (which == 1)
                    api().updateVersionNoByGlobalVersionID(spaceId() + 1, QByteArray("F2V1"), 5);
                else
                    api().changeVersionNumber(spaceId(), 999999, 5);
            });
            checkRule(e.get(), 20, 202, "Unexpected rows affected.");
        }
        QCOMPARE(snapshot(), before);
    }

    void renumberVersions_data()
    {
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<QList<int>>("after");
        // All numbers move towards zero by the same amount, so that the smallest one without its
        // sign becomes 1: for {3, 4, -5} the shift is 2, which gives 1, 2 and -3. Signs are kept.
        QTest::newRow("gap at the start") << QList<int> {3, 4, -5} << QList<int> {1, 2, -3};
        // The file already starts at 1, so the shift is 0 and the gap between 1 and 3 stays.
        QTest::newRow("no gap at the start") << QList<int> {1, 3} << QList<int> {1, 3};
        QTest::newRow("received n beside local -n") << QList<int> {2, -2, 3} << QList<int> {1, -1, 2};
        QTest::newRow("no versions") << QList<int> {} << QList<int> {};
    }
    void renumberVersions()
    {
        QFETCH(QList<int>, numbers);
        QFETCH(QList<int>, after);
        seedNumbers(numbers);
        faultSweep([&] { api().renumberVersions(spaceId(), fileId()); });
        // The sweep has left the file renumbered, so it is seeded again to check the return value
        // and the result of one run from the original numbers.
        seedNumbers(numbers);
        // False only for the file without versions; the row whose numbers stay as they are still
        // expects true.
        QCOMPARE(api().renumberVersions(spaceId(), fileId()), !numbers.isEmpty());
        QStringList expected;
        for (int i = 0; i < after.size(); ++i)
            expected << QStringLiteral("F1V%1|%2").arg(i).arg(after.at(i));
        QCOMPARE(fileNumbers(), expected);
        QCOMPARE(untouched(), untouchedFor(numbers));
    }

    void synchronisedNumber_data()
    {
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<QByteArray>("file");
        // The position of the version to be numbered; `number` is what that version holds
        // afterwards, whether or not the call succeeded.
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("number");
        // The new number is one above the highest synchronised number, whatever the local number
        // was: after 1 and 2 the local -3 becomes 3.
        QTest::newRow("after 1, 2") << QList<int> {1, 2, -3} << QByteArray("F1") << 2 << true << 3;
        QTest::newRow("first version") << QList<int> {-1} << QByteArray("F1") << 0 << true << 1;
        // The local number is not simply turned positive: -2 becomes 1, because no synchronised
        // version exists yet.
        QTest::newRow("first version deleted") << QList<int> {-2, -3} << QByteArray("F1") << 0 << true << 1;
        QTest::newRow("already synchronised") << QList<int> {1, 2} << QByteArray("F1") << 1 << true << 2;
        QTest::newRow("unknown file") << QList<int> {1, -2} << QByteArray("F7") << 1 << false << -2;
        // Position 5 has no version, so the expected 0 is never used and all rows must keep their
        // numbers.
        QTest::newRow("unknown version") << QList<int> {1, -2} << QByteArray("F1") << 5 << false << 0;
    }
    void synchronisedNumber()
    {
        QFETCH(QList<int>, numbers);
        QFETCH(QByteArray, file);
        QFETCH(int, index);
        QFETCH(bool, result);
        QFETCH(int, number);
        seedNumbers(numbers);
        faultSweep([&] { api().setVersionNumber(spaceId(), file, gid(index)); });
        seedNumbers(numbers);
        // True for the "already synchronised" row alone. ignoreMessage() also makes the test fail
        // if the warning does not appear. It is set after the sweep so that it applies to the
        // single call below.
        if (index == 1 && result)
            QTest::ignoreMessage(QtWarningMsg,
                QRegularExpression(QStringLiteral(
                    "skipped, version for file allready synced \\(fid, vid, vno\\) \"F1\" \"F1V1\" 2")));
        QCOMPARE(api().setVersionNumber(spaceId(), file, gid(index)), result);
        // Holds for the calls that return false as well: giving up must not leave a transaction
        // open.
        QVERIFY(!api().dbConnection().isInTransaction());
        QStringList expected;
        for (int i = 0; i < numbers.size(); ++i)
            expected << QStringLiteral("F1V%1|%2").arg(i).arg(i == index ? number : numbers.at(i));
        QCOMPARE(fileNumbers(), expected);
        QCOMPARE(untouched(), untouchedFor(numbers));
    }

    void concurrentDuplicateNumber_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("number found twice") << 0;
        QTest::newRow("deadlock") << 1;
        QTest::newRow("duplicate entry") << 2;
    }
    void concurrentDuplicateNumber()
    {
        QFETCH(int, which);
        seedNumbers({1, 2, -3, -4});
        const QStringList before = snapshot();
        CDBConnection &c = api().dbConnection();
        const QString code = which == 1 ? QStringLiteral("1213") : QStringLiteral("1062");
        // Steps in at the statement that looks for numbers held twice and lets all others pass. It
        // is recognised by its text; if that text changes, the hook no longer fires, no exception
        // comes and the test fails.
        c.setFaultHook([&, this](const QString &statement, int) {
            if (!statement.contains(QLatin1String("HAVING COUNT( VersionNo ) > 1")))
                return QSqlError();
            if (which == 0) {
                // A received version took the number meanwhile.
                m_Fixture->exec(
                    QStringLiteral("INSERT INTO tbl_version (SpaceID, FileID, GlobalID, VersionNo, "
                                   "Flags) VALUES (%1, %2, 'F1V4', 3, 0)")
                        .arg(spaceId())
                        .arg(fileId()));
                return QSqlError();
            }
            // 1213 is MySQL's deadlock error and 1062 its duplicate key error. Both must reach the
            // caller as the same exception as a duplicate found by the query itself.
            return QSqlError(QStringLiteral("injected"), QStringLiteral("injected"),
                which == 1 ? QSqlError::TransactionError : QSqlError::StatementError, code);
        });
        auto e = thrown([&] { api().setVersionNumber(spaceId(), QByteArray("F1"), gid(2)); });
        // The hook refers to local variables, so it is taken out before any check can end the test
        // early.
        c.setFaultHook(CDBConnection::FaultHook());
        checkRule(e.get(), 30, 301, "Concurrent duplicate insertion.");
        QVERIFY(!c.isInTransaction());
        // F1V2 was on its way to number 3 and must be back at -3 after the failure.
        QStringList expected {"F1V0|1", "F1V1|2", "F1V2|-3", "F1V3|-4"};
        // The competing row stays, as it is not part of the transaction that was undone.
        if (which == 0)
            expected << "F1V4|3";
        QCOMPARE(fileNumbers(), expected);
        // Not compared when a row was inserted on purpose, since the snapshot then differs anyway.
        if (which != 0)
            QCOMPARE(snapshot(), before);
    }

    // Two events come back at once, each synchronised by a thread of its own:
    // of two local versions of one file, or twice the same version.
    void concurrentSynchronisation_data()
    {
        QTest::addColumn<int>("second");
        QTest::newRow("two versions of one file") << 3;
        QTest::newRow("the same version twice") << 2;
    }
    void concurrentSynchronisation()
    {
        QFETCH(int, second);
        // Which thread comes first varies from run to run, so the race is repeated with fresh
        // rows.
        for (int round = 0; round < 5; ++round) {
            seedNumbers({1, 2, -3, -4});
            const unsigned int space = spaceId();
            const QByteArray versions[2] = {gid(2), gid(second)};
            // A common start: each thread reports on `ready` once it is connected and then waits
            // on `go`, so that the time for connecting does not separate the two calls.
            QSemaphore ready, go;
            // 1 numbered (or found numbered already), 2 lost the race, 3 anything else.
            std::atomic<int> outcomes[2] = {{0}, {0}};
            // Plain strings are enough: each thread writes only its own entry, and they are read
            // after both threads have ended.
            QString failures[2];
            auto run = [&](int which) {
                // Created inside the thread because a Qt database connection may only be used by
                // the thread that opened it.
                std::unique_ptr<CDBAPI> own = m_Fixture->newApi(QStringLiteral("sync%1").arg(which));
                ready.release();
                go.acquire();
                try {
                    outcomes[which] = own->setVersionNumber(space, QByteArray("F1"), versions[which]) ? 1 : 3;
                } catch (CException *e) {
                    // Only the exception for a concurrent duplicate counts as a lost race; any
                    // other exception is a real failure, and its message is kept for the report.
                    const bool lost = dynamic_cast<Exceptions::CDBAPIException *>(e)
                        && e->getPrimaryErrorCode() == 30 && e->getSecondaryErrorCode() == 301
                        && QByteArray(e->getSubException()) == "Concurrent duplicate insertion.";
                    outcomes[which] = lost ? 2 : 3;
                    failures[which] = QString::fromUtf8(e->getExceptionMessage());
                    // The exception is thrown as a pointer, so whoever catches it has to delete
                    // it.
                    delete e;
                }
            };
            std::unique_ptr<QThread> threads[2] = {std::unique_ptr<QThread>(QThread::create(run, 0)),
                std::unique_ptr<QThread>(QThread::create(run, 1))};
            for (auto &t : threads)
                t->start();
            ready.acquire(2);
            go.release(2);
            // Both threads must have ended before the outcomes are read and before the locals they
            // refer to go away.
            for (auto &t : threads)
                QVERIFY(t->wait());
            for (int i = 0; i < 2; ++i)
                QVERIFY2(outcomes[i] == 1 || outcomes[i] == 2, qPrintable(failures[i]));
            // One of them may lose, but not both: otherwise neither event would have been
            // processed.
            QVERIFY(outcomes[0] == 1 || outcomes[1] == 1);

            // Whatever the order: no number twice; a version that lost keeps
            // its local number, the others got the next free ones.
            QVERIFY(!api().multipleVersionNumbersExist(space, fileId()));
            QCOMPARE(untouched(), untouchedFor({1, 2, -3, -4}));
            const QStringList rows = fileNumbers();
            if (second == 2) {
                // Here the version gets 3 exactly once; the second call must not move it on to 4.
                QCOMPARE(rows, (QStringList {"F1V0|1", "F1V1|2", "F1V2|3", "F1V3|-4"}));
                continue;
            }
            QStringList expected {"F1V0|1", "F1V1|2"};
            // If both succeeded, the numbers 3 and 4 are both used and either order is right, so
            // the expected rows follow from who got 3.
            if (outcomes[0] == 1 && outcomes[1] == 1) {
                // Numbered in the order the two got the file's lock.
                const bool firstWon = rows.at(2) == QLatin1String("F1V2|3");
                expected << (firstWon ? "F1V2|3" : "F1V2|4") << (firstWon ? "F1V3|4" : "F1V3|3");
            } else {
                // With a single winner, that version gets 3 and the other stays at -3 or -4.
                expected << (outcomes[0] == 1 ? "F1V2|3" : "F1V2|-3")
                         << (outcomes[1] == 1 ? "F1V3|3" : "F1V3|-4");
            }
            QCOMPARE(rows, expected);
        }
    }

    void versionLimit_data()
    {
        QTest::addColumn<QList<int>>("numbers");
        // Position of the file's current version. The value -2 stands for a case of its own: the
        // version at position 1 is marked deleted and the last one is current.
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("expected");
        // The limit is set to 3 below. Four synchronised versions are one too many, so the oldest,
        // at position 0, is named.
        QTest::newRow("one too many") << QList<int> {1, 2, 3, 4} << 3 << 0;
        // The current version may not be deleted, and no other version is offered in its place.
        QTest::newRow("oldest is current") << QList<int> {1, 2, 3, 4} << 0 << -1;
        QTest::newRow("within the limit") << QList<int> {1, 2, 3} << 2 << -1;
        QTest::newRow("local versions do not count") << QList<int> {1, 2, 3, -4} << 3 << -1;
        // One of the four is marked deleted, which leaves three and so stays within the limit.
        QTest::newRow("deleted versions do not count") << QList<int> {1, 2, 3, 4} << -2 << -1;
    }
    void versionLimit()
    {
        QFETCH(QList<int>, numbers);
        QFETCH(int, current);
        QFETCH(int, expected);
        seedNumbers(numbers);
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_space SET VersionCount = 3")));
        if (current == -2)
            QVERIFY(m_Fixture->exec(
                QStringLiteral("UPDATE tbl_version SET Flags = 2 WHERE ID = %1").arg(vid(1))));
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionID = %1 WHERE ID = %2")
                                    .arg(vid(current < 0 ? numbers.size() - 1 : current))
                                    .arg(fileId())));
        // A marker: when nothing is to be deleted, the call returns false and must leave the
        // global id alone.
        QByteArray global = "untouched";
        QCOMPARE(api().getVersionToDeleteByVersionLimit(spaceId(), fileId(), global), expected >= 0);
        QCOMPARE(global, expected >= 0 ? gid(expected) : QByteArray("untouched"));
    }
};

// Provides a main() with a QCoreApplication, so the tests need no display. QtTest runs the private
// slots in the order of their declaration and calls the matching _data slot before each test.
QTEST_GUILESS_MAIN(TestDBAPICurrentVersion)
#include "tst_dbapicurrentversion.moc"
