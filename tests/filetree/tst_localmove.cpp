// Local moves, with and without a new name: the rows they change (a folder's
// live subtree only, its leading part byte for byte), the outgoing event
// they queue and hand back, the refusal of a move into the folder's own
// subtree, their errors and a fault sweep.
#include "LocalChangeSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBExceptions.h"

#include <QtTest>

using namespace DBAPITest;
using namespace LocalChangeTest;
using TestSupport::thrown;

namespace {

// Both the event handed back and the stored one must return this text from getGlobalUserID().
const QByteArray cCreator("DEV-1");

// The values index classTypes in move(), so their order is fixed: eFileMove is 0 and picks class
// type 6, eFolderMove 1 picks 11, eFileMoveRename 2 picks 7 and eFolderMoveRename 3 picks 12. A
// new kind also needs its own case in call(), whose default branch takes whatever is not named
// there.
enum EKind
{
    eFileMove,
    eFolderMove,
    eFileMoveRename,
    eFolderMoveRename
};

// Entries seeded with a last argument of 2 count as trashed: the API reports them as missing and
// leaves them behind when their folder moves. The names overlap on purpose for the path rewrite:
// /x/ recurs inside /a/x/, a recurs below itself as /a/x/a/, and /A/ differs from /a/ only in
// case. Changing an entry can take away what a row of move_data() relies on.
QList<SSeed> tree()
{
    return {
        dir("/", "reports", "r"),
        dir("/reports/", "Q1", "rq"),
        dir("/reports/Q1/", "mails", "rqm"),
        file("/reports/Q1/mails/", "m.eml", "rqmm"),
        file("/reports/Q1/", "old", "rqo", 2),
        file("/reports/", "sum.txt", "rs"),
        dir("/", "archive", "ar"),
        dir("/archive/", "2019", "ar19"),
        file("/archive/2019/", "r.txt", "ar19r"),
        dir("/archive/", "Q1", "arq"),
        file("/archive/", "sum.txt", "ars"),
        dir("/", "trash", "tr", 2),
        dir("/", "x", "x"),
        dir("/x/", "y", "xy"),
        file("/x/y/", "z", "xyz"),
        dir("/", "a", "a"),
        dir("/a/", "x", "ax"),
        dir("/a/x/", "a", "axa"),
        file("/a/x/a/", "f", "axaf"),
        dir("/", "A", "A"),
        file("/A/", "h", "Ah"),
    };
}

// Builds the text of one expected file row: global id, path, name, a folder mark (1 for folders, 0
// for files), the confirmed count and a closing ~. For example row("rq", "/archive/2019/", "Q1",
// 1, 1) gives "rq|/archive/2019/|Q1|1|1|~". It has to match what fileRows() returns character for
// character, and move() reads the global id back from the first field.
QString row(const char *gid, const char *path, const char *name, unsigned int flags, unsigned int confirmed)
{
    return QStringLiteral("%1|%2|%3|%4|%5|~")
        .arg(QLatin1String(gid), QLatin1String(path), QLatin1String(name))
        .arg(flags)
        .arg(confirmed);
}

} // namespace

// QObject has to stay the first base because moc requires it. The private base supplies the API,
// the fixture and the two spaces m_A and m_B.
class TestLocalMove : public QObject, private CLocalChangeTest
{
    Q_OBJECT

private:
    // Turns a global id from the table into the local id in space A. The root has no seed and so
    // no global id, which is why the empty string stands for it.
    unsigned int idOf(const QString &gid) const
    {
        return gid.isEmpty() ? m_A.rootId : m_A.fileId(gid.toLatin1());
    }

