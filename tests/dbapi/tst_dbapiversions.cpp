// Version rows: the insert and its read-back, the look-ups by local and global
// id and what each of them locks, the global-id lists of a file, and the
// version list of the space model.
#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBExceptions.h"
#include "dbapi/CDBVersionEntry.h"

#include <QSqlError>
#include <QtTest>

#include <climits>

using DBAPITest::CFixture;
using DBAPITest::SSeeded;
using TestSupport::thrown;

namespace {

// Every column of tbl_version, NULL spelt out; dates as whole numbers.
const char *const cVersionColumns
    = "CONCAT_WS('|', IFNULL(SpaceID,'NULL'), IFNULL(FileID,'NULL'), IFNULL(CreatorID,'NULL'), "
      "IFNULL(GlobalID,'NULL'), IFNULL(DeleterID,'NULL'), IFNULL(CAST(Created AS UNSIGNED),'NULL'), "
      "IFNULL(CAST(TrashTime AS UNSIGNED),'NULL'), IFNULL(CAST(ArchiveTime AS CHAR),'NULL'), "
      "IFNULL(Size,'NULL'), IFNULL(ArchiveSize,'NULL'), IFNULL(VersionNo,'NULL'), IFNULL(Flags,'NULL'), "
      "IFNULL(CAST(AddedToSpace AS UNSIGNED),'NULL'), IFNULL(Fingerprint,'NULL'), "
      "IFNULL(ArchiveFingerprint,'NULL'))";

// Passed through the test tables as int, so that the column needs no registered meta type.
// globalIDLists() handles Deleted in its default branch.
enum EList
{
    AllVersions,
    Unarchived,
    Deleted
};

// The operations whose locks the lock test looks at.
enum ELockingRead
{
    // Each value stands for one call in the switch of lockingReads(); IDsByGlobalID is the one
    // that reaches the default branch.
    ListAll,
    ListUnarchived,
    ListDeleted,
    Exists,
    ExistsNumber,
    ExistsFlags,
    GlobalIDByID,
    EntryByLocalID,
    EntryByGlobalID,
    IDsByGlobalID
};

// The native code 1064 comes back as the secondary error code of the exception, which
// wholeRowFailureIsLoggedAndPassedOn() checks.
QSqlError statementFault()
{
    return QSqlError(QStringLiteral("injected"), QStringLiteral("statement refused"),
        QSqlError::StatementError, QStringLiteral("1064"));
}

} // namespace

