// Applying received folder renames and moves: the folder's row, the live
// rows below it and the listed trashed rows below it follow, at their leading
// path segment only, byte for byte; a move into a trashed folder trashes the
// live subtree; cycles, folder events naming files, the space root, entries
// outside the folder and other spaces are refused or left alone.
#include "ReceivedTreeSupport.h"

#include "EventsAndMessages/CEventFolderMoved.h"
#include "EventsAndMessages/CEventFolderRenamed.h"
#include "dbapi/CQDateTimeConverter.h"

#include <QDateTime>
#include <QtTest>

using namespace DBAPITest;
using namespace ReceivedTreeTest;
using TestSupport::thrown;

namespace {
const QString cOld = QStringLiteral("1500000000000");
const QString cLiveDir = QStringLiteral("1|~|4294967295|0");
const QString cLiveFile = QStringLiteral("0|~|7|0");
const QString cTrashedFile = QStringLiteral("2|1500000000000|~|0");
const QString cTrashedDir = QStringLiteral("3|1500000000000|~|0");

QString row(const QString &globalID, const QString &path, const QString &name, const QString &rest)
{
    return QStringList {globalID, path, name, rest}.join(QLatin1Char('|'));
}
} // namespace

class TestReceivedFolderMove : public QObject, private CReceivedTreeTest
{
    Q_OBJECT

private:
    QString m_RootA;

    // op: rename, move or both.
    EventPtr<CEventsFile> makeFolderEvent(const QString &op, const QString &globalID,
        const QString &parentGlobalID, const QString &targetGlobalID, const QString &newName,
        const QStringList &listed)
    {
        CEventsFile *event = nullptr;
        if (op == QLatin1String("rename")) {
            auto *rename = new CEventFolderRenamed();
            rename->setNewFileName(newName);
            rename->getGlobalFileIDs() = listed;
            event = rename;
        } else {
            CEventFolderMoved *move = nullptr;
            if (op == QLatin1String("both")) {
                auto *both = new CEventFolderMovedAndRenamed();
                both->setNewName(newName);
                move = both;
            } else {
                move = new CEventFolderMoved();
            }
            move->setTargetParentGlobalID(targetGlobalID);
            move->setNewPath(QStringLiteral("/new/"));
            move->getGlobalFileIDs() = listed;
            event = move;
        }
        EventPtr<CEventsFile> owned(event);
        setUpEvent(event, m_A.spaceId, globalID,
            parentGlobalID == QLatin1String("{root}") ? m_RootA : parentGlobalID, QStringLiteral("/docs/"),
            QStringLiteral("old"));
        return owned;
    }
    bool apply(CEventsFile *event)
    {
        if (auto *both = dynamic_cast<CEventFolderMovedAndRenamed *>(event))
            return m_Api->moveAndRenameDirectory(both);
        if (auto *move = dynamic_cast<CEventFolderMoved *>(event))
            return m_Api->moveDirectory(move);
        return m_Api->renameDirectory(static_cast<CEventFolderRenamed *>(event));
    }

private slots:
    void initTestCase() { QVERIFY(open("receivedfoldermove")); }

    void init()
    {
        QVERIFY(seedSpaces(
            {
                dir("/", "docs", "D"),
                dir("/docs/", "old", "O"),
                dir("/docs/old/", "2019", "O19"),
                file("/docs/old/2019/", "r", "O19R"),
                file("/docs/old/2019/", "t", "O19T", 2),
                file("/docs/old/", "f", "OF"),
                file("/docs/", "other", "DOTHER"),
                dir("/docs/", "taken", "DTAKEN"),
                dir("/docs/", "bin", "DB", 2),
                file("/docs/bin/", "x", "DBX", 2),
                file("/docs/BIN/", "q", "DBQ", 2),
                dir("/", "usr", "U"),
                dir("/usr/", "bin", "UB"),
                file("/usr/bin/", "ls", "UBL"),
                dir("/", "archive", "AR", 2),
                dir("/", "live", "L"),
                file("/live/", "lf", "LF"),
                dir("/", "x", "X"),
                dir("/x/", "y", "XY"),
                file("/x/y/", "z", "XYZ"),
                dir("/", "a", "A"),
                dir("/a/", "a", "AA"),
                file("/a/a/", "k", "AAK"),
            },
            {dir("/", "bdir", "BD"), file("/bdir/", "brow", "BROW")}));
        m_RootA = m_Fixture
                      ->rows(QStringLiteral("SELECT GlobalID FROM tbl_file WHERE SpaceID = %1 AND Path = ''")
                                 .arg(m_A.spaceId))
                      .value(0);
        QVERIFY(
            m_Fixture->exec(QStringLiteral("UPDATE tbl_file SET TrashTime = %1 WHERE Flags & 2").arg(cOld)));
        QVERIFY(m_Fixture->exec(QStringLiteral(
            "UPDATE tbl_file SET CurrentVersionInFSID = IF(Flags & 1, 4294967295, 7) WHERE NOT Flags & 2")));
    }

