/*
 * Checks how received versions of a file are recorded and how a version is finally deleted,
 * against a database with two spaces. A test seeds its trees, builds an event, passes it to
 * createFileVersion() or deleteVersionFinally(), and then reads the tables directly to compare
 * numbers, flags, parent edges and the file's current version. Refused calls are compared with a
 * snapshot taken before, so that they leave nothing behind. Received versions get positive numbers
 * and local ones negative, but both share one sequence by magnitude. One api object serves the
 * tests on the main thread, while the two-thread test builds one per thread.
 */
#include "ReceivedVersionSupport.h"

#include <QtTest>

#include <thread>

using namespace DBAPITest;
using namespace ReceivedVersionTest;
using TestSupport::thrown;

// There is no init() here: a test that needs data has to seed it itself, with seedTrees() or its
// own seedSpaces() call.
class TestReceivedVersion : public QObject, private CTwoSpaceTest
{
    Q_OBJECT

    // F1: 1 <- 2 <- 3, current 3 in the folder. F2: 1 <- 2 <- local -3,
    // current -3. F3: only the local -1. F4: in the trash. F5: current 2, the
    // folder still holds 1. A folder, and a file of a second space.
    void seedTrees()
    {
        // In parent(x, y) the first is the child, so ("V2", "V1") puts V2 on V1. The call is
        // written with its namespace because the inherited QObject::parent() would otherwise hide
        // it. A negative number marks a local version, and the 2 on f4 puts that file in the
        // trash.
        QVERIFY(seedSpaces(
            {
                dir(QStringLiteral("/"), QStringLiteral("docs"), "D1"),
                dir(QStringLiteral("/docs/"), QStringLiteral("sub"), "D2"),
                file(QStringLiteral("/docs/"), QStringLiteral("f1"), "F1"),
                version("F1", "V1", 1),
                version("F1", "V2", 2),
                version("F1", "V3", 3),
                DBAPITest::parent("V2", "V1"),
                DBAPITest::parent("V3", "V2"),
                current("F1", "V3"),
                file(QStringLiteral("/docs/"), QStringLiteral("f2"), "F2"),
                version("F2", "A1", 1),
                version("F2", "A2", 2),
                version("F2", "A3", -3),
                DBAPITest::parent("A2", "A1"),
                DBAPITest::parent("A3", "A2"),
                current("F2", "A3"),
                file(QStringLiteral("/docs/"), QStringLiteral("f3"), "F3"),
                version("F3", "L1", -1),
                current("F3", "L1"),
                file(QStringLiteral("/docs/"), QStringLiteral("f4"), "F4", 2),
                version("F4", "B1", 1),
                current("F4", "B1"),
                file(QStringLiteral("/docs/"), QStringLiteral("f5"), "F5"),
                version("F5", "C1", 1),
                version("F5", "C2", 2),
                DBAPITest::parent("C2", "C1"),
                current("F5", "C2"),
                version("F1", "V9M", 4),
            },
            {file(QStringLiteral("/"), QStringLiteral("x"), "XF1"), version("XF1", "XV1", 1)}));
        // Done after seeding because the row ids are only known then. F5 now has C2 as its current
        // version in the database and C1 as the one in the folder, which knownVersions() relies
        // on.
        QVERIFY(fixture().exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = %1 WHERE ID = %2")
                                   .arg(m_A.versionId("C1"))
                                   .arg(m_A.fileId("F5"))));
        // V9M is only for the deletion tests: out of the numbering of F1.
        QVERIFY(
            fixture().exec(QStringLiteral("UPDATE tbl_version SET VersionNo = 0 WHERE GlobalID = 'V9M'")));
    }
    // File state: current version's global id | conflicted bit | trashed bit.
    QString fileState(const QByteArray &fileGlobalID)
    {
        // The LEFT JOIN keeps a file that has no current version, shown as '~'. An unknown file
        // gives no row and so an empty string. Example: "V3|1|0" is V3 current, conflicted, not in
        // the trash.
        return fixture()
            .rows(QStringLiteral(
                "SELECT IFNULL(v.GlobalID, '~'), (f.Flags & 4) <> 0, (f.Flags & 2) <> 0 FROM "
                "tbl_file f LEFT JOIN tbl_version v ON v.ID = f.CurrentVersionID WHERE f.GlobalID = "
                "'%1'")
                      .arg(QString::fromLatin1(fileGlobalID)))
            .value(0);
    }

