// Received deletions of files and folders on real space folders and the real database: what the
// database knows unchanged leaves the disk and goes to the trash; a file or folder the user changed
// here stays on disk (its rows still go, a scan records it); a deletion already true on disk only
// changes the database; hostile ids and linked folders change nothing outside the space; the
// user's own deletion is recorded; and every event ends exactly once, also under injected faults.
#include "FrameSupport.h"
#include "PurgeSupport.h"
#include "SyncTestSupport.h"

#include "EventsAndMessages/CEventFileDeleted.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFolderDeleted.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "synchronizer/CSynchronizer.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlError>
#include <QtTest>

#include <algorithm>

#include <memory>

using namespace ArchiverTest;
using namespace FrameTest;

namespace {

// The time the seeded versions were made (the fixture's default), as a file's modification time.
const QDateTime cVersionTime = QDateTime::fromMSecsSinceEpoch(1600000000000LL, Qt::UTC);
// Seven bytes, which is why an untouched file shows as "(7)" in the tree listings below. A file
// seeded with disk state "size" shows as "(11)" instead, so the listing alone tells an unchanged
// file from a changed one.
const QByteArray cContent = "content";

} // namespace

// Each test follows one pattern: seed rows and disk state, build a stored deletion event, hand it
// to a worker through apply(), then compare the disk tree, the row flags, the incoming row, the
// history and the queue. The space, queue, fixture and folder helpers used here without a
// declaration come from the CSpaceBench base. The numbers read most often are flag bit 2 for a
// trashed row, event status 1 for a row still waiting and -1 for a row that is gone.
class TstSyncDelete : public QObject, private FrameTest::CSpaceBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void nullEvents();
    void fileDeleted_data();
    void fileDeleted();
    void parentMissingOnDisk();
    void alreadyInTrash_data();
    void alreadyInTrash();
    void folderDeletedWithSubtree();
    void folderWithLocalContentKept_data();
    void folderWithLocalContentKept();
    void userTildeEntryDoesNotBlock();
    void safePlaceTakenKeepsRow_data();
    void safePlaceTakenKeepsRow();
    void listedIdsOutsideTheSubtree();
    void hostileIds_data();
    void hostileIds();
    void symlinkedParent_data();
    void symlinkedParent();
    void unavailableRootKeepsRow();
    void ownGuiDeletion_data();
    void ownGuiDeletion();
    void faultSweep_data();
    void faultSweep();
    void exitSweep();

private:
    // Derived from the running counter, so the id seeded in init() and the one written into the
    // events agree as long as the counter stays put during a test. With m_SpaceCount at 3 both are
    // DLSPACE3.
    QString globalSpaceID() const { return QStringLiteral("DLSPACE%1").arg(m_SpaceCount); }
    std::unique_ptr<CFrameWorker> newWorker();
    // A file /docs/<name> with one version of cContent's size in the folder (or none), and the
    // content (or placeholder) on disk as `disk` says: "same", "size", "time", "placeholder", "none".
    void seedFile(const QString &folder, const QString &name, const QByteArray &globalID, bool inFolder,
        const QString &disk);
    CEventFileDeleted *fileDeletion(
        const QString &globalID, const QString &parentID, const QString &path, const QString &name);
    CEventFolderDeleted *folderDeletion(const QString &globalID, const QString &parentID, const QString &path,
        const QString &name, const QStringList &listed = QStringList());
    // Hands the event to its handler with one extra hold of the test's; checks that the handler let
    // go of exactly its own reference (or kept it for a GUI success).
    template <class TEvent> bool apply(TEvent *event, bool *result, bool expectKept = false);
    bool run(AEvent *event);
    // Flags of the row with the global id (-1: none).
    int flags(const QByteArray &globalID) const;

    // Declared before m_Scans and therefore destroyed after it, because the catcher is built on a
    // raw pointer to this worker.
    std::unique_ptr<CFrameWorker> m_Worker;
    std::unique_ptr<PurgeTest::CScanJobCatcher> m_Scans;
    // newWorker() connects this one counter to every worker it makes, so the entries of successive
    // workers in a test add up here until the list is cleared.
    SyncTest::CHistoryCounter m_History;
};

// Opens the bench once for the whole run. If this check fails, QtTest runs none of the test
// functions, so they can rely on an open bench.
void TstSyncDelete::initTestCase()
{
    QVERIFY(openBench("syncdelete"));
}

// QtTest calls this before every data row as well as every plain test. Each row therefore gets its
// own space and worker, and ids such as A-1 or SUB-1 can be used again without meeting the rows of
// an earlier test.
void TstSyncDelete::init()
{
    // The baseline is taken before the test creates any event; cleanup() compares against it to
    // find an event that was not let go.
    m_LiveObjects = IGuardedEmit::liveObjects();
    m_History.classTypes.clear();
    // The counter has to move before the names are built: the space name and globalSpaceID() both
    // read it, giving for example dl1 together with DLSPACE1.
    ++m_SpaceCount;
    m_Space = SyncTest::addSpaceWithDocs(
        *m_Fixture, QStringLiteral("dl%1").arg(m_SpaceCount), globalSpaceID().toLatin1());
    QVERIFY(m_Space);
    QVERIFY(m_Fixture->makeFolder(m_Space, QStringLiteral("docs"), QString()));
    // The condition limits the update to rows with flag bit 1, and it reaches just the rows
    // present now. Tests that seed more folders and need the same value in them repeat the
    // statement after seeding.
    QVERIFY(m_Fixture->db().exec(QStringLiteral(
        "UPDATE tbl_file SET CurrentVersionInFSID = 4294967295 WHERE SpaceID = %1 AND Flags & 1")
                                     .arg(m_Space)));
    QVERIFY(SyncTest::makeExchangeFolders(root()));
    m_Worker = newWorker();
    m_Scans = std::make_unique<PurgeTest::CScanJobCatcher>(m_Worker.get());
}

