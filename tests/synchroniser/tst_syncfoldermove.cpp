// Received folder moves, with and without a new name, on real space folders and the real database:
// the folder and its content follow the row (moved, removed, or made at the target as the name
// lengths and the trash demand, and rebuilt when it fits again); a taken name turns a move into a
// move with a clash-free name and never replaces anything; a folder that must leave the disk keeps
// the user's entries at its old place while its rows follow the event; a folder
// never becomes its own ancestor; hostile ids and linked folders change nothing; a mount point in
// the way keeps the row; and every event ends exactly once, also under injected faults.
#include "FrameSupport.h"
#include "MoveSupport.h"
#include "OptionsSupport.h"
#include "PurgeSupport.h"
#include "SyncTestSupport.h"

#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFolderMoved.h"
#include "EventsAndMessages/CEventFolderRenamed.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "synchronizer/CSynchronizer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

#include <memory>

using namespace ArchiverTest;
using namespace FrameTest;

namespace {

// Files on disk are written with this time and the events carry it too, so a file counts as
// changed when its time differs. The "changed time" row adds 3600 seconds and leaves size and
// content alone.
const QDateTime cVersionTime = QDateTime::fromMSecsSinceEpoch(1600000000000LL, Qt::UTC);
// Seven bytes long, which is the "(7)" in the expected trees. The seeded versions take their size
// and MD5 from it, so the files on disk and their rows agree.
const QByteArray cContent = "content";
// One character more than the 255 that common file systems allow for a single name, so a folder of
// this name can have rows but no place on disk.
const QString cTooLong(256, QLatin1Char('t'));

// Sorting lets the tables list entries in reading order. Lists built directly as a QStringList,
// such as those with cTooLong, get no sorting here and must be written in sorted order.
QStringList lines(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *text : texts)
        out.append(QString::fromUtf8(text));
    // In the order tree() and rows() list them.
    out.sort();
    return out;
}

} // namespace

// QtTest runs the private slots in the order of their declaration and calls a slot once per row of
// its _data partner, with init() and cleanup() around each call. Each row therefore starts on a
// freshly seeded space. The bench base class supplies the worker, queue, history and fixture used
// below.
class TstSyncFolderMove : public QObject, private MoveTest::CMoveBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void nullEvents();
    void pathLengths_data();
    void pathLengths();
    void tooLongAndBackRebuilds();
    void nameClash_data();
    void nameClash();
    void alreadyInPlace();
    void localChangesStop_data();
    void localChangesStop();
    void hostileEvents_data();
    void hostileEvents();
    void linkedPlaces_data();
    void linkedPlaces();
    void mountPointKeepsRow();
    void ownGuiMove_data();
    void ownGuiMove();
    void faultSweep_data();
    void faultSweep();
    void exitSweep();
    void renames_data();
    void renames();
    void ownGuiRename();

private:
    // `onDisk` sets both the mark in the row and the real folder, so the two agree unless a test
    // changes one of them afterwards.
    void seedFolder(const QString &path, const QString &name, const QByteArray &globalID, bool onDisk,
        unsigned int flags = 0);
    void seedFile(const QString &path, const QString &name, const QByteArray &globalID, bool onDisk,
        unsigned int versionFlags = 0);
    // The folder /docs/<name>/ with a file a.txt and a folder inner/ holding b.txt, on disk or
    // (too long) in the database only.
    void seedTree(const QString &name, const QByteArray &prefix, bool onDisk);
    // A move (with `newName`: a move with a new name) as another member sends it; stored.
    CEventFolderMoved *move(const QString &globalID, const QString &targetID,
        const QString &newName = QString(), const QString &path = QStringLiteral("/docs/"),
        const QString &name = QStringLiteral("sub"));
    // The return value tells whether the hand-over went as expected; what the worker itself
    // answered goes to `result`. A test must check both, since a refused move is still a correct
    // hand-over.
    bool apply(CEventFolderMoved *event, bool *result, bool expectKept = false);
    // A rename as another member sends it; stored.
    CEventFolderRenamed *rename(const QString &globalID, const QString &newName, const QString &name);
    // The rows of the ids, "path+name[ trashed][ disk]".
    QStringList rows(const QList<QByteArray> &globalIDs) const;
    // What the user would see in the space: the tree without the entries inside the space's own
    // .quorvex folder.
    QStringList content() const;
};

void TstSyncFolderMove::initTestCase()
{
    QVERIFY(openBench("syncfoldermove"));
}

void TstSyncFolderMove::init()
{
    QVERIFY(openSpace(QStringLiteral("fold"), QStringLiteral("FOLDSPACE")));
    // The tests rely on the ids DOCS-1 and DST-1 for /docs/ and /dst/, and on BIN-1 for the
    // trashed folder /bin/. The expected trees list docs/ and dst/ but no bin/, as that one has no
    // place on disk.
    QVERIFY(seedFolders(false));
}

void TstSyncFolderMove::cleanup()
{
    // Download-finished events a rebuild queued go with the space.
    QVERIFY(closeSpace(true));
}

void TstSyncFolderMove::cleanupTestCase()
{
    closeBench();
}

// A failing QVERIFY in a helper returns from the helper alone. The test is marked as failed but
// runs on, so later failures in the same test may just follow from the first one here.
void TstSyncFolderMove::seedFolder(
    const QString &path, const QString &name, const QByteArray &globalID, bool onDisk, unsigned int flags)
{
    QVERIFY(m_Fixture->db().seed({DBAPITest::dir(path, name, globalID, flags)}, m_Space).fileId(globalID));
    // A value other than 0 makes rows() print " disk", while NULL leaves that mark out. The column
    // is set in both cases, so the result does not depend on what seed() writes.
    QVERIFY(m_Fixture->db().exec(
        QStringLiteral("UPDATE tbl_file SET CurrentVersionInFSID = %1 WHERE SpaceID = %2 AND GlobalID = '%3'")
            .arg(onDisk ? QStringLiteral("4294967295") : QStringLiteral("NULL"))
            .arg(m_Space)
            .arg(QString::fromLatin1(globalID))));
    // The path starts with a slash and root() ends with one, so the first character is dropped:
    // "/docs/" and "sub" become root() + "docs/sub". mkpath also makes parents that are not there
    // yet.
    if (onDisk)
        QVERIFY(QDir().mkpath(root() + path.mid(1) + name));
}

void TstSyncFolderMove::seedFile(const QString &path, const QString &name, const QByteArray &globalID,
    bool onDisk, unsigned int versionFlags)
{
    // Derived from the file's id, so it is unique as long as the file ids are: A-1 gets the
    // version A-1-V1.
    const QByteArray versionID = globalID + "-V1";
    // The file, its version and the choice of that version as the current one are seeded together.
    // Size and MD5 come from the same bytes that are written below, so a file seeded on disk
    // starts as unchanged.
    QVERIFY(m_Fixture->db()
                .seed({DBAPITest::file(path, name, globalID),
                          DBAPITest::version(globalID, versionID, 1, versionFlags, cContent.size(),
                              QCryptographicHash::hash(cContent, QCryptographicHash::Md5)),
                          DBAPITest::current(globalID, versionID)},
                    m_Space)
                .fileId(globalID));
    // The time must be cVersionTime. With any other time the file would look changed by the user
    // and would stay behind when its folder leaves the disk.
    if (onDisk)
        QVERIFY(m_Fixture->writeFile(m_Space, path.mid(1), name, cContent, cVersionTime));
    else
        QVERIFY(m_Fixture->db().exec(QStringLiteral(
            "UPDATE tbl_file SET CurrentVersionInFSID = NULL WHERE SpaceID = %1 AND GlobalID = '%2'")
                                         .arg(m_Space)
                                         .arg(QString::fromLatin1(globalID))));
}

