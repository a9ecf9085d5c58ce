// Local renames: the rows they change (a folder's subtree only, byte for
// byte), the outgoing event they queue and hand back, the renames without an
// event, their errors and a fault sweep.
#include "LocalChangeSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBExceptions.h"

#include <QtTest>

using namespace DBAPITest;
using namespace LocalChangeTest;
using TestSupport::thrown;

namespace {

// The length is given because the constructor would otherwise stop at the zero byte: 5 characters,
// the zero and 4 more make 10. The creator passed to the API thus has bytes after a zero that must
// not reach the event.
const QByteArray cCreator("DEV-1\0tail", 10);
// What the event has to carry: the creator up to its zero byte.
const QString cCreatorText = QStringLiteral("DEV-1");

// The tree of the space under test. Beside /a/ lie /A/ and /ab/, and /a/
// holds a folder a of its own deeper down, so that a rewrite that is not
// byte-exact or not anchored at the start shows.
QList<SSeed> tree()
{
    // In a LIKE pattern _ matches any one character, so a_b would also hit aXb; the file q below
    // aXb shows it. /ab/ catches a comparison with /a that lacks the closing slash. Entries seeded
    // with 2 are trashed: they are not found by name, do not block a name and stay behind when
    // their folder is renamed.
    return {
        dir("/", "a", "a"),
        dir("/a/", "x", "ax"),
        dir("/a/x/", "a", "axa"),
        file("/a/x/a/", "f", "axaf"),
        file("/a/", "g", "ag"),
        file("/a/", "old", "aold", 2),
        dir("/", "A", "A"),
        file("/A/", "h", "Ah"),
        dir("/", "ab", "ab"),
        file("/ab/", "k", "abk"),
        file("/", "Report", "Report"),
        file("/", "taken", "taken"),
        dir("/", "gone", "gone", 2),
        file("/gone/", "m", "gonem", 2),
        dir("/", "e", "e"),
        dir("/", "a_b", "a_b"),
        file("/a_b/", "p", "a_bp"),
        dir("/", "aXb", "aXb"),
        file("/aXb/", "q", "aXbq"),
    };
}

// Another space with the same paths: never touched.
QList<SSeed> otherTree()
{
    // The path /a/x/ exists here too, so a rename of /a/ that did not filter by space would change
    // these rows.
    return {dir("/", "a", "Ba"), dir("/a/", "x", "Bax"), file("/a/x/", "f", "Baxf")};
}

// Text of one expected row, in the form fileRows() returns: row("ax", "/b/", "x", 1, 0) gives
// "ax|/b/|x|1|0|~". The fourth field is 1 for folders and 0 for files. renameWithoutEvent()
// replaces the fifth by position, so the order of the fields must not change.
QString row(const char *gid, const char *path, const char *name, unsigned int flags, unsigned int confirmed)
{
    return QStringLiteral("%1|%2|%3|%4|%5|~")
        .arg(QLatin1String(gid), QLatin1String(path), QLatin1String(name))
        .arg(flags)
        .arg(confirmed);
}

} // namespace

// QtTest runs the private slots in the order of their declaration and pairs a test with the
// function of the same name ending in _data.
class TestLocalRename : public QObject, private CLocalChangeTest
{
    Q_OBJECT

private:
    // Keeps the order of the global ids, as the result is compared with the event's list element
    // by element.
    QList<unsigned int> ids(const QStringList &gids) const
    {
        QList<unsigned int> out;
        for (const QString &gid : gids)
            out << m_A.fileId(gid.toLatin1());
        return out;
    }

private slots:
    void initTestCase() { QVERIFY(open("localrename")); }
    // Seeds both spaces before each row, so the renames of one row do not carry over into the
    // next.
    void init() { QVERIFY(seed(tree(), otherTree())); }
    void cleanupTestCase() { close(); }