// The catcher goes before the worker it points to. The queue is not rebuilt between tests, so a
// space that a test left stopped is activated again here.
void TstSyncDelete::cleanup()
{
    m_Scans.reset();
    m_Worker.reset();
    m_Queue->activateSpace(m_Space);
    // Compared after the worker is gone, so an event that still counts as live was leaked by the
    // test or by a handler.
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveObjects);
    // Checked after every test, not just the symlink ones: a deletion that reached beyond the
    // space, or a test that left its own files there, fails here.
    QVERIFY(outside().isEmpty());
}

void TstSyncDelete::cleanupTestCase()
{
    closeBench();
}

// Workers must be made here and not directly, otherwise their history entries would miss m_History
// and the checks on classTypes would see too few. The fault sweep also relies on getting a fresh
// worker that carries no injected failure.
std::unique_ptr<CFrameWorker> TstSyncDelete::newWorker()
{
    auto worker = std::make_unique<CFrameWorker>(*m_Fixture, m_Queue.get());
    SyncTest::connectHistory(*worker, m_History);
    return worker;
}

// Content and time are fixed to the values the version row gets, so the disk argument alone
// decides whether the file counts as unchanged. "same" matches both, "size" and "time" each break
// one of them.
void TstSyncDelete::seedFile(const QString &folder, const QString &name, const QByteArray &globalID,
    bool inFolder, const QString &disk)
{
    SyncTest::seedFileWithVersion(
        *m_Fixture, m_Space, folder, name, globalID, inFolder, inFolder, disk, cContent, cVersionTime);
}

// Returns an event that already has its row in the incoming table, so its id can be followed with
// eventInStatus(). The caller must pass the event on, to apply(), a handler or the queue, or the
// live count in cleanup() will not match.
CEventFileDeleted *TstSyncDelete::fileDeletion(
    const QString &globalID, const QString &parentID, const QString &path, const QString &name)
{
    CEventFileDeleted *event = new CEventFileDeleted();
    fillReceived(event, m_Space, globalSpaceID(), globalID, parentID, path, name, cVersionTime);
    // A fixed delete time that differs from the version time, so the two cannot be mistaken for
    // each other in a row or a history entry.
    event->setDeleteTimeStamp(QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9), Qt::UTC));
    storeEventIn(*m_Fixture, event);
    return event;
}

CEventFolderDeleted *TstSyncDelete::folderDeletion(const QString &globalID, const QString &parentID,
    const QString &path, const QString &name, const QStringList &listed)
{
    CEventFolderDeleted *event = new CEventFolderDeleted();
    fillReceived(event, m_Space, globalSpaceID(), globalID, parentID, path, name, cVersionTime);
    event->setDeleteTimeStamp(QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9), Qt::UTC));
    // getGlobalFileIDs() hands out a reference, so this assignment changes the event itself. It
    // comes before the event is stored, so the row is made from the complete event.
    event->getGlobalFileIDs() = listed;
    storeEventIn(*m_Fixture, event);
    return event;
}

// Two answers come back: the return value says whether the references were handled correctly, and
// *result is what the handler itself returned. Tests preset result to the opposite of what they
// expect, so a handler that was not reached fails the check. The event may be gone afterwards, so
// its id has to be read before this call.
template <class TEvent> bool TstSyncDelete::apply(TEvent *event, bool *result, bool expectKept)
{
    return SyncTest::handOver(
        event, result, [this](TEvent *held) { return run(held); }, expectKept);
}

// Picks the handler by the event's real type, as the tests often hold it as a plain AEvent.
// Anything that is not a file deletion goes to the folder handler, where a failed cast arrives as
// null and is answered with false.
bool TstSyncDelete::run(AEvent *event)
{
    if (auto *file = dynamic_cast<CEventFileDeleted *>(event))
        return m_Worker->processDeleteFileEvent(file);
    return m_Worker->processDeleteDirectoryEvent(dynamic_cast<CEventFolderDeleted *>(event));
}

// Reads the Flags column through the helper otherwise used for COUNT queries, as both give a
// single number. Tests mask the result: a trashed folder row with flags 3 gives 3 & 2 = 2, a live
// one with flags 1 gives 0.
int TstSyncDelete::flags(const QByteArray &globalID) const
{
    return int(m_Fixture->db().count(
        QStringLiteral("SELECT Flags FROM tbl_file WHERE SpaceID = %1 AND GlobalID = '%2'")
            .arg(m_Space)
            .arg(QString::fromLatin1(globalID))));
}

// Without an event there is no row to close and nothing to let go, so the handlers must answer
// false and leave the space's rows exactly as they were.
void TstSyncDelete::nullEvents()
{
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    QVERIFY(!m_Worker->processDeleteFileEvent(nullptr));
    QVERIFY(!m_Worker->processDeleteDirectoryEvent(nullptr));
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
}

// The column "left" is the listing of the docs folder after the deletion, empty when the file must
// be gone. The two kept rows test one difference each: 11 bytes instead of 7 with "size", and the
// same 7 bytes under another modification time with "time".
void TstSyncDelete::fileDeleted_data()
{
    QTest::addColumn<bool>("inFolder");
    QTest::addColumn<QString>("disk");
    QTest::addColumn<QString>("left");
    QTest::newRow("content, safe delete") << true << "same"
                                          << "";
    QTest::newRow("placeholder, plain delete") << false << "placeholder"
                                               << "";
    QTest::newRow("nothing on disk") << true << "none"
                                     << "";
    QTest::newRow("changed size kept") << true << "size"
                                       << "f a.txt (11)";
    QTest::newRow("changed time kept") << true << "time"
                                       << "f a.txt (7)";
}