// The prefix keeps ids apart when several trees share a space: the prefix "ONE-" gives ONE-SUB-1,
// ONE-IN-1, ONE-A-1 and ONE-B-1. An empty prefix gives the plain ids most tests use.
void TstSyncFolderMove::seedTree(const QString &name, const QByteArray &prefix, bool onDisk)
{
    const QString folder = QStringLiteral("/docs/") + name + QLatin1Char('/');
    // Parents come before their content, so the folder an entry names as its path is already there
    // when the entry is seeded.
    seedFolder(QStringLiteral("/docs/"), name, prefix + "SUB-1", onDisk);
    seedFolder(folder, QStringLiteral("inner"), prefix + "IN-1", onDisk);
    // One file's content is in the local archive, the other's must be downloaded again.
    seedFile(folder, QStringLiteral("a.txt"), prefix + "A-1", onDisk, 8);
    // Seeded without the version flag that a.txt has. That difference is why a rebuild of this
    // tree announces one finished download and not two.
    seedFile(folder + QStringLiteral("inner/"), QStringLiteral("b.txt"), prefix + "B-1", onDisk);
}

// Ownership of the new event goes to the caller, who passes it on with apply() or to the queue.
// The tests read its id before that and do not touch the event afterwards.
CEventFolderMoved *TstSyncFolderMove::move(const QString &globalID, const QString &targetID,
    const QString &newName, const QString &path, const QString &name)
{
    CEventFolderMoved *event = nullptr;
    // The test is for null, not for empty: QString() gives a plain move, while an empty but
    // non-null string would give a move with a new name.
    if (newName.isNull()) {
        event = new CEventFolderMoved();
    } else {
        auto *renamed = new CEventFolderMovedAndRenamed();
        renamed->setNewName(newName);
        event = renamed;
    }
    fillReceived(
        event, m_Space, globalSpaceID(), globalID, QStringLiteral("DOCS-1"), path, name, cVersionTime);
    // The sender's idea of the target path is replaced by the database's.
    event->setNewPath(QStringLiteral("/elsewhere/"));
    // This id alone names the target. The path set above points to a folder that no test seeds, so
    // a worker that trusted it would fail the path checks.
    event->setTargetParentGlobalID(targetID);
    // Storing gives the event its id and its row in the incoming table, which the tests look up
    // later to see whether the row is gone or kept.
    storeEventIn(*m_Fixture, event);
    return event;
}

bool TstSyncFolderMove::apply(CEventFolderMoved *event, bool *result, bool expectKept)
{
    return SyncTest::handOver(
        event, result,
        [this](CEventFolderMoved *held) {
            // move() returns both kinds through the base pointer, so the kind is read from the
            // event. The cast is valid because 12 is the type of the class that move() makes when
            // a new name is given.
            if (held->getClassTypeID() == 12)
                return m_Worker->processMoveAndRenameDirectoryEvent(
                    static_cast<CEventFolderMovedAndRenamed *>(held));
            return m_Worker->processMoveDirectoryEvent(held);
        },
        expectKept);
}

// Turns the '|' separated row lines into short texts: the fields in use are path, name, id, flags
// and the number on disk. With "/docs/", "sub", SUB-1, flags 0 and a number other than 0 the text
// is "/docs/sub disk".
QStringList TstSyncFolderMove::rows(const QList<QByteArray> &globalIDs) const
{
    QStringList found;
    for (const QString &line : fileRows(*m_Fixture, m_Space)) {
        const QStringList parts = line.split(QLatin1Char('|'));
        // Ids without a row are not reported, the list is just shorter. Comparing with a full
        // expected list therefore also proves that no row was lost.
        if (!globalIDs.contains(parts.value(2).toLatin1()))
            continue;
        QString text = parts.value(0) + parts.value(1);
        // Bit 2 is the trash mark, the same bit the trash cases set with "Flags | 2". Other bits
        // are ignored here.
        if (parts.value(3).toInt() & 2)
            text += QStringLiteral(" trashed");
        if (parts.value(4).toLongLong() != 0)
            text += QStringLiteral(" disk");
        found.append(text);
    }
    // The order in which a caller names the ids has no effect, so the expected lists are sorted by
    // path and name.
    found.sort();
    return found;
}

QStringList TstSyncFolderMove::content() const
{
    QStringList out;
    // The slash in the pattern matters. Entries inside the .quorvex folder are dropped, but a file
    // such as a.txt.quorvex, which a rebuild leaves in a user folder, has no slash after the
    // suffix and stays in the list.
    for (const QString &entry : tree(root()))
        if (!entry.contains(QStringLiteral(".quorvex/")))
            out.append(entry);
    return out;
}

void TstSyncFolderMove::nullEvents()
{
    // A null event must be refused with false and without a crash. These calls go straight to the
    // worker, since there is no event to hand over.
    QVERIFY(!m_Worker->processMoveDirectoryEvent(nullptr));
    QVERIFY(!m_Worker->processMoveAndRenameDirectoryEvent(nullptr));
}

// `disk` is compared with content() and `after` with rows(), so each row states the outcome on
// disk and in the database separately. `announced` counts the incoming events that are left over
// from the rebuild.
void TstSyncFolderMove::pathLengths_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("onDisk");
    QTest::addColumn<bool>("trashed");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QStringList>("disk");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("announced");

    QTest::newRow("fits -> fits: moved with its content")
        << "sub" << true << false << "DST-1" << QString()
        << lines({"d docs/", "d dst/", "d dst/sub/", "f dst/sub/a.txt (7)", "d dst/sub/inner/",
               "f dst/sub/inner/b.txt (7)"})
        << lines({"/dst/sub disk", "/dst/sub/a.txt disk", "/dst/sub/inner disk", "/dst/sub/inner/b.txt disk"})
        << 0;
    QTest::newRow("fits -> fits with a new name")
        << "sub" << true << false << "DST-1"
        << "renamed"
        << lines({"d docs/", "d dst/", "d dst/renamed/", "f dst/renamed/a.txt (7)", "d dst/renamed/inner/",
               "f dst/renamed/inner/b.txt (7)"})
        << lines({"/dst/renamed disk", "/dst/renamed/a.txt disk", "/dst/renamed/inner disk",
               "/dst/renamed/inner/b.txt disk"})
        << 0;
    // Both sides of the rule show here: nothing of the folder is left on disk, yet all four rows
    // move to the new path and lose their " disk" mark.
    QTest::newRow("fits -> too long: removed from disk")
        << "sub" << true << false << "DST-1" << cTooLong << lines({"d docs/", "d dst/"})
        << QStringList {QStringLiteral("/dst/") + cTooLong, QStringLiteral("/dst/") + cTooLong + "/a.txt",
               QStringLiteral("/dst/") + cTooLong + "/inner",
               QStringLiteral("/dst/") + cTooLong + "/inner/b.txt"}
        << 0;
    // A rebuild makes real folders but puts empty files with the suffix .quorvex in place of the
    // content. The two folder rows therefore get the " disk" mark and the two file rows do not.
    QTest::newRow("too long -> fits: made and rebuilt")
        << cTooLong << false << false << "DST-1"
        << "short"
        << lines({"d docs/", "d dst/", "d dst/short/", "f dst/short/a.txt.quorvex (0)", "d dst/short/inner/",
               "f dst/short/inner/b.txt.quorvex (0)"})
        << lines({"/dst/short disk", "/dst/short/a.txt", "/dst/short/inner disk", "/dst/short/inner/b.txt"})
        << 1;
    QTest::newRow("both too long: database only")
        << cTooLong << false << false << "DST-1" << QString() << lines({"d docs/", "d dst/"})
        << QStringList {QStringLiteral("/dst/") + cTooLong, QStringLiteral("/dst/") + cTooLong + "/a.txt",
               QStringLiteral("/dst/") + cTooLong + "/inner",
               QStringLiteral("/dst/") + cTooLong + "/inner/b.txt"}
        << 0;
    // The trash mark stays with the rows: /dst/ itself is not trashed, but the moved rows still
    // are, so nothing is made on disk.
    QTest::newRow("folder in the trash: database only")
        << "sub" << false << true << "DST-1" << QString() << lines({"d docs/", "d dst/"})
        << lines({"/dst/sub trashed", "/dst/sub/a.txt trashed", "/dst/sub/inner trashed",
               "/dst/sub/inner/b.txt trashed"})
        << 0;
    // The reverse of the row before. The rows carry no trash mark at first and take it over from
    // the target folder, and so the content has to leave the disk.
    QTest::newRow("into a trashed folder: removed from disk")
        << "sub" << true << false << "BIN-1" << QString() << lines({"d docs/", "d dst/"})
        << lines({"/bin/sub trashed", "/bin/sub/a.txt trashed", "/bin/sub/inner trashed",
               "/bin/sub/inner/b.txt trashed"})
        << 0;
}

