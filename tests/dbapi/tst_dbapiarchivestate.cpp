// Archive state of versions: archived, compressed and corrupted bits, archive
// sizes and times, fingerprints, and the clean-up lists of the archive.
#include "DBAPITestSupport.h"
#include "TestSupport.h"

#include <QtTest>

#include <algorithm>
#include <memory>

using DBAPITest::CFixture;
using DBAPITest::SSeeded;
using TestSupport::thrown;

namespace {

// A fixed moment long before any test run, so a stamp made by the call under test can't equal it.
// Rows that still show it afterwards were left alone. It is stored as UTC text, which is why the
// lists hand it back as 2024-05-01T10:00:00Z.
const char *const cOldTime = "2024-05-01 10:00:00";

// Checks that a call failed because it touched another number of rows than it must, as told by the
// pair of codes 20 and 202. The caller keeps ownership of `e`. A failed check returns from this
// helper alone: the test is marked as failed, but the calling function goes on with its next line.
void expectUnexpectedRows(CException *e)
{
    // Must come first, since the later checks dereference `e`; a null pointer means that the call
    // did not raise at all.
    QVERIFY(e);
    QVERIFY(dynamic_cast<Exceptions::CDBAPIException *>(e));
    QCOMPARE(e->getPrimaryErrorCode(), 20);
    QCOMPARE(e->getSecondaryErrorCode(), 202);
    QCOMPARE(QByteArray(e->getSubException()), QByteArray("Unexpected rows affected."));
}

// The current moment as setArchived stamps it: local time to the minute, in UTC.
QDateTime minuteNow()
{
    // The clock is read once, so that date, hour and minute belong to the same moment even around
    // midnight. At 14:37:52 local time in a zone two hours ahead of UTC the result is 12:37:00
    // UTC.
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()), Qt::LocalTime).toUTC();
}

// The operations as plain numbers, so that one can stand in an int column of a data table and be
// turned into a call by run(). A new entry needs a case there.
enum EOperation
{
    eSetCorruptedByGlobalID,
    eSetCorruptedByID,
    eUnsetCompressed,
    eSetArchivedByGlobalID,
    eSetArchivedByID,
    eUnsetArchivedAll,
    eUnsetArchivedSpace,
    eUnsetArchivedByGlobalID,
    eUnsetArchivedByID,
    eSetFingerprints
};

} // namespace

// Each test follows one pattern: init() builds the same two spaces anew, archive() puts versions
// into a starting state by plain SQL, the access object does its work, and archiveRows() or
// stateRows() reads all versions of both spaces back. Comparing the full set of rows, not just the
// target, is what shows that nothing else was changed.
class TestDBAPIArchiveState : public QObject
{
    Q_OBJECT

private:
    // Owns the database and the access object for the whole run; cleanupTestCase() lets go of
    // both.
    std::unique_ptr<CFixture> m_Fixture;
    // Borrowed from m_Fixture, so it must not be used after that is reset.
    CDBAPI *m_Api = nullptr;
    // The local ids of the two spaces and, below, the trees seeded into them. init() replaces all
    // four before each test function and each data row, so a test must not carry an id over to the
    // next one.
    unsigned int m_S1 = 0;
    unsigned int m_S2 = 0;
    SSeeded m_T1;
    SSeeded m_T2;

    // Any tag other than "S1" stands for the second space, so a new tag in a data table needs a
    // branch here.
    unsigned int spaceOf(const QString &tag) const { return tag == QLatin1String("S1") ? m_S1 : m_S2; }
    unsigned int versionOf(const QString &tag, const QByteArray &globalID) const
    {
        // A global id that was not seeded into the chosen tree gives 0, the default of the hash
        // lookup. The data rows for a whole space rely on this: they pass an empty global id, and
        // the operation they name ignores the version.
        return (tag == QLatin1String("S1") ? m_T1 : m_T2).versionId(globalID);
    }
    QString spaceTag(unsigned int spaceID) const
    {
        // The way back from a local id to the tag used in expected rows. An id of neither space
        // becomes "?", so a wrong space shows up as a mismatch instead of passing for S2.
        return spaceID == m_S1 ? QStringLiteral("S1")
            : spaceID == m_S2  ? QStringLiteral("S2")
                               : QStringLiteral("?");
    }