private slots:
    void initTestCase()
    {
        // A failure here makes QtTest skip all the tests, so the api below is never built on a
        // database that did not open.
        QVERIFY(openDatabase("receivedversion"));
        m_Api = fileTreeApi(fixture(), QStringLiteral("receiver"));
    }
    void cleanupTestCase() { close(); }

    void createFileVersion_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("previous");
        QTest::addColumn<bool>("archived");
        QTest::addColumn<bool>("compressed");
        // A previous version the database does not hold makes the version a leaf of its own.
        QTest::addColumn<bool>("asLeaf");
        // number|flags|archive time set|conflicted out-argument, then the file state; or the failure.
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("state");
        const QString previousMissing = QStringLiteral(
            "CDBFileSystemException|Error: Previous file version /docs/f1 does not exists. [C]|The "
            "specified previous version does not exist in Database|-1/-1");
        // Not held at all: its event may come yet.
        const QString previousNotYet
            = QString(previousMissing)
                  .replace(QStringLiteral("CDBFileSystemException|"), QStringLiteral("CDBEarlierUnknown|"));
        // No seeded file is called f.txt: without a row for the file, the message can only take
        // the name from the event.
        const QString fileMissing
            = QStringLiteral("CDBFileSystemException|Error: File /docs/f.txt does not exists. "
                             "[C]|File does not exist in Database|-1/-1");

        // F1 ends at number 3, so the new version gets 4. It sits on the current version and
        // replaces it without a conflict.
        QTest::newRow("on the current version") << "F1"
                                                << "V3" << false << false << false << "4|0|0|0"
                                                << "NEW|0|0";
        // Being archived adds 8 to the version's flags and sets the archive time.
        QTest::newRow("archived") << "F1"
                                  << "V3" << true << false << false << "4|8|1|0"
                                  << "NEW|0|0";
        // 12 is 8 for archived plus 4 for compressed. This 4 belongs to tbl_version; in tbl_file
        // the same bit marks a conflict.
        QTest::newRow("archived, compressed") << "F1"
                                              << "V3" << true << true << false << "4|12|1|0"
                                              << "NEW|0|0";
        // A branch: the open leaf changed last is current, whichever arrived last (V3 is newer).
        QTest::newRow("branching") << "F1"
                                   << "V2" << false << false << false << "4|0|0|1"
                                   << "V3|1|0";
        // The local edit -3 keeps its place: the received one is 4, not 3.
        QTest::newRow("local -3 pending") << "F2"
                                          << "A2" << false << false << false << "4|0|0|1"
                                          << "A3|1|0";
        // The received version continues the local edit, so there is no conflict, yet A3 stays
        // current.
        QTest::newRow("local -3 pending, on it") << "F2"
                                                 << "A3" << false << false << false << "4|0|0|0"
                                                 << "A3|0|0";
        // The local -1 already uses magnitude 1, so the first received version is number 2.
        QTest::newRow("only local -1") << "F3"
                                       << "L1" << false << false << false << "2|0|0|0"
                                       << "L1|0|0";
        // A trashed file still takes new versions, and its current version moves on, but it stays
        // in the trash.
        QTest::newRow("file in the trash") << "F4"
                                           << "B1" << false << false << false << "2|0|0|0"
                                           << "NEW|0|1";
        QTest::newRow("unknown file") << "NOPE"
                                      << "V3" << false << false << false << fileMissing << "";
        // Gives the same failure as an id that does not exist: files are looked up within the
        // event's space.
        QTest::newRow("file of another space") << "XF1"
                                               << "XV1" << false << false << false << fileMissing << "";
        // D2 has a row, so the message shows its stored path /docs/sub.
        QTest::newRow("file event naming a folder") << "D2"
                                                    << "V3" << false << false << false
                                                    << "CDBFileSystemException|Error: File /docs/sub is a "
                                                       "directory. [C]|The specified File is a Directory in "
                                                       "Database|-1/-1"
                                                    << "";
        // The text equals that of the plain failure; only the exception class tells a caller that
        // the previous version may still arrive.
        QTest::newRow("unknown previous") << "F1"
                                          << "NOPE" << false << false << false << previousNotYet << "";
        // Beside the current version V3 (changed last): the conflict rule picks between the two.
        QTest::newRow("unknown previous, as a leaf") << "F1"
                                                     << "NOPE" << false << false << true << "4|0|0|1"
                                                     << "V3|1|0";
        // Asking for a leaf helps only when the previous version is not held at all. A2 is held,
        // by F2, so the event contradicts the database and is refused.
        QTest::newRow("previous of another file, as a leaf: refused")
            << "F1"
            << "A2" << false << false << true << previousMissing << "";
        // A2 is known, so waiting for it would change nothing; hence the plain exception class.
        QTest::newRow("previous of another file") << "F1"
                                                  << "A2" << false << false << false << previousMissing << "";
        // XV1 is held only in the other space, which counts as not held, so this row gets the
        // class for a version that may still come.
        QTest::newRow("previous of another space")
            << "F1"
            << "XV1" << false << false << false << previousNotYet << "";
    }
    void createFileVersion()
    {
        QFETCH(QString, file);
        QFETCH(QString, previous);
        QFETCH(bool, archived);
        QFETCH(bool, compressed);
        QFETCH(bool, asLeaf);
        QFETCH(QString, expected);
        QFETCH(QString, state);
        seedTrees();
        const QStringList before = treeSnapshot(fixture());
        auto event = versionCreated(m_A.spaceId, file, "NEW", previous, archived, compressed);
        bool conflicted = false;
        unsigned int versionID = 0;
        // The QVERIFY in the lambda returns from the lambda only. It still marks the test as
        // failed, but the lines below run on.
        const QString ended = callOutcome(
            [&] { QVERIFY(api().createFileVersion(event.get(), conflicted, versionID, asLeaf)); });
        QVERIFY(!api().dbConnection().isInTransaction());
        // An empty state marks a refused row, where expected holds the failure text instead of the
        // version's fields.
        if (state.isEmpty()) {
            QCOMPARE(ended, expected);
            QCOMPARE(treeSnapshot(fixture()), before);
            return;
        }
        QCOMPARE(ended, QString());
        // The values the event carried stand in the WHERE clause. If one was stored wrongly, no
        // row comes back, row.value(0) is empty and the comparison below fails.
        const QStringList row = fixture().rows(QStringLiteral(
            "SELECT VersionNo, Flags, ArchiveTime IS NOT NULL FROM tbl_version WHERE ID = %1 AND "
            "GlobalID = 'NEW' AND SpaceID = %2 AND FileID = %3 AND Size = 20 AND ArchiveSize = 21 AND "
            "Created = 1500000001000 AND AddedToSpace = 1500000002000 AND Fingerprint = 'NEW-fp' AND "
            "CreatorID = 'DEVICE-B' AND TrashTime IS NULL")
                                                   .arg(versionID)
                                                   .arg(m_A.spaceId)
                                                   .arg(m_A.fileId(file.toLatin1())));
        // The conflict out-argument is added as the fourth field: "4|0|0" and a conflict give
        // "4|0|0|1".
        QCOMPARE(row.value(0) + QStringLiteral("|%1").arg(int(conflicted)), expected);
        QCOMPARE(fileState(file.toLatin1()), state);
        // One open edge from the previous version, shown as the parent, no clone.
        QCOMPARE(
            fixture().rows(QStringLiteral("SELECT ParentID, Flags, DisplayParentID, IFNULL(ClonedVersionID, "
                                          "'~') FROM tbl_parentversion WHERE VersionID = %1")
                               .arg(versionID)),
            QStringList {QStringLiteral("%1|0|%1|~").arg(m_A.versionId(previous.toLatin1()))});
        // Never a number held twice in magnitude: "the last version" stays one.
        QCOMPARE(fixture().count(
                     QStringLiteral("SELECT COUNT(*) FROM (SELECT ABS(VersionNo) FROM tbl_version WHERE "
                                    "FileID = %1 AND VersionNo <> 0 GROUP BY ABS(VersionNo) HAVING "
                                    "COUNT(*) > 1) AS d")
                         .arg(m_A.fileId(file.toLatin1()))),
            0LL);
    }

    // A version taken as a leaf because its previous version never came (LEAF on MID), older than
    // the first version W1 it stood beside; then MID comes after all. The leaf goes on it, and the
    // file's current version is picked again over what every device that had MID in time holds:
    // the one leaf left, or the conflict rule over the lines still open. A pending local edit
    // stays current.
    void latePreviousPicksTheCurrentAgain_data()
    {
        // Written as name:number, for example "WB:2"; empty means that W1 is the only version
        // before the leaf arrives.
        QTest::addColumn<QString>("other");
        QTest::addColumn<qint64>("midMs");
        // The file state once the leaf is in, then once MID came; whether another version than
        // MID became current by MID's coming.
        QTest::addColumn<QString>("asLeaf");
        QTest::addColumn<QString>("atLast");
        QTest::addColumn<bool>("repicked");
        // Only the row with 1700000000000 gives MID a later time than this.
        const qint64 older = 1500000001000;
        // At first LEAF and W1 stand side by side and W1 wins. MID then joins them into W1, MID,
        // LEAF, which leaves one open end, so LEAF becomes current and the conflict ends.
        QTest::newRow("the leaf had lost to the first version: the line's latest")
            << QString() << older << "W1|1|0"
            << "LEAF|0|0" << true;
        // Two lines remain open after MID came, W1 to WB and W1 to LEAF. WB still wins, so nothing
        // moves and the conflict stays.
        QTest::newRow("another line stays open and later") << QStringLiteral("WB:2") << older << "WB|1|0"
                                                           << "WB|1|0" << false;
        // LEAF's own event is the same in every row, so it is MID's later time that lets the
        // joined line win over WB.
        QTest::newRow("another line stays open, the joined line later")
            << QStringLiteral("WB:2") << qint64(1700000000000) << "WB|1|0"
            << "LEAF|1|0" << true;
        // The negative number makes WL a local version. It stays current, though the conflict with
        // the joined line remains.
        QTest::newRow("a pending local edit stays current") << QStringLiteral("WL:-2") << older << "WL|1|0"
                                                            << "WL|1|0" << false;
    }
    void latePreviousPicksTheCurrentAgain()
    {
        QFETCH(QString, other);
        QFETCH(qint64, midMs);
        QFETCH(QString, asLeaf);
        QFETCH(QString, atLast);
        QFETCH(bool, repicked);
        // W1 on no parent, as every device records a first version; another line on it, current.
        QList<SSeed> seeds {file(QStringLiteral("/docs/"), QStringLiteral("f6"), "F6"),
            version("F6", "W1", 1), DBAPITest::parent("W1", QByteArray())};
        // Holds whichever version is current before the leaf arrives: W1, or the other line's
        // version if the row names one.
        QByteArray shown("W1");
        if (!other.isEmpty()) {
            // "WL:-2" splits into the name WL and the number -2.
            shown = other.section(QLatin1Char(':'), 0, 0).toLatin1();
            seeds << version("F6", shown, other.section(QLatin1Char(':'), 1, 1).toInt())
                  << DBAPITest::parent(shown, "W1");
        }
        seeds << current("F6", shown);
        QVERIFY(seedSpaces(seeds, {}));
        const unsigned int fileID = m_A.fileId("F6");

        auto leaf = versionCreated(m_A.spaceId, "F6", "LEAF", "MID");
        bool conflicted = false;
        unsigned int leafID = 0;
        // Starts as true so that the false checked below must have been written by the call.
        bool moved = true;
        // MID is not held yet, so the call succeeds only because the leaf argument is true.
        QVERIFY(api().createFileVersion(leaf.get(), conflicted, leafID, true, 0, &moved));
        // Holds in the row without another line too, since LEAF then stands beside W1.
        QVERIFY(conflicted);
        QVERIFY(!moved);
        QCOMPARE(fileState("F6"), asLeaf);

        auto mid = versionCreated(m_A.spaceId, "F6", "MID", "W1");
        // Sets the time that the conflict rule weighs for the joined line; it has to be on the
        // event before the call.
        mid->getFileInfo()->setModificationTimeStamp(QDateTime::fromMSecsSinceEpoch(midMs, Qt::UTC));
        unsigned int midID = 0;
        // W1 is held, so MID is recorded as an ordinary version, without the leaf argument.
        QVERIFY(api().createFileVersion(mid.get(), conflicted, midID, false, 0, &moved));
        QVERIFY(!api().dbConnection().isInTransaction());
        // The conflict outlives MID exactly when another line is open.
        QCOMPARE(conflicted, !other.isEmpty());
        QCOMPARE(moved, repicked);
        QCOMPARE(fileState("F6"), atLast);
        // The LEFT JOIN keeps W1, which has no parent and is shown as "W1|-". LEAF was recorded
        // before MID existed, so "LEAF|MID" shows that its edge was filled in afterwards.
        QStringList edges = fixture().rows(
            QStringLiteral("SELECT v.GlobalID, IFNULL(p.GlobalID, '-') FROM tbl_parentversion e JOIN "
                           "tbl_version v ON v.ID = e.VersionID LEFT JOIN tbl_version p ON p.ID = e.ParentID "
                           "WHERE e.FileID = %1 ORDER BY v.GlobalID")
                .arg(fileID));
        QStringList expected {"LEAF|MID", "MID|W1", "W1|-"};
        if (!other.isEmpty())
            expected << QStringLiteral("%1|W1").arg(QString::fromLatin1(shown));
        // Both lists are sorted here, so the result does not depend on how the database orders
        // text.
        expected.sort();
        edges.sort();
        QCOMPARE(edges, expected);
        // Nothing waits any more.
        QCOMPARE(fixture().count(
                     QStringLiteral("SELECT COUNT(*) FROM tbl_ledger WHERE SpaceID = %1").arg(m_A.spaceId)),
            0LL);
    }

    // The local version recorded after a received one takes the next
    // magnitude again, and stays current.
    void localThenReceivedThenLocal()
    {
        // F2 holds 1, 2 and the local -3. NEW is put on A2, beside the local edit.
        seedTrees();
        auto event = versionCreated(m_A.spaceId, "F2", "NEW", "A2");
        bool conflicted = false;
        unsigned int versionID = 0;
        QVERIFY(api().createFileVersion(event.get(), conflicted, versionID));
        const unsigned int fileID = m_A.fileId("F2");
        unsigned int lastID = 0;
        int lastNo = 0;
        QDateTime created;
        qint64 size = 0;
        QVERIFY(api().getLastVersion(m_A.spaceId, fileID, lastID, lastNo, created, size));
        // The last version goes by magnitude: 4 is above 3, so NEW is last, even though it arrived
        // on an older version.
        QCOMPARE(lastID, versionID);
        QCOMPARE(lastNo, 4);
        unsigned int currentID = 0;
        int currentNo = 0;
        QVERIFY(api().determineCurrentVersionID(m_A.spaceId, fileID, currentID, currentNo));
        // Last and current are different questions: the pending local edit A3 stays current
        // although NEW has the higher number.
        QCOMPARE(currentID, m_A.versionId("A3"));
        QCOMPARE(currentNo, -3);
    }

    // The first two rows end in the same exception, so the log text is what shows which branch was
    // taken.
    void knownVersions_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("expected");
        const QString exists
            = QStringLiteral("CDBFileSystemException|Error: File version /docs/%1 already exists. "
                             "[C]|The specified Version already exists in Database|-1/-1");
        QTest::newRow("older version") << "F1"
                                       << "V2"
                                       << "but is not currentInDB --> skip" << exists.arg("f1");
        QTest::newRow("current and in the folder")
            << "F1"
            << "V3"
            << "is currentInDB and currentInFS --> skip" << exists.arg("f1");
        // The database already has C2 as current but the folder holds C1. The separate exception
        // tells the caller that the content still has to be exchanged.
        QTest::newRow("current, not in the folder") << "F5"
                                                    << "C2"
                                                    << "is currentInDB but not currentInFS --> exchange Blob"
                                                    << "CDBFileSystemException|Error: File version /docs/f5 "
                                                       "is not yet exchanged. [C]|The specified Version "
                                                       "is not yet exchanged|-1/-1";
    }
    void knownVersions()
    {
        QFETCH(QString, file);
        QFETCH(QString, version);
        QFETCH(QString, log);
        QFETCH(QString, expected);
        seedTrees();
        const QStringList before = treeSnapshot(fixture());
        // Every row names V1 as the previous version, which is wrong for C2 of F5. The outcome is
        // still that of a known version, so that check comes before the one on the previous
        // version.
        auto event = versionCreated(m_A.spaceId, file, version, "V1");
        // Must exist before the call, or the log line would be missed.
        TestSupport::LogCapture capture;
        // Starts as true to show, further down, that the refused call does not touch it.
        bool conflicted = true;
        unsigned int versionID = 0;
        QCOMPARE(callOutcome([&] { api().createFileVersion(event.get(), conflicted, versionID); }), expected);
        QVERIFY(capture.contains(log));
        // Though the call throws, it has already set the id of the version it found, so a caller
        // can go on with it.
        QCOMPARE(versionID, m_A.versionId(version.toLatin1()));
        QVERIFY(conflicted);
        QCOMPARE(treeSnapshot(fixture()), before);
    }

    void faultSweepOfANewVersion_data()
    {
        QTest::addColumn<QString>("previous");
        QTest::newRow("becomes current") << "V3";
        QTest::newRow("branches") << "V2";
    }
    void faultSweepOfANewVersion()
    {
        QFETCH(QString, previous);
        seedTrees();
        auto event = versionCreated(m_A.spaceId, "F1", "NEW", previous);
        // The out-arguments are declared inside the lambda so that each run starts with fresh
        // values.
        const int faults = sweepFaults(fixture(), api(), [&] {
            bool conflicted = false;
            unsigned int versionID = 0;
            api().createFileVersion(event.get(), conflicted, versionID);
        });
        // Guards against a sweep that passes because it interrupted almost nothing.
        QVERIFY(faults >= 8);
        // On a branch the newer V3 stays current.
        QCOMPARE(fileState("F1"), previous == "V2" ? QStringLiteral("V3|1|0") : QStringLiteral("NEW|0|0"));
    }

    // Two versions of one file applied on two threads at once: never the same
    // number; a loser is refused whole.
    void twoVersionsOnTwoThreads()
    {
        seedTrees();
        const unsigned int spaceID = m_A.spaceId;
        // Each thread writes only the entry with its own index, and the entries are read after
        // join(), so no lock is needed.
        bool results[2] = {false, false};
        QString failures[2];
        std::thread threads[2];
        for (int i = 0; i < 2; ++i) {
            // i is captured by value: the loop goes on changing it while the thread runs.
            threads[i] = std::thread([&, i] {
                // Each thread has its own api under its own name and does not share the test's
                // receiver.
                auto api = fileTreeApi(fixture(), QStringLiteral("racer%1").arg(i));
                auto event = versionCreated(spaceID, "F2", QStringLiteral("R%1").arg(i), "A2");
                bool conflicted = false;
                unsigned int versionID = 0;
                // An exception that left the thread function would end the whole program, so it is
                // caught here and kept as text for the check below.
                auto e = thrown(
                    [&] { results[i] = api->createFileVersion(event.get(), conflicted, versionID); });
                if (e)
                    failures[i] = QString::fromLatin1(e->what());
            });
        }
        // Comes before any check, because a failed check returns, and destroying a thread that was
        // not joined ends the program.
        for (std::thread &t : threads)
            t.join();
        const int applied = int(results[0]) + int(results[1]);
        // One of the two may lose, but not both.
        QVERIFY2(applied >= 1, qPrintable(failures[0] + failures[1]));
        // A refused version must leave no row: with one success there is one row, not two.
        QCOMPARE(fixture().count(
                     QStringLiteral("SELECT COUNT(*) FROM tbl_version WHERE GlobalID IN ('R0', 'R1')")),
            qlonglong(applied));
        // Magnitude 3 is taken by the local A3, so the numbers start at 4. A lone winner also gets
        // 4, so the loser uses up no number.
        QCOMPARE(
            fixture().rows(QStringLiteral("SELECT VersionNo FROM tbl_version WHERE GlobalID IN ('R0', 'R1') "
                                          "ORDER BY VersionNo")),
            (applied == 2 ? QStringList({"4", "5"}) : QStringList({"4"})));
        // Both versions sit on A2 beside A3, so one success is enough to set the conflict bit, and
        // the local edit stays current.
        QCOMPARE(fileState("F2"), QStringLiteral("A3|1|0"));
    }

    // queued is the number of rows expected in tbl_transferdelete. V2 is queued with creator type
    // 6 but not V9M, and the rows with type 2 queue nothing.
    void deleteVersionFinally_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("creatorType");
        QTest::addColumn<int>("queued");
        QTest::newRow("from this device") << "V2" << 6 << 1;
        QTest::newRow("from another member") << "V2" << 2 << 0;
        QTest::newRow("message id") << "V9M" << 6 << 0;
        // The current version can be deleted too, and the file goes on pointing at it.
        QTest::newRow("the current version") << "V3" << 2 << 0;
    }
    void deleteVersionFinally()
    {
        QFETCH(QString, version);
        QFETCH(int, creatorType);
        QFETCH(int, queued);
        seedTrees();
        // Starting from 12 shows that the deletion replaces the flags: adding the bit would give
        // 14, while the check below expects exactly 2.
        QVERIFY(fixture().exec(
            QStringLiteral("UPDATE tbl_version SET Flags = 12 WHERE GlobalID = '%1'").arg(version)));
        EventPtr<CEventVersionDeleted> event(new CEventVersionDeleted());
        fillCommon(event.get(), m_A.spaceId, version);
        event->setCreatorType(uchar(creatorType));
        event->setFileInfo(fileRecord(QStringLiteral("/docs/"), QStringLiteral("f1")));
        QVERIFY(api().deleteVersionFinally(event.get()));
        QCOMPARE(fixture().rows(
                     QStringLiteral("SELECT Flags, TrashTime IS NOT NULL, DeleterID FROM tbl_version WHERE "
                                    "GlobalID = '%1'")
                         .arg(version)),
            QStringList {QStringLiteral("2|1|DEVICE-B")});
        QCOMPARE(fixture().count(
                     QStringLiteral("SELECT COUNT(*) FROM tbl_transferdelete WHERE GlobalID = '%1' AND "
                                    "Status = 1 AND Flags = 0")
                         .arg(version)),
            qlonglong(queued));
        QCOMPARE(fileState("F1"), QStringLiteral("V3|0|0"));
        // A second application finds the version deleted already.
        const QStringList before = treeSnapshot(fixture());
        // section() drops the exception class and the message, leaving the text and codes from the
        // third field on. The snapshot then shows that the repeated call queued nothing more.
        QCOMPARE(callOutcome([&] { api().deleteVersionFinally(event.get()); }).section(QLatin1Char('|'), 2),
            QStringLiteral("Unexpected rows affected.|20/202"));
        QCOMPARE(treeSnapshot(fixture()), before);
    }

    void deleteVersionFinallyRefuses_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("unknown") << "NOPE";
        QTest::newRow("of another space") << "XV1";
    }
    void deleteVersionFinallyRefuses()
    {
        QFETCH(QString, version);
        seedTrees();
        const QStringList before = treeSnapshot(fixture());
        EventPtr<CEventVersionDeleted> event(new CEventVersionDeleted());
        fillCommon(event.get(), m_A.spaceId, version);
        event->setFileInfo(fileRecord(QStringLiteral("/docs/"), QStringLiteral("f1")));
        // One text for both rows: a version of another space is reported as if it did not exist.
        // The path comes from the file record set on the event.
        QCOMPARE(callOutcome([&] { api().deleteVersionFinally(event.get()); }),
            QStringLiteral("CDBFileSystemException|Error: File version /docs/f1 does not exists. [C]|The "
                           "specified Version does not exist in Database|-1/-1"));
        QCOMPARE(treeSnapshot(fixture()), before);
    }

    void faultSweepOfAFinalDeletion()
    {
        seedTrees();
        EventPtr<CEventVersionDeleted> event(new CEventVersionDeleted());
        fillCommon(event.get(), m_A.spaceId, "V2");
        // With type 6 on V2 the deletion is also queued, so the sweep covers that write too.
        event->setCreatorType(6);
        event->setFileInfo(fileRecord(QStringLiteral("/docs/"), QStringLiteral("f1")));
        QVERIFY(sweepFaults(fixture(), api(), [&] { api().deleteVersionFinally(event.get()); }) >= 8);
    }

    // A null event has to throw, not just return false, and must not leave a transaction open. No
    // tree is seeded for this.
    void nullEventsAreRefused()
    {
        bool conflicted = false;
        unsigned int id = 0;
        QVERIFY(thrown([&] { api().createFileVersion(nullptr, conflicted, id); }));
        QVERIFY(thrown([&] { api().deleteVersionFinally(nullptr); }));
        QVERIFY(!api().dbConnection().isInTransaction());
    }
};

// Runs without a GUI application; the .moc include has to follow the class, since it holds the
// code generated for Q_OBJECT.
QTEST_GUILESS_MAIN(TestReceivedVersion)
#include "tst_receivedversion.moc"