void TstSyncFolderMove::pathLengths()
{
    QFETCH(QString, name);
    QFETCH(bool, onDisk);
    QFETCH(bool, trashed);
    QFETCH(QString, target);
    QFETCH(QString, newName);
    QFETCH(QStringList, disk);
    QFETCH(QStringList, after);
    QFETCH(int, announced);
    seedTree(name, QByteArray(), onDisk);
    // The bit is added with OR, which keeps other flags of the rows. The content is marked along
    // with the folder, as for a folder trashed as a whole.
    if (trashed)
        QVERIFY(m_Fixture->db().exec(
            QStringLiteral("UPDATE tbl_file SET Flags = Flags | 2 WHERE SpaceID = %1 AND "
                           "GlobalID IN ('SUB-1', 'A-1', 'IN-1', 'B-1')")
                .arg(m_Space)));
    // Counted before move() stores its own event. That row is added and is gone again at the end,
    // so the difference is what the rebuild queued: for "too long -> fits" one event, for the
    // other rows none.
    const qlonglong waitingBefore = m_Fixture->db().count(
        QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE SpaceID = %1").arg(m_Space));
    CEventFolderMoved *event = move(QStringLiteral("SUB-1"), target, newName, QStringLiteral("/docs/"), name);
    // The sender lists what the folder holds; in the trash only the listed rows follow it.
    event->getGlobalFileIDs()
        = QStringList {QStringLiteral("A-1"), QStringLiteral("IN-1"), QStringLiteral("B-1")};
    // Read before the hand-over, because the event must not be used after apply().
    const quint32 eventID = event->getEventID();
    bool result = false;
    QVERIFY(apply(event, &result));
    QVERIFY(result);
    QCOMPARE(content(), disk);
    QCOMPARE(rows({"SUB-1", "A-1", "IN-1", "B-1"}), after);
    // -1 means that the incoming table has no row for the event any more. A kept row would give 1.
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    // Both exchange folders must be empty after the move. An entry left there would be content
    // that was parked on the way and never reached its place.
    QVERIFY(tree(root() + QStringLiteral(".quorvex/.xchgOut")).isEmpty());
    QVERIFY(tree(root() + QStringLiteral(".quorvex/.xchgIn")).isEmpty());
    // One received move makes one entry in the history, however many rows and files it touched.
    QCOMPARE(m_History.classTypes.size(), 1);
    // The rebuild announces the content that is in the local archive: its download-finished event
    // waits in the incoming table.
    const qlonglong waiting = m_Fixture->db().count(
        QStringLiteral("SELECT COUNT(*) FROM tbl_eventin WHERE SpaceID = %1").arg(m_Space));
    QCOMPARE(int(waiting - waitingBefore), announced);
    // An event that ended normally must not stop the space, or the events after it would wait.
    QVERIFY(!m_Queue->isSpaceDeactivated(m_Space));
}

void TstSyncFolderMove::tooLongAndBackRebuilds()
{
    // Away to a name too long for the disk and back: the content leaves the disk with the folder
    // and is rebuilt when the name fits again.
    seedTree(QStringLiteral("sub"), QByteArray(), true);
    bool result = false;
    QVERIFY(apply(move(QStringLiteral("SUB-1"), QStringLiteral("DST-1"), cTooLong), &result));
    QVERIFY(result);
    QCOMPARE(content(), lines({"d docs/", "d dst/"}));
    // The second event names the place the first one left the folder at: /dst/ and the long name.
    // This time the target is the folder's first parent, with a name that fits.
    QVERIFY(apply(move(QStringLiteral("SUB-1"), QStringLiteral("DOCS-1"), QStringLiteral("back"),
                      QStringLiteral("/dst/"), cTooLong),
        &result));
    QVERIFY(result);
    // The files come back as empty placeholders, although they were complete before the first
    // move. Leaving the disk has really removed the content, so it cannot just be renamed back.
    QCOMPARE(content(),
        lines({"d docs/", "d docs/back/", "f docs/back/a.txt.quorvex (0)", "d docs/back/inner/",
            "f docs/back/inner/b.txt.quorvex (0)", "d dst/"}));
    QCOMPARE(rows({"SUB-1", "A-1", "IN-1", "B-1"}),
        lines({"/docs/back disk", "/docs/back/a.txt", "/docs/back/inner disk", "/docs/back/inner/b.txt"}));
    // Each made folder carries its node number.
    QVERIFY(storedFSID(*m_Fixture, m_Space, "IN-1") != 0);
    QVERIFY(storedFSID(*m_Fixture, m_Space, "SUB-1") != 0);
    m_History.classTypes.clear();
}

// `result` is what the worker answers for this very event. False in the first row does not mean
// that nothing moved, because nameClash() expects the folder in /dst/ in every row.
void TstSyncFolderMove::nameClash_data()
{
    QTest::addColumn<QString>("inTheWay");
    QTest::addColumn<bool>("withName");
    QTest::addColumn<bool>("result");
    // A known folder that keeps its name: the move becomes a move with a clash-free name.
    QTest::newRow("move onto a known folder") << "known" << false << false;
    // Such an event already carries a name, so a clash-free one can be put into it and the event
    // itself succeeds. The plain move above is replaced by another event and answers false.
    QTest::newRow("move with a new name onto a known folder") << "known" << true << true;
    // A known folder whose name is not yet confirmed moves aside.
    QTest::newRow("move onto an unconfirmed folder") << "unconfirmed" << false << true;
    // An entry only on disk moves aside; the move goes on under its own name. An empty folder is
    // never replaced either.
    QTest::newRow("move onto a folder only on disk") << "disk" << false << true;
    QTest::newRow("move onto an empty folder only on disk") << "empty" << false << true;
}

// Each row puts something named sub into /dst/ and then moves /docs/sub there. The checks after
// the move are the same for all rows, as no outcome may lose either folder.
void TstSyncFolderMove::nameClash()
{
    QFETCH(QString, inTheWay);
    QFETCH(bool, withName);
    QFETCH(bool, result);
    seedTree(QStringLiteral("sub"), QByteArray(), true);
    if (inTheWay == QLatin1String("known") || inTheWay == QLatin1String("unconfirmed")) {
        // This row has the same path and name as the moved folder will have, but another id, so it
        // must be seen as a different folder.
        seedFolder(QStringLiteral("/dst/"), QStringLiteral("sub"), "OTHER-1", true);
        if (inTheWay == QLatin1String("unconfirmed"))
            QVERIFY(m_Fixture->db().exec(QStringLiteral(
                "UPDATE tbl_file SET NameConfirmed = 1 WHERE SpaceID = %1 AND GlobalID = 'OTHER-1'")
                                             .arg(m_Space)));
        // A file with a name that the moved tree does not have, so that the folder in the way is
        // not empty and could not be replaced by a plain rename.
        QVERIFY(
            m_Fixture->writeFile(m_Space, QStringLiteral("dst/sub"), QStringLiteral("theirs.txt"), "theirs"));
    } else if (inTheWay == QLatin1String("disk")) {
        QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("dst/sub"), QStringLiteral("mine.txt"), "mine"));
    } else {
        QVERIFY(QDir().mkpath(root() + QStringLiteral("dst/sub")));
    }
    // The new name is sub as well, so the move with a name runs into the same entry as the plain
    // move.
    CEventFolderMoved *event = move(
        QStringLiteral("SUB-1"), QStringLiteral("DST-1"), withName ? QStringLiteral("sub") : QString());
    const quint32 eventID = event->getEventID();
    // Starts as the opposite of the expected answer, so the comparison fails if the worker is
    // never asked.
    bool outcome = !result;
    QVERIFY(apply(event, &outcome));
    QCOMPARE(outcome, result);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    // The queue must have let go of the event too. A row that is gone while the id is still held
    // would leave the event half-ended.
    QVERIFY(!m_Queue->isEventIDKnown(eventID));
    // The old place is empty, so the folder was moved and not copied.
    QCOMPARE(tree(root() + QStringLiteral("docs")), QStringList());
    // Both folders stand in the target folder, neither replaced nor merged.
    const QStringList dst = tree(root() + QStringLiteral("dst"));
    // One a.txt with its 7 bytes proves that the moved tree arrived once and whole.
    QCOMPARE(dst.filter(QStringLiteral("/a.txt (7)")).size(), 1);
    // The pattern takes entries directly below /dst/: "d sub/" matches, "d sub/inner/" does not
    // because of its second slash. Two matches mean that both folders exist side by side.
    QCOMPARE(dst.filter(QRegularExpression(QStringLiteral("^d [^/]*/$"))).size(), 2);
    // The clash-free name is not fixed by the test, so it is read from the database and then
    // looked up on disk.
    QString moved = rows({"SUB-1"}).value(0);
    QVERIFY(moved.startsWith(QStringLiteral("/dst/")) && moved.endsWith(QStringLiteral(" disk")));
    // Cuts the five characters of " disk" and leaves the path and name.
    moved.chop(5);
    // The database and the disk agree on the moved folder's name.
    QVERIFY2(QFileInfo(root() + moved.mid(1) + QStringLiteral("/a.txt")).isFile(), qPrintable(moved));
    QVERIFY(tree(root() + QStringLiteral(".quorvex/.xchgOut")).isEmpty());
    m_History.classTypes.clear();
}