    // Sets the archive columns of one version behind the object's back.
    void archive(unsigned int space, const char *globalID, unsigned int flags, qint64 size = -1,
        const char *time = nullptr)
    {
        // The time is put in quotes only when there is one; NULL has to stay bare, or the column
        // would be given the text 'NULL'. The defaults, size -1 and no time, match what a freshly
        // seeded version reads back as, so a test that passes flags alone changes nothing but the
        // flags.
        QVERIFY(m_Fixture->exec(
            QStringLiteral("UPDATE tbl_version SET Flags = %1, ArchiveSize = %2, ArchiveTime = %3 WHERE "
                           "SpaceID = %4 AND GlobalID = '%5'")
                .arg(flags)
                .arg(size)
                .arg(time ? QStringLiteral("'%1'").arg(QLatin1String(time)) : QStringLiteral("NULL"))
                .arg(space)
                .arg(QLatin1String(globalID))));
    }
    // Every version: space, global id, flags, archive size, archive time.
    QStringList archiveRows() const
    {
        // Ordered by local id, which follows the order of seeding: V1, V2 and V3 of S1, then V1 of
        // S2. Expected lists depend on that order. A row reads like "S1|V2|12|20|2024-05-01
        // 10:00:00", with "-" as the last field when no time is set.
        return m_Fixture->rows(QStringLiteral(
            "SELECT s.GlobalID, v.GlobalID, v.Flags, v.ArchiveSize, IFNULL(CAST(v.ArchiveTime AS CHAR), '-') "
            "FROM tbl_version v JOIN tbl_space s ON s.ID = v.SpaceID ORDER BY v.ID"));
    }
    // The same with the time only as set ("t") or not ("-"), and the fingerprints.
    QStringList stateRows() const
    {
        // Reducing the time to set or not set lets fixed expected rows cover operations that stamp
        // the current time. The fingerprints come as hex, so "S1|V1|8|42|t||" is a version with a
        // time and no fingerprints. A NULL fingerprint and an empty one look the same here.
        return m_Fixture->rows(QStringLiteral(
            "SELECT s.GlobalID, v.GlobalID, v.Flags, v.ArchiveSize, IF(v.ArchiveTime IS NULL, '-', 't'), "
            "IFNULL(HEX(v.Fingerprint), ''), IFNULL(HEX(v.ArchiveFingerprint), '') FROM tbl_version v "
            "JOIN tbl_space s ON s.ID = v.SpaceID ORDER BY v.ID"));
    }
    // Turns a data row into a call. The size 42 and the fingerprints AB01 and CD are fixed here
    // and appear again in the expected rows of faultSweep_data(), so they must be changed
    // together. Exceptions pass through to the caller's thrown().
    bool run(int operation, const QString &space, const QByteArray &globalID)
    {
        const unsigned int s = spaceOf(space);
        const unsigned int id = versionOf(space, globalID);
        switch (EOperation(operation)) {
        case eSetCorruptedByGlobalID:
            return m_Api->setCorrupted(s, globalID);
        case eSetCorruptedByID:
            return m_Api->setCorrupted(s, id);
        case eUnsetCompressed:
            return m_Api->unsetCompressed(s, id);
        case eSetArchivedByGlobalID:
            return m_Api->setArchived(s, globalID, 42);
        case eSetArchivedByID:
            return m_Api->setArchived(s, id, 42);
        case eUnsetArchivedAll:
            return m_Api->unsetArchived();
        case eUnsetArchivedSpace:
            return m_Api->unsetArchived(s);
        case eUnsetArchivedByGlobalID:
            return m_Api->unsetArchived(s, globalID);
        case eUnsetArchivedByID:
            return m_Api->unsetArchived(s, id);
        case eSetFingerprints:
            return m_Api->setFingerprints(s, id, QByteArray("\xAB\x01", 2), QByteArray("\xCD", 1));
        }
        // Reached only by a number outside the enum. Leaving out a default case lets a compiler
        // warn when an enumerator has no call above.
        return false;
    }

private slots:
    void initTestCase()
    {
        // The database is made once for all tests, as init() only has to empty it. If a check
        // fails here, Qt Test skips the test functions.
        m_Fixture = std::make_unique<CFixture>("dbapiarchivestate");
        QVERIFY(m_Fixture->isValid());
        m_Api = &m_Fixture->api();
    }
    // S1: file F1 with V1, V2, V3 (current); S2: a file of the same global id
    // with a version V1 of the same global id, to show that each operation
    // keeps to its space.
    void init()
    {
        using namespace DBAPITest;
        // Runs before each data row as well as each test function, so rows can't influence each
        // other.
        QVERIFY(m_Fixture->clear());
        m_S1 = m_Fixture->addSpace(QStringLiteral("one"), "S1");
        m_S2 = m_Fixture->addSpace(QStringLiteral("two"), "S2");
        // addSpace() answers 0 on failure. The check has to come before the seeding, because
        // seed() takes a space id of 0 as a request for a new space.
        QVERIFY(m_S1 && m_S2);
        m_T1 = m_Fixture->seed({file("/", "a", "F1"), version("F1", "V1", 1), version("F1", "V2", 2),
                                   version("F1", "V3", 3), current("F1", "V3")},
            m_S1);
        // S2 has no V2 and no V3. Tests use that to name a version by a global id that exists in
        // S1 but not in this space.
        m_T2 = m_Fixture->seed({file("/", "a", "F1"), version("F1", "V1", 1), current("F1", "V1")}, m_S2);
        QVERIFY(m_T1.versionId("V3") && m_T2.versionId("V1"));
    }
    // Qt Test calls this even when a test function has returned early on a failed check. Without
    // it a hook that refers to local variables of that function could stay on the connection and
    // be called after they are gone.
    void cleanup() { m_Api->dbConnection().setFaultHook(CDBConnection::FaultHook()); }
    // Destroys the access object with the fixture, after which m_Api dangles; this is the last
    // function to run.
    void cleanupTestCase() { m_Fixture.reset(); }

    // -- single flag changes

    void flagChanges_data()
    {
        // The flags in these rows are sums of bits: 4 compressed, 8 archived, 16 corrupted. In a
        // row that raises, "after" equals "before", since a refused change must leave the version
        // as it was.
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("space");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<unsigned int>("before");
        QTest::addColumn<bool>("raises");
        QTest::addColumn<unsigned int>("after");
        // 8 + 16 = 24: marking as corrupted adds its bit and keeps the archived one.
        QTest::newRow("corrupt by global id")
            << int(eSetCorruptedByGlobalID) << "S1" << QByteArray("V1") << 8u << false << 24u;
        QTest::newRow("corrupt twice by global id")
            << int(eSetCorruptedByGlobalID) << "S1" << QByteArray("V1") << 16u << true << 16u;
        // 12 is archived and compressed; both bits survive, so 12 + 16 = 28.
        QTest::newRow("corrupt by id")
            << int(eSetCorruptedByID) << "S1" << QByteArray("V2") << 12u << false << 28u;
        QTest::newRow("corrupt twice by id")
            << int(eSetCorruptedByID) << "S1" << QByteArray("V2") << 20u << true << 20u;
        // Only the compressed bit goes: 12 - 4 = 8.
        QTest::newRow("uncompress") << int(eUnsetCompressed) << "S1" << QByteArray("V2") << 12u << false
                                    << 8u;
        QTest::newRow("uncompress uncompressed")
            << int(eUnsetCompressed) << "S1" << QByteArray("V2") << 8u << true << 8u;
    }
    void flagChanges()
    {
        QFETCH(int, operation);
        QFETCH(QString, space);
        QFETCH(QByteArray, version);
        QFETCH(unsigned int, before);
        QFETCH(bool, raises);
        QFETCH(unsigned int, after);
        // The namesake in the other space starts alike and must stay so.
        archive(m_S1, version.constData(), before);
        // Both namesakes get the same flags, so an update that forgot the space condition would
        // change this row too and show in the comparison.
        archive(m_S2, version.constData(), before);
        const QStringList start = archiveRows();
        QStringList expected = start;
        // The bar at the end keeps the prefix from matching a longer global id such as "V10". With
        // "after" = 24 the row for V1 becomes "S1|V1|24|-1|-", where size and time are the
        // defaults of archive().
        const QString prefix = QStringLiteral("%1|%2|").arg(space, QLatin1String(version));
        for (QString &row : expected) {
            if (row.startsWith(prefix))
                row = prefix + QString::number(after) + QStringLiteral("|-1|-");
        }

        // QVERIFY inside the lambda returns from the lambda only. If the operation answers false
        // without raising, the test is marked as failed there and the lines below still run.
        auto e = thrown([&] { QVERIFY(run(operation, space, version)); });
        if (raises)
            expectUnexpectedRows(e.get());
        else
            QVERIFY(!e);
        QCOMPARE(archiveRows(), expected);
    }

