// Local deletions: the rows they move into the trash (a folder's live subtree
// only, matched literally), the outgoing event they queue and hand back,
// their errors and a fault sweep.
#include "LocalChangeSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBExceptions.h"

#include <QtTest>

using namespace DBAPITest;
using namespace LocalChangeTest;
using TestSupport::thrown;

namespace {

// The checks in trash() expect this same text back as the global user ID of both the handed-back
// and the stored event.
const QByteArray cCreator("DEV-1");
// 2021-05-06T07:08:09.123Z as database time.
const QDateTime cDeleteTime(QDate(2021, 5, 6), QTime(7, 8, 9, 123), Qt::UTC);

// Besides the entries that get deleted, the tree holds near misses that must stay untouched:
// folder B differs from b only in case, aXb differs from a_b only where a LIKE pattern would
// accept any character, and old.txt lies under /b/ but already has flag 2 set.
QList<SSeed> tree()
{
    return {
        dir("/", "b", "b"),
        file("/b/", "c.txt", "bc"),
        dir("/b/", "d", "bd"),
        file("/b/d/", "e.txt", "bde"),
        file("/b/", "old.txt", "bold", 2),
        dir("/", "B", "B"),
        file("/B/", "c.txt", "Bc"),
        dir("/", "a_b", "a_b"),
        file("/a_b/", "p", "a_bp"),
        dir("/", "aXb", "aXb"),
        file("/aXb/", "q", "aXbq"),
        dir("/", "empty", "empty"),
        file("/", "top.txt", "top"),
        version("top", "top-v1", -1),
        current("top", "top-v1"),
        file("/", "conf.txt", "conf", 4),
    };
}

// Builds one expected row as gid, path, name, flags, NameConfirmed and deletion time. The last
// number is cDeleteTime in milliseconds since the epoch, so the two must be changed together. Flag
// 2 marks the trashed state: a folder goes from 1 to 3, a plain file from 0 to 2.
QString trashed(const char *gid, const char *path, const char *name, unsigned int flags)
{
    return QStringLiteral("%1|%2|%3|%4|0|1620284889123")
        .arg(QLatin1String(gid), QLatin1String(path), QLatin1String(name))
        .arg(flags);
}

} // namespace

class TestLocalDelete : public QObject, private CLocalChangeTest
{
    Q_OBJECT

private:
    // Extends the inherited snapshot with each file's current version, so a failed deletion that
    // had already cleared that column would show up as a difference. COALESCE turns NULL into a
    // visible mark, which keeps it distinct from an empty string.
    QStringList snapshot() const
    {
        return CLocalChangeTest::snapshot()
            + m_Fixture->rows(QStringLiteral("SELECT ID, COALESCE(CurrentVersionInFSID, '~') FROM tbl_file"));
    }

private slots:
    void initTestCase() { QVERIFY(open("localdelete")); }
    // QtTest runs this before every test function and every data row, so each deletion starts from
    // a fresh tree. The second list repeats the path /b/c.txt under other gids; a deletion that
    // ignored the space ID would change those rows too.
    void init() { QVERIFY(seed(tree(), {dir("/", "b", "Bb"), file("/b/", "c.txt", "Bbc")})); }
    void cleanupTestCase() { close(); }