// The target is the folder's present parent and there is no new name. The event succeeds and is
// entered in the history, but neither the disk nor any field of the rows may change.
void TstSyncFolderMove::alreadyInPlace()
{
    seedTree(QStringLiteral("sub"), QByteArray(), true);
    const QStringList before = content();
    const QStringList rowsBefore = fileRows(*m_Fixture, m_Space);
    CEventFolderMoved *event = move(QStringLiteral("SUB-1"), QStringLiteral("DOCS-1"));
    const quint32 eventID = event->getEventID();
    bool result = false;
    QVERIFY(apply(event, &result));
    QVERIFY(result);
    QCOMPARE(content(), before);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rowsBefore);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    QCOMPARE(m_History.classTypes.size(), 1);
}

void TstSyncFolderMove::localChangesStop_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("newName");
    // What stays of the folder at its old place: the user's entries and the folders holding them.
    QTest::addColumn<QStringList>("left");
    // The untouched a.txt and b.txt are missing here. Just the user's file and the two folders on
    // the way to it may remain.
    const QStringList unknown {QStringLiteral("d docs/sub/"), QStringLiteral("d docs/sub/inner/"),
        QStringLiteral("f docs/sub/inner/mine.txt (4)")};
    QTest::newRow("unknown file, new name too long") << "unknown"
                                                     << "DST-1" << cTooLong << unknown;
    // The new text has 9 bytes where the version has 7. inner/ holds nothing of the user in this
    // row, so it goes together with b.txt.
    QTest::newRow("changed size, new name too long")
        << "size"
        << "DST-1" << cTooLong
        << QStringList {QStringLiteral("d docs/sub/"), QStringLiteral("f docs/sub/a.txt (9)")};
    // The size stays at 7 and the content is the same, so the time is the one sign that the user
    // touched the file.
    QTest::newRow("changed time, into the trash")
        << "time"
        << "BIN-1" << QString()
        << QStringList {QStringLiteral("d docs/sub/"), QStringLiteral("f docs/sub/a.txt (7)")};
    // A folder without any file in it counts as a user's entry too and keeps its parents on disk.
    QTest::newRow("unknown folder, into the trash")
        << "folder"
        << "BIN-1" << QString()
        << QStringList {QStringLiteral("d docs/sub/"), QStringLiteral("d docs/sub/inner/"),
               QStringLiteral("d docs/sub/inner/mine/")};
}

