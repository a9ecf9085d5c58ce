// Applying received undeletions and recoveries: a trashed file back into a
// folder under a name, the folders it needs out of the trash with it, and
// the NameConfirmed count. A restored row never doubles a live one.
#include "ReceivedTreeSupport.h"

#include "EventsAndMessages/CEventFileRecoveredFromTrash.h"
#include "EventsAndMessages/CEventFileUndeleted.h"

#include <QtTest>

using namespace DBAPITest;
using namespace ReceivedTreeTest;
using TestSupport::thrown;

namespace {

// Kept as text because it is pasted straight into the SQL of init().
const QString cOldTrashMs = QStringLiteral("1500000000000");

enum ECreator
{
    eOtherDevice,
    eThisDevice,
    eUserInterface
};

// eOtherDevice leaves the event as makeEvent() built it, so the other two are measured against
// that default. Each branch sets one field only: eThisDevice changes the creator's id,
// eUserInterface its type.
void setCreator(AEvent *event, int creator)
{
    if (creator == eThisDevice)
        event->setGlobalCreatorID(cThisDevice);
    if (creator == eUserInterface)
        event->setCreatorType(6);
}

} // namespace

// Every data row starts from the tree init() seeds, so rows can be added or reordered freely. A
// row lists only the file rows it expects to change; changed() lays them over the listing taken
// before the call, which means an unexpected change to any other row of the space fails the test
// too.
class TestReceivedUndelete : public QObject, private CReceivedTreeTest
{
    Q_OBJECT

private:
private slots:
    void initTestCase() { QVERIFY(open("receivedundelete")); }

    // QtTest runs this before each data row, not just before each function. The last argument 2
    // puts an entry in the trash. TWIN and TWIN2 share the path /twin, one trashed and one live,
    // and BONLY exists only in the second space.
    void init()
    {
        QVERIFY(seedSpaces(
            {
                dir("/", "a", "A"),
                file("/a/", "x", "AX", 2),
                file("/a/", "live", "AL"),
                dir("/a/", "sub", "AS"),
                dir("/", "b", "B"),
                file("/b/", "taken", "BT"),
                file("/", "top", "TOP"),
                dir("/", "old", "OLD", 2),
                dir("/old/", "in", "OLDIN", 2),
                file("/old/in/", "r", "R", 2),
                dir("/", "twin", "TWIN", 2),
                dir("/", "twin", "TWIN2"),
                file("/twin/", "q", "Q", 2),
            },
            {file("/", "only", "BONLY", 2)}));
        // The statement has no space filter, so BONLY in the second space gets the time as well.
        QVERIFY(m_Fixture->exec(
            QStringLiteral("UPDATE tbl_file SET TrashTime = %1 WHERE Flags & 2").arg(cOldTrashMs)));
        // AX starts at 1 so that the three outcomes differ: raised gives 2, kept gives 1, reset
        // gives 0. From 0, kept and reset would look the same.
        QVERIFY(m_Fixture->exec(QStringLiteral("UPDATE tbl_file SET NameConfirmed = 1 "
                                               "WHERE GlobalID IN ('AX', 'AL')")));
    }