    // The first changed row is the renamed entry's own.
    void rename_data()
    {
        // Rows without an error need at least one change, because both tests read the first one.
        // Rows with an error leave changes and content empty; the tests return before they use
        // them.
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QStringList>("content");
        QTest::addColumn<QString>("error");

        // Only the leading /a/ is replaced: the path /a/x/a/ of axaf becomes /b/x/a/, with the
        // second a kept. The trashed aold is not listed and keeps /a/. Content comes in the order
        // of the seeds, so ag follows the whole of x.
        QTest::newRow("folder with subtree")
            << true << "/"
            << "a"
            << "b"
            << QStringList {row("a", "/", "b", 1, 1), row("ax", "/b/", "x", 1, 0),
                   row("axa", "/b/x/", "a", 1, 0), row("axaf", "/b/x/a/", "f", 0, 0),
                   row("ag", "/b/", "g", 0, 0)}
            << QStringList {"ax", "axa", "axaf", "ag"} << QString();
        // The renamed folder lies at /a/x/a/, and the first a of that path belongs to another
        // folder. Only the last part may change, giving /a/x/z/.
        QTest::newRow("folder below a same-named one")
            << true << "/a/x/"
            << "a"
            << "z" << QStringList {row("axa", "/a/x/", "z", 1, 1), row("axaf", "/a/x/z/", "f", 0, 0)}
            << QStringList {"axaf"} << QString();
        // The new name repeats the parent's: /a/x/a/ becomes /a/a/a/, while g, directly in /a/,
        // stays where it is.
        QTest::newRow("folder inside a")
            << true << "/a/"
            << "x"
            << "a"
            << QStringList {row("ax", "/a/", "a", 1, 1), row("axa", "/a/a/", "a", 1, 0),
                   row("axaf", "/a/a/a/", "f", 0, 0)}
            << QStringList {"axa", "axaf"} << QString();
        // No other row is named AB, so a change of case alone is allowed, and the path of the file
        // below follows it. Compare the row further down where A is taken.
        QTest::newRow("folder, case only, name free")
            << true << "/"
            << "ab"
            << "AB" << QStringList {row("ab", "/", "AB", 1, 1), row("abk", "/AB/", "k", 0, 0)}
            << QStringList {"abk"} << QString();
        // The trashed folder gone does not hold its name. Its own row and that of its file stay as
        // they are, so two rows then share path and name.
        QTest::newRow("folder onto a trashed name")
            << true << "/"
            << "e"
            << "gone" << QStringList {row("e", "/", "gone", 1, 1)} << QStringList() << QString();
        // The entry's own row does not count as a conflict. The rename still raises the confirmed
        // count and queues an event that lists the content, although no path changes.
        QTest::newRow("folder to its own name")
            << true << "/"
            << "ab"
            << "ab" << QStringList {row("ab", "/", "ab", 1, 1)} << QStringList {"abk"} << QString();
        // Only p in /a_b/ moves to /c/. The row of q in /aXb/ must stay, which it would not if the
        // _ were used as a pattern.
        QTest::newRow("folder name with a LIKE wildcard")
            << true << "/"
            << "a_b"
            << "c" << QStringList {row("a_b", "/", "c", 1, 1), row("a_bp", "/c/", "p", 0, 0)}
            << QStringList {"a_bp"} << QString();
        QTest::newRow("file, case only")
            << false << "/"
            << "Report"
            << "report" << QStringList {row("Report", "/", "report", 0, 1)} << QStringList() << QString();
        QTest::newRow("file to its own name")
            << false << "/"
            << "taken"
            << "taken" << QStringList {row("taken", "/", "taken", 0, 1)} << QStringList() << QString();
        QTest::newRow("file in a folder onto a trashed name")
            << false << "/a/"
            << "g"
            << "old" << QStringList {row("ag", "/a/", "old", 0, 1)} << QStringList() << QString();

        // Unlike ab to AB above, another folder already has this exact name.
        QTest::newRow("folder, case only, other row holds it")
            << true << "/"
            << "a"
            << "A" << QStringList() << QStringList()
            << conn("CDBDirectoryExists|Error: Directory /A already exists. [%1]|-1/-1|");
        QTest::newRow("empty path") << true << ""
                                    << "a"
                                    << "b" << QStringList() << QStringList()
                                    << conn("CDBFileSystemException|Error splitting path . [%1]|-1/-1|");
        QTest::newRow("folder path missing")
            << true << "/nope/"
            << "x"
            << "y" << QStringList() << QStringList()
            << conn("CDBFileSystemException|Error: Path /nope/ does not exists. [%1]|-1/-1|"
                    "Path does not exist in Database");
        // Folder and file are both trashed here. The error names the path, which shows that the
        // folder is looked up before the entry.
        QTest::newRow("folder path in the trash")
            << false << "/gone/"
            << "m"
            << "n" << QStringList() << QStringList()
            << conn("CDBFileSystemException|Error: Path /gone/ does not exists. [%1]|-1/-1|"
                    "Path does not exist in Database");
        QTest::newRow("folder missing")
            << true << "/"
            << "zz"
            << "y" << QStringList() << QStringList()
            << conn("CDBFileSystemException|Error: Directory /zz does not exists. [%1]|-1/-1|"
                    "Directory does not exist in Database");
        // The error for a name of the other kind is worded from the side of the caller: a folder
        // rename says the new name "is a file", a file rename further down says it "is a
        // directory".
        QTest::newRow("folder onto a file")
            << true << "/"
            << "a"
            << "taken" << QStringList() << QStringList()
            << conn("CDBFileSystemException|Error: Directory /taken is a file. [%1]|-1/-1|"
                    "The specified Directory is a File in Database");
        QTest::newRow("folder onto a folder")
            << true << "/"
            << "a"
            << "ab" << QStringList() << QStringList()
            << conn("CDBDirectoryExists|Error: Directory /ab already exists. [%1]|-1/-1|");
        QTest::newRow("file onto a folder")
            << false << "/"
            << "taken"
            << "a" << QStringList() << QStringList()
            << conn("CDBFileSystemException|Error: File /a is a directory. [%1]|-1/-1|"
                    "The specified File is a Directory in Database");
        QTest::newRow("file missing")
            << false << "/"
            << "nope"
            << "x" << QStringList() << QStringList()
            << conn("CDBFileSystemException|Error: File /nope does not exists. [%1]|-1/-1|"
                    "File does not exist in Database");
        // The folder /a/ is live, so this time the error names the file and not the path.
        QTest::newRow("file in the trash")
            << false << "/a/"
            << "old"
            << "x" << QStringList() << QStringList()
            << conn("CDBFileSystemException|Error: File /a/old does not exists. [%1]|-1/-1|"
                    "File does not exist in Database");
        QTest::newRow("file onto a file")
            << false << "/"
            << "Report"
            << "taken" << QStringList() << QStringList()
            << conn("CDBFileSystemException|Error: File /taken already exists. [%1]|-1/-1|"
                    "File already exists in Database");
        // The same message as for a file renamed onto a folder, but here /a is the old name: the
        // kind of the source is checked too.
        QTest::newRow("file named by a folder")
            << false << "/"
            << "a"
            << "q" << QStringList() << QStringList()
            << conn("CDBFileSystemException|Error: File /a is a directory. [%1]|-1/-1|"
                    "The specified File is a Directory in Database");
    }

