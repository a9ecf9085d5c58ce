// Applying received deletions: files and folders into the trash, versions and
// whole files removed for good. Each case compares the file rows with what
// they held before, changed only where the case says; hostile events (other
// kinds, other spaces, the space root, entries moved away) change nothing.
#include "ReceivedTreeSupport.h"

#include "EventsAndMessages/CEventFileDeleted.h"
#include "EventsAndMessages/CEventFolderDeleted.h"

#include "EventsAndMessages/CEventFileMoved.h"

#include <QDateTime>
#include <QtTest>

#include <thread>

using namespace DBAPITest;
using namespace ReceivedTreeTest;
using TestSupport::thrown;

namespace {

// 2021-05-06T07:08:09.123Z as database time.
const QDateTime cTrashTime(QDate(2021, 5, 6), QTime(7, 8, 9, 123), Qt::UTC);
// cTrashTime written as milliseconds since 1970, the form in which the compared rows show
// TrashTime. Both constants describe the same instant, so change them together.
const QString cTrashMs = QStringLiteral("1620284889123");
// Differs from cTrashMs on purpose: a row that was already in the trash and is stamped again by an
// event shows up as a changed row.
const QString cOldTrashMs = QStringLiteral("1500000000000");

// A live row trashed at the event's time.
QString trashed(const QString &globalID, const QString &path, const QString &name, unsigned int flags)
{
    // The places are global id, path, name, flags, trash time, current version and NameConfirmed.
    // Flag bit 1 marks a folder and bit 2 the trash, so trashed("A", "/", "a", 1) gives
    // "A|/|a|3|1620284889123|~|0". The ~ in the version place expects trashing to clear the value
    // that init() has set.
    return QStringLiteral("%1|%2|%3|%4|%5|~|0").arg(globalID, path, name).arg(flags | 2u).arg(cTrashMs);
}

} // namespace

// Qt Test runs the private slots: initTestCase() once, then init() before each test and before
// each row of a data-driven one, so no case sees the changes of another. QObject has to stay the
// first base class, because moc requires it.
class TestReceivedDelete : public QObject, private CReceivedTreeTest
{
    Q_OBJECT

private:
    // Global id of the root row of space A. It is read again after each seeding, so it belongs to
    // the rows in the table now.
    QString m_RootA;

    // The root of a space is the row with an empty Path. If there is none, value(0) gives an empty
    // string instead of reading past the end.
    QString rootGlobalID(unsigned int spaceID)
    {
        return m_Fixture
            ->rows(
                QStringLiteral("SELECT GlobalID FROM tbl_file WHERE SpaceID = %1 AND Path = ''").arg(spaceID))
            .value(0);
    }

private slots:
    // If this check fails, Qt Test skips the test functions, so they can rely on an open fixture.
    void initTestCase() { QVERIFY(open("receiveddelete")); }

    void init()
    {
        // The tree holds pairs that a careless match would confuse: a_b beside aXb for LIKE, and
        // /a/b/ beside /c/b/ for equal names. Space B uses the ids A and AX again, so a statement
        // that forgets SpaceID changes rows there too. GONE is a trashed folder that still holds
        // the live file GS.
        QVERIFY(seedSpaces(
            {
                dir("/", "a", "A"),
                file("/a/", "x", "AX"),
                dir("/a/", "b", "AB"),
                file("/a/b/", "y", "ABY"),
                file("/a/", "z", "AZ", 2),
                dir("/", "a_b", "AUB"),
                file("/a_b/", "f", "AUBF"),
                dir("/", "aXb", "AXB"),
                file("/aXb/", "g", "AXBG"),
                dir("/", "e", "E"),
                file("/", "top", "TOP"),
                dir("/", "moved", "MOVED"),
                file("/moved/", "m", "MM"),
                dir("/", "gone", "GONE", 2),
                file("/gone/", "s", "GS"),
                file("/gone/", "t", "GT", 2),
                dir("/", "c", "C"),
                dir("/c/", "b", "CB"),
                file("/c/b/", "w", "CBW"),
            },
            {dir("/", "a", "A"), file("/a/", "x", "AX"), file("/", "only", "BONLY")}));
        m_RootA = rootGlobalID(m_A.spaceId);
        // Trashed rows carry an old trash time; the folder holds every live row.
        QVERIFY(m_Fixture->exec(
            QStringLiteral("UPDATE tbl_file SET TrashTime = %1 WHERE Flags & 2").arg(cOldTrashMs)));
        // In MySQL NOT binds weaker than &, so the condition means NOT (Flags & 2). Live rows need
        // a version here, since otherwise the ~ expected after trashing would prove nothing.
        QVERIFY(m_Fixture->exec(QStringLiteral(
            "UPDATE tbl_file SET CurrentVersionInFSID = IF(Flags & 1, 4294967295, 7) WHERE NOT Flags & 2")));
    }

