// Version rows leaving the database: the deleted mark (flags, trash time,
// deleting device) and the removal of one or all versions of a file. Every
// write is confined to its space and reports a broken row rule as 20/202.
#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBExceptions.h"

#include <QtTest>

#include <algorithm>

using DBAPITest::CFixture;
using DBAPITest::SSeeded;
using TestSupport::thrown;

namespace {

// Selects the API call that writes() makes. Data rows carry it as an int, so the enum needs no
// meta type registration for addColumn and QFETCH.
enum EWrite
{
    Flags,
    Deleted,
    TrashTime,
    DeleterID
};

} // namespace

// Each test snapshots the whole version table, makes one call and compares the full table again,
// so a write that reaches a wrong row fails as surely as one that does nothing. Qt Test feeds each
// slot from the slot of the same name with _data appended.
class TestDBAPIVersionDeletion : public QObject
{
    Q_OBJECT

private:
    // Created once for the whole run and shared by the tests; init() empties and reseeds it, so no
    // test may rely on rows left by another.
    std::unique_ptr<CFixture> m_Fixture;
    // Space A: file FA with versions V0 (Flags 0), V12 (12), V14 (14), V2 (2),
    // V22 (22); file FB with one version; file FC without. Space B: file GA
    // with one version.
    SSeeded m_A;
    // The second space lets a test pair an existing id with the wrong space id, which must be
    // refused just like an unknown id.
    SSeeded m_B;

    CDBAPI &api() { return m_Fixture->api(); }
    // Every version row: id, space, file, flags, trash time, deleter.
    QStringList allVersions() const
    {
        // The column order is a contract: the tests index the joined fields by position, 2 for
        // FileID, 3 for Flags, 4 for TrashTime and 5 for DeleterID. IFNULL keeps an unset value
        // distinct from 0 or an empty string, and ORDER BY makes two snapshots comparable as
        // lists.
        return m_Fixture->rows(
            QStringLiteral("SELECT ID, SpaceID, FileID, Flags, IFNULL(CAST(TrashTime AS UNSIGNED),'NULL'), "
                           "IFNULL(DeleterID,'NULL') FROM tbl_version ORDER BY ID"));
    }
    // `before` with the row of `versionId` changed in column `column`.
    static QStringList withField(QStringList rows, unsigned int versionId, int column, const QString &value)
    {
        // The list came in by value, so the caller's snapshot stays intact. With column 3 and
        // value 14, a row 7|1|3|12|NULL|NULL becomes 7|1|3|14|NULL|NULL; an id that matches no row
        // returns the list unchanged.
        for (QString &row : rows) {
            QStringList fields = row.split(QLatin1Char('|'));
            if (fields[0] == QString::number(versionId)) {
                fields[column] = value;
                row = fields.join(QLatin1Char('|'));
            }
        }
        return rows;
    }
    static void checkUnexpectedRows(const CException *thrownException)
    {
        // A dynamic_cast of a null pointer gives null, so a call that raised nothing fails here
        // too, as does an exception of another type.
        const auto *e = dynamic_cast<const Exceptions::CDBAPIException *>(thrownException);
        QVERIFY(e);
        QCOMPARE(e->getPrimaryErrorCode(), 20);
        QCOMPARE(e->getSecondaryErrorCode(), 202);
        QCOMPARE(QByteArray(e->getSubException()), QByteArray("Unexpected rows affected."));
    }
    // "A:V12" -> the version's local id; unknown names give an id no row has.
    unsigned int versionId(const QString &ref) const
    {
        const QStringList v = ref.split(QLatin1Char(':'));
        const unsigned int id = (v[0] == QLatin1String("A") ? m_A : m_B).versionId(v[1].toUtf8());
        // A failed lookup yields 0, which is swapped for a nonzero id so that the call is refused
        // for lack of a matching row and not for a zero argument.
        return id ? id : 999999u;
    }
    unsigned int fileId(const QString &ref) const
    {
        const QStringList v = ref.split(QLatin1Char(':'));
        const unsigned int id = (v[0] == QLatin1String("A") ? m_A : m_B).fileId(v[1].toUtf8());
        return id ? id : 999999u;
    }
    unsigned int spaceId(const QString &name) const
    {
        return name == QLatin1String("A") ? m_A.spaceId : m_B.spaceId;
    }

private slots:
    void initTestCase()
    {
        m_Fixture = std::make_unique<CFixture>("dbapiversiondeletion");
        QVERIFY(m_Fixture->isValid());
    }