    // Maps a table row to one of four API calls. The argument order differs: the plain moves take
    // both paths and then the name, the renaming ones take source path, source name, target path,
    // target name. All are strings, so a swapped pair still compiles. A plain move ignores
    // targetName.
    bool call(int kind, const QString &sourcePath, const QString &sourceName, const QString &targetPath,
        const QString &targetName, QList<AEvent *> &events)
    {
        switch (kind) {
        case eFileMove:
            return m_Api->moveFile(m_A.spaceId, sourcePath, targetPath, sourceName, cCreator, events);
        case eFolderMove:
            return m_Api->moveDirectory(m_A.spaceId, sourcePath, targetPath, sourceName, cCreator, events);
        case eFileMoveRename:
            return m_Api->moveAndRenameFile(
                m_A.spaceId, sourcePath, sourceName, targetPath, targetName, cCreator, events);
        default:
            return m_Api->moveAndRenameDirectory(
                m_A.spaceId, sourcePath, sourceName, targetPath, targetName, cCreator, events);
        }
    }

private slots:
    // Runs once for the whole class, while init() seeds anew for what follows.
    void initTestCase() { QVERIFY(open("localmove")); }
    // QtTest calls this before each data row as well as before each test function, so a row never
    // sees the moves of the one before it.
    void init()
    {
        // The second list puts folders with the same paths into the other space under their own
        // global ids. A statement that forgot to filter by space would change those rows, and
        // move() compares them after the call.
        QVERIFY(seed(
            tree(), {dir("/", "reports", "Br"), dir("/reports/", "Q1", "Brq"), dir("/", "archive", "Bar")}));
    }
    void cleanupTestCase() { close(); }