    // The column expected holds "true" or "false" for a call that returns, otherwise the text of
    // the exception, with {conn} in place of the connection name. The column changes lists only
    // the rows that differ afterwards.
    void trashFile_data()
    {
        QTest::addColumn<QString>("globalID");
        QTest::addColumn<QString>("parentGlobalID");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("changes");
        // AX goes from "AX|/a/|x|0|~|7|0" to "AX|/a/|x|2|1620284889123|~|0".
        QTest::newRow("live file") << "AX"
                                   << "A"
                                   << "true" << QStringList {trashed("AX", "/a/", "x", 0)};
        // Trashing twice is no error, but it returns false, and the empty change list demands that
        // AZ keeps its old trash time.
        QTest::newRow("already in the trash") << "AZ"
                                              << "A"
                                              << "false" << QStringList();
        // The message names /top, the stored place of TOP, and not the /a/ from the event. With an
        // unknown parent there is no stored place, and the text falls back to the event's path.
        QTest::newRow("parent is a file")
            << "AX"
            << "TOP"
            << "fs|Error: Directory /top is a file. [{conn}]|The specified Directory is a File in Database"
            << QStringList();
        QTest::newRow("parent unknown")
            << "AX"
            << "NOPE"
            << "fs|Error: Path /a/ does not exists. [{conn}]|Path does not exist in Database"
            << QStringList();
        QTest::newRow("file unknown")
            << "NOPE"
            << "A"
            << "fs|Error: File /a/x does not exists. [{conn}]|File does not exist in Database"
            << QStringList();
        // BONLY exists, but only in space B. Seen from space A it has to give the same error as an
        // id that exists nowhere.
        QTest::newRow("file of another space")
            << "BONLY"
            << "A"
            << "fs|Error: File /a/x does not exists. [{conn}]|File does not exist in Database"
            << QStringList();
        QTest::newRow("empty global id")
            << ""
            << "A"
            << "fs|Error: File /a/x does not exists. [{conn}]|File does not exist in Database"
            << QStringList();
        // The event calls the entry x, yet the message says /a/b: the row is found by its global
        // id, and the name in the event plays no part in that.
        QTest::newRow("names a folder")
            << "AB"
            << "A"
            << "fs|Error: File /a/b is a directory. [{conn}]|The specified File is a Directory in Database"
            << QStringList();
    }
    void trashFile()
    {
        QFETCH(QString, globalID);
        QFETCH(QString, parentGlobalID);
        QFETCH(QString, expected);
        QFETCH(QStringList, changes);
        // Both spaces are read before the call, because the expected state is built from these
        // lists and not written out in full.
        const QStringList beforeA = files(*m_Fixture, m_A.spaceId);
        const QStringList beforeB = files(*m_Fixture, m_B.spaceId);
        auto event = makeEvent<CEventFileDeleted>();
        setUpEvent(event.get(), m_A.spaceId, globalID, parentGlobalID, "/a/", "x");
        event->setDeleteTimeStamp(cTrashTime);
        bool result = false;
        // thrown() hands the exception back instead of letting it leave the test. In that case
        // result keeps its false, and outcome() describes the exception.
        auto e = thrown([&] { result = m_Api->trashFile(event.get()); });
        QCOMPARE(outcome(e.get(), result), expected);
        QCOMPARE(files(*m_Fixture, m_A.spaceId), changed(beforeA, changes));
        QCOMPARE(files(*m_Fixture, m_B.spaceId), beforeB);
        // Holds for rows that succeed and rows that throw: a transaction begun by the call itself
        // must be closed when it ends.
        QVERIFY(!m_Api->dbConnection().isInTransaction());
    }