    void apply_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("globalID");
        QTest::addColumn<QString>("parentGlobalID");
        QTest::addColumn<QString>("targetGlobalID");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("changes");

        // A listed trashed row below follows; a listed live row below is
        // not touched twice; a listed row elsewhere and one of another space
        // are left alone.
        QTest::newRow("rename a live folder")
            << "rename"
            << "O"
            << "D"
            << ""
            << "new" << QStringList {"O19T", "OF", "UBL", "BROW", "NOPE"} << "true"
            << QStringList {row("O", "/docs/", "new", cLiveDir), row("O19", "/docs/new/", "2019", cLiveDir),
                   row("O19R", "/docs/new/2019/", "r", cLiveFile),
                   row("O19T", "/docs/new/2019/", "t", cTrashedFile),
                   row("OF", "/docs/new/", "f", cLiveFile)};
        QTest::newRow("rename, letter case only")
            << "rename"
            << "O"
            << "D"
            << ""
            << "Old" << QStringList() << "true"
            << QStringList {row("O", "/docs/", "Old", cLiveDir), row("O19", "/docs/Old/", "2019", cLiveDir),
                   row("O19R", "/docs/Old/2019/", "r", cLiveFile), row("OF", "/docs/Old/", "f", cLiveFile)};
        QTest::newRow("rename onto a live file")
            << "rename"
            << "O"
            << "D"
            << ""
            << "other" << QStringList()
            << "fs|Error: File /docs/other already exists. [{conn}]|File already exists in Database"
            << QStringList();
        QTest::newRow("rename onto a live folder")
            << "rename"
            << "O"
            << "D"
            << ""
            << "taken" << QStringList() << "dir|Error: Directory /docs/taken already exists. [{conn}]"
            << QStringList();
        // Only rows below the folder itself, byte for byte: /usr/bin/ and
        // /docs/BIN/ are other folders.
        QTest::newRow("rename a trashed folder")
            << "rename"
            << "DB"
            << "D"
            << ""
            << "sbin" << QStringList {"DBX", "UBL", "DBQ", "NOPE"} << "true"
            << QStringList {
                   row("DB", "/docs/", "sbin", cTrashedDir), row("DBX", "/docs/sbin/", "x", cTrashedFile)};
        QTest::newRow("rename to dot dot") << "rename"
                                           << "O"
                                           << "D"
                                           << ""
                                           << ".." << QStringList() << "refused" << QStringList();
        QTest::newRow("rename the space root") << "rename"
                                               << "{root}"
                                               << "{root}"
                                               << ""
                                               << "r" << QStringList()
                                               << "fs|Error: Directory / is the space root. [{conn}]|The "
                                                  "space root cannot be changed by an event"
                                               << QStringList();
        QTest::newRow("rename names a file") << "rename"
                                             << "DOTHER"
                                             << "D"
                                             << ""
                                             << "n" << QStringList()
                                             << "fs|Error: Directory /docs/other is a file. [{conn}]|The "
                                                "specified Directory is a File in Database"
                                             << QStringList();
        QTest::newRow("rename, folder of another space")
            << "rename"
            << "BD"
            << "D"
            << ""
            << "n" << QStringList()
            << "fs|Error: File /docs/old does not exists. [{conn}]|File does not exist in Database"
            << QStringList();