    // In a changes row the fourth field is the flags, where 0 means the trash bit is gone, and the
    // last is NameConfirmed. An empty list demands that nothing changed. The expected text is the
    // returned bool, or the description of the exception if one was thrown.
    void untrashFile_data()
    {
        QTest::addColumn<QString>("globalID");
        QTest::addColumn<QString>("targetGlobalID");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<int>("creator");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("back where it was")
            << "AX"
            << "A"
            << "x" << int(eOtherDevice) << "true" << QStringList {"AX|/a/|x|0|~|~|1"};
        QTest::newRow("new name") << "AX"
                                  << "A"
                                  << "y" << int(eOtherDevice) << "true" << QStringList {"AX|/a/|y|0|~|~|1"};
        QTest::newRow("other folder")
            << "AX"
            << "B"
            << "x" << int(eOtherDevice) << "true" << QStringList {"AX|/b/|x|0|~|~|1"};
        QTest::newRow("other folder and name")
            << "AX"
            << "B"
            << "y" << int(eOtherDevice) << "true" << QStringList {"AX|/b/|y|0|~|~|1"};
        // A live file is no error: the call returns false without throwing and leaves the row
        // alone.
        QTest::newRow("not in the trash") << "AL"
                                          << "A"
                                          << "live" << int(eOtherDevice) << "false" << QStringList();
        // The user interface raises the count, here from 1 to 2.
        QTest::newRow("from the user interface")
            << "AX"
            << "A"
            << "x" << int(eUserInterface) << "true" << QStringList {"AX|/a/|x|0|~|~|2"};
        // An event that carries this device's own id sets the count from 1 to 0.
        QTest::newRow("back from the server")
            << "AX"
            << "A"
            << "x" << int(eThisDevice) << "true" << QStringList {"AX|/a/|x|0|~|~|0"};
        // R was not given a count in init(), so the count must stay at 0 and not drop below it. R
        // also leaves /old/in/ for the live folder A, so its trashed folders stay where they are.
        QTest::newRow("back from the server, count at 0")
            << "R"
            << "A"
            << "r" << int(eThisDevice) << "true" << QStringList {"R|/a/|r|0|~|~|0"};
        QTest::newRow("live file holds the place")
            << "AX"
            << "B"
            << "taken" << int(eOtherDevice)
            << "fs|Error: File /b/taken already exists. [{conn}]|File already "
               "exists in Database"
            << QStringList();
        // A folder blocks the name just as a file does, but is reported as the "dir" kind of
        // exception, not "fs".
        QTest::newRow("live folder holds the place")
            << "AX"
            << "A"
            << "sub" << int(eOtherDevice) << "dir|Error: Directory /a/sub already exists. [{conn}]"
            << QStringList();
        // The message shows /top, the place of the row found by its id, and not the /new/ the
        // event carries.
        QTest::newRow("target is a file") << "AX"
                                          << "TOP"
                                          << "x" << int(eOtherDevice)
                                          << "fs|Error: Directory /top is a file. [{conn}]|The specified "
                                             "Directory is a File in Database"
                                          << QStringList();
        // With no row for the target there is no stored path to show, so the message falls back on
        // the event's /new/.
        QTest::newRow("target unknown")
            << "AX"
            << "NOPE"
            << "x" << int(eOtherDevice)
            << "fs|Error: Path /new/ does not exists. [{conn}]|Path does not exist "
               "in Database"
            << QStringList();
        // The id exists, but in the other space, and the event names space A. It must count as
        // unknown, and the second space must stay as it was.
        QTest::newRow("file of another space")
            << "BONLY"
            << "A"
            << "x" << int(eOtherDevice)
            << "fs|Error: File /a/x does not exists. [{conn}]|File does not exist "
               "in Database"
            << QStringList();
        // OLDIN is in the trash too, yet this call must not restore it, because it is a folder.
        QTest::newRow("names a folder")
            << "OLDIN"
            << "A"
            << "x" << int(eOtherDevice)
            << "fs|Error: File /old/in is a directory. [{conn}]|The specified File "
               "is a Directory in Database"
            << QStringList();
    }
    void untrashFile()
    {
        QFETCH(QString, globalID);
        QFETCH(QString, targetGlobalID);
        QFETCH(QString, newName);
        QFETCH(int, creator);
        QFETCH(QString, expected);
        QFETCH(QStringList, changes);
        const QStringList before = files(*m_Fixture, m_A.spaceId);
        const QStringList beforeB = files(*m_Fixture, m_B.spaceId);
        auto event = makeEvent<CEventFileUndeleted>();
        setUpEvent(event.get(), m_A.spaceId, globalID, "A", "/a/", "x");
        event->setTargetParentGlobalID(targetGlobalID);
        // No seeded folder has this path. The rows that succeed land in /a/ or /b/, which shows
        // that the target's id decides the place.
        event->setNewPath("/new/");
        event->setNewName(newName);
        setCreator(event.get(), creator);
        bool result = false;
        // If the call throws, result keeps its false and e holds the exception; outcome() turns
        // the two into one text.
        auto e = thrown([&] { result = m_Api->untrashFile(event.get()); });
        QCOMPARE(outcome(e.get(), result), expected);
        QCOMPARE(files(*m_Fixture, m_A.spaceId), changed(before, changes));
        QCOMPARE(files(*m_Fixture, m_B.spaceId), beforeB);
        QVERIFY(!m_Api->dbConnection().isInTransaction());
    }