    void init()
    {
        // Qt Test runs init() before each data row, not just once per test function, so a row that
        // deletes versions cannot affect the next.
        QVERIFY(m_Fixture->clear());
        using namespace DBAPITest;
        // Bit 2 is the deleted mark: V2, V14 (8+4+2) and V22 (16+4+2) start with it, V0 and V12
        // (8+4) without it.
        m_A = m_Fixture->seed({file("/", "a.txt", "FA"), file("/", "b.txt", "FB"), file("/", "c.txt", "FC"),
            version("FA", "V0", 1, 0), version("FA", "V12", 2, 12), version("FA", "V14", 3, 14),
            version("FA", "V2", 4, 2), version("FA", "V22", -5, 22), version("FB", "VB", 1)});
        m_B = m_Fixture->seed({file("/", "a.txt", "GA"), version("GA", "W", 1)});
        QVERIFY(m_A.spaceId && m_B.spaceId);
    }

    void cleanupTestCase() { m_Fixture.reset(); }

    void deleteVersionEntry_data()
    {
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("deletes");
        QTest::newRow("version of the file") << "A"
                                             << "A:FA"
                                             << "A:V12" << true;
        // Both ids exist in space A but do not belong together, so the file id has to take part in
        // the match.
        QTest::newRow("version of another file") << "A"
                                                 << "A:FB"
                                                 << "A:V12" << false;
        // File and version do belong together here; the space id alone is wrong.
        QTest::newRow("version of another space") << "A"
                                                  << "B:GA"
                                                  << "B:W" << false;
        QTest::newRow("unknown version") << "B"
                                         << "B:GA"
                                         << "B:NOPE" << false;
    }
    void deleteVersionEntry()
    {
        QFETCH(QString, space);
        QFETCH(QString, file);
        QFETCH(QString, version);
        QFETCH(bool, deletes);
        const QStringList before = allVersions();
        const unsigned int id = versionId(version);
        // The lambda checks the returned true when the call completes, while thrown() hands back
        // the exception, or null if there was none.
        auto e = thrown([&] { QVERIFY(api().deleteVersionEntry(spaceId(space), fileId(file), id)); });
        if (!deletes) {
            checkUnexpectedRows(e.get());
            QCOMPARE(allVersions(), before);
            return;
        }
        QVERIFY(!e);
        QStringList expected = before;
        // The separator is part of the prefix, otherwise removing id 1 would also drop the rows of
        // ids 10 to 19 from the expectation.
        expected.erase(std::remove_if(expected.begin(), expected.end(),
                           [&](const QString &row) { return row.startsWith(QString::number(id) + '|'); }),
            expected.end());
        QCOMPARE(allVersions(), expected);
    }

    void deleteVersionEntriesByFileID_data()
    {
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("deleted"); // 0: raises
        QTest::newRow("five versions") << "A"
                                       << "A:FA" << 5;
        QTest::newRow("one version") << "B"
                                     << "B:GA" << 1;
        // The file exists, yet deleting zero rows counts as an error and not as a silent success.
        QTest::newRow("file without versions") << "A"
                                               << "A:FC" << 0;
        QTest::newRow("file of another space") << "A"
                                               << "B:GA" << 0;
    }
    void deleteVersionEntriesByFileID()
    {
        QFETCH(QString, space);
        QFETCH(QString, file);
        QFETCH(int, deleted);
        const QStringList before = allVersions();
        const unsigned int fid = fileId(file);
        auto e = thrown([&] { QVERIFY(api().deleteVersionEntriesByFileID(spaceId(space), fid)); });
        if (deleted == 0) {
            checkUnexpectedRows(e.get());
            QCOMPARE(allVersions(), before);
            return;
        }
        QVERIFY(!e);
        QStringList expected = before;
        expected.erase(std::remove_if(expected.begin(), expected.end(),
                           [&](const QString &row) { return row.split('|')[2] == QString::number(fid); }),
            expected.end());
        // Checks the expectation itself before it is used: for A:FA, seven seeded versions less
        // five must leave two, VB and W.
        QCOMPARE(expected.size(), before.size() - deleted);
        QCOMPARE(allVersions(), expected);
    }