// Each row changes one thing in the tree and then sends a move that takes the folder off the disk,
// either by a name that is too long or by a trashed target.
void TstSyncFolderMove::localChangesStop()
{
    QFETCH(QString, change);
    QFETCH(QString, target);
    QFETCH(QString, newName);
    QFETCH(QStringList, left);
    seedTree(QStringLiteral("sub"), QByteArray(), true);
    if (change == QLatin1String("unknown"))
        QVERIFY(m_Fixture->writeFile(
            m_Space, QStringLiteral("docs/sub/inner"), QStringLiteral("mine.txt"), "mine"));
    else if (change == QLatin1String("size"))
        QVERIFY(
            m_Fixture->writeFile(m_Space, QStringLiteral("docs/sub"), QStringLiteral("a.txt"), "changed!!"));
    else if (change == QLatin1String("time"))
        QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("docs/sub"), QStringLiteral("a.txt"), cContent,
            cVersionTime.addSecs(3600)));
    else
        QVERIFY(QDir().mkpath(root() + QStringLiteral("docs/sub/inner/mine")));
    CEventFolderMoved *event = move(QStringLiteral("SUB-1"), target, newName);
    const quint32 eventID = event->getEventID();
    bool result = false;
    QVERIFY(apply(event, &result));
    QVERIFY(result);
    // The folder must leave the disk: what is ours goes, the user's entries stay where they were,
    // and the rows follow the event; a scan records what stayed.
    QStringList expected {QStringLiteral("d docs/"), QStringLiteral("d dst/")};
    // The folders docs/ and dst/ are there in every row; the rest is added and sorted because
    // content() is compared as a whole list.
    expected += left;
    expected.sort();
    QCOMPARE(content(), expected);
    const QString moved = target == QLatin1String("BIN-1") ? QStringLiteral("/bin/sub trashed")
                                                           : QStringLiteral("/dst/") + newName;
    // The row has no " disk" mark, although a folder docs/sub is still there. What stayed behind
    // no longer belongs to the moved row.
    QCOMPARE(rows({"SUB-1"}), QStringList {moved});
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    // At least one scan must be asked for that is not the kind made after a failure, because
    // leaving entries behind is part of a successful move here.
    bool scanned = false;
    for (const auto &scan : m_Scans->scans)
        scanned = scanned || !scan.afterFailure;
    QVERIFY(scanned);
    QVERIFY(tree(root() + QStringLiteral(".quorvex/.xchgOut")).isEmpty());
}

// Each row is wrong in one field, while the others are valid, so a refusal can be traced to that
// field.
void TstSyncFolderMove::hostileEvents_data()
{
    QTest::addColumn<QString>("globalID");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("listed");
    QTest::newRow("folder id with separator") << "../SUB-1"
                                              << "DST-1" << QString() << QString();
    QTest::newRow("target id with separator") << "SUB-1"
                                              << "../DST-1" << QString() << QString();
    QTest::newRow("listed id with separator") << "SUB-1"
                                              << "DST-1" << QString() << "../A-1";
    QTest::newRow("new name dot-dot") << "SUB-1"
                                      << "DST-1"
                                      << ".." << QString();
    QTest::newRow("new name with separator") << "SUB-1"
                                             << "DST-1"
                                             << "../../x" << QString();
    // ROOT is not an id but a marker that hostileEvents() replaces with the id of the space's
    // root. The name .quorvex is taken there by the space's own folder, which holds the exchange
    // folders.
    QTest::newRow("new name reserved at the root") << "SUB-1"
                                                   << "ROOT"
                                                   << ".quorvex" << QString();
    // The id exists, but as a file. The kind of the target has to be looked up, since the id alone
    // does not show it.
    QTest::newRow("target is a file") << "SUB-1"
                                      << "A-1" << QString() << QString();
    QTest::newRow("target unknown") << "SUB-1"
                                    << "NOWHERE-1" << QString() << QString();
    QTest::newRow("folder is a file") << "A-1"
                                      << "DST-1" << QString() << QString();
    QTest::newRow("target is the folder itself") << "SUB-1"
                                                 << "SUB-1" << QString() << QString();
    // /docs/sub would become a child of /docs/sub/inner and so its own ancestor, and the tree
    // would lose its connection to the root.
    QTest::newRow("target inside the folder") << "SUB-1"
                                              << "IN-1" << QString() << QString();
    // The same loop through the other handler, so that the check is proved for moves with a new
    // name too.
    QTest::newRow("target inside the folder, new name") << "SUB-1"
                                                        << "IN-1"
                                                        << "loop" << QString();
}

void TstSyncFolderMove::hostileEvents()
{
    QFETCH(QString, globalID);
    QFETCH(QString, target);
    QFETCH(QString, newName);
    QFETCH(QString, listed);
    seedTree(QStringLiteral("sub"), QByteArray(), true);
    // The root is the first of the listed rows, and the third field of a row is its id.
    if (target == QLatin1String("ROOT"))
        target = fileRows(*m_Fixture, m_Space).first().split(QLatin1Char('|')).value(2);
    const QStringList rowsBefore = fileRows(*m_Fixture, m_Space);
    // Taken over the fixture's whole temporary folder and not just the space, so an entry written
    // outside the space by way of ".." would show up as well.
    const QStringList everything = tree(m_Fixture->tempPath(QStringLiteral(".")));
    CEventFolderMoved *event = move(globalID, target, newName);
    if (!listed.isEmpty())
        event->getGlobalFileIDs().append(listed);
    const quint32 eventID = event->getEventID();
    // Starts as true, so a worker that never answers cannot pass for a refusal.
    bool result = true;
    QVERIFY(apply(event, &result));
    QVERIFY(!result);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rowsBefore);
    QCOMPARE(tree(m_Fixture->tempPath(QStringLiteral("."))), everything);
    // A target folder not known yet may still come: the move waits for it.
    const bool waits = QByteArray(QTest::currentDataTag()) == "target unknown";
    // Only "target unknown" may still become possible through a later event. Its row is kept with
    // status 1; the other rows can never succeed, so their events end and are removed.
    QCOMPARE(m_Queue->isWaitingForEarlier(eventID), waits);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), waits ? 1 : -1);
}

void TstSyncFolderMove::linkedPlaces_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("into a linked folder") << "target";
    QTest::newRow("out of a linked folder") << "source";
    QTest::newRow("the folder itself a link") << "folder";
}

void TstSyncFolderMove::linkedPlaces()
{
    QFETCH(QString, link);
    const QString outsideFolder = m_Fixture->tempPath(QStringLiteral("outside"));
    // The database knows /docs/link/ as a folder, but on disk it is a link out of the space.
    seedFolder(QStringLiteral("/docs/"), QStringLiteral("link"), "LINK-1", false);
    // seedFolder() was called with false so that it makes no folder where the link has to stand.
    // The mark is then set by hand, and the database takes the link for a normal folder on disk.
    QVERIFY(m_Fixture->db().exec(QStringLiteral(
        "UPDATE tbl_file SET CurrentVersionInFSID = 4294967295 WHERE SpaceID = %1 AND GlobalID = 'LINK-1'")
                                     .arg(m_Space)));
    QVERIFY(QFile::link(outsideFolder, root() + QStringLiteral("docs/link")));
    CEventFolderMoved *event = nullptr;
    if (link == QLatin1String("target")) {
        seedTree(QStringLiteral("sub"), QByteArray(), true);
        event = move(QStringLiteral("SUB-1"), QStringLiteral("LINK-1"));
    } else if (link == QLatin1String("source")) {
        // The folder x has a row below /docs/link/, but its real place is in the outside folder.
        // Moving it would take an entry from outside into the space.
        seedFolder(QStringLiteral("/docs/link/"), QStringLiteral("x"), "X-1", false);
        QVERIFY(m_Fixture->db().exec(QStringLiteral(
            "UPDATE tbl_file SET CurrentVersionInFSID = 4294967295 WHERE SpaceID = %1 AND GlobalID = 'X-1'")
                                         .arg(m_Space)));
        QVERIFY(QDir().mkpath(outsideFolder + QStringLiteral("/x")));
        event = move(QStringLiteral("X-1"), QStringLiteral("DST-1"), QString(), QStringLiteral("/docs/link/"),
            QStringLiteral("x"));
    } else {
        // Here the moved entry is the link itself, which the database knows as a folder.
        event = move(QStringLiteral("LINK-1"), QStringLiteral("DST-1"), QString(), QStringLiteral("/docs/"),
            QStringLiteral("link"));
    }
    // Recorded after the whole set-up, so the comparison shows just what the event did, including
    // the folder x made for "source".
    const QStringList outsideBefore = outside();
    const QStringList rowsBefore = fileRows(*m_Fixture, m_Space);
    bool result = true;
    QVERIFY(apply(event, &result));
    QVERIFY(!result);
    QCOMPARE(outside(), outsideBefore);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rowsBefore);
    QVERIFY(tree(root() + QStringLiteral("dst")).isEmpty());
    // The link goes first. QFile::remove deletes the link and not what it points to; the outside
    // folder is then emptied and made again for the next row.
    QVERIFY(QFile::remove(root() + QStringLiteral("docs/link")));
    QVERIFY(QDir(outsideFolder).removeRecursively());
    QVERIFY(QDir().mkpath(outsideFolder));
}