// The row is trashed, the event closed and one history entry written in every case; just the disk
// result and the scan depend on whether the local file still matches its version.
void TstSyncDelete::fileDeleted()
{
    QFETCH(bool, inFolder);
    QFETCH(QString, disk);
    QFETCH(QString, left);
    seedFile(QStringLiteral("/docs/"), QStringLiteral("a.txt"), "A-1", inFolder, disk);
    QSignalSpy trash(m_Worker.get(), &CFSJobSynchronizer::refreshTrash);
    QSignalSpy refresh(m_Worker.get(), &CFSJobSynchronizer::refreshDBPathInfo);
    // The sender's idea of the place is replaced by the database's.
    CEventFileDeleted *event = fileDeletion(QStringLiteral("A-1"), QStringLiteral("ELSEWHERE-1"),
        QStringLiteral("/elsewhere/"), QStringLiteral("a.txt"));
    // Read now because the handler lets go of its reference inside apply(), after which the
    // pointer must not be used.
    const quint32 eventID = event->getEventID();
    bool result = false;
    QVERIFY(apply(event, &result));
    QVERIFY(result);

    QCOMPARE(tree(root() + QStringLiteral("docs")), left.isEmpty() ? QStringList() : QStringList {left});
    // An unchanged file with content passes through the exchange folder on its way out, so an
    // entry left here would mean the deletion stopped halfway.
    QVERIFY(tree(root() + QStringLiteral(".quorvex/.xchgOut")).isEmpty());
    // Bit 2 is expected even when the file stays on disk: the received deletion wins in the
    // database, and the local change is picked up later as something new.
    QCOMPARE(flags("A-1") & 2, 2);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    // Exactly one entry of type 2 for a file deletion; a folder deletion gives type 9, see
    // folderDeletedWithSubtree().
    QCOMPARE(m_History.classTypes, QList<int> {2});
    QCOMPARE(trash.count(), 1);
    QCOMPARE(refresh.count(), 1);
    // The event named /elsewhere/ as its folder. A refresh for /docs/ shows that the handler took
    // the path from the row found by global id.
    QCOMPARE(refresh.first().at(1).toString(), QStringLiteral("/docs/"));
    // A kept file is recorded by a scan of its folder.
    bool scanned = false;
    for (const auto &scan : m_Scans->scans)
        scanned = scanned || (!scan.afterFailure && scan.directory.endsWith(QStringLiteral("/docs/")));
    // Equality in both directions: a kept file must cause a scan of its folder, and a file that
    // was removed must not cause a needless one.
    QCOMPARE(scanned, !left.isEmpty());
}

void TstSyncDelete::parentMissingOnDisk()
{
    // The folder is known but gone from the disk: the file cannot be there, the deletion is true.
    QVERIFY(m_Fixture->db()
                .seed({DBAPITest::dir(QStringLiteral("/docs/"), QStringLiteral("gone"), "GONE-1")}, m_Space)
                .fileId("GONE-1"));
    seedFile(QStringLiteral("/docs/gone/"), QStringLiteral("b.txt"), "B-1", true, QStringLiteral("none"));
    // Done after seeding, so the folder is missing even if the helper made it. removeRecursively()
    // also returns true when there is nothing to remove.
    QVERIFY(QDir(root() + QStringLiteral("docs/gone")).removeRecursively());
    const QStringList before = tree(root());
    CEventFileDeleted *event = fileDeletion(QStringLiteral("B-1"), QStringLiteral("GONE-1"),
        QStringLiteral("/docs/gone/"), QStringLiteral("b.txt"));
    const quint32 eventID = event->getEventID();
    bool result = false;
    QVERIFY(apply(event, &result));
    QVERIFY(result);
    // The whole space is compared, which also proves that the handler did not create the missing
    // parent again in order to work in it.
    QCOMPARE(tree(root()), before);
    QCOMPARE(flags("B-1") & 2, 2);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    // Not a delay: the space goes on.
    QVERIFY(!m_Queue->isSpaceDeactivated(m_Space));
}

void TstSyncDelete::alreadyInTrash_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("file") << false;
    QTest::newRow("folder") << true;
}

// A repeated deletion must be harmless: the rows stay identical, yet the event still ends as a
// success with its incoming row gone and one history entry. Refusing it would leave a row that
// could come back with every delivery.
void TstSyncDelete::alreadyInTrash()
{
    QFETCH(bool, folder);
    if (folder)
        m_Fixture->db().seed(
            {DBAPITest::dir(QStringLiteral("/docs/"), QStringLiteral("t"), "T-1", 2)}, m_Space);
    else
        m_Fixture->db().seed(
            {DBAPITest::file(QStringLiteral("/docs/"), QStringLiteral("t"), "T-1", 2)}, m_Space);
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    // The cast gives both branches the common type AEvent; the two event classes do not convert to
    // each other, so the conditional would not compile without it. The same form is used in the
    // tests below.
    AEvent *event = folder ? static_cast<AEvent *>(folderDeletion(QStringLiteral("T-1"),
                        QStringLiteral("DOCS-1"), QStringLiteral("/docs/"), QStringLiteral("t")))
                           : fileDeletion(QStringLiteral("T-1"), QStringLiteral("DOCS-1"),
                               QStringLiteral("/docs/"), QStringLiteral("t"));
    const quint32 eventID = event->getEventID();
    bool result = false;
    QVERIFY(apply(event, &result));
    QVERIFY(result);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    QCOMPARE(m_History.classTypes.size(), 1);
}

