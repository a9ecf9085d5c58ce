// Applying received file renames and moves: the row follows, names are
// checked byte for byte at the target, the trash state follows the target
// folder, NameConfirmed counts this device's changes; hostile events change
// nothing.
#include "ReceivedTreeSupport.h"

#include "EventsAndMessages/CEventFileMoved.h"
#include "EventsAndMessages/CEventFileRenamed.h"
#include "dbapi/CQDateTimeConverter.h"

#include <QDateTime>
#include <QtTest>

using namespace DBAPITest;
using namespace ReceivedTreeTest;
using TestSupport::thrown;

namespace {

// The expected rows below repeat this number as plain text, so a change here has to be made there
// too.
const QString cOldTrashMs = QStringLiteral("1500000000000");

} // namespace

// The tests share one seeded tree that init() builds again before each test and data row. Events
// are built with makeEvent(), filled by setUpEvent() and passed to m_Api, and the rows in the
// database are then compared as text.
class TestReceivedFileMove : public QObject, private CReceivedTreeTest
{
    Q_OBJECT

private:
private slots:
    // Runs once before the other slots; if it fails, Qt Test does not run the tests.
    void initTestCase() { QVERIFY(open("receivedfilemove")); }

    void init()
    {
        // /archive/ is a trashed folder with both live and trashed content, which allows rules for
        // the folder and rules for the entry to be told apart. The name "other" exists in /docs/
        // and in /live/, so moving O to L must collide. BD is a folder that exists only in space
        // B.
        QVERIFY(seedSpaces(
            {
                dir("/", "docs", "D"),
                file("/docs/", "Plan.txt", "P"),
                file("/docs/", "other", "O"),
                dir("/docs/", "sub", "DS"),
                file("/docs/", "gone", "DG", 2),
                dir("/", "archive", "AR", 2),
                file("/archive/", "old", "AO", 2),
                file("/archive/", "dup", "ADUP"),
                file("/archive/", "dup2", "ADUP2"),
                dir("/", "live", "L"),
                file("/live/", "held", "LH"),
                file("/live/", "other", "LO"),
                file("/", "rootfile", "RF"),
            },
            {dir("/", "bdir", "BD")}));
        QVERIFY(m_Fixture->exec(
            QStringLiteral("UPDATE tbl_file SET TrashTime = %1 WHERE Flags & 2").arg(cOldTrashMs)));
        // NOT applies to the whole of Flags & 2 in MySQL. Live files start with version 7, so a
        // row shows whether a change kept the version (7) or cleared it (~).
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = IF(Flags & "
                                               "1, 4294967295, 7) WHERE NOT Flags & 2")));
    }

    // op: rename, move or both; the event's place is the parent's content
    // path and the entry's stored name unless a row says otherwise.
    void apply_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("globalID");
        QTest::addColumn<QString>("parentGlobalID");
        QTest::addColumn<QString>("targetGlobalID");
        QTest::addColumn<QString>("newName");
        // A call that returns is written as its result and the flag, such as "true|flag:false"; a
        // rename has no flag and shows "-". An exception is written out in full, except for
        // "refused", which accepts any file system error.
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("changes");

        // A comparison that ignores case would find P itself under the new name and report a
        // conflict. Version 7 stays, since a rename does not touch the content.
        QTest::newRow("rename, letter case only")
            << "rename"
            << "P"
            << "D"
            << ""
            << "plan.txt"
            << "true|flag:-" << QStringList {"P|/docs/|plan.txt|0|~|7|0"};
        // The row already holds the wanted name, so it must not count as its own conflict. The
        // result is still true.
        QTest::newRow("rename to its own name") << "rename"
                                                << "P"
                                                << "D"
                                                << ""
                                                << "Plan.txt"
                                                << "true|flag:-" << QStringList();
        QTest::newRow("rename onto a live file")
            << "rename"
            << "P"
            << "D"
            << ""
            << "other"
            << "fs|Error: File /docs/other already exists. [{conn}]|File already "
               "exists in Database"
            << QStringList();
        // A folder blocks the name as a file does, but it is reported by another kind of exception
        // ("dir").
        QTest::newRow("rename onto a live folder")
            << "rename"
            << "P"
            << "D"
            << ""
            << "sub"
            << "dir|Error: Directory /docs/sub already exists. [{conn}]" << QStringList();
        // Trashed rows do not reserve their names. Afterwards P and DG share the place /docs/gone,
        // one live and one in the trash.
        QTest::newRow("rename onto a trashed row") << "rename"
                                                   << "P"
                                                   << "D"
                                                   << ""
                                                   << "gone"
                                                   << "true|flag:-" << QStringList {"P|/docs/|gone|0|~|7|0"};
        // AO is itself in the trash, so it may take the name of the live ADUP. It keeps its old
        // trash time, because renaming is not trashing.
        QTest::newRow("rename in a trashed folder, no check")
            << "rename"
            << "AO"
            << "AR"
            << ""
            << "dup"
            << "true|flag:-" << QStringList {"AO|/archive/|dup|2|1500000000000|~|0"};
        // A live row in a trashed folder is still checked: no two live rows
        // may share a place.
        QTest::newRow("rename of a live row in a trashed folder")
            << "rename"
            << "ADUP"
            << "AR"
            << ""
            << "dup2"
            << "fs|Error: File /archive/dup2 already exists. [{conn}]|File already "
               "exists in Database"
            << QStringList();
        // The root's id is known only after seeding, so the test replaces the {root} mark.
        QTest::newRow("rename in the space root") << "rename"
                                                  << "RF"
                                                  << "{root}"
                                                  << ""
                                                  << "rf"
                                                  << "true|flag:-" << QStringList {"RF|/|rf|0|~|7|0"};
        QTest::newRow("rename names a folder")
            << "rename"
            << "DS"
            << "D"
            << ""
            << "x"
            << "fs|Error: File /docs/sub is a directory. [{conn}]|The specified "
               "File is a Directory in Database"
            << QStringList();
        // O is found but is a file, so the message shows its stored place /docs/other. The unknown
        // parent in the next row leaves only the event's /docs/ to report.
        QTest::newRow("rename, parent is a file")
            << "rename"
            << "P"
            << "O"
            << ""
            << "x"
            << "fs|Error: Directory /docs/other is a file. [{conn}]|The specified "
               "Directory is a File in Database"
            << QStringList();
        QTest::newRow("rename, parent unknown")
            << "rename"
            << "P"
            << "NOPE"
            << ""
            << "x"
            << "fs|Error: Path /docs/ does not exists. [{conn}]|Path does not "
               "exist in Database"
            << QStringList();
        // No row is found, so the path in the message is made from the event: /docs/ and Plan.txt.
        QTest::newRow("rename, entry unknown")
            << "rename"
            << "NOPE"
            << "D"
            << ""
            << "x"
            << "fs|Error: File /docs/Plan.txt does not exists. [{conn}]|File does "
               "not exist in Database"
            << QStringList();
        // BD is a live folder, but in space B, and counts as unknown here.
        QTest::newRow("rename, parent of another space")
            << "rename"
            << "P"
            << "BD"
            << ""
            << "x"
            << "fs|Error: Path /docs/ does not exists. [{conn}]|Path does not "
               "exist in Database"
            << QStringList();
        // The name would lead out of the folder once it is joined to a path. Only the kind of
        // error is fixed here, not its text.
        QTest::newRow("rename to a name with a separator") << "rename"
                                                           << "P"
                                                           << "D"
                                                           << ""
                                                           << "../x"
                                                           << "refused" << QStringList();

        QTest::newRow("move between live folders")
            << "move"
            << "P"
            << "D"
            << "L"
            << ""
            << "true|flag:false" << QStringList {"P|/live/|Plan.txt|0|~|7|0"};
        // Target and present folder are the same. P must not collide with itself, and no row
        // changes.
        QTest::newRow("move within its folder") << "move"
                                                << "P"
                                                << "D"
                                                << "D"
                                                << ""
                                                << "true|flag:false" << QStringList();
        // The file takes on the state of its new folder: flags become 2, the version is cleared
        // and the trash time is the time of the call. {now} stands for that time, which is not
        // known in advance.
        QTest::newRow("move into a trashed folder")
            << "move"
            << "P"
            << "D"
            << "AR"
            << ""
            << "true|flag:true" << QStringList {"P|/archive/|Plan.txt|2|{now}|~|0"};
        // The trash flag and the trash time go away, but the version stays empty: the move makes
        // the row live without giving it a version.
        QTest::newRow("move out of the trash") << "move"
                                               << "DG"
                                               << "D"
                                               << "L"
                                               << ""
                                               << "true|flag:true" << QStringList {"DG|/live/|gone|0|~|~|0"};
        // The trash state is the same before and after, so the flag stays false and the old trash
        // time is kept instead of a new one.
        QTest::newRow("trashed into a trashed folder")
            << "move"
            << "DG"
            << "D"
            << "AR"
            << ""
            << "true|flag:false" << QStringList {"DG|/archive/|gone|2|1500000000000|~|0"};
        QTest::newRow("move onto a live name")
            << "move"
            << "O"
            << "D"
            << "L"
            << ""
            << "fs|Error: File /live/other already exists. [{conn}]|File already "
               "exists in Database"
            << QStringList();
        // For a missing target the message takes the new path from the event, which the test sets
        // to /new/.
        QTest::newRow("move, target unknown")
            << "move"
            << "P"
            << "D"
            << "NOPE"
            << ""
            << "fs|Error: Path /new/ does not exists. [{conn}]|Path does not exist "
               "in Database"
            << QStringList();
        QTest::newRow("move, target of another space")
            << "move"
            << "P"
            << "D"
            << "BD"
            << ""
            << "fs|Error: Path /new/ does not exists. [{conn}]|Path does not exist "
               "in Database"
            << QStringList();
        // The target exists but is a file, and the message shows its stored place /rootfile
        // instead of /new/.
        QTest::newRow("move, target is a file")
            << "move"
            << "P"
            << "D"
            << "RF"
            << ""
            << "fs|Error: Directory /rootfile is a file. [{conn}]|The specified "
               "Directory is a File in Database"
            << QStringList();
        QTest::newRow("move names a folder")
            << "move"
            << "DS"
            << "D"
            << "L"
            << ""
            << "fs|Error: File /docs/sub is a directory. [{conn}]|The specified "
               "File is a Directory in Database"
            << QStringList();

        QTest::newRow("move and rename") << "both"
                                         << "P"
                                         << "D"
                                         << "L"
                                         << "p2"
                                         << "true|flag:false" << QStringList {"P|/live/|p2|0|~|7|0"};
        // The check has to use the new name in the new folder. /live/ has no Plan.txt, so a check
        // with the old name would let this through.
        QTest::newRow("move and rename onto a live name")
            << "both"
            << "P"
            << "D"
            << "L"
            << "held"
            << "fs|Error: File /live/held already exists. [{conn}]|File already "
               "exists in Database"
            << QStringList();
        // "HELD" and "held" differ byte for byte, so both files may live in /live/.
        QTest::newRow("move and rename, letter case is no exemption")
            << "both"
            << "P"
            << "D"
            << "L"
            << "HELD"
            << "true|flag:false" << QStringList {"P|/live/|HELD|0|~|7|0"};
        // Renaming as part of a move has to refuse unfit names just as a plain rename does.
        QTest::newRow("move and rename to dot dot") << "both"
                                                    << "P"
                                                    << "D"
                                                    << "L"
                                                    << ".."
                                                    << "refused" << QStringList();
    }
    void apply()
    {
        QFETCH(QString, op);
        QFETCH(QString, globalID);
        QFETCH(QString, parentGlobalID);
        QFETCH(QString, targetGlobalID);
        QFETCH(QString, newName);
        QFETCH(QString, expected);
        QFETCH(QStringList, changes);
        // Resolved here and not in the data function, which runs before init() has seeded the rows
        // for this case.
        if (parentGlobalID == QLatin1String("{root}"))
            parentGlobalID = m_Fixture
                                 ->rows(QStringLiteral("SELECT GlobalID FROM tbl_file WHERE SpaceID = %1 AND "
                                                       "Path = ''")
                                            .arg(m_A.spaceId))
                                 .value(0);
        const QStringList before = files(*m_Fixture, m_A.spaceId);
        const QStringList beforeB = files(*m_Fixture, m_B.spaceId);
        // Only one of the three is set for each row. It owns the event, while the plain pointer
        // below just lets one setUpEvent() call serve the three kinds.
        EventPtr<CEventFileRenamed> rename;
        EventPtr<CEventFileMoved> move;
        EventPtr<CEventFileMovedAndRenamed> both;
        AEvent *event = nullptr;
        if (op == QLatin1String("rename")) {
            rename = makeEvent<CEventFileRenamed>();
            rename->setNewFileName(newName);
            event = rename.get();
        } else if (op == QLatin1String("move")) {
            move = makeEvent<CEventFileMoved>();
            move->setTargetParentGlobalID(targetGlobalID);
            // No seeded folder has this path, so a message that contains /new/ must have taken it
            // from the event, and a row that contains it would be an error.
            move->setNewPath("/new/");
            event = move.get();
        } else {
            both = makeEvent<CEventFileMovedAndRenamed>();
            both->setTargetParentGlobalID(targetGlobalID);
            both->setNewPath("/new/");
            both->setNewName(newName);
            event = both.get();
        }
        // Path and name are the same for each row, even for AO, which lies in /archive/ as "old".
        // Those rows still succeed, so the global ids decide and not the path in the event.
        setUpEvent(event, m_A.spaceId, globalID, parentGlobalID, "/docs/", "Plan.txt");
        bool result = false;
        bool flag = false;
        // Taken right before the call and again right after it, so a trash time written by the
        // call lies between the two values.
        const double from = CQDateTimeConverter::convertQDateTimeToDouble(QDateTime::currentDateTimeUtc());
        auto e = thrown([&] {
            if (rename)
                result = m_Api->renameFile(rename.get());
            else
                result
                    = move ? m_Api->moveFile(move.get(), flag) : m_Api->moveAndRenameFile(both.get(), flag);
        });
        const double to = CQDateTimeConverter::convertQDateTimeToDouble(QDateTime::currentDateTimeUtc());
        QString outcome = describe(e.get(), conn());
        // Only errors of the kind "fs" are folded into "refused". Another exception, or a call
        // that returns, keeps its own text and fails the comparison.
        if (e && expected == QLatin1String("refused") && outcome.startsWith(QLatin1String("fs|")))
            outcome = QStringLiteral("refused");
        if (!e)
            outcome = QStringLiteral("%1|flag:%2")
                          .arg(QLatin1String(result ? "true" : "false"),
                              QLatin1String(rename ? "-" : (flag ? "true" : "false")));
        QCOMPARE(outcome, expected);
        // Trash times between from and to are replaced by {now}. The seeded 1500000000000 lies far
        // before that span and stays readable, so a wrongly renewed time is noticed.
        QCOMPARE(nowMasked(files(*m_Fixture, m_A.spaceId), from, to), changed(before, changes));
        QCOMPARE(files(*m_Fixture, m_B.spaceId), beforeB);
        QVERIFY(!m_Api->dbConnection().isInTransaction());
    }

    // The flag is written only when the trash state changes.
    void moveFlag_data()
    {
        // The four pairs of live or trashed file and live or trashed target folder. The column
        // changes is true where the two states differ.
        QTest::addColumn<QString>("globalID");
        QTest::addColumn<QString>("targetGlobalID");
        QTest::addColumn<bool>("changes");
        QTest::newRow("live into live") << "P"
                                        << "L" << false;
        QTest::newRow("live into trash") << "P"
                                         << "AR" << true;
        QTest::newRow("trash into live") << "DG"
                                         << "L" << true;
        QTest::newRow("trash into trash") << "DG"
                                          << "AR" << false;
    }
    void moveFlag()
    {
        QFETCH(QString, globalID);
        QFETCH(QString, targetGlobalID);
        QFETCH(bool, changes);
        // One start value is not enough: a call that writes false when nothing changes would go
        // unnoticed with false, and one that writes true would go unnoticed with true.
        for (bool given : {false, true}) {
            // The first pass has already moved the file, so the second one needs the seeded tree
            // again.
            init();
            auto event = makeEvent<CEventFileMoved>();
            setUpEvent(event.get(), m_A.spaceId, globalID, "D", "/docs/", "x");
            event->setTargetParentGlobalID(targetGlobalID);
            bool flag = given;
            QVERIFY(m_Api->moveFile(event.get(), flag));
            // P into L with true given must stay true, because the flag is left alone. P into AR
            // with false given must become true.
            QCOMPARE(flag, changes ? true : given);
        }
    }

    void nameConfirmed_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("creatorID");
        QTest::addColumn<int>("creatorType");
        QTest::addColumn<int>("after");
        // Creator type 6 raises the counter from 1 to 2, although the creator id is that of
        // another device.
        QTest::newRow("user interface") << 1 << cOtherDevice << 6 << 2;
        // A change made by this device comes back as an event and takes one off the counter, from
        // 2 to 1.
        QTest::newRow("this device") << 2 << cThisDevice << 0 << 1;
        // The counter stops at 0 and does not go below it.
        QTest::newRow("this device at 0") << 0 << cThisDevice << 0 << 0;
        QTest::newRow("other device") << 2 << cOtherDevice << 0 << 2;
        // An event without a creator counts as foreign and leaves the counter at 2.
        QTest::newRow("no creator") << 2 << "" << 0 << 2;
    }
    void nameConfirmed()
    {
        QFETCH(int, start);
        QFETCH(QString, creatorID);
        QFETCH(int, creatorType);
        QFETCH(int, after);
        // Seeded rows start at 0, so the start value is written straight into the table.
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_file SET NameConfirmed = %1 WHERE ID = %2")
                                    .arg(start)
                                    .arg(m_A.fileId("P"))));
        auto event = makeEvent<CEventFileMovedAndRenamed>();
        setUpEvent(event.get(), m_A.spaceId, "P", "D", "/docs/", "Plan.txt");
        event->setGlobalCreatorID(creatorID);
        event->setCreatorType(uchar(creatorType));
        event->setTargetParentGlobalID("L");
        event->setNewName("n");
        bool flag = false;
        // The call stands to the left of ||, so it runs for each row. Its result is required only
        // for creator type 6; rows with type 0 are judged by the counter alone.
        QVERIFY(m_Api->moveAndRenameFile(event.get(), flag) || creatorType == 0);
        // Section 6 is NameConfirmed, the last place in the row text.
        QCOMPARE(fileRow(*m_Fixture, m_A.spaceId, "P").section('|', 6, 6).toInt(), after);
    }

    void differingPathsAreLogged()
    {
        TestSupport::LogCapture log;
        auto event = makeEvent<CEventFileMoved>();
        // The source path agrees with the database here and only the new path is wrong, so the
        // messages checked below concern the target.
        setUpEvent(event.get(), m_A.spaceId, "P", "D", "/docs/", "Plan.txt");
        event->setTargetParentGlobalID("L");
        event->setNewPath("/elsewhere/");
        bool flag = false;
        QVERIFY(m_Api->moveFile(event.get(), flag));
        QVERIFY(log.contains("TargetPath in DB:"));
        QVERIFY(log.contains("TargetPath from Event:"));
        // The target id decides: the file lands in /live/, the stored path of L, and not in the
        // /elsewhere/ that the event names.
        QCOMPARE(fileRow(*m_Fixture, m_A.spaceId, "P"), QStringLiteral("P|/live/|Plan.txt|0|~|7|0"));
        auto rename = makeEvent<CEventFileRenamed>();
        // This time the source path is wrong, since O lies in /docs/. The rename still has to
        // succeed and only leave a message.
        setUpEvent(rename.get(), m_A.spaceId, "O", "D", "/wrong/", "other");
        rename->setNewFileName("o2");
        QVERIFY(m_Api->renameFile(rename.get()));
        QVERIFY(log.contains("Attempt to rename File"));
    }

    void faultSweeps()
    {
        auto event = makeEvent<CEventFileMovedAndRenamed>();
        setUpEvent(event.get(), m_A.spaceId, "P", "D", "/docs/", "Plan.txt");
        // A trashed target, a new name and creator type 6 are combined so that one call has to
        // write the place, the trash state and the counter, which gives the sweep more steps to
        // interrupt.
        event->setTargetParentGlobalID("AR");
        event->setNewName("p");
        event->setCreatorType(6);
        bool flag = false;
        bool result = false;
        int faults = 0;
        faultSweep(
            *m_Fixture, m_Api->dbConnection(), [&] { return m_Api->moveAndRenameFile(event.get(), flag); },
            result, faults);
        // Checks that fail inside the helper do not end this function, so it stops here before
        // reading values that may not have been filled.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(result);
        // P was live and AR is in the trash, so the completed move must have set the flag.
        QVERIFY(flag);
        // Guards against a sweep that passes because hardly any step was made to fail. As a lower
        // bound it still holds if the call gains statements.
        QVERIFY(faults >= 7);
    }
};

// The test needs an event loop class but no windows, so this form of main() also runs on machines
// without a display.
QTEST_GUILESS_MAIN(TestReceivedFileMove)
#include "tst_receivedfilemove.moc"