// The worker is told to report a mount point. The move must then leave the disk and the rows alone
// and keep the event for later, which is neither a success nor an end.
void TstSyncFolderMove::mountPointKeepsRow()
{
    seedTree(QStringLiteral("sub"), QByteArray(), true);
    m_Worker->mountInTheWay = true;
    const QStringList before = content();
    CEventFolderMoved *event = move(QStringLiteral("SUB-1"), QStringLiteral("DST-1"));
    const quint32 eventID = event->getEventID();
    bool result = true;
    QVERIFY(apply(event, &result));
    QVERIFY(!result);
    QCOMPARE(content(), before);
    QCOMPARE(rows({"SUB-1"}), QStringList {QStringLiteral("/docs/sub disk")});
    QCOMPARE(eventInStatus(*m_Fixture, eventID), 1);
    // Status 1 with an unknown id means that the event lives on as a stored row, while the queue
    // no longer holds it in memory.
    QVERIFY(!m_Queue->isEventIDKnown(eventID));
    // Not a delay: the space's other events go on.
    QVERIFY(!m_Queue->isSpaceDeactivated(m_Space));

    // Once the way is clear, the kept row is applied.
    m_Worker->mountInTheWay = false;
    // The kept row is deleted and an equal event is sent, so the second run does not meet two rows
    // for the same move.
    QVERIFY(m_Fixture->db().exec(QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(eventID)));
    QVERIFY(apply(move(QStringLiteral("SUB-1"), QStringLiteral("DST-1")), &result));
    QVERIFY(result);
    QCOMPARE(tree(root() + QStringLiteral("dst")),
        lines({"d sub/", "f sub/a.txt (7)", "d sub/inner/", "f sub/inner/b.txt (7)"}));
    m_History.classTypes.clear();
}

void TstSyncFolderMove::ownGuiMove_data()
{
    QTest::addColumn<bool>("withName");
    QTest::addColumn<bool>("clash");
    QTest::addColumn<QString>("expected");
    QTest::newRow("move") << false << false << "/dst/sub disk";
    QTest::newRow("move with a new name") << true << false << "/dst/renamed disk";
    // No expected text, since the clash-free name is not fixed. ownGuiMove() then checks just that
    // the folder is in /dst/.
    QTest::newRow("move onto a taken name") << false << true << "";
}

// A move made on this device goes through the Gui handlers, called directly and not through
// apply(). It must end as an outgoing event and leave no history entry.
void TstSyncFolderMove::ownGuiMove()
{
    QFETCH(bool, withName);
    QFETCH(bool, clash);
    QFETCH(QString, expected);
    seedTree(QStringLiteral("sub"), QByteArray(), true);
    // A folder of the same name already stands at the target, so the plain move cannot keep its
    // name.
    if (clash)
        seedFolder(QStringLiteral("/dst/"), QStringLiteral("sub"), "OTHER-1", true);
    CEventFolderMoved *event = move(
        QStringLiteral("SUB-1"), QStringLiteral("DST-1"), withName ? QStringLiteral("renamed") : QString());
    // move() has already stored the event with the creator of a received one. The creator becomes
    // this device, and the event is then stored again so that the row matches it.
    event->setGlobalCreatorID(QV2GlobalData()->getGlobalDeviceID());
    event->setCreatorType(6);
    const quint32 eventID = storeEventIn(*m_Fixture, event);
    const bool recorded = event->getClassTypeID() == 12
        ? m_Worker->processGuiMoveAndRenameDirectoryEvent(static_cast<CEventFolderMovedAndRenamed *>(event))
        : m_Worker->processGuiMoveDirectoryEvent(event);
    // A taken name: the move with the clash-free name is recorded in place of the move.
    QCOMPARE(recorded, !clash);
    if (!expected.isEmpty())
        QCOMPARE(rows({"SUB-1"}), QStringList {expected});
    // Holds for the clash as well: the folder did move, though the first event was answered with
    // false.
    QVERIFY(rows({"SUB-1"}).value(0).startsWith(QStringLiteral("/dst/")));
    QVERIFY(tree(root() + QStringLiteral("docs")).isEmpty());
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    // Exactly one outgoing event in every row. With a clash that is the replacement, so the others
    // do not get both moves.
    QCOMPARE(m_Fixture->db().count(
                 QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(m_Space)),
        qlonglong(1));
    QVERIFY(m_History.classTypes.isEmpty());
}

void TstSyncFolderMove::faultSweep_data()
{
    QTest::addColumn<bool>("tooLongBefore");
    QTest::newRow("moved on disk") << false;
    QTest::newRow("made at the target and rebuilt") << true;
}