// The event lists no ids for the content, so the handler has to find the subtree in the database
// by itself. It holds two levels, files with content and one placeholder, and all of it must leave
// the disk and go to the trash with a single event.
void TstSyncDelete::folderDeletedWithSubtree()
{
    QVERIFY(m_Fixture->db()
                .seed({DBAPITest::dir(QStringLiteral("/docs/"), QStringLiteral("sub"), "SUB-1"),
                          DBAPITest::dir(QStringLiteral("/docs/sub/"), QStringLiteral("deep"), "DEEP-1")},
                    m_Space)
                .fileId("DEEP-1"));
    QVERIFY(m_Fixture->makeFolder(m_Space, QStringLiteral("docs/sub/deep"), QString()));
    // Needed again for sub and deep, which were seeded after the same update in init(). It runs
    // before the files are added and skips them in any case through the flag condition.
    QVERIFY(m_Fixture->db().exec(QStringLiteral(
        "UPDATE tbl_file SET CurrentVersionInFSID = 4294967295 WHERE SpaceID = %1 AND Flags & 1")
                                     .arg(m_Space)));
    seedFile(QStringLiteral("/docs/sub/"), QStringLiteral("a.txt"), "SA-1", true, QStringLiteral("same"));
    seedFile(
        QStringLiteral("/docs/sub/deep/"), QStringLiteral("b.txt"), "SB-1", true, QStringLiteral("same"));
    seedFile(QStringLiteral("/docs/sub/deep/"), QStringLiteral("c.txt"), "SC-1", false,
        QStringLiteral("placeholder"));
    // A sibling whose name starts like the folder's is not below it.
    seedFile(QStringLiteral("/docs/"), QStringLiteral("sub2"), "SIB-1", true, QStringLiteral("same"));
    QSignalSpy trash(m_Worker.get(), &CFSJobSynchronizer::refreshTrash);
    CEventFolderDeleted *event = folderDeletion(
        QStringLiteral("SUB-1"), QStringLiteral("DOCS-1"), QStringLiteral("/docs/"), QStringLiteral("sub"));
    const quint32 eventID = event->getEventID();
    bool result = false;
    QVERIFY(apply(event, &result));
    QVERIFY(result);
    QCOMPARE(tree(root() + QStringLiteral("docs")), QStringList {QStringLiteral("f sub2 (7)")});
    QVERIFY(tree(root() + QStringLiteral(".quorvex/.xchgOut")).isEmpty());
    // One row per level and kind; the id is passed as the message so that a failure names the row
    // that was missed.
    for (const char *id : {"SUB-1", "DEEP-1", "SA-1", "SB-1", "SC-1"})
        QVERIFY2(flags(id) & 2, id);
    // A search by the bare prefix "/docs/sub" would also catch sub2. The match has to end at the
    // slash, and the parent folder itself must stay as well.
    QCOMPARE(flags("SIB-1") & 2, 0);
    QCOMPARE(flags("DOCS-1") & 2, 0);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    // One entry for the folder as a whole, not one for each of the five rows that went to the
    // trash.
    QCOMPARE(m_History.classTypes, QList<int> {9});
    QCOMPARE(trash.count(), 1);
}

void TstSyncDelete::folderWithLocalContentKept_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("unknown file") << "file";
    QTest::newRow("changed file") << "changed";
    QTest::newRow("unknown folder") << "folder";
    QTest::newRow("link") << "link";
    QTest::newRow("a file where the folder was") << "replaced";
}

// Each kind puts something into or in place of the folder that the database does not know in that
// form. The folder rows are trashed all the same, while the disk keeps exactly what belongs to the
// user.
void TstSyncDelete::folderWithLocalContentKept()
{
    QFETCH(QString, kind);
    QVERIFY(m_Fixture->db()
                .seed({DBAPITest::dir(QStringLiteral("/docs/"), QStringLiteral("sub"), "SUB-1")}, m_Space)
                .fileId("SUB-1"));
    QVERIFY(m_Fixture->db().exec(QStringLiteral(
        "UPDATE tbl_file SET CurrentVersionInFSID = 4294967295 WHERE SpaceID = %1 AND Flags & 1")
                                     .arg(m_Space)));
    seedFile(QStringLiteral("/docs/sub/"), QStringLiteral("a.txt"), "SA-1", true,
        kind == QLatin1String("changed") ? QStringLiteral("size") : QStringLiteral("same"));
    if (kind == QLatin1String("file"))
        QVERIFY(
            m_Fixture->writeFile(m_Space, QStringLiteral("docs/sub"), QStringLiteral("mine.txt"), "mine"));
    if (kind == QLatin1String("folder"))
        QVERIFY(m_Fixture->makeFolder(m_Space, QStringLiteral("docs/sub/mine"), QString()));
    // The target is the folder outside the space. A handler that followed the link while emptying
    // the folder would delete there, so the link has to be treated as a user entry and left as it
    // is.
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(
            m_Fixture->tempPath(QStringLiteral("outside")), root() + QStringLiteral("docs/sub/out")));
    // The folder with a.txt is gone and a plain file of 4 bytes has its name. Removing "whatever
    // is called sub" would destroy that file.
    if (kind == QLatin1String("replaced")) {
        QVERIFY(QDir(root() + QStringLiteral("docs/sub")).removeRecursively());
        QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("docs"), QStringLiteral("sub"), "user"));
    }
    // Taken from the real disk state just before the event, so the expectation covers every kind
    // without a separate list. For "file" it holds the folder, a.txt and mine.txt, and a.txt is
    // then struck out.
    QStringList expected = tree(root() + QStringLiteral("docs"));
    // What is ours (the unchanged version) leaves; the user's entries stay in the folder.
    if (kind != QLatin1String("changed") && kind != QLatin1String("replaced"))
        expected.removeAll(QStringLiteral("f sub/a.txt (7)"));
    CEventFolderDeleted *event = folderDeletion(
        QStringLiteral("SUB-1"), QStringLiteral("DOCS-1"), QStringLiteral("/docs/"), QStringLiteral("sub"));
    const quint32 eventID = event->getEventID();
    bool result = false;
    QVERIFY(apply(event, &result));
    QVERIFY(result);
    QCOMPARE(tree(root() + QStringLiteral("docs")), expected);
    QVERIFY(tree(root() + QStringLiteral(".quorvex/.xchgOut")).isEmpty());
    // Both rows are trashed although the folder still exists on disk; the scan checked below is
    // what brings the kept entries back into the database.
    QCOMPARE(flags("SUB-1") & 2, 2);
    QCOMPARE(flags("SA-1") & 2, 2);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    bool scanned = false;
    for (const auto &scan : m_Scans->scans)
        scanned = scanned || (!scan.afterFailure && scan.directory.endsWith(QStringLiteral("/docs/")));
    QVERIFY(scanned);
    // QFile::remove() on a link takes away the link itself and leaves the folder it points to.
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::remove(root() + QStringLiteral("docs/sub/out")));
}

