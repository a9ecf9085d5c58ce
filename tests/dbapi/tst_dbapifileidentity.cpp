// File identity, name confirmation and conflict flags: FSIDs by global and
// local id, the name-confirmation counter, the existence tests by global id,
// the conflicted bit and the archiver's identity test. Every operation is
// given space A and must leave space B alone.
#include "DBAPITestSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBExceptions.h"

#include <QSqlError>
#include <QtTest>

using DBAPITest::CFixture;
using TestSupport::thrown;

namespace {

// "api:kind/code sub-text", "fs:kind/code sub-text", "other", or "" for none.
QString describe(const CException *e)
{
    // A null exception gives a null string. The data rows store QString() as their expected error
    // when the call must not throw, so one QCOMPARE covers both the throwing and the quiet case.
    if (!e)
        return QString();
    QString kind;
    // The kind comes from the dynamic type, and an exception of neither class is reported without
    // its codes. The fault sweep therefore casts to its statement error class itself instead of
    // using this text.
    if (dynamic_cast<const Exceptions::CDBAPIException *>(e))
        kind = QStringLiteral("api:");
    else if (dynamic_cast<const Exceptions::CDBFileSystemException *>(e))
        kind = QStringLiteral("fs:");
    else
        return QStringLiteral("other");
    // An API exception with codes 20 and 203 and the sub-text "Multiple entries found." becomes
    // "api:20/203 Multiple entries found.", which is the form used in the error columns.
    return kind
        + QStringLiteral("%1/%2 %3")
              .arg(e->getPrimaryErrorCode())
              .arg(e->getSecondaryErrorCode())
              .arg(QString::fromLatin1(e->getSubException()));
}

// Cut to 32 bits this value would be 7, and read as a signed 64-bit number it would be negative. A
// narrowing or a sign change on the way to the database and back therefore shows up in the
// compared rows.
const qulonglong cBigFSID = Q_UINT64_C(0xFFFFFFFF00000007); // beyond 32 bits
const unsigned int cMissingID = 999999;

} // namespace

// Qt Test calls initTestCase() once, then each _data() function, then init() before each run of a
// test function, so every data row starts from freshly seeded spaces. The _data() functions run
// before the seeding for their rows, which is why the tables name entries symbolically ("A:F1")
// and leave it to idOf() to find the local ids at run time.
class TestDBAPIFileIdentity : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase() and kept for the whole run. The tests share this one connection,
    // so whatever a test installs on it, such as a fault hook, has to be removed again by that
    // test.
    std::unique_ptr<CFixture> m_Fixture;
    // The space id and the maps from global id to local id, for files and for versions. init()
    // replaces both seeds before each data row, so a local id must not be carried over from one
    // row to the next.
    DBAPITest::SSeeded m_A;
    DBAPITest::SSeeded m_B;

    CDBAPI &api() { return m_Fixture->api(); }

    // "A:F1" = space A's entry with global id F1, "B:F1" = space B's; else a
    // local id no row has.
    unsigned int idOf(const QString &target) const
    {
        const QByteArray globalID = target.mid(2).toLatin1();
        // The contains() test comes first so that an unseeded name falls through to cMissingID.
        // "A:none" takes that way, and "A:ONLYB" would too, because ONLYB is seeded in space B
        // only.
        if (target.startsWith(QLatin1String("A:")) && m_A.files.contains(globalID))
            return m_A.fileId(globalID);
        if (target.startsWith(QLatin1String("B:")) && m_B.files.contains(globalID))
            return m_B.fileId(globalID);
        return cMissingID;
    }
    // A local id as the global id it was seeded with (file or version), or its number.
    QString nameOf(unsigned int id, bool version = false) const
    {
        // key() searches the map by value and gives an empty array if nothing matches. A start
        // value such as 777 then appears as the text "777" in the expected outputs, while a seeded
        // id appears as "F1" or "V1" whatever number the database gave it.
        const QByteArray key = version ? m_A.versions.key(id) : m_A.files.key(id);
        return key.isEmpty() ? QString::number(id) : QString::fromLatin1(key);
    }