        QTest::newRow("move into a live folder")
            << "move"
            << "O"
            << "D"
            << "L"
            << "" << QStringList {"O19T"} << "true"
            << QStringList {row("O", "/live/", "old", cLiveDir), row("O19", "/live/old/", "2019", cLiveDir),
                   row("O19R", "/live/old/2019/", "r", cLiveFile),
                   row("O19T", "/live/old/2019/", "t", cTrashedFile),
                   row("OF", "/live/old/", "f", cLiveFile)};
        QTest::newRow("move into a trashed folder")
            << "move"
            << "O"
            << "D"
            << "AR"
            << "" << QStringList {"O19T"} << "true"
            << QStringList {row("O", "/archive/", "old", "3|{now}|~|0"),
                   row("O19", "/archive/old/", "2019", "3|{now}|~|0"),
                   row("O19R", "/archive/old/2019/", "r", "2|{now}|~|0"),
                   row("O19T", "/archive/old/2019/", "t", cTrashedFile),
                   row("OF", "/archive/old/", "f", "2|{now}|~|0")};
        QTest::newRow("move a trashed folder into a live one")
            << "move"
            << "DB"
            << "D"
            << "L"
            << "" << QStringList {"DBX"} << "true"
            << QStringList {
                   row("DB", "/live/", "bin", cTrashedDir), row("DBX", "/live/bin/", "x", cTrashedFile)};
        QTest::newRow("move from the space root")
            << "move"
            << "X"
            << "{root}"
            << "A"
            << "" << QStringList() << "true"
            << QStringList {row("X", "/a/", "x", cLiveDir), row("XY", "/a/x/", "y", cLiveDir),
                   row("XYZ", "/a/x/y/", "z", cLiveFile)};
        QTest::newRow("move into its own subtree") << "move"
                                                   << "O"
                                                   << "D"
                                                   << "O19"
                                                   << "" << QStringList()
                                                   << "fs|Error: Directory /docs/old cannot be moved into "
                                                      "its own subtree /docs/old/2019/. [{conn}]|Target "
                                                      "lies inside the moved Directory"
                                                   << QStringList();
        QTest::newRow("move into itself") << "move"
                                          << "O"
                                          << "D"
                                          << "O"
                                          << "" << QStringList()
                                          << "fs|Error: Directory /docs/old cannot be moved into its own "
                                             "subtree /docs/old/. [{conn}]|Target lies "
                                             "inside the moved Directory"
                                          << QStringList();
        QTest::newRow("move, target of another space")
            << "move"
            << "O"
            << "D"
            << "BD"
            << "" << QStringList()
            << "fs|Error: Path /new/ does not exists. [{conn}]|Path does not exist in Database"
            << QStringList();
        QTest::newRow("move, target is a file") << "move"
                                                << "O"
                                                << "D"
                                                << "LF"
                                                << "" << QStringList()
                                                << "fs|Error: Directory /live/lf is a file. [{conn}]|The "
                                                   "specified Directory is a File in Database"
                                                << QStringList();