    // The first changed row is the moved entry's own; the parents are given
    // by global id ("" for the root).
    void move_data()
    {
        // The values of a row must be streamed in the order of these columns. An empty error means
        // the move has to succeed. Rows with an error leave the parents and lists empty, since
        // move() returns before it uses them; there "" does not mean the root.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("sourcePath");
        QTest::addColumn<QString>("sourceName");
        QTest::addColumn<QString>("targetPath");
        QTest::addColumn<QString>("targetName");
        QTest::addColumn<QString>("sourceParent");
        QTest::addColumn<QString>("targetParent");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QStringList>("content");
        QTest::addColumn<QString>("error");

        // The leading /reports/Q1/ becomes /archive/2019/Q1/, so m.eml goes from
        // /reports/Q1/mails/ to /archive/2019/Q1/mails/. Only the moved folder's confirmed count
        // rises to 1, its content stays at 0. The trashed rqo is listed nowhere and must therefore
        // keep /reports/Q1/ as its path.
        QTest::newRow("folder") << int(eFolderMove) << "/reports/"
                                << "Q1"
                                << "/archive/2019/"
                                << "Q1"
                                << "r"
                                << "ar19"
                                << QStringList {row("rq", "/archive/2019/", "Q1", 1, 1),
                                       row("rqm", "/archive/2019/Q1/", "mails", 1, 0),
                                       row("rqmm", "/archive/2019/Q1/mails/", "m.eml", 0, 0)}
                                << QStringList {"rqm", "rqmm"} << QString();
        // The new name shows up twice: as the name of the moved row and as a part of the paths
        // below it, so mails lands in /archive/2019/Q2/.
        QTest::newRow("folder with a new name") << int(eFolderMoveRename) << "/reports/"
                                                << "Q1"
                                                << "/archive/2019/"
                                                << "Q2"
                                                << "r"
                                                << "ar19"
                                                << QStringList {row("rq", "/archive/2019/", "Q2", 1, 1),
                                                       row("rqm", "/archive/2019/Q2/", "mails", 1, 0),
                                                       row("rqmm", "/archive/2019/Q2/mails/", "m.eml", 0, 0)}
                                                << QStringList {"rqm", "rqmm"} << QString();
        // /x/ also occurs in the middle of /a/x/, the path of axa. That row is not listed, so a
        // replacement not tied to the start of the path would fail here.
        QTest::newRow("folder out of the root")
            << int(eFolderMove) << "/"
            << "x"
            << "/archive/"
            << "x"
            << ""
            << "ar"
            << QStringList {row("x", "/archive/", "x", 1, 1), row("xy", "/archive/x/", "y", 1, 0),
                   row("xyz", "/archive/x/y/", "z", 0, 0)}
            << QStringList {"xy", "xyz"} << QString();
        // Here the new leading part is shorter than the old one: /archive/2019/ shrinks to /2019/.
        // The siblings left in /archive/ keep their paths.
        QTest::newRow("folder into the root")
            << int(eFolderMove) << "/archive/"
            << "2019"
            << "/"
            << "2019"
            << "ar"
            << "" << QStringList {row("ar19", "/", "2019", 1, 1), row("ar19r", "/2019/", "r.txt", 0, 0)}
            << QStringList {"ar19r"} << QString();
        // The path /a/x/a/ of axaf must become /A/a/x/a/. Replacing /a/ wherever it occurs would
        // give /A/a/x/A/a/. A comparison that ignores case would take the target /A/ for the moved
        // folder itself, or drag the file h along with it.
        QTest::newRow("folder beside one differing in case only")
            << int(eFolderMove) << "/"
            << "a"
            << "/A/"
            << "a"
            << ""
            << "A"
            << QStringList {row("a", "/A/", "a", 1, 1), row("ax", "/A/a/", "x", 1, 0),
                   row("axa", "/A/a/x/", "a", 1, 0), row("axaf", "/A/a/x/a/", "f", 0, 0)}
            << QStringList {"ax", "axa", "axaf"} << QString();
        QTest::newRow("folder without live content")
            << int(eFolderMove) << "/a/x/"
            << "a"
            << "/A/"
            << "a"
            << "ax"
            << "A" << QStringList {row("axa", "/A/", "a", 1, 1), row("axaf", "/A/a/", "f", 0, 0)}
            << QStringList {"axaf"} << QString();
        // A file has no content list; move() compares that list for folders only.
        QTest::newRow("file") << int(eFileMove) << "/reports/"
                              << "sum.txt"
                              << "/x/"
                              << "sum.txt"
                              << "r"
                              << "x" << QStringList {row("rs", "/x/", "sum.txt", 0, 1)} << QStringList()
                              << QString();
        // /archive/ already holds a sum.txt, so this move succeeds only because the check for a
        // taken name uses the new name. The plain move to the same folder is refused further down.
        QTest::newRow("file with a new name")
            << int(eFileMoveRename) << "/reports/"
            << "sum.txt"
            << "/archive/"
            << "total.txt"
            << "r"
            << "ar" << QStringList {row("rs", "/archive/", "total.txt", 0, 1)} << QStringList() << QString();

        // conn() has to fill %1 first, because arg() replaces the lowest-numbered markers that are
        // left. Then cycle.arg("/a", "/a/x/") puts the moved folder into %2, without a closing
        // slash, and the target path into %3, with one.
        const QString cycle = conn("CDBFileSystemException|Error: Directory %2 cannot be moved into its own "
                                   "subtree %3. [%1]|-1/-1|Target lies inside the moved Directory");
        QTest::newRow("folder into its own subtree")
            << int(eFolderMove) << "/"
            << "a"
            << "/a/x/"
            << "a"
            << ""
            << "" << QStringList() << QStringList() << cycle.arg("/a", "/a/x/");
        // The target is the moved folder itself, not something below it. The name b is free in
        // /a/, so the refusal comes from the path and a new name does not get round it.
        QTest::newRow("folder into itself, renamed")
            << int(eFolderMoveRename) << "/"
            << "a"
            << "/a/"
            << "b"
            << ""
            << "" << QStringList() << QStringList() << cycle.arg("/a", "/a/");
        // The same refusal for a folder that does not lie in the root: /a/x/ is the leading part
        // of /a/x/a/.
        QTest::newRow("folder into its own subtree, deeper")
            << int(eFolderMove) << "/a/"
            << "x"
            << "/a/x/a/"
            << "x"
            << ""
            << "" << QStringList() << QStringList() << cycle.arg("/a/x", "/a/x/a/");
        // A trashed target folder gives the same error as a path that was never there.
        QTest::newRow("target folder in the trash")
            << int(eFileMove) << "/reports/"
            << "sum.txt"
            << "/trash/"
            << "sum.txt"
            << ""
            << "" << QStringList() << QStringList()
            << conn("CDBFileSystemException|Error: Path /trash/ does not exists. [%1]|-1/-1|"
                    "Path does not exist in Database");
        QTest::newRow("file name taken in the target")
            << int(eFileMove) << "/reports/"
            << "sum.txt"
            << "/archive/"
            << "sum.txt"
            << ""
            << "" << QStringList() << QStringList()
            << conn("CDBFileSystemException|Error: File /archive/sum.txt already exists. [%1]|-1/-1|"
                    "File already exists in Database");
        // Folders report a taken name with an exception class of their own and an empty last
        // field, unlike files in the row above.
        QTest::newRow("folder name taken in the target")
            << int(eFolderMove) << "/reports/"
            << "Q1"
            << "/archive/"
            << "Q1"
            << ""
            << "" << QStringList() << QStringList()
            << conn("CDBDirectoryExists|Error: Directory /archive/Q1 already exists. [%1]|-1/-1|");
        // A move to the place where the entry already lies is an error, not a silent success: the
        // entry's own row counts as holding the name. A rename to the same name, in contrast, goes
        // through.
        QTest::newRow("file into its own folder")
            << int(eFileMove) << "/reports/"
            << "sum.txt"
            << "/reports/"
            << "sum.txt"
            << ""
            << "" << QStringList() << QStringList()
            << conn("CDBFileSystemException|Error: File /reports/sum.txt already exists. [%1]|-1/-1|"
                    "File already exists in Database");
        QTest::newRow("folder into its own folder")
            << int(eFolderMove) << "/"
            << "x"
            << "/"
            << "x"
            << ""
            << "" << QStringList() << QStringList()
            << conn("CDBDirectoryExists|Error: Directory /x already exists. [%1]|-1/-1|");
        // 2019 is a folder, so the file move reports the kind of the entry in the way instead of
        // "already exists".
        QTest::newRow("renamed onto a name of the other kind")
            << int(eFileMoveRename) << "/reports/"
            << "sum.txt"
            << "/archive/"
            << "2019"
            << ""
            << "" << QStringList() << QStringList()
            << conn("CDBFileSystemException|Error: File /archive/2019 is a directory. [%1]|-1/-1|"
                    "The specified File is a Directory in Database");
        // An empty path already fails when it is split, before it could be reported as a missing
        // path. The next row checks the same for the target.
        QTest::newRow("source path empty")
            << int(eFileMove) << ""
            << "sum.txt"
            << "/x/"
            << "sum.txt"
            << ""
            << "" << QStringList() << QStringList()
            << conn("CDBFileSystemException|Error splitting path . [%1]|-1/-1|");
        QTest::newRow("target path empty")
            << int(eFolderMove) << "/reports/"
            << "Q1"
            << ""
            << "Q1"
            << ""
            << "" << QStringList() << QStringList()
            << conn("CDBFileSystemException|Error splitting path . [%1]|-1/-1|");
        // The target /x/ exists, so the error can only come from the source path.
        QTest::newRow("source folder missing")
            << int(eFolderMove) << "/nope/"
            << "Q1"
            << "/x/"
            << "Q1"
            << ""
            << "" << QStringList() << QStringList()
            << conn("CDBFileSystemException|Error: Path /nope/ does not exists. [%1]|-1/-1|"
                    "Path does not exist in Database");
        QTest::newRow("folder missing")
            << int(eFolderMoveRename) << "/reports/"
            << "zz"
            << "/x/"
            << "q"
            << ""
            << "" << QStringList() << QStringList()
            << conn("CDBFileSystemException|Error: Directory /reports/zz does not exists. [%1]|-1/-1|"
                    "Directory does not exist in Database");
        // The folder /reports/Q1/ is live, so the path is found and the error names the trashed
        // file.
        QTest::newRow("file in the trash")
            << int(eFileMove) << "/reports/Q1/"
            << "old"
            << "/x/"
            << "old"
            << ""
            << "" << QStringList() << QStringList()
            << conn("CDBFileSystemException|Error: File /reports/Q1/old does not exists. [%1]|-1/-1|"
                    "File does not exist in Database");
    }