    // Runs one row with an event. What is read before the call serves as the basis for the
    // expected rows, or as the state a refused rename must leave untouched.
    void rename()
    {
        QFETCH(bool, isDir);
        QFETCH(QString, path);
        QFETCH(QString, oldName);
        QFETCH(QString, newName);
        QFETCH(QStringList, changes);
        QFETCH(QStringList, content);
        QFETCH(QString, error);

        const QStringList rowsA = fileRows(*m_Fixture, m_A.spaceId);
        const QStringList rowsB = fileRows(*m_Fixture, m_B.spaceId);
        const QStringList before = snapshot();
        QList<AEvent *> events;
        bool result = false;
        auto e = thrown([&] {
            result = isDir ? m_Api->renameDirectory(m_A.spaceId, path, oldName, newName, cCreator, events)
                           : m_Api->renameFile(m_A.spaceId, path, oldName, newName, cCreator, events);
        });
        // Checked before the branches, so it covers refused renames as well.
        QVERIFY(!m_Api->dbConnection().isInTransaction());
        QCOMPARE(fileRows(*m_Fixture, m_B.spaceId), rowsB);
        if (!error.isEmpty()) {
            QCOMPARE(describe(e.get()), error);
            QVERIFY(events.isEmpty());
            QCOMPARE(snapshot(), before);
            return;
        }
        QCOMPARE(describe(e.get()), QString());
        QVERIFY(result);
        QCOMPARE(fileRows(*m_Fixture, m_A.spaceId), changedRows(rowsA, changes));

        QCOMPARE(events.size(), 1);
        const unsigned int entryID = m_A.fileId(changes.first().section(QLatin1Char('|'), 0, 0).toLatin1());
        // Maps a parent path to the global id of its folder. It covers the non-root parents of the
        // rows that succeed; a new such row with another parent needs an entry here.
        const QHash<QString, QByteArray> folders {{"/a/", "a"}, {"/a/x/", "ax"}};
        const unsigned int parentID
            = path == QLatin1String("/") ? m_A.rootId : m_A.fileId(folders.value(path));
        QVERIFY(parentID != 0);
        const QStringList queued = eventOutRows(*m_Fixture);
        QCOMPARE(queued.size(), 1);
        // Everything after the event's id: the space and a 1. The id itself is read below and
        // compared with that of the event handed back.
        QCOMPARE(queued.first().section(QLatin1Char('|'), 1), QStringLiteral("%1|1").arg(m_A.spaceId));
        const unsigned int eventID = queued.first().section(QLatin1Char('|'), 0, 0).toUInt();

        // The event handed back and the one stored say the same.
        EventHolder stored = storedEvent(*m_Fixture, eventID);
        QVERIFY(stored);
        for (CEventsFile *event :
            {static_cast<CEventsFile *>(events.first()), dynamic_cast<CEventsFile *>(stored.get())}) {
            QVERIFY(event);
            QCOMPARE(int(event->getClassTypeID()), isDir ? 10 : 4);
            QCOMPARE(event->getLocalID(), entryID);
            QCOMPARE(event->getLocalParentID(), parentID);
            QCOMPARE(event->getSpaceID(), m_A.spaceId);
            QCOMPARE(event->getGlobalSpaceID(), QStringLiteral("GS-A"));
            QCOMPARE(event->getGlobalUserID(), cCreatorText);
            QCOMPARE(int(event->getCreatorType()), 2);
            QVERIFY(event->getFileInfo());
            // The file info keeps the old name, and the new one is a field of its own, so a reader
            // of the event gets both.
            QCOMPARE(event->getFileInfo()->getFilePath(), path);
            QCOMPARE(event->getFileInfo()->getFileName(), oldName);
            // The class type compared above decides which cast is valid; on a mismatch the
            // function has ended before this point.
            QCOMPARE(isDir ? static_cast<CEventFolderRenamed *>(event)->getNewFileName()
                           : static_cast<CEventFileRenamed *>(event)->getNewFileName(),
                newName);
        }
        QCOMPARE(events.first()->getEventID(), eventID);
        // The content list is compared on the event handed back only. It leaves out the renamed
        // folder itself.
        if (isDir)
            QCOMPARE(static_cast<CEventFolderRenamed *>(events.first())->getLocalFileIDs(), ids(content));
        releaseEvents(events);
    }