// Round n lets statement n of the move fail. When a round ends without its fault having struck,
// the move needs no more than n statements and all of them have had their turn.
void TstSyncFolderMove::faultSweep()
{
    // Every statement of the road fails in turn. Each event ends exactly once; what a failure left
    // is taken back, and a second delivery reaches the end state of a run without faults.
    QFETCH(bool, tooLongBefore);
    int faults = 0;
    bool completed = false;
    // 120 is just an upper bound against an endless sweep. If the move ever needs that many
    // statements, `completed` stays false and the check after the loop fails.
    for (int n = 0; n < 120 && !completed; ++n) {
        // The trees of earlier rounds stay in /dst/, so every round needs its own ids and names:
        // round 3 uses S3-SUB-1 and done3.
        const QByteArray prefix = QStringLiteral("S%1-").arg(n).toLatin1();
        // For round 0 this is 256 times "a" and then "0", 257 characters and so too long for the
        // disk. The letter repeats after 26 rounds, and the number keeps the names distinct.
        const QString name = tooLongBefore ? QString(256, QLatin1Char('a' + n % 26)) + QString::number(n)
                                           : QStringLiteral("sweep%1").arg(n);
        const QString newName = QStringLiteral("done%1").arg(n);
        const QString where = QStringLiteral("statement %1").arg(n);
        seedTree(name, prefix, !tooLongBefore);
        const QList<QByteArray> ids {prefix + "SUB-1", prefix + "A-1", prefix + "IN-1", prefix + "B-1"};
        // After a rebuild the files are placeholders, so their rows have no " disk" mark; the
        // folders have it in both cases.
        const QStringList expected {QStringLiteral("/dst/%1 disk").arg(newName),
            QStringLiteral("/dst/%1/a.txt%2").arg(newName, tooLongBefore ? "" : " disk"),
            QStringLiteral("/dst/%1/inner disk").arg(newName),
            QStringLiteral("/dst/%1/inner/b.txt%2").arg(newName, tooLongBefore ? "" : " disk")};
        // An event can be handed over once, so each delivery needs a new one with the same
        // content.
        auto makeEvent = [&]() {
            return move(QString::fromLatin1(prefix + "SUB-1"), QStringLiteral("DST-1"), newName,
                QStringLiteral("/docs/"), name);
        };
        int failing = n;
        int calls = 0;
        bool fired = false;
        // Every round gets a fresh worker, so a fault planned in an earlier round cannot strike
        // again. `fired` tells afterwards whether statement n was reached at all.
        m_Scans.reset();
        openWorker();
        SyncTest::failPlannedStatement(*m_Worker, failing, calls, fired);
        {
            CEventFolderMoved *event = makeEvent();
            const quint32 eventID = event->getEventID();
            bool result = false;
            // The hand-over must be correct even with a fault. The worker's own answer may be
            // false and is checked just for a round without a fault.
            QVERIFY2(apply(event, &result), qPrintable(where));
            const int status = eventInStatus(*m_Fixture, eventID);
            // Two ends are allowed: the row is gone, or it is kept for another try. Any other
            // status would be an event stuck in the middle.
            QVERIFY2(
                status == -1 || status == 1, qPrintable(where + QStringLiteral(" status %1").arg(status)));
            QVERIFY2(!m_Queue->isEventIDKnown(eventID), qPrintable(where));
            if (!fired) {
                completed = true;
                QVERIFY2(result, qPrintable(where));
            }
            // The kept row is removed because the second delivery below brings a row of its own.
            if (status == 1)
                QVERIFY(m_Fixture->db().exec(
                    QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(eventID)));
        }
        // Another fresh worker, this time without a planned fault, for the second delivery.
        m_Scans.reset();
        openWorker();
        // The fault may have left the space deactivated, and the second delivery needs it active.
        m_Queue->activateSpace(m_Space);
        if (fired) {
            ++faults;
            // Nothing is half-done: the folder is where the database says, and a second delivery
            // finishes the move.
            const bool movedInDataBase
                = rows({prefix + "SUB-1"}).value(0).startsWith(QStringLiteral("/dst/"));
            // Not checked for a name that was too long, since that folder had no place on disk
            // before the move.
            if (!tooLongBefore)
                QVERIFY2(QFileInfo(root()
                             + (movedInDataBase ? QStringLiteral("dst/") + newName
                                                : QStringLiteral("docs/") + name))
                             .isDir(),
                    qPrintable(where));
            // If the fault struck after the rows had moved, the work has to be complete already,
            // and no second delivery is made. The checks below are the same for both ways.
            if (!movedInDataBase) {
                bool result = false;
                QVERIFY2(apply(makeEvent(), &result), qPrintable(where));
                QVERIFY2(result, qPrintable(where));
            }
        }
        // The same end state is demanded for every round, with or without a fault, with one
        // delivery or two.
        QCOMPARE(rows(ids), expected);
        const QStringList moved = tree(root() + QStringLiteral("dst/") + newName);
        QCOMPARE(moved,
            tooLongBefore ? lines({"f a.txt.quorvex (0)", "d inner/", "f inner/b.txt.quorvex (0)"})
                          : lines({"f a.txt (7)", "d inner/", "f inner/b.txt (7)"}));
        QVERIFY2(tree(root() + QStringLiteral(".quorvex/.xchgOut")).isEmpty(), qPrintable(where));
        QVERIFY2(tree(root() + QStringLiteral(".quorvex/.xchgIn")).isEmpty(), qPrintable(where));
        QVERIFY2(!QFileInfo::exists(root() + QStringLiteral("docs/") + name), qPrintable(where));
    }
    QVERIFY(completed);
    // Guards the sweep itself: if the planned faults never struck, round 0 would already count as
    // completed and the test would prove nothing.
    QVERIFY(faults >= 3);
    m_History.classTypes.clear();
}

void TstSyncFolderMove::exitSweep()
{
    // Events of every fate through the job loop: each ends exactly once, nothing stays held.
    seedTree(QStringLiteral("one"), "ONE-", true);
    seedTree(QStringLiteral("two"), "TWO-", true);
    seedTree(QStringLiteral("three"), "THREE-", true);
    // Takes the name three in /dst/, so that the third event below runs into a known folder.
    seedFolder(QStringLiteral("/dst/"), QStringLiteral("three"), "OTHER-1", true);
    // In order: a plain move, a move with a new name, a name clash, an unknown folder, a folder
    // moved into its own content, and a repeat of the first move, which finds the folder in place.
    QList<AEvent *> events {
        move(QStringLiteral("ONE-SUB-1"), QStringLiteral("DST-1"), QString(), QStringLiteral("/docs/"),
            QStringLiteral("one")),
        move(QStringLiteral("TWO-SUB-1"), QStringLiteral("DST-1"), QStringLiteral("zwei"),
            QStringLiteral("/docs/"), QStringLiteral("two")),
        move(QStringLiteral("THREE-SUB-1"), QStringLiteral("DST-1"), QString(), QStringLiteral("/docs/"),
            QStringLiteral("three")),
        move(QStringLiteral("NONE-1"), QStringLiteral("DST-1")),
        move(QStringLiteral("ONE-SUB-1"), QStringLiteral("ONE-IN-1"), QString(), QStringLiteral("/docs/"),
            QStringLiteral("one")),
        move(QStringLiteral("ONE-SUB-1"), QStringLiteral("DST-1"), QString(), QStringLiteral("/docs/"),
            QStringLiteral("one")),
    };
    QList<quint32> ids;
    for (AEvent *event : events) {
        // The id is noted before the event goes to the queue, which has charge of it from then on.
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
    // All three trees have left /docs/, including the one whose name was taken.
    QVERIFY(tree(root() + QStringLiteral("docs")).isEmpty());
    const QStringList dst = tree(root() + QStringLiteral("dst"));
    // Four folders directly in /dst/: one, zwei, the three that was there before, and the moved
    // three under its clash-free name.
    QCOMPARE(dst.filter(QRegularExpression(QStringLiteral("^d [^/]*/$"))).size(), 4);
    QVERIFY(dst.contains(QStringLiteral("f one/a.txt (7)")));
    QVERIFY(dst.contains(QStringLiteral("f zwei/inner/b.txt (7)")));
    // No space may still count as having a job, or the queue would treat this one as busy.
    QCOMPARE(m_Queue->getSynchronizerJobSpaceCount(), quint32(0));
    m_History.classTypes.clear();
}

// The counterpart of move() for renames. The folder is assumed to lie in /docs/, and the new event
// is stored so that it has an id and a row.
CEventFolderRenamed *TstSyncFolderMove::rename(
    const QString &globalID, const QString &newName, const QString &name)
{
    auto *event = new CEventFolderRenamed();
    fillReceived(event, m_Space, globalSpaceID(), globalID, QStringLiteral("DOCS-1"),
        QStringLiteral("/docs/"), name, cVersionTime);
    event->setNewFileName(newName);
    storeEventIn(*m_Fixture, event);
    return event;
}

// An empty `disk` list does not stand for an empty space. It tells renames() to count the entries,
// because the clash name is not known beforehand.
void TstSyncFolderMove::renames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("onDisk");
    QTest::addColumn<bool>("trashed");
    QTest::addColumn<QString>("inTheWay");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("disk");
    QTest::addColumn<QStringList>("after");

    const QStringList renamedOnDisk = lines({"d docs/", "d docs/new/", "f docs/new/a.txt (7)",
        "d docs/new/inner/", "f docs/new/inner/b.txt (7)", "d dst/"});
    const QStringList renamedRows = lines(
        {"/docs/new disk", "/docs/new/a.txt disk", "/docs/new/inner disk", "/docs/new/inner/b.txt disk"});
    QTest::newRow("fits -> fits") << "sub" << true << false << ""
                                  << "new" << true << renamedOnDisk << renamedRows;
    // Names that differ only in case are two names.
    QTest::newRow("letter case only") << "sub" << true << false << ""
                                      << "SUB" << true
                                      << lines({"d docs/", "d docs/SUB/", "f docs/SUB/a.txt (7)",
                                             "d docs/SUB/inner/", "f docs/SUB/inner/b.txt (7)", "d dst/"})
                                      << lines({"/docs/SUB disk", "/docs/SUB/a.txt disk",
                                             "/docs/SUB/inner disk", "/docs/SUB/inner/b.txt disk"});
    // Renaming to the present name is a success without any change, like a move to the present
    // parent.
    QTest::newRow("same name") << "sub" << true << false << ""
                               << "sub" << true
                               << lines({"d docs/", "d docs/sub/", "f docs/sub/a.txt (7)",
                                      "d docs/sub/inner/", "f docs/sub/inner/b.txt (7)", "d dst/"})
                               << lines({"/docs/sub disk", "/docs/sub/a.txt disk", "/docs/sub/inner disk",
                                      "/docs/sub/inner/b.txt disk"});
    QTest::newRow("fits -> too long")
        << "sub" << true << false << "" << cTooLong << true << lines({"d docs/", "d dst/"})
        << QStringList {QStringLiteral("/docs/") + cTooLong, QStringLiteral("/docs/") + cTooLong + "/a.txt",
               QStringLiteral("/docs/") + cTooLong + "/inner",
               QStringLiteral("/docs/") + cTooLong + "/inner/b.txt"};
    // As with a move, the folders are made and the files come back as empty placeholders, so the
    // file rows have no " disk" mark.
    QTest::newRow("too long -> fits")
        << cTooLong << false << false << ""
        << "new" << true
        << lines({"d docs/", "d docs/new/", "f docs/new/a.txt.quorvex (0)", "d docs/new/inner/",
               "f docs/new/inner/b.txt.quorvex (0)", "d dst/"})
        << lines({"/docs/new disk", "/docs/new/a.txt", "/docs/new/inner disk", "/docs/new/inner/b.txt"});
    QTest::newRow("in the trash") << "sub" << false << true << ""
                                  << "new" << true << lines({"d docs/", "d dst/"})
                                  << lines({"/docs/new trashed", "/docs/new/a.txt trashed",
                                         "/docs/new/inner trashed", "/docs/new/inner/b.txt trashed"});
    // A name only on disk: the entry there moves aside.
    QTest::newRow("onto an empty folder only on disk") << "sub" << true << false << "empty"
                                                       << "new" << true << QStringList() << renamedRows;
}