    void flagChangesKeepToTheirSpace_data()
    {
        // The two operations that work on whole spaces are absent, because they name no version
        // that could belong to the wrong space.
        QTest::addColumn<int>("operation");
        QTest::newRow("corrupt by global id") << int(eSetCorruptedByGlobalID);
        QTest::newRow("corrupt by id") << int(eSetCorruptedByID);
        QTest::newRow("uncompress") << int(eUnsetCompressed);
        QTest::newRow("archive by global id") << int(eSetArchivedByGlobalID);
        QTest::newRow("archive by id") << int(eSetArchivedByID);
        QTest::newRow("unarchive by global id") << int(eUnsetArchivedByGlobalID);
        QTest::newRow("unarchive by id") << int(eUnsetArchivedByID);
        QTest::newRow("fingerprints") << int(eSetFingerprints);
    }
    void flagChangesKeepToTheirSpace()
    {
        QFETCH(int, operation);
        // S1's V2 is named by S2 (its local id, or a global id S2 lacks); any
        // state of V2 would be changed by one of the operations.
        archive(m_S1, "V2", 12, 7, cOldTime);
        // stateRows() rather than archiveRows(), as one of the operations writes fingerprints,
        // which the shorter rows would not show.
        const QStringList start = stateRows();
        // A valid local id, but of a version in S1. Passing it with S2 shows that the id alone is
        // not enough: the space has to match as well.
        const unsigned int foreignID = m_T1.versionId("V2");
        auto e = thrown([&] {
            switch (EOperation(operation)) {
            case eSetCorruptedByGlobalID:
                m_Api->setCorrupted(m_S2, QByteArray("V2"));
                break;
            case eSetCorruptedByID:
                m_Api->setCorrupted(m_S2, foreignID);
                break;
            case eUnsetCompressed:
                m_Api->unsetCompressed(m_S2, foreignID);
                break;
            case eSetArchivedByGlobalID:
                m_Api->setArchived(m_S2, QByteArray("V2"), 5);
                break;
            case eSetArchivedByID:
                m_Api->setArchived(m_S2, foreignID, 5);
                break;
            case eUnsetArchivedByGlobalID:
                m_Api->unsetArchived(m_S2, QByteArray("V2"));
                break;
            case eUnsetArchivedByID:
                m_Api->unsetArchived(m_S2, foreignID);
                break;
            default:
                m_Api->setFingerprints(m_S2, foreignID, "F", "A");
            }
        });
        // The results of the calls are not looked at, since each has to raise; a call that merely
        // returned leaves `e` null and fails here.
        expectUnexpectedRows(e.get());
        QVERIFY(!m_Api->dbConnection().isInTransaction());
        QCOMPARE(stateRows(), start);
    }

    // -- archiving

    void setArchived_data()
    {
        // "storedSize" is put in place before the call and "size" is what the call is asked to
        // store. Where both are 500, the size column does not change, and this must not be
        // mistaken for a missing version by an operation that counts affected rows.
        QTest::addColumn<bool>("byGlobalID");
        QTest::addColumn<unsigned int>("flags");
        QTest::addColumn<qint64>("storedSize");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<unsigned int>("flagsAfter");
        QTest::newRow("by global id") << true << 0u << qint64(-1) << qint64(500) << 8u;
        QTest::newRow("by id, compressed") << false << 4u << qint64(-1) << qint64(500) << 12u;
        QTest::newRow("by global id, size unchanged") << true << 0u << qint64(500) << qint64(500) << 8u;
        QTest::newRow("by id, size unchanged") << false << 4u << qint64(500) << qint64(500) << 12u;
        // 6000000000 is above 4294967295, the largest unsigned 32-bit number, so the row fails if
        // the size is cut to 32 bits on its way to the database.
        QTest::newRow("by id, big size") << false << 0u << qint64(7) << qint64(6000000000) << 8u;
    }
    void setArchived()
    {
        QFETCH(bool, byGlobalID);
        QFETCH(unsigned int, flags);
        QFETCH(qint64, storedSize);
        QFETCH(qint64, size);
        QFETCH(unsigned int, flagsAfter);
        archive(m_S1, "V1", flags, storedSize);
        // The namesake in the other space, not yet archived, stays so.
        archive(m_S2, "V1", flags, storedSize);
        const QStringList start = archiveRows();

        // Taken on both sides of the call, because the minute can turn while it runs: begun at
        // 12:37:59 and ended at 12:38:00, the stamp may rightly be either. This holds as long as
        // the call takes less than a minute.
        const QDateTime before = minuteNow();
        QVERIFY(byGlobalID ? m_Api->setArchived(m_S1, QByteArray("V1"), size)
                           : m_Api->setArchived(m_S1, m_T1.versionId("V1"), size));
        const QDateTime after = minuteNow();
        QVERIFY(!m_Api->dbConnection().isInTransaction());

        const QStringList end = archiveRows();
        QCOMPARE(end.size(), start.size());
        for (int i = 0; i < end.size(); ++i) {
            // Everything but the version asked for, including the V1 of S2, must read exactly as
            // before.
            if (!start.at(i).startsWith(QLatin1String("S1|V1|"))) {
                QCOMPARE(end.at(i), start.at(i));
                continue;
            }
            const QStringList fields = end.at(i).split(QLatin1Char('|'));
            // The first four fields are known beforehand and compared at once; the time is left
            // for the check against the two moments.
            QCOMPARE(fields.mid(0, 4),
                (QStringList {QStringLiteral("S1"), QStringLiteral("V1"), QString::number(flagsAfter),
                    QString::number(size)}));
            // Stamped to the minute, in UTC.
            const QString b = before.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            const QString a = after.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            QVERIFY2(fields.at(4) == b || fields.at(4) == a, qPrintable(fields.at(4)));
        }
    }

    void setArchivedTwiceRaises_data()
    {
        // All three flag values contain the archived bit 8: 8 alone, 8 + 4 and 8 + 16. That bit
        // decides, whatever other bits stand beside it.
        QTest::addColumn<bool>("byGlobalID");
        QTest::addColumn<unsigned int>("flags");
        QTest::newRow("by global id") << true << 8u;
        QTest::newRow("by id") << false << 12u;
        QTest::newRow("by id, corrupted archive") << false << 24u;
    }
    void setArchivedTwiceRaises()
    {
        QFETCH(bool, byGlobalID);
        QFETCH(unsigned int, flags);
        // Size 100 and the old time differ from the 5 and the current time that the refused call
        // would store, so a partial write can't go unnoticed.
        archive(m_S1, "V1", flags, 100, cOldTime);
        const QStringList start = archiveRows();
        auto e = thrown([&] {
            byGlobalID ? m_Api->setArchived(m_S1, QByteArray("V1"), 5)
                       : m_Api->setArchived(m_S1, m_T1.versionId("V1"), 5);
        });
        expectUnexpectedRows(e.get());
        QVERIFY(!m_Api->dbConnection().isInTransaction());
        QCOMPARE(archiveRows(), start);
    }