    // The same table without an event: the rows alone, NameConfirmed kept.
    void renameWithoutEvent_data() { rename_data(); }
    // Uses the overloads without creator and event list. Rows and errors must be the same as with
    // an event, apart from the confirmed count.
    void renameWithoutEvent()
    {
        QFETCH(bool, isDir);
        QFETCH(QString, path);
        QFETCH(QString, oldName);
        QFETCH(QString, newName);
        QFETCH(QStringList, changes);
        QFETCH(QString, error);

        const QStringList rowsA = fileRows(*m_Fixture, m_A.spaceId);
        const QStringList before = snapshot();
        bool result = false;
        auto e = thrown([&] {
            result = isDir ? m_Api->renameDirectory(m_A.spaceId, path, oldName, newName)
                           : m_Api->renameFile(m_A.spaceId, path, oldName, newName);
        });
        QVERIFY(!m_Api->dbConnection().isInTransaction());
        if (!error.isEmpty()) {
            QCOMPARE(describe(e.get()), error);
            QCOMPARE(snapshot(), before);
            return;
        }
        QCOMPARE(describe(e.get()), QString());
        QVERIFY(result);
        // Sets the fifth field of the renamed entry back to 0: "a|/|b|1|1|~" becomes
        // "a|/|b|1|0|~". The other rows of the table already expect 0 there.
        changes.first() = changes.first().section(QLatin1Char('|'), 0, 3) + QStringLiteral("|0|~");
        QCOMPARE(fileRows(*m_Fixture, m_A.spaceId), changedRows(rowsA, changes));
        QCOMPARE(eventOutRows(*m_Fixture), QStringList());
    }