    // An empty parentGlobalID stands for the root of space A, which the test fills in. In the
    // first row ABY is trashed although the sender did not list it, so the content is also found
    // through the folder's stored path.
    void trashDirectory_data()
    {
        QTest::addColumn<QString>("globalID");
        QTest::addColumn<QString>("parentGlobalID");
        QTest::addColumn<QString>("eventPath");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("changes");
        // MM was listed by the sender but has been moved out of /a/ here;
        // BONLY lies in another space.
        QTest::newRow("live folder with content")
            << "A"
            << ""
            << "/" << QStringList {"AX", "MM", "NOPE", "BONLY"} << "true"
            << QStringList {trashed("A", "/", "a", 1), trashed("AX", "/a/", "x", 0),
                   trashed("AB", "/a/", "b", 1), trashed("ABY", "/a/b/", "y", 0)};
        QTest::newRow("empty folder")
            << "E"
            << ""
            << "/" << QStringList() << "true" << QStringList {trashed("E", "/", "e", 1)};
        // An underscore in a LIKE pattern matches any one character. If the path "/a_b/" were used
        // unescaped, it would also match "/aXb/" and trash AXBG, which the change list does not
        // allow.
        QTest::newRow("like characters match themselves")
            << "AUB"
            << ""
            << "/" << QStringList() << "true"
            << QStringList {trashed("AUB", "/", "a_b", 1), trashed("AUBF", "/a_b/", "f", 0)};
        // GONE itself keeps its old trash time and so does GT. NOPE is passed over without an
        // error. Only GS was still live, and that one change makes the result true.
        QTest::newRow("folder in the trash, listed live content")
            << "GONE"
            << ""
            << "/" << QStringList {"GS", "GT", "NOPE"} << "true"
            << QStringList {trashed("GS", "/gone/", "s", 0)};
        // Listed twice (and an empty id): trashed once, as the sender meant.
        QTest::newRow("folder in the trash, content listed twice")
            << "GONE"
            << ""
            << "/" << QStringList {"GS", "", "GS"} << "true" << QStringList {trashed("GS", "/gone/", "s", 0)};
        // GT is already in the trash, so nothing changes and the result is false, unlike the rows
        // before it that find GS live.
        QTest::newRow("folder in the trash, nothing live listed")
            << "GONE"
            << ""
            << "/" << QStringList {"GT"} << "false" << QStringList();
        // The event names /c/ as the parent, but b lies in /a/ here: the
        // folder /c/b/ of the same name is not touched.
        QTest::newRow("other parent in the event")
            << "AB"
            << "C"
            << "/a/" << QStringList() << "true"
            << QStringList {trashed("AB", "/a/", "b", 1), trashed("ABY", "/a/b/", "y", 0)};
        QTest::newRow("names a file")
            << "TOP"
            << ""
            << "/" << QStringList()
            << "fs|Error: Directory /top is a file. [{conn}]|The specified Directory is a File in Database"
            << QStringList();
        // The {root} mark is needed because Qt Test calls this function before init() seeds the
        // rows, so the id they will use is not known yet. AX is listed to show that the refusal
        // also protects the listed files.
        QTest::newRow("names the space root") << "{root}"
                                              << ""
                                              << "/" << QStringList {"AX"}
                                              << "fs|Error: Directory / is the space root. [{conn}]|The "
                                                 "space root cannot be changed by an event"
                                              << QStringList();
        // With no row found in space A, the message is put together from the event's path "/" and
        // its name "x". Its wording speaks of a file even though a folder was asked for.
        QTest::newRow("folder of another space")
            << "BONLY"
            << ""
            << "/" << QStringList()
            << "fs|Error: File /x does not exists. [{conn}]|File does not exist in Database" << QStringList();
    }
    void trashDirectory()
    {
        QFETCH(QString, globalID);
        QFETCH(QString, parentGlobalID);
        QFETCH(QString, eventPath);
        QFETCH(QStringList, listed);
        QFETCH(QString, expected);
        QFETCH(QStringList, changes);
        globalID.replace(QLatin1String("{root}"), m_RootA);
        const QStringList beforeA = files(*m_Fixture, m_A.spaceId);
        const QStringList beforeB = files(*m_Fixture, m_B.spaceId);
        auto event = makeEvent<CEventFolderDeleted>();
        // By now init() has run for this row, so m_RootA fits the seeded tree.
        setUpEvent(event.get(), m_A.spaceId, globalID, parentGlobalID.isEmpty() ? m_RootA : parentGlobalID,
            eventPath, "x");
        event->setDeleteTimeStamp(cTrashTime);
        event->addGlobalIDs(listed);
        bool result = false;
        // Has to exist before the call, or the message checked at the end would be missed.
        TestSupport::LogCapture log;
        auto e = thrown([&] { result = m_Api->trashDirectory(event.get()); });
        QCOMPARE(outcome(e.get(), result), expected);
        QCOMPARE(files(*m_Fixture, m_A.spaceId), changed(beforeA, changes));
        QCOMPARE(files(*m_Fixture, m_B.spaceId), beforeB);
        QVERIFY(!m_Api->dbConnection().isInTransaction());
        // Checks both ways: the row with parent C must log the mismatch, and the others must not.
        // The event's name x matches none of the stored names either, and that alone must not be
        // logged.
        QCOMPARE(
            log.contains(QStringLiteral("Attempt to trash Directory")), parentGlobalID == QLatin1String("C"));
    }