    // Runs one row of move_data(). A refused move must leave the database and the list as they
    // were; a successful one is checked in the rows, in the queue and in both copies of the event.
    void move()
    {
        QFETCH(int, kind);
        QFETCH(QString, sourcePath);
        QFETCH(QString, sourceName);
        QFETCH(QString, targetPath);
        QFETCH(QString, targetName);
        QFETCH(QString, sourceParent);
        QFETCH(QString, targetParent);
        QFETCH(QStringList, changes);
        QFETCH(QStringList, content);
        QFETCH(QString, error);

        // Taken before the call, since the expected result is built from these rows.
        const QStringList rowsA = fileRows(*m_Fixture, m_A.spaceId);
        const QStringList rowsB = fileRows(*m_Fixture, m_B.spaceId);
        const QStringList before = snapshot();
        QList<AEvent *> events;
        bool result = false;
        auto e = thrown([&] { result = call(kind, sourcePath, sourceName, targetPath, targetName, events); });
        // Holds for success and failure alike: the API has to end the transaction it began.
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
        // The whole listing is compared, so a row that changed without being listed fails the test
        // just like a listed one that did not.
        QCOMPARE(fileRows(*m_Fixture, m_A.spaceId), changedRows(rowsA, changes));

        const bool isDir = kind == eFolderMove || kind == eFolderMoveRename;
        const bool renamed = kind == eFileMoveRename || kind == eFolderMoveRename;
        // The text before the first | of the first change is the moved entry's global id, for
        // example rq from "rq|/archive/2019/|Q1|1|1|~".
        const unsigned int entryID = m_A.fileId(changes.first().section(QLatin1Char('|'), 0, 0).toLatin1());
        const QStringList queued = eventOutRows(*m_Fixture);
        QCOMPARE(queued.size(), 1);
        // The first field is the event's id, which is known only after the call. It is cut off
        // here and compared below with the id of the event handed back.
        QCOMPARE(queued.first().section(QLatin1Char('|'), 1), QStringLiteral("%1|1").arg(m_A.spaceId));
        const unsigned int eventID = queued.first().section(QLatin1Char('|'), 0, 0).toUInt();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first()->getEventID(), eventID);