    // The first changed row is the deleted entry's own.
    void trash_data()
    {
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        // Gid of the containing folder; an empty string stands for the root of the space.
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QStringList>("changes");
        // Gids the folder event must list, in this order and without the folder itself.
        QTest::addColumn<QStringList>("content");
        // An empty text means the deletion must succeed; otherwise the whole described exception
        // has to match.
        QTest::addColumn<QString>("error");

        // Four rows change: the folder, c.txt, d and the nested e.txt. old.txt is also below /b/
        // but is in the trash already, so it appears neither among the changes nor in the content.
        QTest::newRow("folder with subtree")
            << true << "/"
            << "b"
            << ""
            << QStringList {trashed("b", "/", "b", 3), trashed("bc", "/b/", "c.txt", 2),
                   trashed("bd", "/b/", "d", 3), trashed("bde", "/b/d/", "e.txt", 2)}
            << QStringList {"bc", "bd", "bde"} << QString();
        QTest::newRow("empty folder")
            << true << "/"
            << "empty"
            << "" << QStringList {trashed("empty", "/", "empty", 3)} << QStringList() << QString();
        // As an unescaped LIKE prefix, /a_b/ would also match /aXb/ and drag q into the trash.
        // Just a_b and its file p may change.
        QTest::newRow("folder name with a LIKE wildcard")
            << true << "/"
            << "a_b"
            << "" << QStringList {trashed("a_b", "/", "a_b", 3), trashed("a_bp", "/a_b/", "p", 2)}
            << QStringList {"a_bp"} << QString();
        QTest::newRow("folder inside a folder")
            << true << "/b/"
            << "d"
            << "b" << QStringList {trashed("bd", "/b/", "d", 3), trashed("bde", "/b/d/", "e.txt", 2)}
            << QStringList {"bde"} << QString();
        // top.txt is the entry seeded with a current version, so this row is the one that gives
        // the CurrentVersionInFSID check something to clear.
        QTest::newRow("file at the top level")
            << false << "/"
            << "top.txt"
            << "" << QStringList {trashed("top", "/", "top.txt", 2)} << QStringList() << QString();
        // The file starts with flag 4 and must end with 6, so trashing adds its bit and keeps
        // those already set.
        QTest::newRow("conflicted file")
            << false << "/"
            << "conf.txt"
            << "" << QStringList {trashed("conf", "/", "conf.txt", 6)} << QStringList() << QString();
        QTest::newRow("file deeper down")
            << false << "/b/d/"
            << "e.txt"
            << "bd" << QStringList {trashed("bde", "/b/d/", "e.txt", 2)} << QStringList() << QString();

        QTest::newRow("empty path") << false << ""
                                    << "x"
                                    << "" << QStringList() << QStringList()
                                    << conn("CDBFileSystemException|Error splitting path . [%1]|-1/-1|");
        QTest::newRow("containing folder missing")
            << true << "/nope/"
            << "x"
            << "" << QStringList() << QStringList()
            << conn("CDBFileSystemException|Error: Path /nope/ does not exists. [%1]|-1/-1|"
                    "Path does not exist in Database");
        // The row for old.txt exists, but with flag 2 set it must be reported exactly like a file
        // that was never there.
        QTest::newRow("file already in the trash")
            << false << "/b/"
            << "old.txt"
            << "" << QStringList() << QStringList()
            << conn("CDBFileSystemException|Error: File /b/old.txt does not exists. [%1]|-1/-1|"
                    "File does not exist in Database");
        QTest::newRow("folder missing")
            << true << "/"
            << "zz"
            << "" << QStringList() << QStringList()
            << conn("CDBFileSystemException|Error: Directory /zz does not exists. [%1]|-1/-1|"
                    "Directory does not exist in Database");
        // The name is found but has the wrong kind, which has to give a different error from a
        // missing entry. The next row tests the opposite mix-up.
        QTest::newRow("file named by a folder")
            << false << "/"
            << "b"
            << "" << QStringList() << QStringList()
            << conn("CDBFileSystemException|Error: File /b is a directory. [%1]|-1/-1|"
                    "The specified File is a Directory in Database");
        QTest::newRow("folder named by a file")
            << true << "/"
            << "top.txt"
            << "" << QStringList() << QStringList()
            << conn("CDBFileSystemException|Error: Directory /top.txt is a file. [%1]|-1/-1|"
                    "The specified Directory is a File in Database");
    }

    void trash()
    {
        QFETCH(bool, isDir);
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QStringList, changes);
        QFETCH(QStringList, content);
        QFETCH(QString, error);

        const QStringList rowsA = fileRows(*m_Fixture, m_A.spaceId);
        const QStringList rowsB = fileRows(*m_Fixture, m_B.spaceId);
        const QStringList before = snapshot();
        QList<AEvent *> events;
        bool result = false;
        auto e = thrown([&] {
            result = isDir ? m_Api->trashDirectory(m_A.spaceId, path, name, cDeleteTime, cCreator, events)
                           : m_Api->trashFile(m_A.spaceId, path, name, cDeleteTime, cCreator, events);
        });
        // Checked before the success and error paths part, because neither may leave a transaction
        // open.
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
        // The trashed entry's own row (listed first) counts the deletion in NameConfirmed until its
        // read-back from the space's log confirms it; its content's rows do not.
        QStringList expected = changes;
        // Example: b|/|b|3|0|1620284889123 becomes b|/|b|3|1|1620284889123. If a data row had no
        // changes, value(0) would give an empty string that splits into one part, and the size
        // check would stop the test before own[4] is touched.
        QStringList own = expected.value(0).split(QLatin1Char('|'));
        QCOMPARE(own.size(), 6);
        own[4] = QStringLiteral("1");
        expected[0] = own.join(QLatin1Char('|'));
        QCOMPARE(fileRows(*m_Fixture, m_A.spaceId), changedRows(rowsA, expected));
        // Nothing of the trashed entries is in the folder any more.
        QCOMPARE(m_Fixture->count(QStringLiteral("SELECT COUNT(*) FROM tbl_file WHERE Flags & 2 = 2 AND "
                                                 "CurrentVersionInFSID IS NOT NULL")),
            0LL);