        QTest::newRow("move and rename")
            << "both"
            << "O"
            << "D"
            << "L"
            << "Q2" << QStringList {"O19T"} << "true"
            << QStringList {row("O", "/live/", "Q2", cLiveDir), row("O19", "/live/Q2/", "2019", cLiveDir),
                   row("O19R", "/live/Q2/2019/", "r", cLiveFile),
                   row("O19T", "/live/Q2/2019/", "t", cTrashedFile), row("OF", "/live/Q2/", "f", cLiveFile)};
        // The leading /a/a/ is replaced, not the first /a/.
        QTest::newRow("move and rename below a same-named folder")
            << "both"
            << "AA"
            << "A"
            << "L"
            << "b" << QStringList() << "true"
            << QStringList {row("AA", "/live/", "b", cLiveDir), row("AAK", "/live/b/", "k", cLiveFile)};
        QTest::newRow("move and rename onto a live name")
            << "both"
            << "O"
            << "D"
            << "L"
            << "lf" << QStringList()
            << "fs|Error: File /live/lf already exists. [{conn}]|File already exists in Database"
            << QStringList();
        QTest::newRow("move and rename to a name with a separator")
            << "both"
            << "O"
            << "D"
            << "L"
            << "a/b" << QStringList() << "refused" << QStringList();
    }
    void apply()
    {
        QFETCH(QString, op);
        QFETCH(QString, globalID);
        QFETCH(QString, parentGlobalID);
        QFETCH(QString, targetGlobalID);
        QFETCH(QString, newName);
        QFETCH(QStringList, listed);
        QFETCH(QString, expected);
        QFETCH(QStringList, changes);
        if (globalID == QLatin1String("{root}"))
            globalID = m_RootA;
        const QStringList before = files(*m_Fixture, m_A.spaceId);
        const QStringList beforeB = files(*m_Fixture, m_B.spaceId);
        EventPtr<CEventsFile> event
            = makeFolderEvent(op, globalID, parentGlobalID, targetGlobalID, newName, listed);
        bool result = false;
        const double from = CQDateTimeConverter::convertQDateTimeToDouble(QDateTime::currentDateTimeUtc());
        auto e = thrown([&] { result = apply(event.get()); });
        const double to = CQDateTimeConverter::convertQDateTimeToDouble(QDateTime::currentDateTimeUtc());
        QString outcome = e ? describe(e.get(), conn()) : QString::fromLatin1(result ? "true" : "false");
        if (expected == QLatin1String("refused") && outcome.startsWith(QLatin1String("fs|Error: Name ")))
            outcome = expected;
        QCOMPARE(outcome, expected);
        QCOMPARE(nowMasked(files(*m_Fixture, m_A.spaceId), from, to), changed(before, changes));
        QCOMPARE(files(*m_Fixture, m_B.spaceId), beforeB);
        QVERIFY(!m_Api->dbConnection().isInTransaction());
    }

    void nameConfirmed_data()
    {
        QTest::addColumn<QString>("creatorID");
        QTest::addColumn<int>("creatorType");
        QTest::addColumn<int>("after");
        QTest::newRow("user interface") << cOtherDevice << 6 << 2;
        QTest::newRow("this device") << cThisDevice << 0 << 0;
        QTest::newRow("other device") << cOtherDevice << 0 << 1;
    }
    void nameConfirmed()
    {
        QFETCH(QString, creatorID);
        QFETCH(int, creatorType);
        QFETCH(int, after);
        QVERIFY(m_Fixture->exec(
            QStringLiteral("UPDATE tbl_file SET NameConfirmed = 1 WHERE ID = %1").arg(m_A.fileId("O"))));
        EventPtr<CEventsFile> event = makeFolderEvent("move", "O", "D", "L", QString(), {});
        event->setGlobalCreatorID(creatorID);
        event->setCreatorType(uchar(creatorType));
        QVERIFY(apply(event.get()));
        QCOMPARE(fileRow(*m_Fixture, m_A.spaceId, "O").section('|', 6, 6).toInt(), after);
        // The rows below keep theirs.
        QCOMPARE(fileRow(*m_Fixture, m_A.spaceId, "OF").section('|', 6, 6).toInt(), 0);
    }

    void faultSweep_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("targetGlobalID");
        QTest::newRow("rename") << "rename"
                                << "";
        QTest::newRow("move into the trash") << "move"
                                             << "AR";
        QTest::newRow("move and rename") << "both"
                                         << "L";
    }
    void faultSweep()
    {
        QFETCH(QString, op);
        QFETCH(QString, targetGlobalID);
        EventPtr<CEventsFile> event = makeFolderEvent(op, "O", "D", targetGlobalID, "n", {"O19T"});
        event->setCreatorType(6);
        bool result = false;
        int faults = 0;
        ReceivedTreeTest::faultSweep(
            *m_Fixture, m_Api->dbConnection(), [&] { return apply(event.get()); }, result, faults);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(result);
        QVERIFY(faults >= 9);
    }
};

QTEST_GUILESS_MAIN(TestReceivedFolderMove)
#include "tst_receivedfoldermove.moc"