    void writes_data()
    {
        QTest::addColumn<int>("write");
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("version");
        QTest::addColumn<uint>("flags");
        QTest::addColumn<QString>("expected"); // the changed column's new value; "" raises

        // Flags: only the deleted mark is stored, and it replaces every bit;
        // 0 clears whatever the row held.
        QTest::newRow("flags 2 on archived and compressed") << int(Flags) << "A"
                                                            << "A:V12" << 2u << "2";
        // 6 is 4+2, and only the 2 may reach the row.
        QTest::newRow("flags 6 stores 2") << int(Flags) << "A"
                                          << "A:V0" << 6u << "2";
        QTest::newRow("flags 2 on a deleted version") << int(Flags) << "A"
                                                      << "A:V2" << 2u << "";
        // Storing 2 over 22 would change the row, so the refusal depends on the mark being set
        // already and not on the value staying the same.
        QTest::newRow("flags 2 on deleted with other bits") << int(Flags) << "A"
                                                            << "A:V22" << 2u << "";
        QTest::newRow("flags 0 on a deleted version") << int(Flags) << "A"
                                                      << "A:V22" << 0u << "0";
        // Clearing has no such condition: a row already at 0 still counts as written.
        QTest::newRow("flags 0 on flags 0") << int(Flags) << "A"
                                            << "A:V0" << 0u << "0";
        QTest::newRow("flags, version of another space") << int(Flags) << "A"
                                                         << "B:W" << 0u << "";
        QTest::newRow("flags, unknown version") << int(Flags) << "B"
                                                << "B:NOPE" << 2u << "";

        // setDeleted adds the bit to the others.
        QTest::newRow("deleted mark on 12") << int(Deleted) << "A"
                                            << "A:V12" << 0u << "14";
        // The results are 12|2 = 14 and 0|2 = 2, whereas setVersionFlags with 2 turns the same 12
        // into a plain 2.
        QTest::newRow("deleted mark on 0") << int(Deleted) << "A"
                                           << "A:V0" << 0u << "2";
        QTest::newRow("deleted mark on 14") << int(Deleted) << "A"
                                            << "A:V14" << 0u << "";
        QTest::newRow("deleted mark, version of another space") << int(Deleted) << "B"
                                                                << "A:V0" << 0u << "";

        // The expected value is the UTC instant from writes() in milliseconds since the epoch,
        // with its .678 seconds kept. V12 must keep Flags 12, as setting the trash time does not
        // set the deleted mark.
        QTest::newRow("trash time") << int(TrashTime) << "A"
                                    << "A:V12" << 0u << "1767323045678";
        QTest::newRow("trash time, version of another space") << int(TrashTime) << "B"
                                                              << "A:V12" << 0u << "";
        QTest::newRow("trash time, unknown version") << int(TrashTime) << "A"
                                                     << "A:NOPE" << 0u << "";

        QTest::newRow("deleter") << int(DeleterID) << "B"
                                 << "B:W" << 0u << "DEVICE-X";
        QTest::newRow("deleter, version of another space") << int(DeleterID) << "A"
                                                           << "B:W" << 0u << "";
    }
    void writes()
    {
        QFETCH(int, write);
        QFETCH(QString, space);
        QFETCH(QString, version);
        QFETCH(uint, flags);
        QFETCH(QString, expected);
        const QStringList before = allVersions();
        const unsigned int id = versionId(version);
        const unsigned int sid = spaceId(space);
        // 2026-01-02T03:04:05.678 UTC, given once in UTC and once as local time.
        const QDateTime utc(QDate(2026, 1, 2), QTime(3, 4, 5, 678), Qt::UTC);
        // Flags and Deleted both change column 3. The lambda overwrites this for the other two
        // writes, so the value is valid only after call() has run.
        int column = 3;
        auto call = [&] {
            switch (write) {
            case Flags:
                return api().setVersionFlags(sid, id, flags);
            case Deleted:
                return api().setDeleted(sid, id);
            case TrashTime:
                column = 4;
                return api().setVersionTrashTime(sid, id, utc);
            default:
                column = 5;
                return api().setVersionDeleterID(sid, id, QByteArray("DEVICE-X"));
            }
        };
        auto e = thrown([&] { QVERIFY(call()); });
        if (expected.isEmpty()) {
            checkUnexpectedRows(e.get());
            QCOMPARE(allVersions(), before);
            return;
        }
        QVERIFY(!e);
        // Just one field of one row may differ, which also proves that the other columns and the
        // other space were left alone.
        const QStringList after = withField(before, id, column, expected);
        QCOMPARE(allVersions(), after);

        // Writing the same again: the deleted mark refuses a row that has it;
        // the other writes find their row unchanged and count it.
        auto again = thrown([&] {
            // The same instant at five hours behind UTC reads 22:04:05.678 on the previous day.
            // The stored number must not move, so the offset has to be taken into account when the
            // time is converted.
            if (write == TrashTime)
                QVERIFY(api().setVersionTrashTime(sid, id, utc.toOffsetFromUtc(-5 * 3600)));
            else
                QVERIFY(call());
        });
        // After flags 6 the row holds 2, so the repeat meets the mark and raises; after flags 0
        // there is no mark and the repeat passes.
        const bool refusesRepeat = (write == Flags && flags != 0) || write == Deleted;
        if (refusesRepeat)
            checkUnexpectedRows(again.get());
        else
            QVERIFY(!again);
        // Holds for both outcomes: a refused repeat writes nothing, and an accepted one stores the
        // same value.
        QCOMPARE(allVersions(), after);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestDBAPIVersionDeletion)
#include "tst_dbapiversiondeletion.moc"