        const unsigned int entryID = m_A.fileId(changes.first().section(QLatin1Char('|'), 0, 0).toLatin1());
        const unsigned int parentID = parent.isEmpty() ? m_A.rootId : m_A.fileId(parent.toLatin1());
        const QStringList queued = eventOutRows(*m_Fixture);
        // One event stands for the whole deletion, even when a folder takes several rows with it.
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued.first().section(QLatin1Char('|'), 1), QStringLiteral("%1|1").arg(m_A.spaceId));
        const unsigned int eventID = queued.first().section(QLatin1Char('|'), 0, 0).toUInt();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first()->getEventID(), eventID);

        EventHolder stored = storedEvent(*m_Fixture, eventID);
        QVERIFY(stored);
        // The handed-back event and the one read back from the database go through the same
        // checks. The dynamic_cast yields null if the stored event is of another kind, which the
        // first check in the loop catches.
        for (CEventsFile *event :
            {static_cast<CEventsFile *>(events.first()), dynamic_cast<CEventsFile *>(stored.get())}) {
            QVERIFY(event);
            // Has to come before the static_casts further down, since they rely on the event
            // really being a folder or file deletion.
            QCOMPARE(int(event->getClassTypeID()), isDir ? 9 : 2);
            QCOMPARE(event->getLocalID(), entryID);
            QCOMPARE(event->getLocalParentID(), parentID);
            QCOMPARE(event->getSpaceID(), m_A.spaceId);
            QCOMPARE(event->getGlobalSpaceID(), QStringLiteral("GS-A"));
            QCOMPARE(event->getGlobalUserID(), QStringLiteral("DEV-1"));
            QCOMPARE(int(event->getCreatorType()), 2);
            QVERIFY(event->getFileInfo());
            QCOMPARE(event->getFileInfo()->getFilePath(), path);
            QCOMPARE(event->getFileInfo()->getFileName(), name);
            QCOMPARE(isDir ? static_cast<CEventFolderDeleted *>(event)->getDeleteTimeStamp()
                           : static_cast<CEventFileDeleted *>(event)->getDeleteTimeStamp(),
                cDeleteTime);
        }
        // The list comparison depends on order: for folder b it expects the IDs of bc, bd and bde
        // in that sequence.
        if (isDir) {
            QList<unsigned int> contentIDs;
            for (const QString &gid : content)
                contentIDs << m_A.fileId(gid.toLatin1());
            QCOMPARE(static_cast<CEventFolderDeleted *>(events.first())->getLocalFileIDs(), contentIDs);
        }
        releaseEvents(events);
    }

    // The output list must be empty on entry. The file named here could be deleted, so the list
    // already holding an event is what causes the refusal, and that event must still be in the
    // list afterwards.
    void nonEmptyListChangesNothing()
    {
        const QStringList before = snapshot();
        AEvent *held = new CEventFileDeleted();
        QList<AEvent *> events {held};
        auto e
            = thrown([&] { m_Api->trashFile(m_A.spaceId, "/", "top.txt", cDeleteTime, cCreator, events); });
        QVERIFY(e);
        QVERIFY(QString::fromLatin1(e->getExceptionMessage()).contains(QLatin1String("events.isEmpty()")));
        QCOMPARE(events, QList<AEvent *> {held});
        QCOMPARE(snapshot(), before);
        releaseEvents(events);
    }

    void faults()
    {
        // Two look-ups, the NameConfirmed count and the own-change row, the
        // content ids, the trash update, the queued event and the commit.
        QCOMPARE(faultSweep(
                     *m_Api, [this] { return snapshot(); },
                     [this](QList<AEvent *> &events) {
                         m_Api->trashDirectory(m_A.spaceId, "/", "b", cDeleteTime, cCreator, events);
                     }),
            9);
        // The first sweep can leave folder b in the trash together with c.txt, so the tree is
        // seeded again before that file is deleted on its own.
        init();
        // A file has no content IDs to collect, hence one step fewer than for the folder. Adding
        // or removing a database step in either deletion means adjusting its number.
        QCOMPARE(faultSweep(
                     *m_Api, [this] { return snapshot(); },
                     [this](QList<AEvent *> &events) {
                         m_Api->trashFile(m_A.spaceId, "/b/", "c.txt", cDeleteTime, cCreator, events);
                     }),
            8);
    }
};

// The tests need no GUI, so a core application is enough. The moc output is included below because
// the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestLocalDelete)
#include "tst_localdelete.moc"