        const int classTypes[] = {6, 11, 7, 12};
        EventHolder stored = storedEvent(*m_Fixture, eventID);
        QVERIFY(stored);
        // Both copies pass through the same checks. dynamic_cast gives null if the stored event is
        // of an unrelated class, which the check on event catches before it is used.
        for (CEventsFile *event :
            {static_cast<CEventsFile *>(events.first()), dynamic_cast<CEventsFile *>(stored.get())}) {
            QVERIFY(event);
            QCOMPARE(int(event->getClassTypeID()), classTypes[kind]);
            QCOMPARE(event->getLocalID(), entryID);
            QCOMPARE(event->getLocalParentID(), idOf(sourceParent));
            QCOMPARE(event->getSpaceID(), m_A.spaceId);
            QCOMPARE(event->getGlobalSpaceID(), QStringLiteral("GS-A"));
            QCOMPARE(event->getGlobalUserID(), QStringLiteral("DEV-1"));
            QCOMPARE(int(event->getCreatorType()), 2);
            QVERIFY(event->getFileInfo());
            // The file info describes the entry as it was before the move; the new place is found
            // in getNewPath(), the target parent id and, for a rename, getNewName().
            QCOMPARE(event->getFileInfo()->getFilePath(), sourcePath);
            QCOMPARE(event->getFileInfo()->getFileName(), sourceName);
            if (isDir) {
                // The static casts rest on the class type compared above: a mismatch there ends
                // the test function before this line is reached.
                CEventFolderMoved *moved = static_cast<CEventFolderMoved *>(event);
                QCOMPARE(moved->getNewPath(), targetPath);
                QCOMPARE(moved->getTargetLocalParentID(), idOf(targetParent));
                if (renamed)
                    QCOMPARE(static_cast<CEventFolderMovedAndRenamed *>(event)->getNewName(), targetName);
            } else {
                CEventFileMoved *moved = static_cast<CEventFileMoved *>(event);
                QCOMPARE(moved->getNewPath(), targetPath);
                QCOMPARE(moved->getTargetLocalParentID(), idOf(targetParent));
                if (renamed)
                    QCOMPARE(static_cast<CEventFileMovedAndRenamed *>(event)->getNewName(), targetName);
            }
        }
        // Checked on the event handed back only. The ids must come in the listed order and leave
        // out the moved folder itself: for Q1 they are those of rqm and rqmm, not rq.
        if (isDir) {
            QList<unsigned int> contentIDs;
            for (const QString &gid : content)
                contentIDs << idOf(gid);
            QCOMPARE(static_cast<CEventFolderMoved *>(events.first())->getLocalFileIDs(), contentIDs);
        }
        releaseEvents(events);
    }

    // Moving back restores the paths of the first move.
    void moveThereAndBack()
    {
        const QStringList rowsA = fileRows(*m_Fixture, m_A.spaceId);
        QList<AEvent *> events;
        QCOMPARE(describe(thrown([&] {
            m_Api->moveDirectory(m_A.spaceId, "/", "/archive/", "x", cCreator, events);
        }).get()),
            QString());
        // Has to leave the list empty as well, because the next move refuses a list that still
        // holds an event.
        releaseEvents(events);
        QCOMPARE(describe(thrown([&] {
            m_Api->moveDirectory(m_A.spaceId, "/archive/", "/", "x", cCreator, events);
        }).get()),
            QString());
        releaseEvents(events);
        // Only x is listed, so y and z must be back at their first paths. The confirmed count is 2
        // because both moves add one; it does not return to 0.
        QCOMPARE(fileRows(*m_Fixture, m_A.spaceId), changedRows(rowsA, {row("x", "/", "x", 1, 2)}));
    }

    // The list must be empty on entry. The exception's text contains the broken condition, and
    // neither the list nor the database may change.
    void nonEmptyListChangesNothing()
    {
        const QStringList before = snapshot();
        AEvent *held = new CEventFolderMoved();
        QList<AEvent *> events {held};
        auto e = thrown([&] { m_Api->moveDirectory(m_A.spaceId, "/", "/archive/", "x", cCreator, events); });
        QVERIFY(e);
        QVERIFY(QString::fromLatin1(e->getExceptionMessage()).contains(QLatin1String("events.isEmpty()")));
        QCOMPARE(events, QList<AEvent *> {held});
        QCOMPARE(snapshot(), before);
        releaseEvents(events);
    }

    void faults()
    {
        // Four look-ups, the subtree's paths and ids, the move, the counter and
        // the own-change row, three path updates, the queued event and the commit.
        QCOMPARE(faultSweep(
                     *m_Api, [this] { return snapshot(); },
                     [this](QList<AEvent *> &events) {
                         m_Api->moveAndRenameDirectory(m_A.spaceId, "/", "a", "/A/", "b", cCreator, events);
                     }),
            15);
        // QtTest does not call init() within a test function, so the second sweep has to seed for
        // itself to start from the full tree. Its count is five lower because a file has no
        // subtree: the two reads of paths and ids and the three path updates fall away.
        init();
        QCOMPARE(faultSweep(
                     *m_Api, [this] { return snapshot(); },
                     [this](QList<AEvent *> &events) {
                         m_Api->moveFile(m_A.spaceId, "/reports/", "/x/", "sum.txt", cCreator, events);
                     }),
            10);
    }
};

// Supplies a main() without a GUI application. The moc file has to be included after it because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestLocalMove)
#include "tst_localmove.moc"