// Most tests put marker values into the output arguments, make the call and then check two things:
// the result or exception, and that a failed call left the markers alone. Both spaces are seeded
// anew before each data row, so a test may change global ids or creators without putting them
// back.
class TestDBAPIVersions : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CFixture> m_Fixture;
    // Space A holds file FA with seven versions of every flag shape, FB with
    // two rows sharing one global id, FC without versions; space B holds a
    // version with the same global id as one of A's.
    SSeeded m_A;
    SSeeded m_B;

    CDBAPI &api() { return m_Fixture->api(); }
    // Any name but "A" gives space B. Tests with a local variable called space have to write
    // this->space(), since the variable hides the method.
    const SSeeded &space(const QString &name) const { return name == QLatin1String("A") ? m_A : m_B; }
    // The condition goes into the statement as it is. The ID is not among the columns, so two
    // inserts of one record give equal strings; the order by ID makes two snapshots comparable.
    QStringList versionRows(const QString &where) const
    {
        return m_Fixture->rows(QStringLiteral("SELECT %1 FROM tbl_version WHERE %2 ORDER BY ID")
                                   .arg(QLatin1String(cVersionColumns), where));
    }
    // Short form that starts with the ID and has the global id as the fourth field.
    // setVersionGlobalID() relies on both positions when it works out the expected rows.
    QStringList allVersions() const
    {
        return m_Fixture->rows(QStringLiteral("SELECT ID, SpaceID, FileID, IFNULL(GlobalID,'NULL'), Flags "
                                              "FROM tbl_version ORDER BY ID"));
    }
    // Passing null is fine: the cast then gives null and the check fails. A failed QVERIFY or
    // QCOMPARE returns only from this helper, so the calling test goes on with its next line.
    static void checkRowRule(const CException *thrownException, int kind, int code, const char *subText)
    {
        const auto *e = dynamic_cast<const Exceptions::CDBAPIException *>(thrownException);
        QVERIFY(e);
        QCOMPARE(e->getPrimaryErrorCode(), kind);
        QCOMPARE(e->getSecondaryErrorCode(), code);
        QCOMPARE(QByteArray(e->getSubException()), QByteArray(subText));
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("dbapiversions");
        QVERIFY(m_Fixture->isValid());
    }

    void init()
    {
        QVERIFY(m_Fixture->clear());
        using namespace DBAPITest;
        // The fourth argument of version() is the flags value. Together with the bits expected in
        // existenceTests, 2 is deleted, 4 compressed and 8 archived: VA3 with 22 = 16 + 4 + 2 is
        // deleted and compressed, VA2 with 12 = 8 + 4 archived and compressed. VA3 is also the one
        // version with a negative number.
        m_A = m_Fixture->seed({file("/", "a.txt", "FA"), file("/", "b.txt", "FB"), file("/", "c.txt", "FC"),
            version("FA", "VA1", 1, 0, 10, "fp1"), version("FA", "VA2", 2, 12), version("FA", "VA3", -3, 22),
            version("FA", "VA4", 4, 2), version("FA", "VA5", 5, 6), version("FA", "VA6", 6, 16),
            version("FA", "VA7", 7, 8), version("FB", "DUP", 1), version("FB", "DUP", 2)});
        // VA1 exists in both spaces, with number 1 in A and 7 in B. A look-up that left out the
        // space would meet two rows or return the wrong number.
        m_B = m_Fixture->seed({file("/", "a.txt", "GA"), version("GA", "VA1", 7), version("GA", "VB1", 1)});
        QVERIFY(m_A.spaceId && m_B.spaceId);
    }

    void cleanupTestCase() { m_Fixture.reset(); }

    void insertVersionEntry_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("expected");
        // ID and ArchiveFingerprint of the record are not stored; the
        // archive time is stored in UTC.
        QTest::newRow("full record") << true
                                     << "%1|%2|DEV1|NEWV|DEV2|1600000000123|1600000000456|2026-01-02 "
                                        "02:04:05|4096|1024|-4|12|1600000000789|fingerprint|NULL";
        // A record with nothing set still inserts. The one column that does not become NULL is
        // ArchiveSize, the tenth, which is stored as -1.
        QTest::newRow("empty record")
            << false
            << "NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|-1|NULL|NULL|NULL|NULL|"
               "NULL";
    }
    // The same record is inserted twice. Both inserts must succeed with ids of their own, so
    // neither the ID in the record nor a repeated global id may stand in the way.
    void insertVersionEntry()
    {
        QFETCH(bool, full);
        QFETCH(QString, expected);
        CDBVersionEntry entry;
        if (full) {
            // The ID of an existing row. If the insert used it, it would clash with VA1 or return
            // its id, which is ruled out below.
            entry.setID(m_A.versionId("VA1"));
            entry.setSpaceID(m_A.spaceId);
            entry.setFileID(m_A.fileId("FA"));
            entry.setCreatorID("DEV1");
            entry.setGlobalID("NEWV");
            entry.setDeleterID("DEV2");
            entry.setCreated(1600000000123.0);
            entry.setTrashTime(1600000000456.0);
            // 03:04:05 at an offset of 3600 seconds is 02:04:05 in UTC, the time expected in the
            // row and after reading back.
            entry.setArchiveTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, 3600));
            entry.setSize(4096);
            entry.setArchiveSize(1024);
            entry.setVersionNo(-4);
            entry.setFlags(12);
            entry.setAddedToSpace(1600000000789.0);
            entry.setFingerprint("fingerprint");
            entry.setArchiveFingerprint("archived");
            // Only the full row has place markers; the first call fills %1 with the space, the
            // second %2 with the file.
            expected = expected.arg(m_A.spaceId).arg(m_A.fileId("FA"));
        }
        // Taken before the inserts and compared with all other rows afterwards, to show that an
        // insert touches nothing but its own row.
        const QStringList before = versionRows(QStringLiteral("TRUE"));
        unsigned int first = 0;
        unsigned int second = 0;
        QVERIFY(api().insertVersionEntry(entry, first));
        QVERIFY(api().insertVersionEntry(entry, second));
        QVERIFY(first != 0 && second != 0 && first != second);
        QVERIFY(first != m_A.versionId("VA1"));
        // Two equal strings are right although the ids differ, because versionRows() leaves the ID
        // out.
        QCOMPARE(versionRows(QStringLiteral("ID IN (%1, %2)").arg(first).arg(second)),
            QStringList({expected, expected}));
        QCOMPARE(versionRows(QStringLiteral("ID NOT IN (%1, %2)").arg(first).arg(second)), before);

        // Read back whole: every field but the key as written, the archive
        // time in UTC, the archive fingerprint not stored.
        if (full) {
            CDBVersionEntry read;
            QVERIFY(api().getVersionEntryByLocalID(m_A.spaceId, first, read));
            CDBVersionEntry want(entry);
            // The expected record is the written one with two changes: the id given by the table,
            // and a null archive fingerprint because that field is not stored.
            want.setID(first);
            want.setVariantArchiveFingerprint(QVariant());
            QCOMPARE(read.values(), want.values());
            // QDateTime compares points in time, so a value still at the one hour offset would
            // pass the comparison above. The time zone therefore needs a check of its own.
            QCOMPARE(read.getArchiveTime().timeSpec(), Qt::UTC);
            QCOMPARE(read.getArchiveTime(), QDateTime(QDate(2026, 1, 2), QTime(2, 4, 5), Qt::UTC));
            QCOMPARE(read.getVersionNo(), -4);
        }
    }

    void getIDsByGlobalVersionID_data()
    {
        QTest::addColumn<QString>("space");
        QTest::addColumn<QByteArray>("globalId");
        QTest::addColumn<bool>("found");
        QTest::newRow("version of the space") << "A" << QByteArray("VA3") << true;
        QTest::newRow("same global id, other space") << "B" << QByteArray("VA1") << true;
        QTest::newRow("unknown global id") << "A" << QByteArray("NOPE") << false;
        QTest::newRow("version of another space") << "A" << QByteArray("VB1") << false;
        // DUP is the global id of two versions of FB. The look-up must not pick one of them but
        // has to fail like an unknown id.
        QTest::newRow("two rows share it") << "A" << QByteArray("DUP") << false;
    }
    void getIDsByGlobalVersionID()
    {
        QFETCH(QString, space);
        QFETCH(QByteArray, globalId);
        QFETCH(bool, found);
        const SSeeded &s = this->space(space);
        // Markers that no successful call is expected to return by chance; on failure all three
        // arguments must still hold them.
        unsigned int fileId = 77;
        unsigned int versionId = 88;
        QByteArray fileGlobalId("kept");
        // Catches the exception for the checks below. The QVERIFY inside belongs to the lambda: it
        // returns from there only, and adds that a call which does not throw must return true.
        auto e = thrown<Exceptions::CDBAPIException>([&] {
            QVERIFY(api().getIDsByGlobalVersionID(s.spaceId, globalId, fileId, versionId, fileGlobalId));
        });
        if (!found) {
            checkRowRule(e.get(), 20, 203, "No or multiple entries found.");
            QCOMPARE(fileId, 77u);
            QCOMPARE(versionId, 88u);
            QCOMPARE(fileGlobalId, QByteArray("kept"));
            return;
        }
        QVERIFY(!e);
        // The found cases are versions of FA in space A and of GA in space B, so the space alone
        // decides the file.
        const QByteArray file = space == QLatin1String("A") ? "FA" : "GA";
        QCOMPARE(fileId, s.fileId(file));
        // For VA1 asked in space B this is the id of B's row, not that of the row in A with the
        // same global id.
        QCOMPARE(versionId, s.versionId(globalId));
        QCOMPARE(fileGlobalId, file);
    }

    void existenceTests_data()
    {
        QTest::addColumn<QString>("space");
        QTest::addColumn<QByteArray>("globalId");
        QTest::addColumn<bool>("forUpdate");
        // 0 none, 1 one row, 2 several rows.
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("bits"); // deleted, compressed, archived
        QTest::newRow("plain version") << "A" << QByteArray("VA1") << false << 1 << 1 << "000";
        // Flags 22 contain 2 and 4 but not 8, hence "110". The number is returned with its sign.
        QTest::newRow("local version, negative number")
            << "A" << QByteArray("VA3") << true << 1 << -3 << "110";
        QTest::newRow("archived and compressed") << "A" << QByteArray("VA2") << false << 1 << 2 << "011";
        QTest::newRow("deleted") << "A" << QByteArray("VA4") << true << 1 << 4 << "100";
        // VA6 has only flag 16, for which the call has no output argument, so all three bits are
        // 0.
        QTest::newRow("corrupted is not reported") << "A" << QByteArray("VA6") << false << 1 << 6 << "000";
        QTest::newRow("same global id in the other space")
            << "B" << QByteArray("VA1") << true << 1 << 7 << "000";
        QTest::newRow("unknown") << "A" << QByteArray("NOPE") << false << 0 << 0 << "";
        QTest::newRow("version of another space") << "A" << QByteArray("VB1") << true << 0 << 0 << "";
        QTest::newRow("two rows share it") << "A" << QByteArray("DUP") << false << 2 << 0 << "";
        QTest::newRow("two rows share it, locking") << "A" << QByteArray("DUP") << true << 2 << 0 << "";
    }
    // Asks the same question through the three forms of the existence test, which have to agree on
    // result, id and error. Unlike getIDsByGlobalVersionID(), they answer an unknown id with
    // false; only several rows are an error.
    void existenceTests()
    {
        QFETCH(QString, space);
        QFETCH(QByteArray, globalId);
        QFETCH(bool, forUpdate);
        QFETCH(int, outcome);
        QFETCH(int, number);
        QFETCH(QString, bits);
        const SSeeded &s = this->space(space);
        const unsigned int untouched = 4242;
        unsigned int id1 = untouched, id2 = untouched, id3 = untouched;
        int no = 99;
        // Start as true so that an expected "000" proves the call wrote them, and so that a call
        // without a hit can be seen to leave them alone.
        bool deleted = true, compressed = true, archived = true;
        bool r1 = false, r2 = false, r3 = false;
        auto e1 = thrown<Exceptions::CDBAPIException>(
            [&] { r1 = api().globalVersionIDExists(s.spaceId, globalId, id1, forUpdate); });
        auto e2 = thrown<Exceptions::CDBAPIException>(
            [&] { r2 = api().globalVersionIDExistsEx(s.spaceId, globalId, id2, no, forUpdate); });
        auto e3 = thrown<Exceptions::CDBAPIException>([&] {
            r3 = api().globalVersionIDExistsEx(
                s.spaceId, globalId, id3, deleted, compressed, archived, forUpdate);
        });
        // Several rows throw for both values of forUpdate; the message differs from the one of the
        // look-ups that also refuse to find nothing.
        if (outcome == 2) {
            for (auto *e : {&e1, &e2, &e3})
                checkRowRule(e->get(), 20, 203, "Multiple entries found.");
        } else {
            QVERIFY(!e1 && !e2 && !e3);
        }
        // Covers no row and several rows alike: no form may return true or write an output
        // argument.
        if (outcome != 1) {
            QVERIFY(!r1 && !r2 && !r3);
            QCOMPARE(
                QList<unsigned int>({id1, id2, id3}), QList<unsigned int>({untouched, untouched, untouched}));
            QCOMPARE(no, 99);
            QVERIFY(deleted && compressed && archived);
            return;
        }
        QVERIFY(r1 && r2 && r3);
        const unsigned int id = s.versionId(globalId);
        QCOMPARE(QList<unsigned int>({id1, id2, id3}), QList<unsigned int>({id, id, id}));
        QCOMPARE(no, number);
        // QString::number() turns a bool into 0 or 1, so VA2 with flags 12 gives "011": not
        // deleted, compressed, archived.
        QCOMPARE(QString::number(deleted) + QString::number(compressed) + QString::number(archived), bits);
    }

    void globalIDLists_data()
    {
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("space");
        QTest::addColumn<QByteArray>("file");
        // Has no influence on which ids are expected; both values are used so that the locking and
        // the plain form of a list are run.
        QTest::addColumn<bool>("forUpdate");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QList<QByteArray>>("expected"); // after "old"
        using L = QList<QByteArray>;
        QTest::newRow("all versions") << int(AllVersions) << "A" << QByteArray("FA") << true << true
                                      << L {"VA1", "VA2", "VA3", "VA4", "VA5", "VA6", "VA7"};
        // False is the value that makes these lists lock, the opposite of the other calls;
        // lockingReads() shows it.
        QTest::newRow("all versions, locking")
            << int(AllVersions) << "B" << QByteArray("GA") << false << true << L {"VA1", "VB1"};
        // Flags 0, 4, 16, 20 only.
        QTest::newRow("neither archived nor deleted")
            << int(Unarchived) << "A" << QByteArray("FA") << false << true << L {"VA1", "VA6"};
        // Exactly 2: not 6 nor 22.
        QTest::newRow("deleted") << int(Deleted) << "A" << QByteArray("FA") << true << true << L {"VA4"};
        QTest::newRow("file without versions")
            << int(AllVersions) << "A" << QByteArray("FC") << true << false << L {};
        QTest::newRow("no deleted version")
            << int(Deleted) << "B" << QByteArray("GA") << false << false << L {};
        // FA belongs to space A. Asked under space B it has to look like a file without versions,
        // although its local id exists.
        QTest::newRow("file of another space")
            << int(AllVersions) << "B" << QByteArray("FA") << true << false << L {};
    }
    // The result tells whether an id was found, and found ids go behind what the list holds. The
    // comparison is made without sorting, so the order of the ids counts as well.
    void globalIDLists()
    {
        QFETCH(int, list);
        QFETCH(QString, space);
        QFETCH(QByteArray, file);
        QFETCH(bool, forUpdate);
        QFETCH(bool, found);
        QFETCH(QList<QByteArray>, expected);
        // Tries the name in space A first and falls back to B when A gives 0. That lets a case
        // combine a file of one space with the id of the other.
        const unsigned int fileId = m_A.fileId(file) ? m_A.fileId(file) : m_B.fileId(file);
        const unsigned int spaceId = this->space(space).spaceId;
        // The list is not cleared first.
        QList<QByteArray> ids {"old"};
        bool result = false;
        switch (list) {
        case AllVersions:
            result = api().getAllVersionGlobalIDsByFileID(spaceId, fileId, ids, forUpdate);
            break;
        case Unarchived:
            result = api().getAllUnarchivedVersionGlobalIDsByFileID(spaceId, fileId, ids, forUpdate);
            break;
        default:
            result = api().getAllDeletedVersionGlobalIDsByFileID(spaceId, fileId, ids, forUpdate);
        }
        QCOMPARE(result, found);
        QCOMPARE(ids, QList<QByteArray> {"old"} + expected);
    }

    void lockingReads_data()
    {
        QTest::addColumn<int>("read");
        // Calls without such an argument ignore this column; their rows simply say false.
        QTest::addColumn<bool>("forUpdate");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<bool>("locks");
        // The three lists lock when their bool is false.
        QTest::newRow("all versions, false") << int(ListAll) << false << QByteArray("VA1") << true;
        QTest::newRow("all versions, true") << int(ListAll) << true << QByteArray("VA1") << false;
        QTest::newRow("unarchived, false") << int(ListUnarchived) << false << QByteArray("VA1") << true;
        QTest::newRow("unarchived, true") << int(ListUnarchived) << true << QByteArray("VA1") << false;
        // VA4 is the target because the list of deleted versions returns only rows whose flags are
        // exactly 2. VA1 would not be in the list, so its lock would say nothing.
        QTest::newRow("deleted, false") << int(ListDeleted) << false << QByteArray("VA4") << true;
        QTest::newRow("deleted, true") << int(ListDeleted) << true << QByteArray("VA4") << false;
        QTest::newRow("exists, true") << int(Exists) << true << QByteArray("VA1") << true;
        QTest::newRow("exists, false") << int(Exists) << false << QByteArray("VA1") << false;
        QTest::newRow("exists with number, true") << int(ExistsNumber) << true << QByteArray("VA1") << true;
        QTest::newRow("exists with flags, false") << int(ExistsFlags) << false << QByteArray("VA1") << false;
        QTest::newRow("global id by id, true") << int(GlobalIDByID) << true << QByteArray("VA1") << true;
        QTest::newRow("global id by id, false") << int(GlobalIDByID) << false << QByteArray("VA1") << false;
        // Reading a whole row locks it without being asked to, by local as well as by global id. A
        // caller inside a transaction holds the row until that transaction ends.
        QTest::newRow("whole row by local id") << int(EntryByLocalID) << false << QByteArray("VA1") << true;
        QTest::newRow("whole row by global id") << int(EntryByGlobalID) << false << QByteArray("VA1") << true;
        QTest::newRow("ids by global id") << int(IDsByGlobalID) << false << QByteArray("VA1") << false;
    }
    // Finds out whether a read locks by its effect: the read runs in an open transaction, then the
    // row is requested with NOWAIT over another connection, which fails at once if the row is
    // held.
    void lockingReads()
    {
        QFETCH(int, read);
        QFETCH(bool, forUpdate);
        QFETCH(QByteArray, target);
        QFETCH(bool, locks);
        const unsigned int spaceId = m_A.spaceId;
        const unsigned int fileId = m_A.fileId("FA");
        const unsigned int versionId = m_A.versionId(target);
        QList<QByteArray> ids;
        unsigned int id = 0;
        unsigned int fid = 0;
        int no = 0;
        bool d = false, c = false, a = false;
        QByteArray gid;
        CDBVersionEntry entry;
        CDBConnection &connection = api().dbConnection();
        // Row locks last until the end of a transaction. Without this one they would be gone when
        // the read returns, and the second connection would find the row free in all cases.
        connection.startTransaction();
        bool result = false;
        switch (read) {
        case ListAll:
            result = api().getAllVersionGlobalIDsByFileID(spaceId, fileId, ids, forUpdate);
            break;
        case ListUnarchived:
            result = api().getAllUnarchivedVersionGlobalIDsByFileID(spaceId, fileId, ids, forUpdate);
            break;
        case ListDeleted:
            result = api().getAllDeletedVersionGlobalIDsByFileID(spaceId, fileId, ids, forUpdate);
            break;
        case Exists:
            result = api().globalVersionIDExists(spaceId, target, id, forUpdate);
            break;
        case ExistsNumber:
            result = api().globalVersionIDExistsEx(spaceId, target, id, no, forUpdate);
            break;
        case ExistsFlags:
            result = api().globalVersionIDExistsEx(spaceId, target, id, d, c, a, forUpdate);
            break;
        case GlobalIDByID:
            result = api().getGlobalVersionIDByID(spaceId, versionId, gid, forUpdate);
            break;
        case EntryByLocalID:
            result = api().getVersionEntryByLocalID(spaceId, versionId, entry);
            break;
        case EntryByGlobalID:
            result = api().getVersionEntryByGlobalID(spaceId, target, entry);
            break;
        default:
            result = api().getIDsByGlobalVersionID(spaceId, target, fid, id, gid);
        }
        // Another connection asks for the row without waiting.
        const bool free = m_Fixture->exec(
            QStringLiteral("SELECT ID FROM tbl_version WHERE ID = %1 FOR UPDATE NOWAIT").arg(versionId));
        // Comes before the checks, because a failed check returns from the test and would leave
        // the transaction and its locks to the following ones.
        connection.rollbackTransaction();
        // A read that found nothing might lock nothing either, so the lock result counts only if
        // the read succeeded.
        QVERIFY(result);
        // A refused request means that the row is locked; for "exists, true" free is false and
        // locks is true.
        QCOMPARE(!free, locks);
    }

    void getGlobalVersionIDByID_data()
    {
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("version"); // "A:VA1": the version's space and global id
        QTest::addColumn<bool>("forUpdate");
        QTest::addColumn<bool>("found");
        QTest::newRow("version of the space") << "A"
                                              << "A:VA3" << false << true;
        QTest::newRow("version of the space, locking") << "B"
                                                       << "B:VA1" << true << true;
        // VB1 has a valid local id, but it lies in space B. Local ids are unique over both spaces
        // in this table, so only the space condition can refuse it.
        QTest::newRow("version of another space") << "A"
                                                  << "B:VB1" << false << false;
        QTest::newRow("unknown id") << "A"
                                    << "A:NOPE" << true << false;
    }
    void getGlobalVersionIDByID()
    {
        QFETCH(QString, space);
        QFETCH(QString, version);
        QFETCH(bool, forUpdate);
        QFETCH(bool, found);
        // "B:VB1" becomes the space B, used to find the local id, and the global id VB1. The space
        // to ask in is a separate column and may differ.
        const QStringList v = version.split(QLatin1Char(':'));
        const unsigned int versionId = this->space(v[0]).versionId(v[1].toUtf8());
        QByteArray gid("kept");
        auto e = thrown<Exceptions::CDBAPIException>([&] {
            // An unknown version has the local id 0 here; 999999 replaces it, so that the call
            // gets an ordinary looking id that no row has.
            QVERIFY(api().getGlobalVersionIDByID(
                this->space(space).spaceId, versionId ? versionId : 999999u, gid, forUpdate));
        });
        if (found) {
            QVERIFY(!e);
            QCOMPARE(gid, v[1].toUtf8());
        } else {
            checkRowRule(e.get(), 20, 203, "No or multiple entries found.");
            QCOMPARE(gid, QByteArray("kept"));
        }
    }

    void setVersionGlobalID_data()
    {
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QByteArray>("globalId");
        QTest::addColumn<bool>("found");
        QTest::newRow("new global id") << "A"
                                       << "A:VA2" << QByteArray("VA2-extended") << true;
        // Writing the value a row already has changes nothing, and a database may report this as
        // zero affected rows. It must not be mistaken for a missing row.
        QTest::newRow("the global id it has") << "B"
                                              << "B:VB1" << QByteArray("VB1") << true;
        QTest::newRow("unknown id") << "A"
                                    << "A:NOPE" << QByteArray("X") << false;
        QTest::newRow("version of another space") << "A"
                                                  << "B:VB1" << QByteArray("X") << false;
    }
    // Checks the whole table, not just the one row: on success a single global id differs from the
    // snapshot, on failure none does.
    void setVersionGlobalID()
    {
        QFETCH(QString, space);
        QFETCH(QString, version);
        QFETCH(QByteArray, globalId);
        QFETCH(bool, found);
        const QStringList v = version.split(QLatin1Char(':'));
        unsigned int versionId = this->space(v[0]).versionId(v[1].toUtf8());
        if (!versionId)
            versionId = 999999;
        const QStringList before = allVersions();
        auto e = thrown<Exceptions::CDBAPIException>(
            [&] { QVERIFY(api().setVersionGlobalID(this->space(space).spaceId, versionId, globalId)); });
        // Holds for both outcomes: the call ends the transaction it starts, also when it throws.
        QVERIFY(!api().dbConnection().isInTransaction());
        if (!found) {
            checkRowRule(e.get(), 20, 203, "No or multiple entries found.");
            QCOMPARE(allVersions(), before);
            return;
        }
        QVERIFY(!e);
        QStringList expected = before;
        for (QString &row : expected) {
            // The separator is part of the prefix, otherwise id 1 would also match the row with id
            // 12.
            if (row.startsWith(QString::number(versionId) + QLatin1Char('|'))) {
                QStringList fields = row.split(QLatin1Char('|'));
                // Field 3 is the global id in the rows of allVersions(), after ID, SpaceID and
                // FileID.
                fields[3] = QString::fromUtf8(globalId);
                row = fields.join(QLatin1Char('|'));
            }
        }
        QCOMPARE(allVersions(), expected);
    }

    void setVersionGlobalIDFaultSweep()
    {
        // Two statements in a transaction of its own: a failure at any step
        // leaves the table as it was.
        const QStringList before = allVersions();
        const unsigned int versionId = m_A.versionId("VA1");
        CDBConnection &connection = api().dbConnection();
        bool completed = false;
        // Fails step 0 in the first round, step 1 in the second and so on, until a round meets no
        // fault and completes. The limit of 10 ends the loop if the call keeps failing.
        for (int failAt = 0; failAt < 10 && !completed; ++failAt) {
            // The hook is asked with a running number before it lets a step pass; an empty
            // QSqlError means no fault. With failAt 2, start and look-up succeed and the update
            // fails.
            connection.setFaultHook([failAt](const QString &, int number) {
                return number == failAt ? statementFault() : QSqlError();
            });
            auto e = thrown([&] { api().setVersionGlobalID(m_A.spaceId, versionId, "VA1-new"); });
            // Removed before the checks, since a failed check leaves the test and the hook would
            // go on to disturb later ones.
            connection.setFaultHook(CDBConnection::FaultHook());
            QVERIFY(!connection.isInTransaction());
            if (e) {
                // Holds after a failed commit too: the new global id must not be visible once the
                // call has thrown.
                QCOMPARE(allVersions(), before);
            } else {
                completed = true;
                // Start, look-up, update and commit (0 to 3) each failed once.
                QCOMPARE(failAt, 4);
            }
        }
        QVERIFY(completed);
        // Confirms that the round without a fault did write, and that it wrote to the intended
        // row.
        QCOMPARE(
            m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE GlobalID = 'VA1-new' "
                                            "AND ID = %1")
                                 .arg(versionId)),
            1);
    }

    void fileGlobalIDs_data()
    {
        QTest::addColumn<bool>("byGlobalId");
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("version");
        // "" for the row rule, "assert" for a file without global id.
        QTest::addColumn<QString>("expected");
        // Runs the same four cases through both look-ups, by local and by global version id, with
        // the form in front of the row's name.
        for (bool byGlobalId : {false, true}) {
            const char *form = byGlobalId ? "by global id: " : "by id: ";
            QTest::addRow("%sversion of the space", form) << byGlobalId << "A"
                                                          << "A:VA5"
                                                          << "FA";
            QTest::addRow("%sversion of another space", form) << byGlobalId << "A"
                                                              << "B:VB1"
                                                              << "";
            QTest::addRow("%sunknown", form) << byGlobalId << "B"
                                             << "B:NOPE"
                                             << "";
            QTest::addRow("%sfile without global id", form) << byGlobalId << "B"
                                                            << "B:VB1"
                                                            << "assert";
        }
        // Exists for the global id only, because a local id cannot belong to two rows.
        QTest::newRow("by global id: shared by two rows") << true << "A"
                                                          << "A:DUP"
                                                          << "";
    }
    // Three outcomes are told apart by the expected text: a file's global id, the row rule, or a
    // failed assertion when the version is found but its file has no global id. In both failing
    // cases the output keeps its marker.
    void fileGlobalIDs()
    {
        QFETCH(bool, byGlobalId);
        QFETCH(QString, space);
        QFETCH(QString, version);
        QFETCH(QString, expected);
        // GA is the file of VB1. The change needs no undoing, because init() seeds the tables
        // again before the next row.
        if (expected == QLatin1String("assert"))
            QVERIFY(m_Fixture->exec(
                QStringLiteral("UPDATE tbl_file SET GlobalID = NULL WHERE ID = %1").arg(m_B.fileId("GA"))));
        const QStringList v = version.split(QLatin1Char(':'));
        const QByteArray versionGid = v[1].toUtf8();
        unsigned int versionId = this->space(v[0]).versionId(versionGid);
        if (!versionId)
            versionId = 999999;
        const unsigned int spaceId = this->space(space).spaceId;
        QByteArray out("kept");
        auto e = thrown([&] {
            if (byGlobalId)
                QVERIFY(api().getGlobalFileIDByGlobalVersionID(spaceId, versionGid, out));
            else
                QVERIFY(api().getGlobalFileIDByVersionID(spaceId, versionId, out));
        });
        if (expected.isEmpty()) {
            checkRowRule(e.get(), 20, 203, "No or multiple entries found.");
        } else if (expected == QLatin1String("assert")) {
            QVERIFY(e);
            // The failed assertion is an exception of another class than the row rule, so code
            // that catches only CDBAPIException would not stop it. The text must name the violated
            // condition.
            QVERIFY(!dynamic_cast<Exceptions::CDBAPIException *>(e.get()));
            QVERIFY2(QByteArray(e->what()).contains("!fileEntry.getVariantGlobalID().isNull()"), e->what());
        } else {
            QVERIFY(!e);
            QCOMPARE(out, expected.toUtf8());
            return;
        }
        QCOMPARE(out, QByteArray("kept"));
    }

    void wholeRows_data()
    {
        QTest::addColumn<bool>("byGlobalId");
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("found");
        for (bool byGlobalId : {false, true}) {
            const char *form = byGlobalId ? "by global id: " : "by id: ";
            QTest::addRow("%sversion of the space", form) << byGlobalId << "A"
                                                          << "A:VA1" << true;
            QTest::addRow("%sversion of another space", form) << byGlobalId << "A"
                                                              << "B:VB1" << false;
        }
        // Two rows with one global id give false here, where getIDsByGlobalVersionID() throws for
        // the same DUP.
        QTest::newRow("by global id: shared by two rows") << true << "A"
                                                          << "A:DUP" << false;
        QTest::newRow("by id: unknown") << false << "A"
                                        << "A:NOPE" << false;
    }
    // These two reads answer a missing row, or several rows, with false and do not throw. The
    // caller's entry then has to stay exactly as it was passed in.
    void wholeRows()
    {
        QFETCH(bool, byGlobalId);
        QFETCH(QString, space);
        QFETCH(QString, version);
        QFETCH(bool, found);
        const QStringList v = version.split(QLatin1Char(':'));
        const QByteArray versionGid = v[1].toUtf8();
        unsigned int versionId = this->space(v[0]).versionId(versionGid);
        if (!versionId)
            versionId = 999999;
        const unsigned int spaceId = this->space(space).spaceId;
        CDBVersionEntry entry;
        // A value set beforehand, so that an entry cleared by a failed read would be noticed as
        // well as one that was filled.
        entry.setGlobalID("untouched");
        const QVariantList untouched = entry.values();
        const bool result = byGlobalId ? api().getVersionEntryByGlobalID(spaceId, versionGid, entry)
                                       : api().getVersionEntryByLocalID(spaceId, versionId, entry);
        QCOMPARE(result, found);
        if (!found) {
            QCOMPARE(entry.values(), untouched);
            return;
        }
        // As seeded; TrashTime, DeleterID, ArchiveTime and the archive
        // fingerprint were never written and read back null.
        CDBVersionEntry want;
        // From here on the record repeats what seed() stores for VA1: number 1, flags 0, size 10
        // and fp1 come from init(), the creator and the two times from the seeding itself.
        want.setID(versionId);
        want.setSpaceID(spaceId);
        want.setFileID(m_A.fileId("FA"));
        want.setCreatorID("DEVICE");
        want.setGlobalID("VA1");
        want.setCreated(1600000000000.0);
        want.setSize(10);
        want.setVersionNo(1);
        want.setFlags(0);
        want.setAddedToSpace(1600000000000.0);
        want.setFingerprint("fp1");
        QCOMPARE(entry.values(), want.values());
        // Checked apart from the comparison above: in Qt a null byte array equals an empty one, so
        // equal values alone would not prove a null.
        QVERIFY(entry.getVariantTrashTime()->isNull());
        QVERIFY(entry.getVariantDeleterID()->isNull());
    }

    void wholeRowFailureIsLoggedAndPassedOn_data()
    {
        QTest::addColumn<bool>("byGlobalId");
        QTest::newRow("by id") << false;
        QTest::newRow("by global id") << true;
    }
    void wholeRowFailureIsLoggedAndPassedOn()
    {
        QFETCH(bool, byGlobalId);
        CDBConnection &connection = api().dbConnection();
        // Ignores the number and fails whatever statement comes, so the read cannot get past its
        // first one.
        connection.setFaultHook([](const QString &, int) { return statementFault(); });
        // Has to exist before the call, as it can only collect what is logged from here on.
        TestSupport::LogCapture log;
        CDBVersionEntry entry;
        auto e = thrown([&] {
            if (byGlobalId)
                api().getVersionEntryByGlobalID(m_A.spaceId, "VA1", entry);
            else
                api().getVersionEntryByLocalID(m_A.spaceId, m_A.versionId("VA1"), entry);
        });
        connection.setFaultHook(CDBConnection::FaultHook());
        // Unlike a missing row, which gives false, a refused statement reaches the caller as an
        // exception with the database's own code. The log entry is written in addition and names
        // the method that failed.
        QVERIFY(dynamic_cast<Exceptions::CDataBaseStatementError *>(e.get()));
        QCOMPARE(e->getSecondaryErrorCode(), 1064);
        const QString name = byGlobalId ? QStringLiteral("getVersionEntryByGlobalID failed.")
                                        : QStringLiteral("getVersionEntryByLocalID failed.");
        QVERIFY2(log.contains(name), qPrintable(log.text()));
    }

    void versionList_data()
    {
        QTest::addColumn<QString>("otherUserName");
        QTest::addColumn<QStringList>("expected"); // number|user name, sorted
        // Number 2 is missing because versionList() gives VA2 a creator without device. VA3 is
        // stored with -3 but listed as 3, so the list shows the number without its sign.
        const QStringList alice {"1|alice", "3|alice", "4|alice", "5|alice", "6|alice", "7|alice"};
        QStringList both = alice;
        for (const QString &row : alice)
            both << QString(row).replace(QStringLiteral("alice"), QStringLiteral("bob"));
        both.sort();
        // The creator device is known in both spaces.
        QTest::newRow("same user name in both spaces") << "alice" << alice;
        // Each of the six versions comes twice, once for alice and once for bob: the creator's
        // device is matched in both spaces, not only in the one asked for. With equal user names
        // the two rows become one.
        QTest::newRow("different user names") << "bob" << both;
    }
    void versionList()
    {
        QFETCH(QString, otherUserName);
        QFETCH(QStringList, expected);
        // The user has to be inserted first, as the device takes the highest user id. DEVICE is
        // the creator the seeded versions have, which makes these users their creators.
        auto addDevice = [&](unsigned int spaceId, const QString &userName) {
            QVERIFY(
                m_Fixture->exec(QStringLiteral("INSERT INTO tbl_user (SpaceID, UserName) VALUES (%1, '%2')")
                                    .arg(spaceId)
                                    .arg(userName)));
            QVERIFY(m_Fixture->exec(QStringLiteral("INSERT INTO tbl_device (SpaceID, UserID, GlobalID) "
                                                   "SELECT %1, MAX(ID), 'DEVICE' FROM tbl_user")
                                        .arg(spaceId)));
        };
        addDevice(m_A.spaceId, QStringLiteral("alice"));
        addDevice(m_B.spaceId, otherUserName);
        // A creator without a device row is not listed.
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_version SET CreatorID = 'GHOST' WHERE ID = %1")
                                    .arg(m_A.versionId("VA2"))));

        QSqlQuery &query = api().getPreparedVersionEntryQuery();
        // Both values are bound on the API's own statement before it runs; the rows are then
        // fetched from that same object.
        query.bindValue(QStringLiteral(":vFileID"), m_A.fileId("FA"));
        query.bindValue(QStringLiteral(":vSpaceID"), m_A.spaceId);
        QVERIFY(api().executeQuery(query));
        QStringList actual;
        // The highest int, so that the first row passes the check on the order.
        int previous = INT_MAX;
        while (query.next()) {
            const int number = query.value(7).toInt();
            // Equal numbers are allowed, because with two user names each number appears twice in
            // a row.
            QVERIFY2(number <= previous, "largest number first");
            previous = number;
            actual << QStringLiteral("%1|%2").arg(number).arg(query.value(10).toString());
        }
        // The descending order was checked row by row above. Sorting here only removes the open
        // order of alice and bob within one number and matches the sorted expectation.
        actual.sort();
        QCOMPARE(actual, expected);
    }

    // -- global ids of many rows at once

    // Names of files (F…) and versions (V…) of space A (plain) or B ("B:" before the name);
    // "-" for an id no row has.
    unsigned int idOf(const QString &name) const
    {
        // 999999 is far above the ids of the few seeded rows and so stands for a row that does not
        // exist.
        if (name == QLatin1String("-"))
            return 999999;
        const bool inB = name.startsWith(QLatin1String("B:"));
        const QByteArray key = (inB ? name.mid(2) : name).toLatin1();
        const SSeeded &tree = inB ? m_B : m_A;
        // The first letter decides the table: names starting with V are versions, all others
        // files. The version DUP can therefore not be named here.
        return key.startsWith('V') ? tree.versionId(key) : tree.fileId(key);
    }

    void globalIDsByLocalIDs_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("versions");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("files and versions") << QStringList {"FA", "FB"} << QStringList {"VA1", "VA3"}
                                            << QStringList {"f FA", "f FB", "v VA1", "v VA3"};
        QTest::newRow("only versions") << QStringList() << QStringList {"VA2"} << QStringList {"v VA2"};
        // Ids of another space or of no row are skipped without an error. From FA, B:GA and - only
        // FA is returned, and the call still gives true.
        QTest::newRow("rows of another space and none are left out") << QStringList {
            "FA", "B:GA", "-"} << QStringList {"B:VB1", "-", "VA7"} << QStringList {"f FA", "v VA7"};
        // Two empty lists are a valid request: the call returns true and both hashes stay empty.
        QTest::newRow("nothing asked") << QStringList() << QStringList() << QStringList();
    }
    // Files and versions are asked for in one call but returned in separate hashes, since the same
    // number can be a local id in both tables.
    void globalIDsByLocalIDs()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, versions);
        QFETCH(QStringList, expected);
        QList<unsigned int> fileIDs;
        QList<unsigned int> versionIDs;
        for (const QString &name : files)
            fileIDs << idOf(name);
        for (const QString &name : versions)
            versionIDs << idOf(name);
        QHash<unsigned int, QByteArray> fileGlobalIDs;
        QHash<unsigned int, QByteArray> versionGlobalIDs;
        QVERIFY(
            api().getGlobalIDsByLocalIDs(m_A.spaceId, fileIDs, versionIDs, fileGlobalIDs, versionGlobalIDs));
        QStringList actual;
        for (auto it = fileGlobalIDs.constBegin(); it != fileGlobalIDs.constEnd(); ++it) {
            // The sorted list below holds only global ids, so swapped pairs would pass it. This
            // ties each key to the id its own row was seeded with.
            QCOMPARE(it.key(), m_A.fileId(it.value()));
            actual << QStringLiteral("f ") + QString::fromLatin1(it.value());
        }
        for (auto it = versionGlobalIDs.constBegin(); it != versionGlobalIDs.constEnd(); ++it) {
            QCOMPARE(it.key(), m_A.versionId(it.value()));
            actual << QStringLiteral("v ") + QString::fromLatin1(it.value());
        }
        // QHash has no fixed order, so the result is sorted to match the expected list, files (f)
        // before versions (v).
        actual.sort();
        QCOMPARE(actual, expected);
    }

    void setGlobalIDsByLocalIDs_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("versions");
        QTest::addColumn<bool>("written");
        QTest::newRow("files and versions of the space")
            << QStringList {"FA", "FC"} << QStringList {"VA1", "VA2"} << true;
        // "FB=FB" writes the global id the row already has. As in setVersionGlobalID, a write that
        // changes nothing counts as done.
        QTest::newRow("an id kept as it is") << QStringList {"FB=FB"} << QStringList {"VA4=VA4"} << true;
        // FA could be written, GA cannot, and the call as a whole reports false. One foreign or
        // missing id is enough to refuse the set.
        QTest::newRow("a file of another space") << QStringList {"FA", "B:GA"} << QStringList() << false;
        QTest::newRow("a version of another space") << QStringList() << QStringList {"VA1", "B:VB1"} << false;
        QTest::newRow("a file without row") << QStringList {"-"} << QStringList() << false;
    }
    void setGlobalIDsByLocalIDs()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, versions);
        QFETCH(bool, written);
        // Takes the files and versions of both spaces, marked f or v, so that a write into the
        // wrong table or space shows up in the comparison.
        const QString everyID = QStringLiteral(
            "SELECT CONCAT(t, '|', ID, '|', IFNULL(GlobalID, 'NULL')) FROM (SELECT 'f' AS t, ID, GlobalID "
            "FROM "
            "tbl_file UNION ALL SELECT 'v', ID, GlobalID FROM tbl_version) x ORDER BY t, ID");
        const QStringList before = m_Fixture->rows(everyID);
        // "name" gets "new-name"; "name=kept" keeps what it has.
        QHash<unsigned int, QByteArray> fileGlobalIDs;
        QHash<unsigned int, QByteArray> versionGlobalIDs;
        QStringList expected = before;
        // Fills the hash for the call and changes the expected rows the same way. "FA" gets
        // "new-FA" while "FB=FB" keeps FB.
        const auto give = [&](const QString &item, QHash<unsigned int, QByteArray> &ids, const char *kind) {
            const QString name = item.section(QLatin1Char('='), 0, 0);
            const QString kept = item.section(QLatin1Char('='), 1);
            const unsigned int id = idOf(name);
            const QByteArray value = kept.isEmpty() ? ("new-" + name.toLatin1()) : kept.toLatin1();
            ids.insert(id, value);
            // Kind and id together identify a row, because a file and a version may have the same
            // local id. The closing separator keeps id 1 from matching 12.
            const QString prefix = QStringLiteral("%1|%2|").arg(QLatin1String(kind)).arg(id);
            for (QString &row : expected) {
                if (row.startsWith(prefix))
                    row = prefix + QString::fromLatin1(value);
            }
        };
        for (const QString &item : files)
            give(item, fileGlobalIDs, "f");
        for (const QString &item : versions)
            give(item, versionGlobalIDs, "v");
        CDBConnection &connection = api().dbConnection();
        // The transaction belongs to the caller. A call that returns false may already have
        // written part of the ids, FA before it meets B:GA for example, and only a rollback takes
        // that back.
        connection.startTransaction();
        QCOMPARE(api().setGlobalIDsByLocalIDs(m_A.spaceId, fileGlobalIDs, versionGlobalIDs), written);
        // The caller rolls back what a failed write left.
        if (written)
            QVERIFY(connection.commitTransaction());
        else
            connection.rollbackTransaction();
        // For a refused set the expected rows built above are not used; the tables must equal the
        // snapshot once the transaction is rolled back.
        QCOMPARE(m_Fixture->rows(everyID), written ? expected : before);
    }
};

QTEST_GUILESS_MAIN(TestDBAPIVersions)
#include "tst_dbapiversions.moc"