    void unknownSpaceGivesEmptyGlobalID()
    {
        // An empty lookup must not stop the rename; the event just carries an empty global space
        // id. The lookup is set on the class and not on m_Api, so it stays empty until it is set
        // again. rename(), which expects GS-A, is declared before this test.
        CDBFileSystemAPI::setSpaceGlobalIDLookup(CDBFileSystemAPI::SpaceGlobalIDLookup());
        QList<AEvent *> events;
        QVERIFY(m_Api->renameFile(m_A.spaceId, "/", "taken", "given", cCreator, events));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first()->getGlobalSpaceID(), QString());
        releaseEvents(events);
    }

    void nonEmptyListChangesNothing()
    {
        const QStringList before = snapshot();
        // A file event in front of a folder rename: what counts is that the list is not empty, not
        // what it holds. The event stays with the caller, who releases it at the end.
        AEvent *held = new CEventFileRenamed();
        QList<AEvent *> events {held};
        auto e = thrown([&] { m_Api->renameDirectory(m_A.spaceId, "/", "a", "b", cCreator, events); });
        QVERIFY(e);
        QVERIFY(QString::fromLatin1(e->getExceptionMessage()).contains(QLatin1String("events.isEmpty()")));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first(), held);
        QCOMPARE(snapshot(), before);
        QVERIFY(!m_Api->dbConnection().isInTransaction());
        releaseEvents(events);
    }

    // Inside a caller's transaction the rename neither commits nor rolls back.
    void joinsCallersTransaction()
    {
        const QStringList before = snapshot();
        m_Api->dbConnection().startTransaction();
        QList<AEvent *> events;
        QVERIFY(m_Api->renameDirectory(m_A.spaceId, "/", "a", "b", cCreator, events));
        // Still open after a successful rename, so the commit is left to the caller. The rollback
        // then has to undo the rows and the queued event together.
        QVERIFY(m_Api->dbConnection().isInTransaction());
        m_Api->dbConnection().rollbackTransaction();
        // The events are objects in memory that a rollback does not reach, so they are released
        // here all the same.
        releaseEvents(events);
        QCOMPARE(snapshot(), before);
    }

    void faults()
    {
        // /a/ has four live rows below it but only three different paths, /a/, /a/x/ and /a/x/a/,
        // which fits the three path updates counted below.
        const int withEvent = faultSweep(
            *m_Api, [this] { return snapshot(); },
            [this](QList<AEvent *> &events) {
                m_Api->renameDirectory(m_A.spaceId, "/", "a", "b", cCreator, events);
            });
        // Three look-ups, the subtree's paths and ids, the rename, the
        // counter and the own-change row, three path updates, the queued event
        // and the commit.
        QCOMPARE(withEvent, 14);
        // The first sweep works on the same folder a, so the tree is seeded again by hand before
        // the second.
        init();
        const int withoutEvent = faultSweep(
            *m_Api, [this] { return snapshot(); },
            [this](QList<AEvent *> &) { m_Api->renameDirectory(m_A.spaceId, "/", "a", "b"); });
        // Four fewer than with an event, which fits the steps that serve the event alone: the
        // subtree's ids, the counter, the own-change row and the queued event.
        QCOMPARE(withoutEvent, 10);
    }
};

// No GUI application is needed. The moc output is included in this source file because the class
// with Q_OBJECT is defined here and not in a header.
QTEST_GUILESS_MAIN(TestLocalRename)
#include "tst_localrename.moc"