void TstSyncDelete::userTildeEntryDoesNotBlock()
{
    // A "~" of the user's beside the folder neither blocks the deletion nor is touched.
    QVERIFY(m_Fixture->db()
                .seed({DBAPITest::dir(QStringLiteral("/docs/"), QStringLiteral("sub"), "SUB-1")}, m_Space)
                .fileId("SUB-1"));
    QVERIFY(m_Fixture->makeFolder(m_Space, QStringLiteral("docs/sub"), QString()));
    QVERIFY(m_Fixture->db().exec(QStringLiteral(
        "UPDATE tbl_file SET CurrentVersionInFSID = 4294967295 WHERE SpaceID = %1 AND Flags & 1")
                                     .arg(m_Space)));
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("docs/~"), QStringLiteral("x"), "user"));
    CEventFolderDeleted *event = folderDeletion(
        QStringLiteral("SUB-1"), QStringLiteral("DOCS-1"), QStringLiteral("/docs/"), QStringLiteral("sub"));
    bool result = false;
    QVERIFY(apply(event, &result));
    QVERIFY(result);
    // The folder sub is gone, while the user's "~" folder and its 4-byte file are listed
    // unchanged.
    QCOMPARE(tree(root() + QStringLiteral("docs")),
        (QStringList {QStringLiteral("d ~/"), QStringLiteral("f ~/x (4)")}));
    QCOMPARE(flags("SUB-1") & 2, 2);
}

void TstSyncDelete::safePlaceTakenKeepsRow_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("file") << false;
    QTest::newRow("folder") << true;
}

void TstSyncDelete::safePlaceTakenKeepsRow()
{
    // Something stands at the item's place in the exchange folder: nothing is deleted, the row
    // stays for the next delivery and the space's other events go on.
    QFETCH(bool, folder);
    m_Fixture->db().seed({DBAPITest::dir(QStringLiteral("/docs/"), QStringLiteral("sub"), "SUB-1")}, m_Space);
    QVERIFY(m_Fixture->makeFolder(m_Space, QStringLiteral("docs/sub"), QString()));
    QVERIFY(m_Fixture->db().exec(QStringLiteral(
        "UPDATE tbl_file SET CurrentVersionInFSID = 4294967295 WHERE SpaceID = %1 AND Flags & 1")
                                     .arg(m_Space)));
    seedFile(QStringLiteral("/docs/"), QStringLiteral("a.txt"), "A-1", true, QStringLiteral("same"));
    const QString id = folder ? QStringLiteral("SUB-1") : QStringLiteral("A-1");
    // The place is named after the item's global id, so for the file it is .quorvex/.xchgOut/A-1.
    // Writing a file there beforehand blocks the move, and the handler must not overwrite it
    // because it could be the parked content of something else.
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral(".quorvex/.xchgOut"), id, "parked"));
    const QStringList before = tree(root());
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    AEvent *event = folder
        ? static_cast<AEvent *>(
            folderDeletion(id, QStringLiteral("DOCS-1"), QStringLiteral("/docs/"), QStringLiteral("sub")))
        : fileDeletion(id, QStringLiteral("DOCS-1"), QStringLiteral("/docs/"), QStringLiteral("a.txt"));
    const quint32 eventID = event->getEventID();
    bool result = true;
    QVERIFY(apply(event, &result));
    QVERIFY(!result);
    QCOMPARE(tree(root()), before);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    // Status 1 means the row still waits. Together with the forgotten id checked next, this lets
    // the queue accept the same event again; with the id still known, a new delivery would be
    // taken for a duplicate.
    QCOMPARE(eventInStatus(*m_Fixture, eventID), 1);
    QVERIFY(!m_Queue->isEventIDKnown(eventID));
    QVERIFY(!m_Queue->isSpaceDeactivated(m_Space));
    QVERIFY(QFile::remove(root() + QStringLiteral(".quorvex/.xchgOut/") + id));
}

// The ids in the event come from the sender and may name anything. The three listed here are well
// formed but not below /docs/sub/: a sibling, a name that starts with "sub", and the parent. They
// are ignored and the folder's own deletion still succeeds.
void TstSyncDelete::listedIdsOutsideTheSubtree()
{
    QVERIFY(m_Fixture->db()
                .seed({DBAPITest::dir(QStringLiteral("/docs/"), QStringLiteral("sub"), "SUB-1")}, m_Space)
                .fileId("SUB-1"));
    QVERIFY(m_Fixture->makeFolder(m_Space, QStringLiteral("docs/sub"), QString()));
    seedFile(QStringLiteral("/docs/"), QStringLiteral("other.txt"), "OTHER-1", true, QStringLiteral("same"));
    seedFile(QStringLiteral("/docs/"), QStringLiteral("sub.txt"), "SUBTXT-1", true, QStringLiteral("same"));
    const QStringList before = tree(root() + QStringLiteral("docs"));
    CEventFolderDeleted *event = folderDeletion(QStringLiteral("SUB-1"), QStringLiteral("DOCS-1"),
        QStringLiteral("/docs/"), QStringLiteral("sub"),
        {QStringLiteral("OTHER-1"), QStringLiteral("SUBTXT-1"), QStringLiteral("DOCS-1")});
    bool result = false;
    QVERIFY(apply(event, &result));
    QVERIFY(result);
    QCOMPARE(flags("SUB-1") & 2, 2);
    QCOMPARE(flags("OTHER-1") & 2, 0);
    QCOMPARE(flags("SUBTXT-1") & 2, 0);
    QCOMPARE(flags("DOCS-1") & 2, 0);
    QVERIFY(QFileInfo::exists(root() + QStringLiteral("docs/other.txt")));
    QVERIFY(QFileInfo::exists(root() + QStringLiteral("docs/sub.txt")));
}

// Each row has one bad value and is otherwise a normal deletion, so a refusal can be put down to
// that value. The long id consists of 65 plain letters, which leaves its length as the sole
// reason.
void TstSyncDelete::hostileIds_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("globalID");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("name");
    QTest::newRow("file id with separator") << false << "../A-1"
                                            << ""
                                            << "a.txt";
    QTest::newRow("file name with dot-dot") << false << "A-1"
                                            << ""
                                            << "..";
    QTest::newRow("folder id empty") << true << ""
                                     << ""
                                     << "sub";
    QTest::newRow("listed id with separator") << true << "SUB-1"
                                              << "../A-1"
                                              << "sub";
    QTest::newRow("listed id too long") << true << "SUB-1" << QString(65, QLatin1Char('A')) << "sub";
}