    void unsetArchived_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("space");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<bool>("raises");
        QTest::addColumn<QStringList>("expected");
        // Start: S1 V1 archived, V2 archived and compressed, V3 not archived
        // but with a time; S2 V1 archived. Sizes are kept throughout.
        const QString t = QLatin1String(cOldTime);
        // Unarchiving a space clears the time of each of its versions, even of V3, which was not
        // archived. V2 keeps its compressed bit: 12 - 8 = 4. S2 stays archived with its time.
        QTest::newRow("one space") << int(eUnsetArchivedSpace) << "S1" << QByteArray() << false
                                   << QStringList {
                                          "S1|V1|0|10|-", "S1|V2|4|20|-", "S1|V3|0|30|-", "S2|V1|8|40|" + t};
        QTest::newRow("every space") << int(eUnsetArchivedAll) << "S1" << QByteArray() << false
                                     << QStringList {
                                            "S1|V1|0|10|-", "S1|V2|4|20|-", "S1|V3|0|30|-", "S2|V1|0|40|-"};
        QTest::newRow("by global id")
            << int(eUnsetArchivedByGlobalID) << "S1" << QByteArray("V1") << false
            << QStringList {"S1|V1|0|10|-", "S1|V2|12|20|" + t, "S1|V3|0|30|" + t, "S2|V1|8|40|" + t};
        QTest::newRow("by id") << int(eUnsetArchivedByID) << "S1" << QByteArray("V2") << false
                               << QStringList {"S1|V1|8|10|" + t, "S1|V2|4|20|-", "S1|V3|0|30|" + t,
                                      "S2|V1|8|40|" + t};
        // V3 again, but named on its own: now the missing archived bit is an error, and its time
        // stays, unlike in the rows for whole spaces above.
        QTest::newRow("not archived, by global id")
            << int(eUnsetArchivedByGlobalID) << "S1" << QByteArray("V3") << true
            << QStringList {"S1|V1|8|10|" + t, "S1|V2|12|20|" + t, "S1|V3|0|30|" + t, "S2|V1|8|40|" + t};
        QTest::newRow("not archived, by id")
            << int(eUnsetArchivedByID) << "S1" << QByteArray("V3") << true
            << QStringList {"S1|V1|8|10|" + t, "S1|V2|12|20|" + t, "S1|V3|0|30|" + t, "S2|V1|8|40|" + t};
    }
    void unsetArchived()
    {
        QFETCH(int, operation);
        QFETCH(QString, space);
        QFETCH(QByteArray, version);
        QFETCH(bool, raises);
        QFETCH(QStringList, expected);
        // The sizes 10, 20, 30 and 40 are all different, so an expected row can't be satisfied by
        // the values of another version.
        archive(m_S1, "V1", 8, 10, cOldTime);
        archive(m_S1, "V2", 12, 20, cOldTime);
        archive(m_S1, "V3", 0, 30, cOldTime);
        archive(m_S2, "V1", 8, 40, cOldTime);
        auto e = thrown([&] { QVERIFY(run(operation, space, version)); });
        if (raises)
            expectUnexpectedRows(e.get());
        else
            QVERIFY(!e);
        QVERIFY(!m_Api->dbConnection().isInTransaction());
        QCOMPARE(archiveRows(), expected);
    }

    void unsetArchivedSpaceWithoutArchivedVersions()
    {
        // Flags 4 is compressed but not archived. The call below has no archived bit to take off,
        // yet it still clears the time, as the last expected row shows with "4|40|-".
        archive(m_S2, "V1", 4, 40, cOldTime);
        QVERIFY(m_Api->unsetArchived(m_S2));
        // A space without versions at all.
        const unsigned int empty = m_Fixture->addSpace(QStringLiteral("three"), "S3");
        // Zero rows are no error for the forms that work on whole spaces, in contrast to those
        // that name a version. Callers may use them without first looking whether there is
        // something to unarchive.
        QVERIFY(m_Api->unsetArchived(empty));
        QCOMPARE(
            archiveRows(), (QStringList {"S1|V1|0|-1|-", "S1|V2|0|-1|-", "S1|V3|0|-1|-", "S2|V1|4|40|-"}));
        // Nothing archived anywhere: still true.
        QVERIFY(m_Api->unsetArchived());
    }

    // -- archive size and time by global id

    void archiveSizeByGlobalID()
    {
        // The version is not archived and stays so: setting the size neither needs nor sets the
        // archived bit, and the flags below remain 0.
        QVERIFY(m_Api->setArchiveSizeByGlobalID(m_S1, "V1", 6000000000));
        // The same size again still finds its row.
        QVERIFY(m_Api->setArchiveSizeByGlobalID(m_S1, "V1", 6000000000));
        // S2 has no V2, so the same failure is expected for a version known only to the other
        // space as for one that exists nowhere.
        expectUnexpectedRows(thrown([&] { m_Api->setArchiveSizeByGlobalID(m_S2, "V2", 1); }).get());
        expectUnexpectedRows(thrown([&] { m_Api->setArchiveSizeByGlobalID(m_S1, "NOPE", 1); }).get());
        QCOMPARE(archiveRows(),
            (QStringList {"S1|V1|0|6000000000|-", "S1|V2|0|-1|-", "S1|V3|0|-1|-", "S2|V1|0|-1|-"}));
    }

    void archiveTimeByGlobalID()
    {
        // Stored in UTC, seconds kept.
        const QDateTime local(QDate(2024, 3, 1), QTime(12, 30, 15), Qt::OffsetFromUTC, 3600);
        // The offset is fixed at 3600 seconds, so the result does not depend on the time zone of
        // the machine: 12:30:15 minus one hour is stored as 11:30:15. The second, equal call must
        // find its row too.
        QVERIFY(m_Api->setArchiveTimeByGlobalID(m_S1, "V1", local));
        QVERIFY(m_Api->setArchiveTimeByGlobalID(m_S1, "V1", local));
        // V2 gets a time first; otherwise the clearing below would leave the same row as doing
        // nothing.
        QVERIFY(m_Api->setArchiveTimeByGlobalID(m_S1, "V2", local));
        // An invalid time clears it.
        QVERIFY(m_Api->setArchiveTimeByGlobalID(m_S1, "V2", QDateTime()));
        expectUnexpectedRows(thrown([&] { m_Api->setArchiveTimeByGlobalID(m_S2, "V3", local); }).get());
        QCOMPARE(archiveRows(),
            (QStringList {"S1|V1|0|-1|2024-03-01 11:30:15", "S1|V2|0|-1|-", "S1|V3|0|-1|-", "S2|V1|0|-1|-"}));
    }

    // -- many versions at once, and a new version's blob values in one step

    void setArchivedMany_data()
    {
        // Each entry of "asked" is a global id and a size joined by '='. "marked" is the number
        // the call returns: the versions it archived, not the number asked for.
        QTest::addColumn<QStringList>("archivedBefore");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<int>("marked");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("two versions")
            << QStringList() << QStringList {"V1=10", "V2=20"} << 2
            << QStringList {"S1|V1|8|10|t", "S1|V2|8|20|t", "S1|V3|0|-1|-", "S2|V1|0|-1|-"};
        // V2 keeps its size of 100 instead of taking 20, and the count is 1. A version that is
        // already archived is no error here, whereas setArchived() raises for it.
        QTest::newRow("one archived before is passed by")
            << QStringList {"V2"} << QStringList {"V1=10", "V2=20"} << 1
            << QStringList {"S1|V1|8|10|t", "S1|V2|8|100|t", "S1|V3|0|-1|-", "S2|V1|0|-1|-"};
        // The unknown id is left out without raising and without stopping V3 from being archived,
        // so a caller has to compare the count to notice it.
        QTest::newRow("an unknown global id")
            << QStringList() << QStringList {"V3=5", "NOPE=1"} << 1
            << QStringList {"S1|V1|0|-1|-", "S1|V2|0|-1|-", "S1|V3|8|5|t", "S2|V1|0|-1|-"};
        QTest::newRow("big size") << QStringList() << QStringList {"V1=6000000000"} << 1
                                  << QStringList {"S1|V1|8|6000000000|t", "S1|V2|0|-1|-", "S1|V3|0|-1|-",
                                         "S2|V1|0|-1|-"};
        QTest::newRow("nothing asked")
            << QStringList() << QStringList() << 0
            << QStringList {"S1|V1|0|-1|-", "S1|V2|0|-1|-", "S1|V3|0|-1|-", "S2|V1|0|-1|-"};
    }
    void setArchivedMany()
    {
        QFETCH(QStringList, archivedBefore);
        QFETCH(QStringList, asked);
        QFETCH(int, marked);
        QFETCH(QStringList, expected);
        for (const QString &globalID : archivedBefore)
            archive(m_S1, globalID.toLatin1().constData(), 8, 100, cOldTime);
        QList<QPair<QByteArray, qint64>> versions;
        // "V1=10" becomes the pair of "V1" and 10. toLongLong() is needed for the row with
        // 6000000000, which does not fit an int.
        for (const QString &item : asked)
            versions.append(qMakePair(item.section(QLatin1Char('='), 0, 0).toLatin1(),
                item.section(QLatin1Char('='), 1).toLongLong()));
        // Two moments around the call, for the same reason as in setArchived(): the minute may
        // turn in between.
        const QString before = minuteNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QCOMPARE(m_Api->setArchivedMany(m_S1, versions), marked);
        const QString after = minuteNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QCOMPARE(
            m_Fixture->rows(QStringLiteral(
                "SELECT s.GlobalID, v.GlobalID, v.Flags, v.ArchiveSize, IF(v.ArchiveTime IS NULL, '-', 't') "
                "FROM tbl_version v JOIN tbl_space s ON s.ID = v.SpaceID ORDER BY v.ID")),
            expected);
        // Stamped as setArchived stamps: to the minute, in UTC.
        const QStringList stamped
            = m_Fixture->rows(QStringLiteral("SELECT CAST(ArchiveTime AS CHAR) FROM tbl_version WHERE "
                                             "ArchiveTime IS NOT NULL AND ArchiveTime <> '%1'")
                                  .arg(QLatin1String(cOldTime)));
        // Versions archived beforehand carry the old time and are filtered out by the query, so
        // what is left must be exactly the newly marked ones. If V2 had been stamped again in the
        // row that passes it by, two would be found instead of one.
        QCOMPARE(stamped.size(), marked);
        for (const QString &time : stamped)
            QVERIFY2(time == before || time == after, qPrintable(time));
    }

    void setBlobValues_data()
    {
        // The "compressed" column can only take the bit off or leave it: false turns 4 into 0,
        // while true on a version without the bit leaves 0. With false the bit must have been
        // there, or the call raises.
        QTest::addColumn<unsigned int>("flags");
        QTest::addColumn<bool>("compressed");
        QTest::addColumn<bool>("raises");
        QTest::addColumn<unsigned int>("flagsAfter");
        QTest::newRow("compressed blob keeps the bit") << 4u << true << false << 4u;
        QTest::newRow("plain blob takes the bit off") << 4u << false << false << 0u;
        QTest::newRow("compressed blob of a version without the bit") << 0u << true << false << 0u;
        QTest::newRow("plain blob of a version without the bit raises") << 0u << false << true << 0u;
        // 12 - 4 = 8: the archived bit is not touched when the compressed one goes.
        QTest::newRow("other bits stay") << 12u << false << false << 8u;
    }
    void setBlobValues()
    {
        QFETCH(unsigned int, flags);
        QFETCH(bool, compressed);
        QFETCH(bool, raises);
        QFETCH(unsigned int, flagsAfter);
        archive(m_S1, "V2", flags);
        archive(m_S2, "V1", flags);
        const QStringList start = stateRows();
        const unsigned int id = m_T1.versionId("V2");
        const QByteArray fingerprint("\xAB\x01", 2);
        const QByteArray archiveFingerprint("\xCD", 1);
        // When the bit can't be taken off, the fingerprints must not be stored either, which is
        // why the whole state is compared and not just the flags.
        if (raises) {
            expectUnexpectedRows(thrown([&] {
                m_Api->setBlobValues(m_S1, id, fingerprint, archiveFingerprint, compressed);
            }).get());
            QCOMPARE(stateRows(), start);
            return;
        }
        QVERIFY(m_Api->setBlobValues(m_S1, id, fingerprint, archiveFingerprint, compressed));
        // Built from the starting rows so that the other versions are held to their old state. For
        // flags 4 and a plain blob the changed row is "S1|V2|0|-1|-|AB01|CD".
        QStringList expected = start;
        for (QString &row : expected) {
            if (row.startsWith(QLatin1String("S1|V2|")))
                row = QStringLiteral("S1|V2|%1|-1|-|AB01|CD").arg(flagsAfter);
        }
        QCOMPARE(stateRows(), expected);
        // A version of another space is never touched.
        expectUnexpectedRows(
            thrown([&] { m_Api->setBlobValues(m_S2, id, fingerprint, archiveFingerprint, true); }).get());
    }

    // -- the lists

    void versionsWithoutArchiveSizeOrTime()
    {
        using namespace DBAPITest;
        // The ways to be incomplete: V1 has a time but size -1, V2 has a size but no time, and W3
        // further down lacks both. Flags 8 and 12 qualify, so compression makes no difference.
        archive(m_S1, "V1", 8, -1, cOldTime);
        archive(m_S1, "V2", 12, 20, nullptr);
        // Complete, or not archived by the exact flag values: not listed.
        archive(m_S1, "V3", 24, -1, nullptr);
        archive(m_S2, "V1", 8, 5, cOldTime);
        // A second file in S2, so that the file ids in the result can be told apart and the list
        // spans both spaces.
        const SSeeded more = m_Fixture->seed(
            {file("/", "b", "F2"), version("F2", "W1", 1), version("F2", "W2", 2), version("F2", "W3", 3)},
            m_S2);
        archive(m_S2, "W1", 10, -1, nullptr);
        archive(m_S2, "W2", 0, -1, nullptr);
        archive(m_S2, "W3", 12, -1, nullptr);

        // One empty entry is in the list beforehand. A size of 3 after the call shows that the
        // list was replaced and not appended to, which would give 4.
        QList<CDBVersionEntry> list {CDBVersionEntry()};
        QVERIFY(m_Api->getVersionsWithoutArchiveSizeOrArchiveTime(list));
        QCOMPARE(list.size(), 3);
        // Ordered by space.
        QCOMPARE(QList<QString>({spaceTag(list.at(0).getSpaceID()), spaceTag(list.at(1).getSpaceID()),
                     spaceTag(list.at(2).getSpaceID())}),
            QList<QString>({QStringLiteral("S1"), QStringLiteral("S1"), QStringLiteral("S2")}));
        // Only the order of the spaces is promised, so the entries are sorted by id to line up
        // with the expected lists below.
        std::sort(list.begin(), list.end(),
            [](const CDBVersionEntry &a, const CDBVersionEntry &b) { return a.getID() < b.getID(); });
        const QList<unsigned int> ids {m_T1.versionId("V1"), m_T1.versionId("V2"), more.versionId("W3")};
        const QList<unsigned int> files {m_T1.fileId("F1"), m_T1.fileId("F1"), more.fileId("F2")};
        // An invalid time turns into an empty string, hence the bar at the end of the rows for V2
        // and W3.
        const QStringList expected {"S1|V1|-1|2024-05-01T10:00:00Z", "S1|V2|20|", "S2|W3|-1|"};
        for (int i = 0; i < list.size(); ++i) {
            const CDBVersionEntry &v = list.at(i);
            QCOMPARE(v.getID(), ids.at(i));
            QCOMPARE(v.getFileID(), files.at(i));
            QCOMPARE(QStringList(
                         {spaceTag(v.getSpaceID()), QString::fromLatin1(v.getGlobalID()),
                             QString::number(v.getArchiveSize()), v.getArchiveTime().toString(Qt::ISODate)})
                         .join(QLatin1Char('|')),
                expected.at(i));
            // The time has to be marked as UTC; read as local time, the same digits would mean
            // another moment.
            if (v.getArchiveTime().isValid())
                QCOMPARE(v.getArchiveTime().timeSpec(), Qt::UTC);
            // The fields the statement does not read stay as in an empty record.
            QVERIFY(v.getVariantFlags()->isNull());
            QVERIFY(v.getVariantVersionNo()->isNull());
            QVERIFY(v.getVariantFingerprint()->isNull());
        }

        // Nothing to list: the list stays as passed.
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_version SET Flags = 0")));
        // True even though nothing was found, so the return value does not tell a caller whether
        // the list is new; the three old entries are still in it.
        QVERIFY(m_Api->getVersionsWithoutArchiveSizeOrArchiveTime(list));
        QCOMPARE(list.size(), 3);
    }

    void nonCurrentVersionsToDelete_data()
    {
        // The same eight versions are seeded for each row; only the flags of the file and the
        // space asked about vary.
        QTest::addColumn<QString>("space");
        QTest::addColumn<unsigned int>("fileFlags");
        QTest::addColumn<bool>("found");
        QTest::newRow("archived, numbered, not current") << "S1" << 0u << true;
        // Deleted and conflicted is not exactly 4.
        QTest::newRow("deleted and conflicted file") << "S1" << 6u << true;
        // With flags of exactly 4 on the file none of its versions is offered for deletion,
        // although N1 and N2 would qualify by themselves. In the row above, 6 = 4 + 2 does not
        // fall under this.
        QTest::newRow("conflicted file") << "S1" << 4u << false;
        // The id of the file is valid but belongs to S1, so asking with S2 must find nothing.
        QTest::newRow("file of another space") << "S2" << 0u << false;
    }
    void nonCurrentVersionsToDelete()
    {
        using namespace DBAPITest;
        QFETCH(QString, space);
        QFETCH(unsigned int, fileFlags);
        QFETCH(bool, found);
        // The versions differ from N1 in one respect each, apart from N2, which is compressed and
        // still qualifies. Each of the others therefore tests one condition of its own.
        const SSeeded tree = m_Fixture->seed(
            {file("/", "c", "F3", fileFlags), version("F3", "N1", 1), version("F3", "N2", 2),
                version("F3", "N3", 3), version("F3", "N4", 0), version("F3", "N5", -5),
                version("F3", "N6", 6), version("F3", "N7", 7), version("F3", "N8", 8), current("F3", "N3")},
            m_S1);
        archive(m_S1, "N1", 8, 1, cOldTime);
        archive(m_S1, "N2", 12, 1, cOldTime);
        archive(m_S1, "N3", 8, 1, cOldTime); // current
        archive(m_S1, "N4", 8, 1, cOldTime); // not numbered
        archive(m_S1, "N5", 8, 1, cOldTime); // not numbered
        archive(m_S1, "N6", 24, 1, cOldTime); // corrupted
        archive(m_S1, "N7", 10, 1, cOldTime); // deleted
        archive(m_S1, "N8", 0, 1, cOldTime); // not archived

        // The entry "kept" tells the two outcomes apart: it is gone when versions are found and
        // still there when none are.
        QList<QByteArray> list {"kept"};
        QVERIFY(m_Api->getNonCurrentVersionsToDeleteFromArchive(spaceOf(space), tree.fileId("F3"), list));
        if (!found) {
            QCOMPARE(list, QList<QByteArray> {"kept"});
            return;
        }
        // Sorted because the test does not rely on an order of the result.
        std::sort(list.begin(), list.end());
        QCOMPARE(list, (QList<QByteArray> {"N1", "N2"}));
    }

    void versionsToDeleteFromArchiveCache_data()
    {
        // The excess is archiveSize - cacheSize. Versions with the same archive time form a group
        // that is taken as a whole, and groups are added from the oldest on until their sizes
        // reach the excess. The running totals are 10, 30 and 60.
        QTest::addColumn<qint64>("archiveSize");
        QTest::addColumn<qint64>("cacheSize");
        QTest::addColumn<QStringList>("expected");
        // Groups by time: 10 (two spaces), 20, 30, oldest first.
        const QStringList first {"S1|V1|4|2024-01-01T10:00:00Z", "S2|V1|6|2024-01-01T10:00:00Z"};
        const QStringList second {"S1|V2|20|2024-01-02T10:00:00Z"};
        const QStringList third {"S1|V3|30|2024-01-03T10:00:00Z"};
        // The first group frees 10, which is less than 15; with the second it is 10 + 20 = 30, and
        // the third is not needed.
        QTest::newRow("excess 15: two groups") << qint64(115) << qint64(100) << first + second;
        QTest::newRow("excess 10: the oldest") << qint64(110) << qint64(100) << first;
        QTest::newRow("excess 11") << qint64(111) << qint64(100) << first + second;
        // Reaching the excess exactly is enough: 30 covers 30, while 31 in the next row needs the
        // third group.
        QTest::newRow("excess 30: two groups") << qint64(130) << qint64(100) << first + second;
        QTest::newRow("excess 31: all") << qint64(131) << qint64(100) << first + second + third;
        // Even for an excess of 1 both versions of the oldest group are listed, as a group is not
        // split.
        QTest::newRow("excess 1") << qint64(1) << qint64(0) << first;
        // The whole archive holds only 60 of the 1000 wanted. That is no failure: all that can be
        // deleted is listed.
        QTest::newRow("excess 1000: all") << qint64(1100) << qint64(100) << first + second + third;
        // Here the true difference is 10 above the largest qint64, so a plain subtraction would
        // overflow. The expected result is that of a huge excess: all three groups.
        QTest::newRow("negative cache size")
            << qint64(10) << qint64(-9223372036854775807LL) << first + second + third;
    }
    void versionsToDeleteFromArchiveCache()
    {
        using namespace DBAPITest;
        QFETCH(qint64, archiveSize);
        QFETCH(qint64, cacheSize);
        QFETCH(QStringList, expected);
        // The first group is spread over both spaces, 4 + 6 = 10, so the selection has to work
        // across spaces instead of per space.
        archive(m_S1, "V1", 8, 4, "2024-01-01 10:00:00");
        archive(m_S2, "V1", 12, 6, "2024-01-01 10:00:00");
        archive(m_S1, "V2", 12, 20, "2024-01-02 10:00:00");
        archive(m_S1, "V3", 8, 30, "2024-01-03 10:00:00");
        // Older than all, but neither selected nor counted: unknown size,
        // no time, deleted, corrupted, not archived, not numbered.
        m_Fixture->seed({file("/", "b", "F2"), version("F2", "X1", 1), version("F2", "X2", 2),
                            version("F2", "X3", 3), version("F2", "X4", 4), version("F2", "X5", 5),
                            version("F2", "X6", 0), version("F2", "X7", -7)},
            m_S1);
        // Earlier than all eligible versions and, apart from X1, with size 1000. If one of them
        // were counted, it would use up the excess first and push the expected versions out of the
        // list.
        const char *const older = "2023-01-01 10:00:00";
        archive(m_S1, "X1", 8, -1, older);
        archive(m_S1, "X2", 8, 1000, nullptr);
        archive(m_S1, "X3", 10, 1000, older);
        archive(m_S1, "X4", 24, 1000, older);
        archive(m_S1, "X5", 4, 1000, older);
        archive(m_S1, "X6", 8, 1000, older);
        archive(m_S1, "X7", 8, 1000, older);

        // The empty entry must be gone after the call; left in the list, it would appear in `got`
        // as a row too many.
        QList<CDBVersionEntry> list {CDBVersionEntry()};
        QVERIFY(m_Api->getVersionsToDeleteFromArchiveCache(archiveSize, cacheSize, list));
        QStringList got;
        for (const CDBVersionEntry &v : qAsConst(list)) {
            got << QStringList(
                {spaceTag(v.getSpaceID()), QString::fromLatin1(v.getGlobalID()),
                    QString::number(v.getArchiveSize()), v.getArchiveTime().toString(Qt::ISODate)})
                       .join(QLatin1Char('|'));
            // The ids are needed to find the version again for the deletion, so they must be
            // filled in, while the flags are not read and stay null.
            QVERIFY(v.getID() != 0 && v.getFileID() != 0);
            QVERIFY(v.getVariantFlags()->isNull());
        }
        // The order of the rows is not defined.
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(got, expected);
    }

    void versionsToDeleteFromArchiveCacheFindsNothing()
    {
        // Unlike the other two lists, this one answers false when it finds nothing, and its list
        // then stays as passed.
        QList<CDBVersionEntry> list {CDBVersionEntry()};
        list.first().setGlobalID("kept");
        // Nothing to free: no statement runs.
        int statements = 0;
        // The hook is called for each statement, and an empty QSqlError lets it go ahead. Used
        // this way it only counts. It refers to the local counter, so it has to be removed before
        // this function ends.
        m_Api->dbConnection().setFaultHook([&statements](const QString &, int) {
            ++statements;
            return QSqlError();
        });
        // Equal sizes are the boundary: an archive exactly as large as its limit has no excess.
        QVERIFY(!m_Api->getVersionsToDeleteFromArchiveCache(100, 100, list));
        QVERIFY(!m_Api->getVersionsToDeleteFromArchiveCache(50, 100, list));
        QCOMPARE(statements, 0);
        m_Api->dbConnection().setFaultHook(CDBConnection::FaultHook());
        // Nothing eligible: false, the list as passed.
        archive(m_S1, "V1", 8, -1, cOldTime);
        // The excess is 100, but the only archived version has an unknown size and can't be
        // counted towards it.
        QVERIFY(!m_Api->getVersionsToDeleteFromArchiveCache(100, 0, list));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().getGlobalID(), QByteArray("kept"));
    }

    // -- fingerprints

    void fingerprints()
    {
        const unsigned int v1 = m_T1.versionId("V1");
        // 32 bytes fill the column completely, the longest value that can be stored.
        const QByteArray archiveFingerprint(32, '\x5A');
        // The length is given because the value begins with a zero byte; built from the literal
        // alone, the array would end there and be empty.
        QVERIFY(m_Api->setFingerprints(m_S1, v1, QByteArray("\x00\x01", 2), archiveFingerprint));
        QVERIFY(!m_Api->dbConnection().isInTransaction());
        // Equal values still find the row.
        QVERIFY(m_Api->setFingerprint(m_S1, v1, QByteArray("\x00\x01", 2)));
        // Only the archive fingerprint of V2 is set. 'B' is 0x42, so its row ends in "||42" with
        // the other fingerprint still empty.
        QVERIFY(m_Api->setArchiveFingerprint(m_S1, m_T1.versionId("V2"), "B"));
        expectUnexpectedRows(thrown([&] { m_Api->setFingerprint(m_S2, v1, "x"); }).get());
        expectUnexpectedRows(thrown([&] { m_Api->setArchiveFingerprint(m_S2, v1, "x"); }).get());
        QCOMPARE(stateRows(),
            (QStringList {"S1|V1|0|-1|-|0001|" + QStringLiteral("5A").repeated(32), "S1|V2|0|-1|-||42",
                "S1|V3|0|-1|-||", "S2|V1|0|-1|-||"}));

        QByteArray fingerprint("untouched");
        QVERIFY(m_Api->getFingerprint(m_S1, v1, fingerprint));
        QCOMPARE(fingerprint, QByteArray("\x00\x01", 2));
        // Set again so that the failed lookups below can be seen to leave the argument alone.
        fingerprint = "untouched";
        QVERIFY(!m_Api->getFingerprint(m_S2, v1, fingerprint));
        QVERIFY(!m_Api->getFingerprint(m_S1, 999999, fingerprint));
        QCOMPARE(fingerprint, QByteArray("untouched"));
        // A version without one reads empty.
        QVERIFY(m_Api->getFingerprint(m_S1, m_T1.versionId("V3"), fingerprint));
        QVERIFY(fingerprint.isEmpty());
    }

    void setFingerprintsIsAllOrNothing()
    {
        const unsigned int v1 = m_T1.versionId("V1");
        const QStringList start = stateRows();
        // The archive fingerprint's column holds 32 bytes: the second update
        // fails and the first is rolled back with it.
        auto e = thrown([&] { m_Api->setFingerprints(m_S1, v1, "F", QByteArray(33, 'a')); });
        QVERIFY(e);
        // Another class than in the other failures: here the server refuses the statement itself,
        // whereas a wrong number of rows is noticed after the statement has run.
        QVERIFY(dynamic_cast<Exceptions::CDataBaseStatementError *>(e.get()));
        QVERIFY(!m_Api->dbConnection().isInTransaction());
        QCOMPARE(stateRows(), start);
    }

    void callersTransactionIsLeftToTheCaller()
    {
        CDBConnection &c = m_Api->dbConnection();
        const unsigned int v1 = m_T1.versionId("V1");
        const QStringList start = stateRows();
        QVERIFY(c.startTransaction());
        // Outside a transaction these calls must leave none open. Inside the caller's they have to
        // join it instead: a commit of their own would end it, and the rollback further down could
        // no longer undo them.
        QVERIFY(m_Api->setFingerprints(m_S1, v1, "F", "A"));
        QVERIFY(m_Api->setArchived(m_S1, v1, 9));
        QVERIFY(m_Api->unsetArchived(m_S1, QByteArray("V1")));
        QVERIFY(c.isInTransaction());
        // A failure inside neither commits nor rolls back.
        expectUnexpectedRows(thrown([&] { m_Api->setArchived(m_S2, v1, 9); }).get());
        // V1 was unarchived just above, so doing it a second time raises. Both failures leave the
        // decision about the earlier changes to the caller.
        expectUnexpectedRows(thrown([&] { m_Api->unsetArchived(m_S1, v1); }).get());
        QVERIFY(c.isInTransaction());
        QVERIFY(c.rollbackTransaction());
        QCOMPARE(stateRows(), start);

        // The other outcome: after the caller's commit the values stay. "F" and "A" are 0x46 and
        // 0x41, hence "46|41".
        QVERIFY(c.startTransaction());
        QVERIFY(m_Api->setFingerprints(m_S1, v1, "F", "A"));
        QVERIFY(c.commitTransaction());
        QCOMPARE(stateRows().first(), QStringLiteral("S1|V1|0|-1|-|46|41"));
    }

    // -- every multi-statement operation: a failure anywhere changes nothing

    void faultSweep_data()
    {
        // "expected" is the state after the one run that meets no fault; for all earlier runs the
        // test demands the starting state instead.
        QTest::addColumn<int>("operation");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QStringList>("expected");
        // Start: S1 V1 not archived, V2 archived, V3 archived and compressed,
        // S2 V1 archived.
        QTest::newRow("archive by global id")
            << int(eSetArchivedByGlobalID) << QByteArray("V1")
            << QStringList {"S1|V1|8|42|t||", "S1|V2|8|7|t||", "S1|V3|12|7|t||", "S2|V1|8|7|t||"};
        QTest::newRow("archive by id")
            << int(eSetArchivedByID) << QByteArray("V1")
            << QStringList {"S1|V1|8|42|t||", "S1|V2|8|7|t||", "S1|V3|12|7|t||", "S2|V1|8|7|t||"};
        QTest::newRow("unarchive by global id")
            << int(eUnsetArchivedByGlobalID) << QByteArray("V2")
            << QStringList {"S1|V1|0|-1|-||", "S1|V2|0|7|-||", "S1|V3|12|7|t||", "S2|V1|8|7|t||"};
        QTest::newRow("unarchive by id")
            << int(eUnsetArchivedByID) << QByteArray("V2")
            << QStringList {"S1|V1|0|-1|-||", "S1|V2|0|7|-||", "S1|V3|12|7|t||", "S2|V1|8|7|t||"};
        // V3 goes from 12 to 4, and each version of S1 loses its time but keeps its size of 7. S2
        // is untouched, which sets this row apart from the next one.
        QTest::newRow("unarchive space")
            << int(eUnsetArchivedSpace) << QByteArray()
            << QStringList {"S1|V1|0|-1|-||", "S1|V2|0|7|-||", "S1|V3|4|7|-||", "S2|V1|8|7|t||"};
        QTest::newRow("unarchive all")
            << int(eUnsetArchivedAll) << QByteArray()
            << QStringList {"S1|V1|0|-1|-||", "S1|V2|0|7|-||", "S1|V3|4|7|-||", "S2|V1|0|7|-||"};
        QTest::newRow("fingerprints")
            << int(eSetFingerprints) << QByteArray("V1")
            << QStringList {"S1|V1|0|-1|-|AB01|CD", "S1|V2|8|7|t||", "S1|V3|12|7|t||", "S2|V1|8|7|t||"};
    }
    void faultSweep()
    {
        QFETCH(int, operation);
        QFETCH(QByteArray, version);
        QFETCH(QStringList, expected);
        archive(m_S1, "V2", 8, 7, cOldTime);
        archive(m_S1, "V3", 12, 7, cOldTime);
        archive(m_S2, "V1", 8, 7, cOldTime);
        const QStringList start = stateRows();
        CDBConnection &c = m_Api->dbConnection();
        // Each round lets one later statement fail. An operation of four statements fails in
        // rounds 1 to 4 and gets through in round 5, which ends the loop. No new seeding is needed
        // in between, as each failed round has to leave the starting state behind.
        for (int failAt = 1;; ++failAt) {
            int n = 0;
            c.setFaultHook([&n, failAt](const QString &, int) {
                // The count starts from 0 in each round, so failAt is the position of the
                // statement within the operation. Statements before it run normally, which is what
                // gives a rollback something to undo.
                if (++n == failAt)
                    return QSqlError(QStringLiteral("injected"), QStringLiteral("refused"),
                        QSqlError::StatementError, QStringLiteral("1036"));
                return QSqlError();
            });
            auto e = thrown([&] { QVERIFY(run(operation, QStringLiteral("S1"), version)); });
            // Taken off before anything else happens on the connection, as the hook refers to `n`,
            // which ends with this round.
            c.setFaultHook(CDBConnection::FaultHook());
            QVERIFY(!c.isInTransaction());
            if (!e)
                break;
            QVERIFY2(stateRows() == start, qPrintable(QStringLiteral("failing statement %1").arg(failAt)));
            // Ends the loop if an operation should raise without end. It also limits the
            // operations to nine statements that can fail; one with more needs a higher bound.
            QVERIFY(failAt < 10);
        }
        // The state after the successful round, which shows that the failed ones before it have
        // not kept the operation from working.
        QCOMPARE(stateRows(), expected);
    }
};

// Makes a main() with a QCoreApplication and no display. The moc output is included after it
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestDBAPIArchiveState)
#include "tst_dbapiarchivestate.moc"