private slots:
    void initTestCase()
    {
        // If the check below fails, Qt Test skips the test functions, so they can use m_Fixture
        // without testing it for null.
        m_Fixture = std::make_unique<CFixture>("dbapifileidentity");
        QVERIFY(m_Fixture->isValid());
    }

    void init()
    {
        using namespace DBAPITest;
        // The tables are emptied before seeding. Rows left from an earlier test would otherwise
        // turn up in the queries below that select without a space condition.
        QVERIFY(m_Fixture->clear());
        // The last two numbers of a file are its Flags and its FSID: 2 marks a trashed entry, 4 is
        // the conflicted bit. DUP stands twice to make a look-up by global id ambiguous, and
        // "twin" stands twice in one folder under different global ids to do the same for a
        // look-up by path and name.
        m_A = m_Fixture->seed({dir("/", "docs", "D1"), file("/docs/", "a.txt", "F1", 0, 123),
            file("/docs/", "conf.txt", "F2", 4, 7), file("/docs/", "old.txt", "F3", 2, 9),
            dir("/docs/", "gone", "D2", 2), file("/docs/", "dup", "DUP"), file("/docs/", "dup2", "DUP"),
            file("/docs/", "twin", "T1"), file("/docs/", "twin", "T2"), version("F1", "V1", 1),
            current("F1", "V1")});
        // Space B repeats the global id, path and name of F1 but with other flags and another
        // FSID. A statement that forgot the space would read or change the wrong F1, and the
        // differing values would show it. B is seeded second, so its rows follow A's in ORDER BY
        // ID.
        m_B = m_Fixture->seed({dir("/", "docs", "D1"), file("/docs/", "a.txt", "F1", 4, 555),
            file("/", "b.txt", "ONLYB", 0, 1)});
        QVERIFY(m_A.spaceId != 0 && m_B.spaceId != 0);
    }

    // Destroys the fixture as part of the test run, after the last test, and does not leave it to
    // the destructor of the test object.
    void cleanupTestCase() { m_Fixture.reset(); }

    void setFSID_data()
    {
        QTest::addColumn<bool>("byGlobalID");
        QTest::addColumn<QString>("target");
        QTest::addColumn<qulonglong>("fsid");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("rows");
        // Each string is one table row with its columns joined by "|", in the order A's F1, B's
        // F1, B's ONLYB. Space B's rows are part of the expectation so that a stray write there
        // fails the test.
        const QStringList unchanged {"F1|123", "F1|555", "ONLYB|1"};
        const QStringList changed {QStringLiteral("F1|%1").arg(cBigFSID), "F1|555", "ONLYB|1"};
        const QString noOrMultiple = QStringLiteral("api:20/203 No or multiple entries found.");
        QTest::newRow("global id") << true << "A:F1" << cBigFSID << QString() << changed;
        QTest::newRow("global id only in another space")
            << true << "A:ONLYB" << cBigFSID << noOrMultiple << unchanged;
        QTest::newRow("local id") << false << "A:F1" << cBigFSID << QString() << changed;
        // A valid local id is refused when it belongs to another space than the one passed: the
        // space id takes part in the look-up and is not just handed along.
        QTest::newRow("local id of another space")
            << false << "B:F1" << cBigFSID << noOrMultiple << unchanged;
        QTest::newRow("unknown local id") << false << "A:none" << cBigFSID << noOrMultiple << unchanged;
        // A database may report no affected rows for an update that leaves the value as it is.
        // setFSID() must still succeed here, unlike setConflicted(), for which an unchanged row is
        // an error.
        QTest::newRow("same value again") << false << "A:F1" << qulonglong(123) << QString() << unchanged;
    }
    void setFSID()
    {
        QFETCH(bool, byGlobalID);
        QFETCH(QString, target);
        QFETCH(qulonglong, fsid);
        QFETCH(QString, error);
        QFETCH(QStringList, rows);
        // Stays false when the call throws, as the assignment is then not reached. That is why the
        // result can be compared with error.isEmpty() below.
        bool result = false;
        auto e = thrown([&] {
            // The global-id form gets just the text after the prefix, always together with space
            // A. "A:ONLYB" thus asks space A for an id that exists in space B alone.
            result = byGlobalID ? api().setFSID(m_A.spaceId, target.mid(2).toLatin1(), fsid)
                                : api().setFSID(m_A.spaceId, idOf(target), fsid);
        });
        QCOMPARE(describe(e.get()), error);
        QCOMPARE(result, error.isEmpty());
        QCOMPARE(m_Fixture->rows(QStringLiteral(
                     "SELECT GlobalID, FSID FROM tbl_file WHERE GlobalID IN ('F1','ONLYB') ORDER BY ID")),
            rows);
    }

    // The local-id form runs a look-up and the update: a failure of either
    // leaves the rows as they were; the run after the failures completes.
    void setFSIDFaultSweep()
    {
        // Takes in all entries of both spaces, so that a change to any row's FSID after a failed
        // call is noticed, not just one to F1.
        const QString all = QStringLiteral("SELECT ID, SpaceID, GlobalID, FSID FROM tbl_file ORDER BY ID");
        const QStringList before = m_Fixture->rows(all);
        CDBConnection &connection = api().dbConnection();
        int failAt = 1;
        // Each pass lets one statement fail: the first in pass 1, the second in pass 2. In pass 3
        // the call ends before a third statement is reached, nothing is thrown and the loop stops
        // with failAt at 3.
        for (;; ++failAt) {
            // Counts the statements of this pass only. It has to start at 0 each time, or failAt
            // would no longer name a position within the call.
            int calls = 0;
            connection.setFaultHook([&](const QString &, int) {
                if (++calls == failAt)
                    return QSqlError(QStringLiteral("injected"), QStringLiteral("injected fault"),
                        QSqlError::StatementError, QStringLiteral("1064"));
                return QSqlError();
            });
            auto e = thrown([&] { api().setFSID(m_A.spaceId, m_A.fileId("F1"), cBigFSID); });
            // The hook holds a reference to calls, a local of this pass, so it has to be gone
            // before the pass ends. Removing it here, before the exception is looked at, covers
            // the break as well.
            connection.setFaultHook(CDBConnection::FaultHook());
            if (!e)
                break;
            QVERIFY(dynamic_cast<Exceptions::CDataBaseStatementError *>(e.get()));
            QCOMPARE(m_Fixture->rows(all), before);
            // Bounds the loop: if the call went on failing at each position, the test would end
            // here and not run forever.
            QVERIFY(failAt < 10);
        }
        // Pins the number of statements: two that can fail plus the clean run. A statement added
        // to or taken from setFSID() changes this number, and the new step then needs the same
        // look at what a failure leaves behind.
        QCOMPARE(failAt, 3);
        // count() is compared as a signed number, so the expected value is cast the same way. Both
        // sides are then the same 64 bits, read as a negative number.
        QCOMPARE(
            m_Fixture->count(QStringLiteral("SELECT FSID FROM tbl_file WHERE ID = %1").arg(m_A.fileId("F1"))),
            qlonglong(cBigFSID));
        QStringList after = m_Fixture->rows(all);
        QCOMPARE(after.size(), before.size());
        // Adds one for each row that differs from the first snapshot. Exactly one may differ,
        // which proves that the successful run touched no entry but F1.
        int differing = 0;
        for (int i = 0; i < after.size(); ++i)
            differing += after.at(i) != before.at(i);
        QCOMPARE(differing, 1);
    }

    // The count column matters for the "is" rows alone. For "inc" and "dec" it holds 0 as a filler
    // and is not compared.
    void nameConfirmed_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("target");
        QTest::addColumn<uint>("initial");
        QTest::addColumn<bool>("result");
        QTest::addColumn<uint>("count");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("rows");
        const QString noOrMultiple = QStringLiteral("api:20/203 No or multiple entries found.");
        // Rows: space A's F1, space B's F1; both start at `initial`.
        QTest::newRow("inc from 0") << "inc"
                                    << "A:F1" << 0u << true << 0u << QString()
                                    << QStringList {"F1|1", "F1|0"};
        QTest::newRow("inc from 2") << "inc"
                                    << "A:F1" << 2u << true << 0u << QString()
                                    << QStringList {"F1|3", "F1|2"};
        QTest::newRow("inc on another space's entry")
            << "inc"
            << "B:F1" << 1u << false << 0u << noOrMultiple << QStringList {"F1|1", "F1|1"};
        QTest::newRow("inc unknown") << "inc"
                                     << "A:none" << 0u << false << 0u << noOrMultiple
                                     << QStringList {"F1|0", "F1|0"};
        QTest::newRow("dec from 2") << "dec"
                                    << "A:F1" << 2u << true << 0u << QString()
                                    << QStringList {"F1|1", "F1|2"};
        // The counter stops at 0. It is read into an unsigned int, so going below would turn a
        // confirmed name into one with a huge number of open confirmations.
        QTest::newRow("dec at 0 stays 0")
            << "dec"
            << "A:F1" << 0u << true << 0u << QString() << QStringList {"F1|0", "F1|0"};
        // Lowering the counter of an entry that is not there succeeds quietly, while raising it
        // throws. Callers can't tell from the result of decNameConfirmed() whether an entry was
        // found.
        QTest::newRow("dec unknown") << "dec"
                                     << "A:none" << 1u << true << 0u << QString()
                                     << QStringList {"F1|1", "F1|1"};
        QTest::newRow("dec on another space's entry")
            << "dec"
            << "B:F1" << 1u << true << 0u << QString() << QStringList {"F1|1", "F1|1"};
        QTest::newRow("confirmed at 0")
            << "is"
            << "A:F1" << 0u << true << 0u << QString() << QStringList {"F1|0", "F1|0"};
        // A name counts as confirmed when its counter is 0. With 2 open the answer is false, and
        // the counter itself is handed out.
        QTest::newRow("not confirmed at 2")
            << "is"
            << "A:F1" << 2u << false << 2u << QString() << QStringList {"F1|2", "F1|2"};
        // The look-up fails before the output is written, so the counter keeps the 77 it had
        // before the call.
        QTest::newRow("is, another space's entry")
            << "is"
            << "B:F1" << 0u << false << 77u << noOrMultiple << QStringList {"F1|0", "F1|0"};
    }
    void nameConfirmed()
    {
        QFETCH(QString, op);
        QFETCH(QString, target);
        QFETCH(uint, initial);
        QFETCH(bool, result);
        QFETCH(uint, count);
        QFETCH(QString, error);
        QFETCH(QStringList, rows);
        // There is no WHERE on purpose: both spaces start from the same counter, so afterwards a
        // difference between the two F1 rows can only come from the call.
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_file SET NameConfirmed = %1").arg(initial)));
        bool actual = false;
        // A start value that no row expects from a successful call, which makes an untouched
        // output visible.
        unsigned int counter = 77;
        auto e = thrown([&] {
            if (op == QLatin1String("inc"))
                actual = api().incNameConfirmed(m_A.spaceId, idOf(target));
            else if (op == QLatin1String("dec"))
                actual = api().decNameConfirmed(m_A.spaceId, idOf(target));
            else
                actual = api().isNameConfirmed(m_A.spaceId, idOf(target), counter);
        });
        QCOMPARE(describe(e.get()), error);
        QCOMPARE(actual, result);
        if (op == QLatin1String("is"))
            QCOMPARE(counter, count);
        QCOMPARE(m_Fixture->rows(QStringLiteral(
                     "SELECT GlobalID, NameConfirmed FROM tbl_file WHERE GlobalID = 'F1' ORDER BY ID")),
            rows);
    }

    // This device's own changes of space A's F1 and their read-backs, one step after the other:
    // "rec <ms>" records one stamped <ms>, "legacy" one carried over from an older database's
    // counter, "newer <ms>" asks whether a newer one than that read-back is pending (the answers
    // are collected), "settle <ms>" reads one back, "drop <ms>" drops an unsent one, "delete"
    // deletes the entry for good, "rec none" records one for an entry that does not exist.
    void ownChanges_data()
    {
        QTest::addColumn<uint>("initial");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("answers");
        // F1's NameConfirmed afterwards (-1: the row is gone), and its rows' time stamps in
        // order ("N" for none).
        QTest::addColumn<int>("counter");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("error");
        const QString noOrMultiple = QStringLiteral("api:20/203 No or multiple entries found.");

        // Recording both brings the counter to 2. Reading back 10 finds 20 still pending (1) and
        // lowers the counter to 1; reading back 20 finds nothing newer (0) and brings it to 0 with
        // no rows left.
        QTest::newRow("two in flight: the older read back is outrun, the newer not")
            << 0u << QStringList {"rec 10", "rec 20", "newer 10", "settle 10", "newer 20", "settle 20"}
            << "1,0" << 0 << "" << QString();
        // Settling a change also ends the entry's older ones. "settle 20" removes the rows 10 and
        // 20 and takes 2 off the counter, so a change whose read-back is lost does not keep the
        // name unconfirmed.
        QTest::newRow("an older change never read back holds nothing")
            << 0u << QStringList {"rec 10", "rec 20", "newer 20", "settle 20"} << "0" << 0 << "" << QString();
        QTest::newRow("a newer change never read back outruns the older read-back, then stays alone")
            << 0u << QStringList {"rec 10", "rec 20", "newer 10", "settle 10"} << "1" << 1 << "20"
            << QString();
        // Both rows carry the time 10, so a comparison by time alone would see nothing newer. The
        // first read-back takes the earlier row and reports the other as newer (1); the second
        // question finds one row left and answers 0.
        QTest::newRow("two in one millisecond are told apart by their order")
            << 0u << QStringList {"rec 10", "rec 10", "newer 10", "settle 10", "newer 10"} << "1,0" << 1
            << "10" << QString();
        // Dropping takes the row and its count away together: the counter goes from 2 to 1, and a
        // read-back of 10 is no longer outrun.
        QTest::newRow("a dropped change holds nothing")
            << 0u << QStringList {"rec 10", "rec 20", "drop 20", "newer 10"} << "0" << 1 << "10" << QString();
        // Carried-over rows have no time stamp. No row is stamped 5, so the read-back is put down
        // to the oldest row without a stamp: one "N" goes, the counter drops from 3 to 2, and
        // "N,30" stays.
        QTest::newRow("carried-over changes are read back oldest first")
            << 0u << QStringList {"legacy", "legacy", "rec 30", "newer 5", "settle 5"} << "1" << 2 << "N,30"
            << QString();
        // For 10 the row 20 is later, so the answer is 1 and nothing is removed. For 30 the row 40
        // is later, the answer is again 1, but the earlier row 20 goes and the counter drops from
        // 2 to 1.
        QTest::newRow("a read-back without a row of its own: later rows are newer, earlier ones go")
            << 0u << QStringList {"rec 20", "newer 10", "settle 10", "rec 40", "newer 30", "settle 30"}
            << "1,1" << 1 << "40" << QString();
        // The counter may be higher than the number of rows. Without a row to remove, a read-back
        // still takes one off, here from 2 to 1, so such a counter can reach 0.
        QTest::newRow("a counter without rows goes down by one per read-back")
            << 2u << QStringList {"newer 10", "settle 10"} << "0" << 1 << "" << QString();
        QTest::newRow("an entry deleted for good takes its rows along")
            << 0u << QStringList {"rec 10", "rec 20", "delete"} << "" << -1 << "" << QString();
        QTest::newRow("no entry: nothing is recorded")
            << 0u << QStringList {"rec none"} << "" << 0 << "" << noOrMultiple;
    }
    void ownChanges()
    {
        QFETCH(uint, initial);
        QFETCH(QStringList, steps);
        QFETCH(QString, answers);
        QFETCH(int, counter);
        QFETCH(QString, left);
        QFETCH(QString, error);
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_file SET NameConfirmed = %1").arg(initial)));
        const unsigned int space = m_A.spaceId;
        // Looked up before the steps run, because the "delete" step removes the row and the checks
        // below still ask for it by this id.
        const unsigned int file = idOf(QStringLiteral("A:F1"));
        const auto at
            = [](const QString &ms) { return QDateTime::fromMSecsSinceEpoch(ms.toLongLong(), Qt::UTC); };
        QStringList given;
        // QVERIFY returns from the function it stands in, here the lambda. A failed check ends the
        // remaining steps, while the comparisons after the lambda still run. The lambda must
        // return nothing for the macro to compile.
        auto e = thrown([&] {
            for (const QString &step : qAsConst(steps)) {
                // "rec 10" splits into "rec" and "10"; a step without a blank, such as "legacy",
                // gets an empty argument.
                const QString op = step.section(QLatin1Char(' '), 0, 0);
                const QString arg = step.section(QLatin1Char(' '), 1);
                // This has to be tested before the plain "rec". Otherwise "none" would be
                // converted to the time 0 and recorded for F1.
                if (op == QLatin1String("rec") && arg == QLatin1String("none")) {
                    api().recordOwnChange(space, cMissingID, at(QStringLiteral("10")));
                } else if (op == QLatin1String("rec")) {
                    QVERIFY(api().recordOwnChange(space, file, at(arg)));
                } else if (op == QLatin1String("legacy")) {
                    // Written straight into the table without an EventTime, as recordOwnChange()
                    // would stamp it. The bare INSERT leaves the entry's counter alone, so
                    // incNameConfirmed() follows to keep one count per row.
                    QVERIFY(m_Fixture->exec(
                        QStringLiteral("INSERT INTO tbl_ownchange (SpaceID, FileID) VALUES (%1, %2)")
                            .arg(space)
                            .arg(file)));
                    QVERIFY(api().incNameConfirmed(space, file));
                } else if (op == QLatin1String("newer")) {
                    bool newer = false;
                    QVERIFY(api().isNewerOwnChangePending(space, file, at(arg), newer));
                    given << QString::number(int(newer));
                } else if (op == QLatin1String("settle")) {
                    QVERIFY(api().settleOwnChange(space, file, at(arg)));
                } else if (op == QLatin1String("drop")) {
                    QVERIFY(api().dropOwnChange(space, file, at(arg)));
                } else if (op == QLatin1String("delete")) {
                    QVERIFY(api().deleteFileEntryByFileID(space, file));
                }
            }
        });
        QCOMPARE(describe(e.get()), error);
        QCOMPARE(given.join(QLatin1Char(',')), answers);
        const QStringList counters
            = m_Fixture->rows(QStringLiteral("SELECT NameConfirmed FROM tbl_file WHERE ID = %1").arg(file));
        // An entry deleted for good returns no row, which is told apart from a counter of 0 by -1.
        QCOMPARE(counters.isEmpty() ? -1 : counters.first().toInt(), counter);
        // Reads the rows of all entries and spaces, so one left behind for a deleted entry is seen
        // as well.
        QCOMPARE(
            m_Fixture->rows(QStringLiteral("SELECT IFNULL(EventTime, 'N') FROM tbl_ownchange ORDER BY ID"))
                .join(QLatin1Char(',')),
            left);
        // Space B's entry of the same global id keeps its counter.
        QCOMPARE(
            m_Fixture->rows(
                QStringLiteral("SELECT NameConfirmed FROM tbl_file WHERE ID = %1").arg(m_B.fileId("F1"))),
            QStringList {QString::number(initial)});
    }

    // Own changes across this device's packages of a space, whose read-back ends the earlier
    // packages' rows: "rec <entry> <ms>" records one of space A's entry (F1, T1) or of space B's F1
    // ("B"), "legacy <entry>" one carried over from an older database, "pack <n> <space> <entry>/<ms>
    // ..." marks the changes of package <n> of space A or B as the packaging does, "newer <entry>
    // <ms>" asks whether a newer one is pending (answers collected), "settle <entry> <ms>" reads
    // one back.
    void ownChangesOfPackages_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("answers");
        // NameConfirmed of A's F1 and T1 and of B's F1 afterwards.
        QTest::addColumn<QString>("counters");
        // The rows left in order: "<entry>:<ms or N>:<package or N>".
        QTest::addColumn<QString>("left");

        // Settling T1 from package 2 also ends F1's row from package 1, although F1 itself was not
        // read back. A package that got lost would otherwise hold F1's counter at 1 for good.
        QTest::newRow("a lost package's row goes when a later package is read back")
            << QStringList {"rec F1 10", "rec T1 20", "pack 1 A F1/10", "pack 2 A T1/20", "settle T1 20"}
            << ""
            << "0,0,0"
            << "";
        QTest::newRow("several lost rows of an entry: its counter drops by their number")
            << QStringList {"rec F1 10", "rec F1 15", "rec T1 20", "pack 1 A F1/10 F1/15", "pack 2 A T1/20",
                   "settle T1 20"}
            << ""
            << "0,0,0"
            << "";
        // F1's change is older than T1's by time but has no package number. The clean-up goes by
        // package, not by time, so the row and its count stay.
        QTest::newRow("changes not yet packaged stay")
            << QStringList {"rec F1 10", "rec T1 20", "pack 2 A T1/20", "settle T1 20"} << ""
            << "1,0,0"
            << "F1:10:N";
        QTest::newRow("a later package's changes stay")
            << QStringList {"rec T1 20", "rec F1 30", "pack 2 A T1/20", "pack 3 A F1/30", "settle T1 20"}
            << ""
            << "1,0,0"
            << "F1:30:3";
        // Package numbers count within one space. Package 1 of space B is not earlier than package
        // 2 of space A, so B's row and counter are left alone.
        QTest::newRow("another space's earlier package stays")
            << QStringList {"rec B 10", "rec T1 20", "pack 1 B B/10", "pack 2 A T1/20", "settle T1 20"} << ""
            << "0,0,1"
            << "B:10:1";
        QTest::newRow("rows of an older database stay")
            << QStringList {"legacy F1", "rec T1 20", "pack 2 A T1/20", "settle T1 20"} << ""
            << "1,0,0"
            << "F1:N:N";
        // F1's row keeps package 3 although it is marked again with 1. Had the second mark won,
        // settling package 2 would have removed the row and lowered the counter to 0.
        QTest::newRow("a row is marked by its first package only") << QStringList {"rec F1 10", "rec T1 20",
            "pack 3 A F1/10", "pack 1 A F1/10", "pack 2 A T1/20", "settle T1 20"}
                                                                   << ""
                                                                   << "1,0,0"
                                                                   << "F1:10:3";
        // Here the package order decides against the time stamps. The row 20 is in package 1 and
        // the row 10 in package 2, so 20 does not count as newer, and settling 10 ends both.
        QTest::newRow("a change of an earlier package recorded later does not outrun the read-back")
            << QStringList {"rec F1 10", "rec F1 20", "pack 1 A F1/20", "pack 2 A F1/10", "newer F1 10",
                   "settle F1 10"}
            << "0"
            << "0,0,0"
            << "";
        // For 10, the row 20 of the same package 2 and the row 30 of package 3 are newer; for 20,
        // the row 30 is. Nothing is settled, so the counter stays at 3 with all rows left.
        QTest::newRow("a change of the same or a later package still outruns it")
            << QStringList {"rec F1 10", "rec F1 20", "rec F1 30", "pack 2 A F1/10 F1/20", "pack 3 A F1/30",
                   "newer F1 10", "newer F1 20"}
            << "1,1"
            << "3,0,0"
            << "F1:10:2,F1:20:2,F1:30:3";
        // F1's row and count already went when package 2 was settled. The late read-back must
        // still succeed and must not take a second one off the counter, which stays at 0.
        QTest::newRow("an earlier package read back late settles once") << QStringList {"rec F1 10",
            "rec T1 20", "pack 1 A F1/10", "pack 2 A T1/20", "settle T1 20", "newer F1 10", "settle F1 10"}
                                                                        << "0"
                                                                        << "0,0,0"
                                                                        << "";
        // No row is stamped 20, so at first the later row 30 outruns the read-back (1). Settling
        // T1 ends package 1 and with it that row, and the same question then gives 0.
        QTest::newRow("a lost package no longer outruns a later read-back without a row")
            << QStringList {"rec F1 30", "rec T1 40", "pack 1 A F1/30", "pack 2 A T1/40", "newer F1 20",
                   "settle T1 40", "newer F1 20"}
            << "1,0"
            << "0,0,0"
            << "";
    }
    void ownChangesOfPackages()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, answers);
        QFETCH(QString, counters);
        QFETCH(QString, left);
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_file SET NameConfirmed = 0")));
        const auto at
            = [](const QString &ms) { return QDateTime::fromMSecsSinceEpoch(ms.toLongLong(), Qt::UTC); };
        const unsigned int bFile = m_B.fileId("F1");
        // "B" stands for space B's F1; other entry names belong to space A. fileOf() draws the
        // same line, so the space and the file of a step match.
        const auto spaceOf
            = [&](const QString &entry) { return entry == QLatin1String("B") ? m_B.spaceId : m_A.spaceId; };
        const auto fileOf = [&](const QString &entry) {
            return entry == QLatin1String("B") ? bFile : idOf(QStringLiteral("A:") + entry);
        };
        QStringList given;
        auto e = thrown([&] {
            for (const QString &step : qAsConst(steps)) {
                const QStringList words = step.split(QLatin1Char(' '));
                // value() gives an empty string for a word that is not there, so a short step such
                // as "legacy F1" can be split like the longer ones.
                const QString op = words.value(0);
                const QString entry = words.value(1);
                if (op == QLatin1String("rec")) {
                    QVERIFY(api().recordOwnChange(spaceOf(entry), fileOf(entry), at(words.value(2))));
                } else if (op == QLatin1String("legacy")) {
                    QVERIFY(m_Fixture->exec(
                        QStringLiteral("INSERT INTO tbl_ownchange (SpaceID, FileID) VALUES (%1, %2)")
                            .arg(spaceOf(entry))
                            .arg(fileOf(entry))));
                    QVERIFY(api().incNameConfirmed(spaceOf(entry), fileOf(entry)));
                } else if (op == QLatin1String("pack")) {
                    // In a "pack" step the second word is the package number and the third the
                    // space, so entry holds the number here. The changes start at the fourth word,
                    // hence mid(3).
                    const unsigned int space
                        = words.value(2) == QLatin1String("B") ? m_B.spaceId : m_A.spaceId;
                    QStringList keys;
                    // "F1/10" is split at the slash into the entry and its time, and
                    // ownChangeKey() builds from both the key by which the change is marked.
                    for (const QString &change : words.mid(3))
                        keys << CDBAPI::ownChangeKey(fileOf(change.section(QLatin1Char('/'), 0, 0)),
                            at(change.section(QLatin1Char('/'), 1)));
                    QVERIFY(api().markOwnChangesPackaged(space, entry.toUInt(), keys));
                } else if (op == QLatin1String("newer")) {
                    bool newer = false;
                    QVERIFY(api().isNewerOwnChangePending(
                        spaceOf(entry), fileOf(entry), at(words.value(2)), newer));
                    given << QString::number(int(newer));
                } else if (op == QLatin1String("settle")) {
                    QVERIFY(api().settleOwnChange(spaceOf(entry), fileOf(entry), at(words.value(2))));
                }
            }
        });
        // None of the steps in the table may throw. The error text is compared first, so an
        // unexpected exception is reported by name and not as a wrong counter.
        QCOMPARE(describe(e.get()), QString());
        QCOMPARE(given.join(QLatin1Char(',')), answers);
        QStringList counted;
        for (const unsigned int id : {idOf(QStringLiteral("A:F1")), idOf(QStringLiteral("A:T1")), bFile})
            counted << m_Fixture
                           ->rows(QStringLiteral("SELECT NameConfirmed FROM tbl_file WHERE ID = %1").arg(id))
                           .value(0);
        QCOMPARE(counted.join(QLatin1Char(',')), counters);
        // Both spaces have an F1, so the rows are named by their space where that is B. The join
        // leaves out a row whose entry no longer exists. A result such as "F1|10|N" becomes
        // "F1:10:N" for the comparison.
        QCOMPARE(
            m_Fixture
                ->rows(QStringLiteral("SELECT IF(o.SpaceID = %1, 'B', f.GlobalID), IFNULL(o.EventTime, 'N'), "
                                      "IFNULL(o.Package, 'N') FROM tbl_ownchange o JOIN tbl_file f ON f.ID = "
                                      "o.FileID ORDER BY o.ID")
                           .arg(m_B.spaceId))
                .join(QLatin1Char(','))
                .replace(QLatin1Char('|'), QLatin1Char(':')),
            left);
    }

    void globalFileIDExists_data()
    {
        QTest::addColumn<int>("form"); // 0 plain, 1 with path and name, 2 also with the versions
        QTest::addColumn<QByteArray>("globalID");
        QTest::addColumn<bool>("forUpdate");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("outputs"); // id|isDir|isDeleted|path|name|current|inFolder
        QTest::addColumn<QString>("error");
        // "keep", 55 and 66 are the values set before the call. Where they appear in the expected
        // text, the output was not written or, as in form 0, not passed at all.
        QTest::newRow("file") << 0 << QByteArray("F1") << false << true << "F1|0|0|keep|keep|55|66"
                              << QString();
        QTest::newRow("file with path")
            << 1 << QByteArray("F1") << false << true << "F1|0|0|/docs/|a.txt|55|66" << QString();
        QTest::newRow("file with versions, locking")
            << 2 << QByteArray("F1") << true << true << "F1|0|0|/docs/|a.txt|V1|V1" << QString();
        // A trashed entry still exists for these tests: the result is true and the state comes
        // back in isDeleted. Callers that want live entries have to look at that flag.
        QTest::newRow("trashed directory")
            << 1 << QByteArray("D2") << false << true << "D2|1|1|/docs/|gone|55|66" << QString();
        QTest::newRow("trashed file")
            << 0 << QByteArray("F3") << true << true << "F3|0|1|keep|keep|55|66" << QString();
        // Not found is no error, yet the outputs are treated differently: both flags become false
        // and both version ids 0, while the file id, the path and the name keep their old values.
        QTest::newRow("unknown") << 2 << QByteArray("NOPE") << false << false << "777|0|0|keep|keep|0|0"
                                 << QString();
        QTest::newRow("only in another space")
            << 1 << QByteArray("ONLYB") << false << false << "777|0|0|keep|keep|55|66" << QString();
        // Global ids are compared with regard to case, so "f1" does not find F1.
        QTest::newRow("global id differs in case")
            << 0 << QByteArray("f1") << false << false << "777|0|0|keep|keep|55|66" << QString();
        // With two entries the call throws and leaves all outputs alone, the flags included: they
        // are still true here, whereas for an unknown id they are reset to false.
        QTest::newRow("several entries")
            << 0 << QByteArray("DUP") << false << false << "777|1|1|keep|keep|55|66"
            << "api:20/203 Multiple entries found.";
    }
    void globalFileIDExists()
    {
        QFETCH(int, form);
        QFETCH(QByteArray, globalID);
        QFETCH(bool, forUpdate);
        QFETCH(bool, result);
        QFETCH(QString, outputs);
        QFETCH(QString, error);
        unsigned int fileID = 777;
        // Both flags start as true so that a reset to false can be told from an output that was
        // never written.
        bool isDir = true;
        bool isDeleted = true;
        QString path = QStringLiteral("keep");
        QString name = QStringLiteral("keep");
        unsigned int current = 55;
        unsigned int inFolder = 66;
        bool actual = false;
        auto e = thrown([&] {
            if (form == 0)
                actual = api().globalFileIDExists(m_A.spaceId, globalID, fileID, isDir, isDeleted, forUpdate);
            else if (form == 1)
                actual = api().globalFileIDExistsEx(
                    m_A.spaceId, globalID, fileID, isDir, isDeleted, path, name, forUpdate);
            else
                actual = api().globalFileIDExistsEx(m_A.spaceId, globalID, fileID, isDir, isDeleted, path,
                    name, current, inFolder, forUpdate);
        });
        QCOMPARE(describe(e.get()), error);
        QCOMPARE(actual, result);
        const QString id = nameOf(fileID);
        // 55 and 66 are written out as they are and not passed to nameOf(), which would turn them
        // into a name if a seeded version happened to have that local id.
        QCOMPARE(QStringList({id, QString::number(isDir), QString::number(isDeleted), path, name,
                                 current == 55 ? QStringLiteral("55") : nameOf(current, true),
                                 inFolder == 66 ? QStringLiteral("66") : nameOf(inFolder, true)})
                     .join(QLatin1Char('|')),
            outputs);
    }

    void conflicts_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("rows"); // A:F1, A:F2, B:F1
        const QStringList unchanged {"F1|0", "F2|4", "F1|4"};
        const QString unexpected = QStringLiteral("api:20/202 Unexpected rows affected.");
        QTest::newRow("test, clear") << "is"
                                     << "A:F1" << false << QString() << unchanged;
        QTest::newRow("test, conflicted, locking") << "isLocked"
                                                   << "A:F2" << true << QString() << unchanged;
        QTest::newRow("test, unknown") << "is"
                                       << "A:none" << false << QString() << unchanged;
        // Space B's F1 has the conflicted bit, but the question is asked for space A. The answer
        // is false without an error, just as for an unknown id.
        QTest::newRow("test, another space's conflicted entry") << "is"
                                                                << "B:F1" << false << QString() << unchanged;
        QTest::newRow("set") << "set"
                             << "A:F1" << true << QString() << QStringList {"F1|4", "F2|4", "F1|4"};
        // Setting a bit that is already set changes no row, and the call reports that as an error.
        // The caller has to know the present state, or be ready for the exception.
        QTest::newRow("set, already set") << "set"
                                          << "A:F2" << false << unexpected << unchanged;
        QTest::newRow("set, unknown") << "set"
                                      << "A:none" << false << unexpected << unchanged;
        // Only the bit 4 is taken out: Flags go from 4 to 0 for A's F2, while B's F1 keeps its 4.
        QTest::newRow("unset") << "unset"
                               << "A:F2" << true << QString() << QStringList {"F1|0", "F2|0", "F1|4"};
        QTest::newRow("unset, not set") << "unset"
                                        << "A:F1" << false << unexpected << unchanged;
        QTest::newRow("unset, another space's entry") << "unset"
                                                      << "B:F1" << false << unexpected << unchanged;
    }
    void conflicts()
    {
        QFETCH(QString, op);
        QFETCH(QString, target);
        QFETCH(bool, result);
        QFETCH(QString, error);
        QFETCH(QStringList, rows);
        // ignoreMessage() also demands the message: Qt Test fails the test if it does not arrive.
        // Both operations thus have to log their UPDATE as a warning, whether they succeed or not.
        if (op == QLatin1String("set") || op == QLatin1String("unset"))
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(QStringLiteral("\"UPDATE tbl_file SET Flags")));
        if (op == QLatin1String("unset") && !error.isEmpty()) {
            // The rows found, then the statement.
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("\\] 0$")));
            QTest::ignoreMessage(QtCriticalMsg,
                QRegularExpression(QStringLiteral("\"UPDATE tbl_file SET Flags = Flags & \\( ~")));
        }
        bool actual = false;
        auto e = thrown([&] {
            const unsigned int id = idOf(target);
            if (op == QLatin1String("set"))
                actual = api().setConflicted(m_A.spaceId, id);
            else if (op == QLatin1String("unset"))
                actual = api().unsetConflicted(m_A.spaceId, id);
            else
                actual = api().isFileConflicted(m_A.spaceId, id, op == QLatin1String("isLocked"));
        });
        QCOMPARE(describe(e.get()), error);
        QCOMPARE(actual, result);
        // Covers F1 of both spaces and A's F2, so the failing operations are also checked for
        // having changed nothing.
        QCOMPARE(m_Fixture->rows(QStringLiteral("SELECT GlobalID, Flags FROM tbl_file WHERE GlobalID IN "
                                                "('F1','F2') ORDER BY ID")),
            rows);
    }

    void isIdenticFileEntry_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qulonglong>("fsid");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("stored"); // name|FSID handed out
        QTest::addColumn<QString>("error");
        const QString noFile = QStringLiteral("fs:-1/-1 File does not exist in Database");
        QTest::newRow("same file") << "/docs/"
                                   << "a.txt" << qulonglong(123) << false << true << "a.txt|123" << QString();
        // Same path and name but FSID 124 against the stored 123: another file has taken the
        // place. The result is false without an exception, and the stored name and FSID are still
        // handed out.
        QTest::newRow("replaced file")
            << "/docs/"
            << "a.txt" << qulonglong(124) << false << false << "a.txt|123" << QString();
        QTest::newRow("directory") << "/"
                                   << "docs" << qulonglong(0) << true << true << "docs|0" << QString();
        // The entry is found and even its FSID agrees, yet the kind differs, so the result is
        // false. Asking with the wrong kind is not treated as a missing entry.
        QTest::newRow("directory asked as a file")
            << "/"
            << "docs" << qulonglong(0) << false << false << "docs|0" << QString();
        // A trashed entry counts as missing here, unlike in the tests by global id. The call
        // throws and the outputs keep their start values.
        QTest::newRow("trashed file") << "/docs/"
                                      << "old.txt" << qulonglong(9) << false << false << "keep|42" << noFile;
        QTest::newRow("trashed directory") << "/docs/"
                                           << "gone" << qulonglong(0) << true << false << "keep|42"
                                           << "fs:-1/-1 Directory does not exist in Database";
        QTest::newRow("name differs in case")
            << "/docs/"
            << "A.txt" << qulonglong(123) << false << false << "keep|42" << noFile;
        // Many SQL collations ignore trailing blanks when they compare, and "a.txt " would then
        // match "a.txt". On disk these can be two files, so the look-up has to tell them apart.
        QTest::newRow("name with a trailing blank")
            << "/docs/"
            << "a.txt " << qulonglong(123) << false << false << "keep|42" << noFile;
        QTest::newRow("only in another space")
            << "/"
            << "b.txt" << qulonglong(1) << false << false << "keep|42" << noFile;
        // The twins differ in their global ids, which this call does not get. Path and name alone
        // can't choose between them, so it throws and does not pick one.
        QTest::newRow("two live entries") << "/docs/"
                                          << "twin" << qulonglong(0) << false << false << "keep|42"
                                          << "api:20/203 Multiple entries found.";
    }
    void isIdenticFileEntry()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(qulonglong, fsid);
        QFETCH(bool, isDir);
        QFETCH(bool, result);
        QFETCH(QString, stored);
        QFETCH(QString, error);
        QString nameInDB = QStringLiteral("keep");
        quint64 fsIDInDB = 42;
        bool actual = false;
        auto e = thrown([&] {
            actual = api().isIdenticFileEntry(m_A.spaceId, path, name, fsid, nameInDB, fsIDInDB, isDir, true);
        });
        QCOMPARE(describe(e.get()), error);
        // The file-system exceptions also carry where they were raised and the query that found
        // nothing. The start of that query is pinned here, so reordering its columns breaks this
        // check.
        if (e && error.startsWith(QLatin1String("fs:"))) {
            QCOMPARE(QString::fromLatin1(e->getFile()), QStringLiteral("src/dbapi/CDBAPI"));
            QVERIFY(QString::fromUtf8(e->getExceptionMessage())
                        .contains(QStringLiteral("]\nQuery: SELECT FSID , Flags , Name FROM tbl_file")));
        }
        QCOMPARE(actual, result);
        QCOMPARE(QStringLiteral("%1|%2").arg(nameInDB).arg(fsIDInDB), stored);
    }

    void bigFSIDIsComparedWhole()
    {
        // Two FSIDs that agree in their low 32 bits are different objects.
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_file SET FSID = %1 WHERE ID = %2")
                                    .arg(cBigFSID)
                                    .arg(m_A.fileId("F1"))));
        QString nameInDB;
        quint64 fsIDInDB = 0;
        // The mask leaves 7, the low half of the stored 0xFFFFFFFF00000007. If either side were
        // cut to 32 bits, the two would agree and the call would wrongly answer true.
        QVERIFY(!api().isIdenticFileEntry(m_A.spaceId, QStringLiteral("/docs/"), QStringLiteral("a.txt"),
            cBigFSID & 0xFFFFFFFFu, nameInDB, fsIDInDB, false, false));
        // The stored FSID has to come back with its upper half intact, also when the answer is
        // false.
        QCOMPARE(fsIDInDB, quint64(cBigFSID));
        QVERIFY(api().isIdenticFileEntry(m_A.spaceId, QStringLiteral("/docs/"), QStringLiteral("a.txt"),
            cBigFSID, nameInDB, fsIDInDB, false, false));
    }
};

// The guiless main sets up a QCoreApplication, so the test runs without a display. The moc file
// has to be included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestDBAPIFileIdentity)
#include "tst_dbapifileidentity.moc"