// A malformed event is refused and its row removed, as another delivery would carry the same bad
// value. That differs from a blocked exchange place, where the row stays at status 1 for another
// try.
void TstSyncDelete::hostileIds()
{
    QFETCH(bool, folder);
    QFETCH(QString, globalID);
    QFETCH(QString, listed);
    QFETCH(QString, name);
    m_Fixture->db().seed({DBAPITest::dir(QStringLiteral("/docs/"), QStringLiteral("sub"), "SUB-1")}, m_Space);
    seedFile(QStringLiteral("/docs/"), QStringLiteral("a.txt"), "A-1", true, QStringLiteral("same"));
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    // Covers the fixture's whole temporary folder and not just the space, because an id such as
    // ../A-1 would take effect one level above the intended folder.
    const QStringList everything = tree(m_Fixture->tempPath(QStringLiteral(".")));
    AEvent *event = folder
        ? static_cast<AEvent *>(folderDeletion(globalID, QStringLiteral("DOCS-1"), QStringLiteral("/docs/"),
            name, listed.isEmpty() ? QStringList() : QStringList {listed}))
        : fileDeletion(globalID, QStringLiteral("DOCS-1"), QStringLiteral("/docs/"), name);
    const quint32 eventID = event->getEventID();
    bool result = true;
    QVERIFY(apply(event, &result));
    QVERIFY(!result);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    QCOMPARE(tree(m_Fixture->tempPath(QStringLiteral("."))), everything);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
}

void TstSyncDelete::symlinkedParent_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("file below a linked folder") << false;
    QTest::newRow("folder below a linked folder") << true;
}

void TstSyncDelete::symlinkedParent()
{
    QFETCH(bool, folder);
    // The database knows /docs/link/ as a folder, but on disk it is a link out of the space.
    m_Fixture->db().seed({DBAPITest::dir(QStringLiteral("/docs/"), QStringLiteral("link"), "LINK-1"),
                             DBAPITest::dir(QStringLiteral("/docs/link/"), QStringLiteral("in"), "IN-1"),
                             DBAPITest::file(QStringLiteral("/docs/link/"), QStringLiteral("x.txt"), "X-1")},
        m_Space);
    // Without the flag condition used elsewhere, so the row of x.txt gets the value as well as the
    // folder rows.
    QVERIFY(m_Fixture->db().exec(
        QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = 4294967295 WHERE SpaceID = %1")
            .arg(m_Space)));
    const QString outsideFolder = m_Fixture->tempPath(QStringLiteral("outside"));
    // Both targets really exist behind the link. If they were missing, a handler that followed the
    // link would find nothing to delete and the test would pass without proving anything.
    QVERIFY(QDir().mkpath(outsideFolder + QStringLiteral("/in")));
    QFile x(outsideFolder + QStringLiteral("/x.txt"));
    QVERIFY(x.open(QIODevice::WriteOnly));
    x.write(cContent);
    x.close();
    QVERIFY(QFile::link(outsideFolder, root() + QStringLiteral("docs/link")));
    // Taken once the outside content is complete; the comparison after the event then shows any
    // entry that was deleted or changed through the link.
    const QStringList outsideBefore = outside();
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    AEvent *event = folder ? static_cast<AEvent *>(folderDeletion(QStringLiteral("IN-1"),
                        QStringLiteral("LINK-1"), QStringLiteral("/docs/link/"), QStringLiteral("in")))
                           : fileDeletion(QStringLiteral("X-1"), QStringLiteral("LINK-1"),
                               QStringLiteral("/docs/link/"), QStringLiteral("x.txt"));
    bool result = true;
    QVERIFY(apply(event, &result));
    QVERIFY(!result);
    QCOMPARE(outside(), outsideBefore);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    QVERIFY(QFile::remove(root() + QStringLiteral("docs/link")));
    // Empties the outside folder by removing and making it again: cleanup() demands that it is
    // empty, and another test uses it as a link target.
    QVERIFY(QDir(outsideFolder).removeRecursively());
    QVERIFY(QDir().mkpath(outsideFolder));
}

// With .quorvex gone the space's root counts as unavailable, and then a file's absence proves
// nothing. The event must wait with its row at status 1. In parentMissingOnDisk() just a folder
// below a sound root is missing, and the deletion is taken as true.
void TstSyncDelete::unavailableRootKeepsRow()
{
    seedFile(QStringLiteral("/docs/"), QStringLiteral("a.txt"), "A-1", true, QStringLiteral("same"));
    QVERIFY(QDir(root() + QStringLiteral(".quorvex")).removeRecursively());
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    const QStringList before = tree(root());
    CEventFileDeleted *event = fileDeletion(
        QStringLiteral("A-1"), QStringLiteral("DOCS-1"), QStringLiteral("/docs/"), QStringLiteral("a.txt"));
    const quint32 eventID = event->getEventID();
    bool result = true;
    QVERIFY(apply(event, &result));
    QVERIFY(!result);
    QCOMPARE(tree(root()), before);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), 1);
    QVERIFY(!m_Queue->isEventIDKnown(eventID));
}

// The third row stands for a deletion whose database change was made but whose outgoing event was
// not yet written: the row already has bit 2 and the file is gone from disk.
void TstSyncDelete::ownGuiDeletion_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("alreadyTrashed");
    QTest::newRow("file") << false << false;
    QTest::newRow("folder") << true << false;
    QTest::newRow("file applied before, not yet recorded") << false << true;
}