    // The event's space decides: the same global ids in another space are
    // never touched.
    void trashDirectoryStaysInItsSpace()
    {
        const QStringList beforeA = files(*m_Fixture, m_A.spaceId);
        auto event = makeEvent<CEventFolderDeleted>();
        setUpEvent(event.get(), m_B.spaceId, "A", rootGlobalID(m_B.spaceId), "/", "a");
        event->setDeleteTimeStamp(cTrashTime);
        // AX exists in both spaces, E and TOP only in A. A lookup by global id alone would reach
        // the rows in A.
        event->addGlobalIDs({"AX", "E", "TOP"});
        QVERIFY(m_Api->trashDirectory(event.get()));
        QCOMPARE(files(*m_Fixture, m_A.spaceId), beforeA);
        // The full content of B apart from its root. BONLY lies outside /a/ and was not listed, so
        // it stays live and keeps version 7.
        QCOMPARE(files(*m_Fixture, m_B.spaceId),
            (QStringList {trashed("A", "/", "a", 1), trashed("AX", "/a/", "x", 0), "BONLY|/|only|0|~|7|0"}));
    }

    void nullEventStopsBeforeTheDatabase()
    {
        const QStringList before = snapshot(*m_Fixture);
        QList<QString> ids;
        // The first section of the description is the kind of exception; a null event must not be
        // reported as a file system error ("fs"). The object returned by thrown() lives until the
        // end of the whole expression, so the pointer from get() stays valid.
        QCOMPARE(describe(thrown([&] { m_Api->trashFile(nullptr); }).get(), conn()).section('|', 0, 0),
            QStringLiteral("other"));
        QVERIFY(thrown([&] { m_Api->trashDirectory(nullptr); }));
        QVERIFY(thrown([&] { m_Api->deleteFileFinally(nullptr, ids); }));
        // Compared after all three calls, so a write by any one of them shows.
        QCOMPARE(snapshot(*m_Fixture), before);
        QVERIFY(!m_Api->dbConnection().isInTransaction());
    }

    // Inside a caller's transaction a failure leaves it open for the caller.
    void joinsTheCallersTransaction()
    {
        const QStringList before = files(*m_Fixture, m_A.spaceId);
        m_Api->dbConnection().startTransaction();
        auto ok = makeEvent<CEventFileDeleted>();
        setUpEvent(ok.get(), m_A.spaceId, "AX", "A", "/a/", "x");
        ok->setDeleteTimeStamp(cTrashTime);
        // Success must not commit here. If it did, the rollback further down could not bring AX
        // back and the last comparison would fail.
        QVERIFY(m_Api->trashFile(ok.get()));
        auto bad = makeEvent<CEventFileDeleted>();
        setUpEvent(bad.get(), m_A.spaceId, "NOPE", "A", "/a/", "nope");
        QVERIFY(thrown([&] { m_Api->trashFile(bad.get()); }));
        // The failed call may neither commit nor roll back, since the earlier change to AX belongs
        // to the caller, who decides about both.
        QVERIFY(m_Api->dbConnection().isInTransaction());
        m_Api->dbConnection().rollbackTransaction();
        QCOMPARE(files(*m_Fixture, m_A.spaceId), before);
    }