    void refusedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("separator") << "a/b";
        // The length is passed explicitly, since otherwise the text would end at the NUL and the
        // valid name "a" would be tested.
        QTest::newRow("nul") << QString::fromLatin1("a\0b", 3);
    }
    void refusedNames()
    {
        QFETCH(QString, name);
        const QStringList before = snapshot(*m_Fixture);
        auto undelete = makeEvent<CEventFileUndeleted>();
        setUpEvent(undelete.get(), m_A.spaceId, "AX", "A", "/a/", "x");
        undelete->setTargetParentGlobalID("B");
        undelete->setNewName(name);
        auto e = thrown([&] { m_Api->untrashFile(undelete.get()); });
        QVERIFY(e && describe(e.get(), conn()).startsWith(QLatin1String("fs|")));
        auto recover = makeEvent<CEventFileRecoveredFromTrash>();
        setUpEvent(recover.get(), m_A.spaceId, "R", "OLDIN", "/old/in/", name);
        // Both folders are in the trash and would come out with the file. The snapshot compared
        // below shows that a refused name leaves them there.
        recover->addTargetParentGlobalIDs({"OLD", "OLDIN"});
        e = thrown([&] { m_Api->recoverFile(recover.get()); });
        QVERIFY(e && describe(e.get(), conn()).startsWith(QLatin1String("fs|")));
        QCOMPARE(snapshot(*m_Fixture), before);
        QVERIFY(!m_Api->dbConnection().isInTransaction());
    }

    // Folders are listed from the outermost inwards. Only listed folders leave the trash, so a row
    // with none restores the file alone.
    void recoverFile_data()
    {
        QTest::addColumn<QString>("globalID");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("two folders from the trash")
            << "R" << QStringList {"OLD", "OLDIN"} << "r"
            << "true"
            << QStringList {
                   "OLD|/|old|1|~|4294967295|0", "OLDIN|/old/|in|1|~|4294967295|0", "R|/old/in/|r|0|~|~|0"};
        QTest::newRow("into a live folder under a new name") << "R" << QStringList {"B"} << "s"
                                                             << "true" << QStringList {"R|/b/|s|0|~|~|0"};
        // Without folders the file returns to the folder it lay in.
        QTest::newRow("no folders") << "R" << QStringList() << "r"
                                    << "true" << QStringList {"R|/old/in/|r|0|~|~|0"};
        // OLD is found before NOPE fails, so the empty change list also proves that OLD did not
        // stay restored.
        QTest::newRow("second folder unknown")
            << "R" << QStringList {"OLD", "NOPE"} << "r"
            << "fs|Error: Path /old/ does not exists. [{conn}]|Path does not exist "
               "in Database"
            << QStringList();
        QTest::newRow("folder is a file") << "R" << QStringList {"TOP"} << "r"
                                          << "fs|Error: Directory /top is a file. [{conn}]|The specified "
                                             "Directory is a File in Database"
                                          << QStringList();
        // A live folder took the trashed folder's place meanwhile.
        QTest::newRow("folder place taken")
            << "Q" << QStringList {"TWIN"} << "q"
            << "dir|Error: Directory /twin already exists. [{conn}]" << QStringList();
        QTest::newRow("file place taken") << "R" << QStringList {"B"} << "taken"
                                          << "fs|Error: File /b/taken already exists. [{conn}]|File already "
                                             "exists in Database"
                                          << QStringList();
    }
    void recoverFile()
    {
        QFETCH(QString, globalID);
        QFETCH(QStringList, folders);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QFETCH(QStringList, changes);
        const QStringList before = files(*m_Fixture, m_A.spaceId);
        auto event = makeEvent<CEventFileRecoveredFromTrash>();
        // The parent id is empty and /elsewhere/ does not exist, so a successful row can only have
        // found its place through the listed folders or the file's own row.
        setUpEvent(event.get(), m_A.spaceId, globalID, "", "/elsewhere/", name);
        event->addTargetParentGlobalIDs(folders);
        bool result = false;
        auto e = thrown([&] { result = m_Api->recoverFile(event.get()); });
        QCOMPARE(outcome(e.get(), result), expected);
        QCOMPARE(files(*m_Fixture, m_A.spaceId), changed(before, changes));
        QVERIFY(!m_Api->dbConnection().isInTransaction());
    }

    void recoverFileFaultSweep()
    {
        auto event = makeEvent<CEventFileRecoveredFromTrash>();
        setUpEvent(event.get(), m_A.spaceId, "R", "", "/old/in/", "r");
        event->addTargetParentGlobalIDs({"OLD", "OLDIN"});
        event->setCreatorType(6);
        bool result = false;
        int faults = 0;
        faultSweep(
            *m_Fixture, m_Api->dbConnection(), [&] { return m_Api->recoverFile(event.get()); }, result,
            faults);
        // A failed check inside a helper returns from the helper only, so the test has to stop
        // itself here.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(result);
        // The lower bound keeps the sweep from passing when it hardly interrupted anything.
        QVERIFY(faults >= 8);
    }

    // Changes folder, name and count in one call, so that the sweep crosses all three; type 6 is
    // the one that raises the count.
    void untrashFileFaultSweep()
    {
        auto event = makeEvent<CEventFileUndeleted>();
        setUpEvent(event.get(), m_A.spaceId, "AX", "A", "/a/", "x");
        event->setTargetParentGlobalID("B");
        event->setNewName("y");
        event->setCreatorType(6);
        bool result = false;
        int faults = 0;
        faultSweep(
            *m_Fixture, m_Api->dbConnection(), [&] { return m_Api->untrashFile(event.get()); }, result,
            faults);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(result);
        QVERIFY(faults >= 6);
    }
};

// Runs without a GUI application. The .moc include below is needed because the Q_OBJECT class is
// defined in a .cpp file.
QTEST_GUILESS_MAIN(TestReceivedUndelete)
#include "tst_receivedundelete.moc"