void TstSyncFolderMove::renames()
{
    QFETCH(QString, name);
    QFETCH(bool, onDisk);
    QFETCH(bool, trashed);
    QFETCH(QString, inTheWay);
    QFETCH(QString, newName);
    QFETCH(bool, result);
    QFETCH(QStringList, disk);
    QFETCH(QStringList, after);
    // With a name that is too long the tree exists in the database only, so `onDisk` must be false
    // for such a row.
    seedTree(name, QByteArray(), onDisk);
    if (trashed)
        QVERIFY(m_Fixture->db().exec(
            QStringLiteral("UPDATE tbl_file SET Flags = Flags | 2 WHERE SpaceID = %1 AND "
                           "GlobalID IN ('SUB-1', 'A-1', 'IN-1', 'B-1')")
                .arg(m_Space)));
    if (inTheWay == QLatin1String("empty"))
        QVERIFY(QDir().mkpath(root() + QStringLiteral("docs/") + newName));
    CEventFolderRenamed *event = rename(QStringLiteral("SUB-1"), newName, name);
    // The ids of the folder's content are listed in every row, but they matter for the trashed
    // one, where the rows inside are expected to follow.
    event->getGlobalFileIDs()
        = QStringList {QStringLiteral("A-1"), QStringLiteral("IN-1"), QStringLiteral("B-1")};
    const quint32 eventID = event->getEventID();
    bool outcome = !result;
    // apply() takes move events, so the rename is handed over directly, with the same rule of one
    // end per event.
    QVERIFY(SyncTest::handOver(event, &outcome,
        [this](CEventFolderRenamed *held) { return m_Worker->processRenameDirectoryEvent(held); }));
    QCOMPARE(outcome, result);
    if (!disk.isEmpty())
        QCOMPARE(content(), disk);
    else
        // The empty folder in the way stands beside, under a clash name.
        QCOMPARE(content().size(), 7);
    QCOMPARE(rows({"SUB-1", "A-1", "IN-1", "B-1"}), after);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    QVERIFY(tree(root() + QStringLiteral(".quorvex/.xchgOut")).isEmpty());
    QCOMPARE(m_History.classTypes.size(), 1);
    QVERIFY(!m_Queue->isSpaceDeactivated(m_Space));
}

// The own rename succeeds with true although the name is taken, unlike the own plain move, which
// answers false. The event already has a name that can be exchanged for a clash-free one.
void TstSyncFolderMove::ownGuiRename()
{
    seedTree(QStringLiteral("sub"), QByteArray(), true);
    // A name the database knows in the same folder: the own rename takes a clash-free name.
    seedFolder(QStringLiteral("/docs/"), QStringLiteral("new"), "OTHER-1", true);
    CEventFolderRenamed *event
        = rename(QStringLiteral("SUB-1"), QStringLiteral("new"), QStringLiteral("sub"));
    // As in ownGuiMove(), the event is stored again after its creator has been set to this device.
    event->setGlobalCreatorID(QV2GlobalData()->getGlobalDeviceID());
    event->setCreatorType(6);
    const quint32 eventID = storeEventIn(*m_Fixture, event);
    QVERIFY(m_Worker->processGuiRenameDirectoryEvent(event));
    QString renamed = rows({"SUB-1"}).value(0);
    // The new name still begins with the wanted one but must differ from it, since OTHER-1 keeps
    // /docs/new.
    QVERIFY(renamed.startsWith(QStringLiteral("/docs/new")) && renamed != QStringLiteral("/docs/new disk"));
    // Without the five characters of " disk" the text is a path, which is used to find the renamed
    // folder and its file on disk.
    renamed.chop(5);
    QVERIFY(QFileInfo(root() + renamed.mid(1) + QStringLiteral("/a.txt")).isFile());
    QCOMPARE(rows({"OTHER-1"}), QStringList {QStringLiteral("/docs/new disk")});
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    QCOMPARE(m_Fixture->db().count(
                 QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(m_Space)),
        qlonglong(1));
    QVERIFY(m_History.classTypes.isEmpty());
}

// Starts the tests without a GUI application, so no display is needed. The moc file has to be
// included below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TstSyncFolderMove)
#include "tst_syncfoldermove.moc"