    // A folder deletion received while another event moves a file out of
    // that folder, on two connections. Whichever runs first, the file ends
    // live in its new folder and the rest of the folder in the trash; the
    // server may end one of the two with a deadlock, which reaches the
    // caller, and then only the other has happened.
    void trashDirectoryBesideAConcurrentMove()
    {
        // How the two threads interleave differs from run to run, so several rounds give more than
        // one order a chance.
        for (int round = 0; round < 10; ++round) {
            // The round before has trashed or moved the rows, so each one starts from a fresh
            // tree. This also renews m_RootA, which the next event uses.
            init();
            auto trash = makeEvent<CEventFolderDeleted>();
            setUpEvent(trash.get(), m_A.spaceId, "A", m_RootA, "/", "a");
            trash->setDeleteTimeStamp(cTrashTime);
            trash->addGlobalIDs({"AX", "ABY"});
            auto move = makeEvent<CEventFileMoved>();
            setUpEvent(move.get(), m_A.spaceId, "AX", "A", "/a/", "x");
            move->setTargetParentGlobalID("E");
            // Each thread writes only its own element, and the test reads them after both joins,
            // so no lock is needed.
            QString outcomes[2];
            auto run = [&](int index, const std::function<bool(CDBFileSystemAPI &)> &call) {
                // Created inside the thread because a Qt database connection may only be used by
                // the thread that opened it. The index keeps the two connection names apart.
                CDBFileSystemAPI api(QStringLiteral("concurrent%1").arg(index), m_Fixture->dataBaseName());
                // An exception that left the thread function would end the whole process, so it is
                // caught here and kept as text for the checks after the joins.
                auto e = thrown([&] { outcomes[index] = call(api) ? "true" : "false"; });
                if (e)
                    outcomes[index] = describe(e.get(), api.connectionName());
            };
            std::thread first(run, 0, [&](CDBFileSystemAPI &api) { return api.trashDirectory(trash.get()); });
            std::thread second(run, 1, [&](CDBFileSystemAPI &api) {
                bool changed = false;
                return api.moveFile(move.get(), changed);
            });
            first.join();
            second.join();
            const bool trashed = outcomes[0] == QLatin1String("true");
            const bool moved = outcomes[1] == QLatin1String("true");
            QVERIFY2(trashed || outcomes[0].contains(QLatin1String("Deadlock")), qPrintable(outcomes[0]));
            QVERIFY2(moved || outcomes[1].contains(QLatin1String("Deadlock")), qPrintable(outcomes[1]));
            // Both checks above accept a deadlock, so this one rules out that both calls were its
            // victims.
            QVERIFY(trashed || moved);
            // Sections 1 to 3 are path, name and flags. If the move succeeded, AX is live in /e/
            // in either order: it left before the folder was trashed, or it came out of the trash
            // into a live folder. Only when the move failed does it stay in /a/ with flags 2.
            QCOMPARE(fileRow(*m_Fixture, m_A.spaceId, "AX").section('|', 1, 3),
                moved ? QStringLiteral("/e/|x|0") : QStringLiteral("/a/|x|2"));
            QCOMPARE(fileRow(*m_Fixture, m_A.spaceId, "ABY").section('|', 3, 3), trashed ? "2" : "0");
            QCOMPARE(fileRow(*m_Fixture, m_A.spaceId, "A").section('|', 3, 3), trashed ? "3" : "1");
        }
    }

    void trashDirectoryFaultSweep()
    {
        auto event = makeEvent<CEventFolderDeleted>();
        setUpEvent(event.get(), m_A.spaceId, "A", m_RootA, "/", "a");
        event->setDeleteTimeStamp(cTrashTime);
        event->addGlobalIDs({"AX", "MM"});
        bool result = false;
        int faults = 0;
        // The helper receives result and faults as variables to fill, and both are checked below.
        faultSweep(
            *m_Fixture, m_Api->dbConnection(), [&] { return m_Api->trashDirectory(event.get()); }, result,
            faults);
        // A failed check inside the helper only returns from the helper, so the test has to ask
        // for it and stop by itself.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(result);
        // A sweep that caused no faults would pass without proving anything. The lower bound
        // prevents that and still leaves room for further statements in the call.
        QVERIFY(faults >= 6);
    }
};

// Generates main() with a QCoreApplication, so no display is needed. The .moc file has to be
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestReceivedDelete)
#include "tst_receiveddelete.moc"