void TstSyncDelete::ownGuiDeletion()
{
    QFETCH(bool, folder);
    QFETCH(bool, alreadyTrashed);
    m_Fixture->db().seed({DBAPITest::dir(QStringLiteral("/docs/"), QStringLiteral("sub"), "SUB-1")}, m_Space);
    QVERIFY(m_Fixture->makeFolder(m_Space, QStringLiteral("docs/sub"), QString()));
    QVERIFY(m_Fixture->db().exec(QStringLiteral(
        "UPDATE tbl_file SET CurrentVersionInFSID = 4294967295 WHERE SpaceID = %1 AND Flags & 1")
                                     .arg(m_Space)));
    seedFile(QStringLiteral("/docs/"), QStringLiteral("a.txt"), "A-1", true,
        alreadyTrashed ? QStringLiteral("none") : QStringLiteral("same"));
    if (alreadyTrashed)
        QVERIFY(m_Fixture->db().exec(
            QStringLiteral("UPDATE tbl_file SET Flags = Flags | 2 WHERE SpaceID = %1 AND GlobalID = 'A-1'")
                .arg(m_Space)));
    AEvent *event = folder
        ? static_cast<AEvent *>(folderDeletion(
            QStringLiteral("SUB-1"), QString(), QStringLiteral("/docs/"), QStringLiteral("sub")))
        : fileDeletion(QStringLiteral("A-1"), QString(), QStringLiteral("/docs/"), QStringLiteral("a.txt"));
    // The helper filled the event in as a received one. Here it becomes one created by this
    // device, which is what the GUI handlers are given.
    event->setGlobalCreatorID(QV2GlobalData()->getGlobalDeviceID());
    event->setCreatorType(6);
    // Stored again so that a row carries the changed creator fields. The id returned by this call
    // is the one checked further down.
    const quint32 eventID = storeEventIn(*m_Fixture, event);
    QSignalSpy trash(m_Worker.get(), &CFSJobSynchronizer::refreshTrash);
    QSignalSpy refresh(m_Worker.get(), &CFSJobSynchronizer::refreshDBPathInfo);
    // The handlers are called directly and not through apply(), which knows just the two handlers
    // for received events. The static casts are sound because the same flag chose the event's type
    // above.
    const bool recorded = folder
        ? m_Worker->processGuiDeleteDirectoryEvent(static_cast<CEventFolderDeleted *>(event))
        : m_Worker->processGuiDeleteFileEvent(static_cast<CEventFileDeleted *>(event));
    QVERIFY(recorded);
    // Once stored, the window shows the folder and the trash's count afresh (it may have read the
    // folder again before the row was trashed).
    QCOMPARE(refresh.count(), 1);
    QCOMPARE(refresh.first().at(1).toString(), QStringLiteral("/docs/"));
    QCOMPARE(trash.count(), 1);
    QCOMPARE(trash.first().at(1).toInt(), folder ? 0 : 1);
    QVERIFY(
        !QFileInfo::exists(root() + (folder ? QStringLiteral("docs/sub") : QStringLiteral("docs/a.txt"))));
    QCOMPARE(flags(folder ? "SUB-1" : "A-1") & 2, 2);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    // The space is new, so its outgoing table started empty: exactly one event was recorded for
    // the others, also when the row had been trashed before the call.
    QCOMPARE(m_Fixture->db().count(
                 QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(m_Space)),
        qlonglong(1));
    // The user's own deletion adds no history entry here, unlike a received one.
    QVERIFY(m_History.classTypes.isEmpty());
}

void TstSyncDelete::faultSweep_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("file") << false;
    QTest::newRow("folder") << true;
}

// Round n lets statement n of the handler fail, then delivers the deletion again without a fault.
// The sweep is over at the first round whose fault did not fire, since the handler then ran
// through with fewer statements than n would need.
void TstSyncDelete::faultSweep()
{
    // Every statement of the road fails in turn. Each event ends exactly once; a second delivery
    // (from its kept row, or again from the log) reaches the end state of a run without faults.
    QFETCH(bool, folder);
    int faults = 0;
    bool completed = false;
    for (int n = 0; n < 80 && !completed; ++n) {
        // Each round has its own name and id, such as sweep0 with SWEEP-0, so what a failed round
        // left behind cannot help or hinder the next.
        const QString name = QStringLiteral("sweep%1").arg(n);
        const QByteArray id = QStringLiteral("SWEEP-%1").arg(n).toLatin1();
        const QString where = QStringLiteral("statement %1").arg(n);
        if (folder) {
            m_Fixture->db().seed({DBAPITest::dir(QStringLiteral("/docs/"), name, id)}, m_Space);
            QVERIFY(m_Fixture->makeFolder(m_Space, QStringLiteral("docs/") + name, QString()));
            QVERIFY(m_Fixture->db().exec(QStringLiteral(
                "UPDATE tbl_file SET CurrentVersionInFSID = 4294967295 WHERE SpaceID = %1 AND Flags & 1")
                                             .arg(m_Space)));
            seedFile(QStringLiteral("/docs/") + name + QLatin1Char('/'), QStringLiteral("in.txt"), id + "-IN",
                true, QStringLiteral("same"));
        } else {
            seedFile(QStringLiteral("/docs/"), name, id, true, QStringLiteral("same"));
        }
        // Shared pointers, because the failure hook on the worker and this loop both use the two
        // values.
        auto calls = std::make_shared<int>(0);
        auto fired = std::make_shared<bool>(false);
        // Builds the same deletion for either delivery, each time as a new event with its own
        // incoming row.
        auto makeEvent = [&]() -> AEvent * {
            if (folder)
                return folderDeletion(
                    QString::fromLatin1(id), QStringLiteral("DOCS-1"), QStringLiteral("/docs/"), name);
            return fileDeletion(
                QString::fromLatin1(id), QStringLiteral("DOCS-1"), QStringLiteral("/docs/"), name);
        };
        {
            m_Worker = newWorker();
            m_Scans = std::make_unique<PurgeTest::CScanJobCatcher>(m_Worker.get());
            SyncTest::failStatementAt(*m_Worker, n, calls, fired);
            AEvent *event = makeEvent();
            const quint32 eventID = event->getEventID();
            bool result = false;
            // The reference count has to be right even when a statement failed; the handler's own
            // result is left open here, as it depends on which statement was hit.
            QVERIFY2(apply(event, &result), qPrintable(where));
            if (!*fired) {
                completed = true;
                QVERIFY2(result, qPrintable(where));
            }
            const int status = eventInStatus(*m_Fixture, eventID);
            // After a fault the row is either gone or still waiting. Any other status, such as the
            // 6 or 7 of a delay or a skip, would mean that a passing fault had stopped or dropped
            // the event.
            QVERIFY2(
                status == -1 || status == 1, qPrintable(where + QStringLiteral(" status %1").arg(status)));
            QVERIFY2(!m_Queue->isEventIDKnown(eventID), qPrintable(where));
            // The second delivery stores a row of its own, so the kept one is removed to leave a
            // single row for this deletion.
            if (status == 1)
                QVERIFY(m_Fixture->db().exec(
                    QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(eventID)));
        }
        if (*fired) {
            ++faults;
            // Replacing the worker drops the injected failure with it, so the repeat runs under
            // normal conditions.
            m_Worker = newWorker();
            m_Scans = std::make_unique<PurgeTest::CScanJobCatcher>(m_Worker.get());
            AEvent *event = makeEvent();
            const quint32 eventID = event->getEventID();
            bool result = false;
            QVERIFY2(apply(event, &result), qPrintable(where));
            // The repeat must succeed from whatever state the first attempt reached, be it an
            // untouched row, a file already moved away or a row already trashed.
            QVERIFY2(result, qPrintable(where));
            QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
        }
        // Checked for rounds with and without a fault alike. An empty exchange folder shows that a
        // file parked by a failed first attempt was dealt with too.
        QVERIFY2(!QFileInfo::exists(root() + QStringLiteral("docs/") + name), qPrintable(where));
        QVERIFY2(flags(id) & 2, qPrintable(where));
        QVERIFY2(tree(root() + QStringLiteral(".quorvex/.xchgOut")).isEmpty(), qPrintable(where));
    }
    // Tells a finished sweep from one that ran into the limit of 80 rounds with statements still
    // untested.
    QVERIFY(completed);
    // Guards against a sweep that proves nothing: if the hook did not fire, the very first round
    // would count as completed.
    QVERIFY(faults >= 3);
    m_History.classTypes.clear();
}

void TstSyncDelete::exitSweep()
{
    // Events of every fate through the job loop: each ends exactly once, nothing stays held.
    seedFile(QStringLiteral("/docs/"), QStringLiteral("one.txt"), "ONE-1", true, QStringLiteral("same"));
    seedFile(QStringLiteral("/docs/"), QStringLiteral("two.txt"), "TWO-1", true, QStringLiteral("size"));
    m_Fixture->db().seed({DBAPITest::dir(QStringLiteral("/docs/"), QStringLiteral("sub"), "SUB-1")}, m_Space);
    QVERIFY(m_Fixture->makeFolder(m_Space, QStringLiteral("docs/sub"), QString()));
    QVERIFY(m_Fixture->db().exec(QStringLiteral(
        "UPDATE tbl_file SET CurrentVersionInFSID = 4294967295 WHERE SpaceID = %1 AND Flags & 1")
                                     .arg(m_Space)));
    // In order: an unchanged file, a changed file, an unknown id, a file deletion naming a folder,
    // a folder deletion naming a file, a proper folder deletion, and a repeat for a file trashed
    // by the first event. The order matters for the last one, which has to meet a row already in
    // the trash.
    QList<AEvent *> events {
        fileDeletion(QStringLiteral("ONE-1"), QStringLiteral("DOCS-1"), QStringLiteral("/docs/"),
            QStringLiteral("one.txt")),
        fileDeletion(QStringLiteral("TWO-1"), QStringLiteral("DOCS-1"), QStringLiteral("/docs/"),
            QStringLiteral("two.txt")),
        fileDeletion(QStringLiteral("NONE-1"), QStringLiteral("DOCS-1"), QStringLiteral("/docs/"),
            QStringLiteral("x")),
        fileDeletion(QStringLiteral("SUB-1"), QStringLiteral("DOCS-1"), QStringLiteral("/docs/"),
            QStringLiteral("sub")),
        folderDeletion(QStringLiteral("ONE-1"), QStringLiteral("DOCS-1"), QStringLiteral("/docs/"),
            QStringLiteral("one.txt")),
        folderDeletion(QStringLiteral("SUB-1"), QStringLiteral("DOCS-1"), QStringLiteral("/docs/"),
            QStringLiteral("sub")),
        fileDeletion(QStringLiteral("ONE-1"), QStringLiteral("DOCS-1"), QStringLiteral("/docs/"),
            QStringLiteral("one.txt")),
    };
    QList<quint32> ids;
    for (AEvent *event : events) {
        // The id is noted before the queue takes the event over; after that the loop may already
        // have let it go.
        ids.append(event->getEventID());
        m_Queue->onNewEvent(event);
    }
    QCOMPARE(m_Worker->startProcessing(), 0);
    // The change of an entry whose own event has not come waits for it, its row kept; every other
    // ends.
    QCOMPARE(int(std::count_if(
                 ids.cbegin(), ids.cend(), [this](quint32 id) { return m_Queue->isWaitingForEarlier(id); })),
        1);
    for (quint32 id : ids)
        QCOMPARE(eventInStatus(*m_Fixture, id), m_Queue->isWaitingForEarlier(id) ? 1 : -1);
    // two.txt was changed locally to 11 bytes and stays on disk although its row is trashed;
    // one.txt and the folder sub are gone.
    QCOMPARE(tree(root() + QStringLiteral("docs")), QStringList {QStringLiteral("f two.txt (11)")});
    QCOMPARE(flags("ONE-1") & 2, 2);
    QCOMPARE(flags("TWO-1") & 2, 2);
    QCOMPARE(flags("SUB-1") & 2, 2);
    // The waiting event does not count as a job, so no space is left with work in the queue.
    QCOMPARE(m_Queue->getSynchronizerJobSpaceCount(), quint32(0));
    m_History.classTypes.clear();
}

// Runs on a QCoreApplication, so the test needs no display; the signals and spies used here work
// without one.
QTEST_GUILESS_MAIN(TstSyncDelete)
#include "tst_syncdelete.moc"
