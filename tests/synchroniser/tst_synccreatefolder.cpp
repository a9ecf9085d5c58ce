// Received folder creations on real space folders and the real database: the folder reaches the
// disk and the database, a known folder only lowers its name-confirmed counter, a leftover of a
// crash is taken over, hostile input and symlinked parents change nothing, a missing parent is
// forced or the event delayed, and every event ends exactly once (also under injected faults).
#include "ForceSupport.h"
#include "FrameSupport.h"
#include "SyncTestSupport.h"

#include "EventsAndMessages/ASerializeFactory.h"
#include "EventsAndMessages/CEventFileInfo.h"
#include "EventsAndMessages/CEventFolderCreated.h"
#include "EventsAndMessages/CGuardedHandOver.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "QV2Interfaces/InterfacePayloadTypes.h"
#include "ServerOutage.h"
#include "TestSupport.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CDBServerState.h"
#include "synchronizer/CSynchronizer.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlError>
#include <QtTest>

#include <memory>
#include <stdexcept>

using namespace ArchiverTest;
using namespace FrameTest;

// The tests hand CEventFolderCreated objects to a CFrameWorker and compare the disk tree, the file
// rows and the event's own row with snapshots taken just before. The bench in the base class holds
// the fixture, the queue and the current space; init adds a new space per test, so queries by
// m_Space see only that test's rows. Order matters inside a test: seed first, then snapshot, then
// store the event with storeEventIn, which yields the ID for the later status check, then hand it
// over. The history counter is shared by the workers of a test, and cleanup balances the live
// guarded objects against the count taken in init.
class TstSyncCreateFolder : public QObject, private FrameTest::CSpaceBench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void nullEvent();
    void folderReceived_data();
    void folderReceived();
    void knownFolder_data();
    void knownFolder();
    void leftoverAdopted();
    void localFolderKept();
    void hostileInput_data();
    void hostileInput();
    void symlinkedParent();
    void forcedParent();
    void forcedParentFault_data();
    void forcedParentFault();
    void grandParentMissing();
    void parentMissingOnDisk();
    void tooLongName();
    void databaseStepFails();
    void serverGoneAndBack();
    void guiRoad();
    void guiParentMissing();
    void faultSweep();
    void withoutFileInfo();
    void exitSweep();

private:
    // Built from m_SpaceCount, so the value changes with each init and must not be kept across
    // tests. With a count of 3 the space is CFSPACE3 and its root folder CFSPACE3-root; events
    // aimed at the root are found only if the fixture gives the root folder that same ID.
    QString globalSpaceID() const { return QStringLiteral("CFSPACE%1").arg(m_SpaceCount); }
    QString rootGlobalID() const { return globalSpaceID() + QStringLiteral("-root"); }
    std::unique_ptr<CFrameWorker> newWorker();
    // Hands the event to the handler with one extra hold of the test's, and checks that the
    // handler let go of exactly its own reference (or kept it, for a GUI success).
    bool apply(CFrameWorker &worker, CEventFolderCreated *event, bool *result, bool expectKept = false);
    // Everything outside the root and inside it, and the rows.

    SyncTest::CHistoryCounter m_History;
    // Database ID of the docs folder, filled by addSpaceWithDocs. guiRoad names the parent by it,
    // and forcedParentFault uses it to blank the global ID of that row.
    quint32 m_Docs = 0;
};

void TstSyncCreateFolder::initTestCase()
{
    // QtTest runs no test function when initTestCase fails, so a bench that can't be opened gives
    // one failure here instead of one per test.
    QVERIFY(openBench("synccreatefolder"));
}

void TstSyncCreateFolder::init()
{
    // Taken before the test makes any worker or event, so cleanup can tell what the test itself
    // left alive.
    m_LiveObjects = IGuardedEmit::liveObjects();
    // Tests compare the whole list of class types, so entries of an earlier test would break them.
    m_History.classTypes.clear();
    m_History.errors.clear();
    // Raised before globalSpaceID() is used below: the space's name and its global ID must carry
    // the same new number, for instance cf1 and CFSPACE1.
    ++m_SpaceCount;
    m_Space = SyncTest::addSpaceWithDocs(
        *m_Fixture, QStringLiteral("cf%1").arg(m_SpaceCount), globalSpaceID().toLatin1(), &m_Docs);
    QVERIFY(m_Space);
    QVERIFY(m_Docs);
    // m_Docs is only the database side of docs. The folder is needed on disk as well, otherwise
    // events below /docs/ would end like the one in parentMissingOnDisk.
    QVERIFY(m_Fixture->makeFolder(m_Space, QStringLiteral("docs"), QString()));
    // Made before a test takes its snapshot of the root, so these folders can't pass for a change
    // made by the handler.
    QVERIFY(SyncTest::makeExchangeFolders(root()));
}

void TstSyncCreateFolder::cleanup()
{
    // The test function has returned by now, so its workers are destroyed and the count must be
    // back where init found it. A test that stopped early at a failed check may still hold an
    // event; a failure here can then be just its consequence.
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveObjects);
    // Checked after every test, not just after those that try to get out of the space on purpose,
    // such as hostileInput and symlinkedParent.
    QVERIFY(outside().isEmpty());
}

void TstSyncCreateFolder::cleanupTestCase()
{
    closeBench();
}

// The worker uses the shared queue, so several workers of one test see the same queue state. The
// history is connected before the worker is returned, so entries of its very first event count
// too. The caller owns the worker and has to drop it before cleanup runs.
std::unique_ptr<CFrameWorker> TstSyncCreateFolder::newWorker()
{
    auto worker = std::make_unique<CFrameWorker>(*m_Fixture, m_Queue.get());
    SyncTest::connectHistory(*worker, m_History);
    return worker;
}

// Two answers come back: the return value says whether the references balanced, while *result is
// what the handler returned. A properly refused event therefore gives true with *result false.
// Callers preset *result to the opposite of what they expect, so a value that was never written
// fails their check.
bool TstSyncCreateFolder::apply(
    CFrameWorker &worker, CEventFolderCreated *event, bool *result, bool expectKept)
{
    return SyncTest::handOver(
        event, result,
        [&worker](CEventFolderCreated *held) { return worker.processCreateDirectoryEvent(held); },
        expectKept);
}

void TstSyncCreateFolder::nullEvent()
{
    auto worker = newWorker();
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    const QStringList before = tree(root());
    // Called directly, since apply needs an event it can hold.
    QVERIFY(!worker->processCreateDirectoryEvent(nullptr));
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    QCOMPARE(tree(root()), before);
    QVERIFY(m_History.classTypes.isEmpty());
}

void TstSyncCreateFolder::folderReceived_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("eventPath");
    QTest::addColumn<QString>("name");
    // The path in which the folder has to end up, which is not always the path the event names.
    QTest::addColumn<QString>("expectedPath");
    // ROOT is a placeholder. QtTest calls the data function once, before init runs for the rows,
    // and init raises the number in the root's global ID each time; the real ID can therefore be
    // put in only by the test function.
    QTest::newRow("at the root") << "ROOT"
                                 << "/"
                                 << "new"
                                 << "/";
    QTest::newRow("in a folder") << "DOCS-1"
                                 << "/docs/"
                                 << "new"
                                 << "/docs/";
    // The parent's global ID decides, not the path: DOCS-1 is known as /docs/, so the folder goes
    // there although the event says /elsewhere/.
    QTest::newRow("sender's path differs") << "DOCS-1"
                                           << "/elsewhere/"
                                           << "new"
                                           << "/docs/";
    // The existing docs must neither be taken for this folder nor be renamed; both stand side by
    // side afterwards. The row needs a case-sensitive file system under the test folder.
    QTest::newRow("name differs from a known one in case only") << "ROOT"
                                                                << "/"
                                                                << "DOCS"
                                                                << "/";
    // The name ends in a space, which has to survive on disk and in the database; a trimmed name
    // would fail both comparisons.
    QTest::newRow("name with spaces and non-ASCII") << "DOCS-1"
                                                    << "/docs/" << QString::fromUtf8("Größe a ") << "/docs/";
}

void TstSyncCreateFolder::folderReceived()
{
    QFETCH(QString, parent);
    QFETCH(QString, eventPath);
    QFETCH(QString, name);
    QFETCH(QString, expectedPath);
    const QString parentID = parent == QLatin1String("ROOT") ? rootGlobalID() : parent;

    auto worker = newWorker();
    // Connected before the hand-over, as a spy records only signals sent after it was made.
    QSignalSpy refresh(worker.get(), &CFSJobSynchronizer::refreshDBPathInfo);
    const QStringList rowsBefore = fileRows(*m_Fixture, m_Space);
    const QStringList treeBefore = tree(root());

    CEventFolderCreated *event
        = receivedFolder(m_Space, globalSpaceID(), QStringLiteral("NEW-1"), parentID, eventPath, name);
    const quint32 eventID = storeEventIn(*m_Fixture, event);
    QVERIFY(eventID);
    bool result = false;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(result);

    // mid(1) drops the leading slash, since root() is put in front later: "/docs/" and "new" give
    // docs/new, and "/" and "new" give just new.
    const QString relative = expectedPath.mid(1) + name;
    QStringList expectedTree = treeBefore;
    expectedTree.append(QStringLiteral("d %1/").arg(relative));
    // The snapshots are compared as ordered lists, so the added entry has to be sorted into its
    // place. Comparing the whole tree also shows any stray or missing entry elsewhere.
    expectedTree.sort();
    QCOMPARE(tree(root()), expectedTree);

    // Read from the disk after the event and checked to be non-zero first. Otherwise a failed
    // lookup would be compared as 0, the value tooLongName expects for a folder that isn't on
    // disk.
    const quint64 fsid = fsId(root() + relative);
    QVERIFY(fsid);
    QStringList expectedRows = rowsBefore;
    // For the row "in a folder" this gives /docs/|new|NEW-1|1|4294967295|, then the file system
    // ID, then |0. The path comes from the parent known here, so a sender's differing path must
    // not show up in it.
    expectedRows.append(QStringLiteral("%1|%2|NEW-1|1|4294967295|%3|0").arg(expectedPath, name).arg(fsid));
    expectedRows.sort();
    QCOMPARE(fileRows(*m_Fixture, m_Space), expectedRows);

    // A status of -1 means that the event's row is gone, so the event is finished and won't be
    // delivered again.
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    // One folder gives one entry of type 8. A parent made along with it would give a second one,
    // as in forcedParent.
    QCOMPARE(m_History.classTypes, QList<int> {8});
    QCOMPARE(refresh.count(), 1);
    // The signal carries the path of the containing folder as the database knows it, again not the
    // sender's.
    QCOMPARE(refresh.first().at(1).toString(), expectedPath);
}

void TstSyncCreateFolder::knownFolder_data()
{
    QTest::addColumn<bool>("ownDevice");
    QTest::addColumn<int>("confirmed");
    QTest::addColumn<int>("expected");
    // The counter goes down by one and stops at zero: 1 becomes 0, 2 becomes 1, and 0 stays 0
    // instead of wrapping or turning negative.
    QTest::newRow("this device's event comes back") << true << 1 << 0;
    QTest::newRow("another member, counter at 0") << false << 0 << 0;
    QTest::newRow("another member, counter at 2") << false << 2 << 1;
}

void TstSyncCreateFolder::knownFolder()
{
    QFETCH(bool, ownDevice);
    QFETCH(int, confirmed);
    QFETCH(int, expected);
    // Only the database gets this folder, the disk doesn't. The unchanged tree further down thus
    // shows that the handler makes no folder for an ID it already knows.
    const DBAPITest::SSeeded seeded = m_Fixture->db().seed(
        {DBAPITest::dir(QStringLiteral("/docs/"), QStringLiteral("known"), "KNOWN-1")}, m_Space);
    // Sets the start value after seeding, by row ID, so that each data row begins with its own
    // counter.
    QVERIFY(m_Fixture->db().exec(QStringLiteral("UPDATE tbl_file SET NameConfirmed = %1 WHERE ID = %2")
                                     .arg(confirmed)
                                     .arg(seeded.fileId("KNOWN-1"))));
    auto worker = newWorker();
    const QStringList treeBefore = tree(root());

    CEventFolderCreated *event = receivedFolder(m_Space, globalSpaceID(), QStringLiteral("KNOWN-1"),
        QStringLiteral("DOCS-1"), QStringLiteral("/docs/"), QStringLiteral("known"));
    // Creator and type are set before storeEventIn, so the event is stored and handed over in the
    // same form.
    if (ownDevice) {
        event->setGlobalCreatorID(QV2GlobalData()->getGlobalDeviceID().toLower());
        event->setCreatorType(3);
    }
    const quint32 eventID = storeEventIn(*m_Fixture, event);
    bool result = false;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(result);
    QCOMPARE(tree(root()), treeBefore);
    QCOMPARE(
        m_Fixture->db().count(
            QStringLiteral("SELECT NameConfirmed FROM tbl_file WHERE ID = %1").arg(seeded.fileId("KNOWN-1"))),
        qlonglong(expected));
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    QCOMPARE(m_History.classTypes, QList<int> {8});
}

void TstSyncCreateFolder::leftoverAdopted()
{
    // A crash after the disk step left the empty folder; the replayed event takes it over.
    QVERIFY(m_Fixture->makeFolder(m_Space, QStringLiteral("docs"), QStringLiteral("left")));
    // Remembered before the event runs. The same ID in the row afterwards proves that this very
    // folder was adopted, not removed and replaced by a new one of the same name.
    const quint64 fsid = fsId(root() + QStringLiteral("docs/left"));
    const QStringList treeBefore = tree(root());
    auto worker = newWorker();
    CEventFolderCreated *event = receivedFolder(m_Space, globalSpaceID(), QStringLiteral("LEFT-1"),
        QStringLiteral("DOCS-1"), QStringLiteral("/docs/"), QStringLiteral("left"));
    const quint32 eventID = storeEventIn(*m_Fixture, event);
    bool result = false;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(result);
    QCOMPARE(tree(root()), treeBefore);
    QCOMPARE(storedFSID(*m_Fixture, m_Space, "LEFT-1"), fsid);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
}

void TstSyncCreateFolder::localFolderKept()
{
    // A local folder with content of its own is never taken over: it moves aside, whole.
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("docs/mine"), QStringLiteral("own.txt"), "local"));
    // The local folder has no row in the database; the handler can learn about it only from the
    // disk.
    auto worker = newWorker();
    CEventFolderCreated *event = receivedFolder(m_Space, globalSpaceID(), QStringLiteral("MINE-1"),
        QStringLiteral("DOCS-1"), QStringLiteral("/docs/"), QStringLiteral("mine"));
    storeEventIn(*m_Fixture, event);
    bool result = false;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(result);
    const QStringList after = tree(root() + QStringLiteral("docs"));
    QVERIFY2(after.contains(QStringLiteral("d mine/")), qPrintable(after.join(QLatin1Char(','))));
    // The received folder must start out empty, or the local content would appear under the other
    // member's folder.
    QVERIFY(QDir(root() + QStringLiteral("docs/mine"))
                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                .isEmpty());
    // Looks for own.txt with its 5 bytes ("local") anywhere below docs. Since docs/mine was just
    // found empty, the hit must lie in the folder moved aside. A sum of 0 would mean that the
    // user's file is lost, 2 that it was copied.
    int kept = 0;
    for (const QString &entry : after)
        kept += entry.endsWith(QStringLiteral("/own.txt (5)")) ? 1 : 0;
    QCOMPARE(kept, 1);
}

void TstSyncCreateFolder::hostileInput_data()
{
    QTest::addColumn<QString>("globalID");
    QTest::addColumn<QString>("parentID");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    // Each row spoils a single thing and takes the other values from these valid ones, so a
    // refusal can be put down to that one thing.
    const QString ok = QStringLiteral("HOSTILE-1");
    const QString docs = QStringLiteral("DOCS-1");
    const QString root = QStringLiteral("ROOT");
    QTest::newRow("dot-dot name") << ok << docs << "/docs/"
                                  << "..";
    QTest::newRow("dot name") << ok << docs << "/docs/"
                              << ".";
    QTest::newRow("empty name") << ok << docs << "/docs/"
                                << "";
    QTest::newRow("separator in name") << ok << docs << "/docs/"
                                       << "a/b";
    // Joined from pieces so that the NUL stays inside the QString. Handed on as a C string, the
    // name would end there and a folder "a" would be made.
    QTest::newRow("NUL in name") << ok << docs << "/docs/"
                                 << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    // The parent ID is valid here. A merely different path is tolerated, as folderReceived shows,
    // but one with dot-dot parts must be refused even though the handler could find the parent
    // without it.
    QTest::newRow("dot-dot path") << ok << docs << "/../../outside/"
                                  << "x";
    QTest::newRow("absolute-looking path with dot-dot") << ok << docs << "/docs/../../"
                                                        << "x";
    // The exchange folders live below .quorvex, so no member may create or take over that name at
    // the root.
    QTest::newRow("hidden folder at the root") << ok << root << "/"
                                               << ".quorvex";
    QTest::newRow("space cookie at the root") << ok << root << "/"
                                              << ".quorvex.spacecookie";
    QTest::newRow("inside the hidden folder") << ok << root << "/.quorvex/"
                                              << "x";
    QTest::newRow("global id with separator") << "../x" << docs << "/docs/"
                                              << "x";
    QTest::newRow("empty global id") << "" << docs << "/docs/"
                                     << "x";
    QTest::newRow("global id too long") << QString(65, QLatin1Char('A')) << docs << "/docs/"
                                        << "x";
    QTest::newRow("parent id with separator") << ok << "../DOCS"
                                              << "/docs/"
                                              << "x";
    // An empty parent ID is accepted on the GUI road, where the local parent ID stands in for it;
    // a received event has no such substitute.
    QTest::newRow("empty parent id") << ok << ""
                                     << "/docs/"
                                     << "x";
}

void TstSyncCreateFolder::hostileInput()
{
    QFETCH(QString, globalID);
    QFETCH(QString, parentID);
    QFETCH(QString, path);
    QFETCH(QString, name);
    if (parentID == QLatin1String("ROOT"))
        parentID = rootGlobalID();
    auto worker = newWorker();
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    // Covers the whole temporary folder and not just the space's root, so a folder made beside the
    // space by way of dot-dot is noticed too.
    const QStringList everything = tree(m_Fixture->tempPath(QStringLiteral(".")));
    CEventFolderCreated *event = receivedFolder(m_Space, globalSpaceID(), globalID, parentID, path, name);
    const quint32 eventID = storeEventIn(*m_Fixture, event);
    bool result = true;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(!result);
    QCOMPARE(tree(m_Fixture->tempPath(QStringLiteral("."))), everything);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    // Refused for good: nothing in it could ever be applied.
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    // A refused event leaves no trace in the history either.
    QVERIFY(m_History.classTypes.isEmpty());
}

void TstSyncCreateFolder::symlinkedParent()
{
    // The database knows /docs/link/ as a folder, but on disk it is a link out of the space.
    const DBAPITest::SSeeded seeded = m_Fixture->db().seed(
        {DBAPITest::dir(QStringLiteral("/docs/"), QStringLiteral("link"), "LINK-1")}, m_Space);
    QVERIFY(seeded.fileId("LINK-1"));
    // The link points at a real, writable folder, so a handler that trusted the database path
    // would succeed in creating "evil" there.
    QVERIFY(
        QFile::link(m_Fixture->tempPath(QStringLiteral("outside")), root() + QStringLiteral("docs/link")));
    auto worker = newWorker();
    // Taken after seeding, so LINK-1 belongs to the expected rows and only a row for EVIL-1 would
    // make a difference.
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    CEventFolderCreated *event = receivedFolder(m_Space, globalSpaceID(), QStringLiteral("EVIL-1"),
        QStringLiteral("LINK-1"), QStringLiteral("/docs/link/"), QStringLiteral("evil"));
    const quint32 eventID = storeEventIn(*m_Fixture, event);
    bool result = true;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(!result);
    QVERIFY(outside().isEmpty());
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    // Unlike a parent that is absent from the disk, a linked one is no reason to wait: the event
    // is dropped at once.
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    // Removes the link itself, not the folder it points to.
    QVERIFY(QFile::remove(root() + QStringLiteral("docs/link")));
}

void TstSyncCreateFolder::forcedParent()
{
    // The containing folder is unknown by global id, its own parent is known: it is made first.
    auto worker = newWorker();
    CEventFolderCreated *event = receivedFolder(m_Space, globalSpaceID(), QStringLiteral("CHILD-1"),
        QStringLiteral("MID-1"), QStringLiteral("/docs/mid/"), QStringLiteral("child"));
    const quint32 eventID = storeEventIn(*m_Fixture, event);
    bool result = false;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(result);
    // A folder at this path implies docs/mid on disk as well; the rows below check both levels in
    // the database.
    QVERIFY(QFileInfo(root() + QStringLiteral("docs/mid/child")).isDir());
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    // The ID from the event has to be given to the forced folder. Otherwise the folder's own
    // event, arriving later, would not recognise it as known.
    QCOMPARE(rows.filter(QStringLiteral("|MID-1|")).size(), 1);
    QCOMPARE(rows.filter(QStringLiteral("/docs/mid/|child|CHILD-1|1|")).size(), 1);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    // Every row gone: the forced parent's event ended too.
    QVERIFY(ForceTest::eventInRows(*m_Fixture, m_Space).isEmpty());
    // One entry for the forced parent and one for the child.
    QCOMPARE(m_History.classTypes, (QList<int> {8, 8}));
}

void TstSyncCreateFolder::forcedParentFault_data()
{
    QTest::addColumn<QString>("cause");
    // A state of the database: the known grandparent has no global id to name in the forced event.
    QTest::newRow("grandparent without global id") << QStringLiteral("state");
    // A fault of the program while the forced event is built.
    QTest::newRow("exception while forcing") << QStringLiteral("fault");
}

// The containing folder must be forced and that fails for a cause that waiting does not end: the
// event's row is kept for a bounded number of deliveries, then the event is given up with the one
// history entry naming it; no delivery logs a Critical line.
void TstSyncCreateFolder::forcedParentFault()
{
    QFETCH(QString, cause);
    auto worker = newWorker();
    // The child's parent MID-9 is unknown, so docs is the grandparent that a forced event would
    // have to name. Both causes are set up before the snapshots, so blanking the ID is not counted
    // as a change.
    if (cause == QLatin1String("state"))
        QVERIFY(m_Fixture->db().exec(
            QStringLiteral("UPDATE tbl_file SET GlobalID = '' WHERE ID = %1").arg(m_Docs)));
    else
        worker->setClock([]() -> QDateTime { throw std::runtime_error("injected failure"); });
    const QStringList treeBefore = tree(root());
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    // One object serves one delivery only, because the handler lets go of its reference; each
    // further delivery needs a new event with the same content.
    const auto received = [this]() {
        return receivedFolder(m_Space, globalSpaceID(), QStringLiteral("CHILD-9"), QStringLiteral("MID-9"),
            QStringLiteral("/docs/mid/"), QStringLiteral("child"));
    };
    CEventFolderCreated *first = received();
    const quint32 eventID = storeEventIn(*m_Fixture, first);
    QVERIFY(eventID);
    // Opened before the first delivery, so the check for Critical lines covers all of them.
    TestSupport::LogCapture log(TestSupport::LogCapture::eThisThread);
    // With a limit of 3, deliveries 1 and 2 would leave the row at status 1 and no error, and
    // delivery 3 would remove the row and write the one error. Deriving the expectations from the
    // constant keeps the test valid when the limit changes.
    for (int delivery = 1; delivery <= CSynchronizer::C_KEPT_FAULT_TRIES; ++delivery) {
        const QString where = QStringLiteral("delivery %1").arg(delivery);
        CEventFolderCreated *event = delivery == 1 ? first : received();
        // The objects differ from delivery to delivery; the shared ID is what ties them to the one
        // stored row and to the tries already made.
        event->setEventID(eventID);
        bool result = true;
        QVERIFY2(apply(*worker, event, &result), qPrintable(where));
        QVERIFY2(!result, qPrintable(where));
        QCOMPARE(tree(root()), treeBefore);
        QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
        // Only this event's row: the forced parent left none.
        QCOMPARE(ForceTest::eventInRows(*m_Fixture, m_Space).size(),
            delivery < CSynchronizer::C_KEPT_FAULT_TRIES ? 1 : 0);
        QCOMPARE(eventInStatus(*m_Fixture, eventID), delivery < CSynchronizer::C_KEPT_FAULT_TRIES ? 1 : -1);
        QVERIFY2(m_History.errors.size() == (delivery < CSynchronizer::C_KEPT_FAULT_TRIES ? 0 : 1),
            qPrintable(where + QLatin1Char('\n') + m_History.errors.join(QLatin1Char('\n'))
                + QLatin1Char('\n') + log.text()));
    }
    // The list has exactly one entry after the last delivery, so constFirst() is valid here.
    QVERIFY2(m_History.errors.constFirst().contains(QStringLiteral("child")),
        qPrintable(m_History.errors.constFirst()));
    QVERIFY2(log.lines(QtCriticalMsg).isEmpty(), qPrintable(log.lines(QtCriticalMsg).join('\n')));
    // Once given up, the ID must not linger in the queue either.
    QVERIFY(!m_Queue->isEventIDKnown(eventID));
}

void TstSyncCreateFolder::grandParentMissing()
{
    auto worker = newWorker();
    const QStringList treeBefore = tree(root());
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    // Neither /no/ nor /no/mid/ is known, so there is no known folder from which the parent could
    // be forced, in contrast to forcedParent.
    CEventFolderCreated *event = receivedFolder(m_Space, globalSpaceID(), QStringLiteral("DEEP-1"),
        QStringLiteral("MID-2"), QStringLiteral("/no/mid/"), QStringLiteral("deep"));
    const quint32 eventID = storeEventIn(*m_Fixture, event);
    bool result = true;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(!result);
    QCOMPARE(tree(root()), treeBefore);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    // Its folder's own event may still come: it waits for it, its row kept.
    QCOMPARE(eventInStatus(*m_Fixture, eventID), 1);
    QVERIFY(m_Queue->isWaitingForEarlier(eventID));
}

void TstSyncCreateFolder::parentMissingOnDisk()
{
    // Known to the database, gone from the disk: the event waits (delayed or skipped), its row stays.
    const DBAPITest::SSeeded seeded = m_Fixture->db().seed(
        {DBAPITest::dir(QStringLiteral("/docs/"), QStringLiteral("gone"), "GONE-1")}, m_Space);
    QVERIFY(seeded.fileId("GONE-1"));
    auto worker = newWorker();
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    CEventFolderCreated *event = receivedFolder(m_Space, globalSpaceID(), QStringLiteral("UNDER-1"),
        QStringLiteral("GONE-1"), QStringLiteral("/docs/gone/"), QStringLiteral("under"));
    const quint32 eventID = storeEventIn(*m_Fixture, event);
    bool result = true;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(!result);
    // The handler must not quietly recreate the missing parent in order to place its child.
    QVERIFY(!QFileInfo::exists(root() + QStringLiteral("docs/gone")));
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    const int status = eventInStatus(*m_Fixture, eventID);
    QVERIFY2(status == 6 || status == 7, qPrintable(QString::number(status)));
    // The queue is shared with the tests that follow, so the space is set active before this one
    // ends.
    m_Queue->activateSpace(m_Space);
}

void TstSyncCreateFolder::tooLongName()
{
    auto worker = newWorker();
    // One character more than the 255 that common file systems allow for a name, so the disk step
    // can't succeed.
    const QString name(256, QLatin1Char('n'));
    const QStringList treeBefore = tree(root());
    CEventFolderCreated *event = receivedFolder(m_Space, globalSpaceID(), QStringLiteral("LONG-1"),
        QStringLiteral("DOCS-1"), QStringLiteral("/docs/"), name);
    const quint32 eventID = storeEventIn(*m_Fixture, event);
    bool result = false;
    QVERIFY(apply(*worker, event, &result));
    // Counts as applied although nothing reaches the disk: trying again would never help, and
    // events below this folder still need to find its row.
    QVERIFY(result);
    QCOMPARE(tree(root()), treeBefore);
    // The same shape as in folderReceived, but with 0 in place of 4294967295 and of the file
    // system ID, as there is no folder on disk to take an ID from.
    QCOMPARE(fileRows(*m_Fixture, m_Space).filter(QStringLiteral("|LONG-1|")),
        QStringList {QStringLiteral("/docs/|%1|LONG-1|1|0|0|0").arg(name)});
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
}

void TstSyncCreateFolder::databaseStepFails()
{
    // The insert of the folder row fails: the folder this event made is removed again.
    auto worker = newWorker();
    // Installed before the event is handed over. An empty QSqlError means no fault, so the
    // statements ahead of the insert run normally and the handler really gets as far as the
    // database step.
    worker->setDataBaseHook([](CDBFileSystemAPI *db) {
        db->dbConnection().setFaultHook([](const QString &statement, int) {
            if (!statement.contains(QStringLiteral("INSERT INTO tbl_file")))
                return QSqlError();
            return SyncTest::injectedFault();
        });
    });
    const QStringList treeBefore = tree(root());
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    CEventFolderCreated *event = receivedFolder(m_Space, globalSpaceID(), QStringLiteral("FAIL-1"),
        QStringLiteral("DOCS-1"), QStringLiteral("/docs/"), QStringLiteral("fail"));
    const quint32 eventID = storeEventIn(*m_Fixture, event);
    bool result = true;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(!result);
    // The handler had already worked on the disk when the insert failed. Without the undo the tree
    // would hold a folder that no row knows.
    QCOMPARE(tree(root()), treeBefore);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
    // Either refused for good or kept for the next delivery: never both, never neither.
    const int status = eventInStatus(*m_Fixture, eventID);
    QVERIFY2(status == -1 || status == 1, qPrintable(QString::number(status)));
    QVERIFY(!m_Queue->isEventIDKnown(eventID));
}

// The database server goes under the worker: the received folder is neither made nor recorded,
// its row stays for the next delivery (never refused for good), also when delivered again while no
// server answers; once the server answers again, the same worker applies it on the next delivery.
void TstSyncCreateFolder::serverGoneAndBack()
{
    // The server state is one instance for the whole process. It is reset at the start and at the
    // end, so that this test neither inherits a server thought to be down nor leaves one behind.
    CDBServerState::instance()->resetForTests();
    auto worker = newWorker();
    // The worker's connection is open before the server goes; the server ends it.
    const qlonglong session
        = TestDatabase::connectionIdOf(worker->context().dataBase()->dbConnection().getConnection());
    // Asking for the ID also makes sure that a connection exists; without one there would be
    // nothing to cut.
    QVERIFY(session > 0);
    const QStringList treeBefore = tree(root());
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    const auto received = [this]() {
        return receivedFolder(m_Space, globalSpaceID(), QStringLiteral("GONE-1"), QStringLiteral("DOCS-1"),
            QStringLiteral("/docs/"), QStringLiteral("gone"));
    };
    CEventFolderCreated *first = received();
    const quint32 eventID = storeEventIn(*m_Fixture, first);
    QVERIFY(eventID);
    {
        // Only the worker's session is ended, hence the count of 1. The checks inside the loop
        // read the database during the outage, so the fixture's own connection has to go on
        // answering.
        TestDatabase::ServerOutage outage({m_Fixture->dataBaseName()}, {m_Fixture->db().admin()});
        QVERIFY(outage.cut({session}));
        QCOMPARE(outage.endedConnections(), 1);
        // The first attempt meets a connection that breaks under it, the second finds no server
        // from the start. Both must leave the row at status 1, since an outage says nothing about
        // the event itself.
        for (int attempt = 0; attempt < 2; ++attempt) {
            CEventFolderCreated *event = attempt == 0 ? first : received();
            event->setEventID(eventID);
            bool result = true;
            QVERIFY(apply(*worker, event, &result));
            QVERIFY(!result);
            QCOMPARE(tree(root()), treeBefore);
            QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
            QCOMPARE(eventInStatus(*m_Fixture, eventID), 1);
        }
        QVERIFY(outage.restore());
    }
    // The server answers again (the server watch's look says so): the next delivery applies it.
    CDBServerState::instance()->noteAnswering();
    CEventFolderCreated *again = received();
    again->setEventID(eventID);
    bool result = false;
    // Captured so that a failure of this delivery can print its cause, and for the ASSERT check
    // below.
    TestSupport::LogCapture log;
    QVERIFY(apply(*worker, again, &result));
    QVERIFY2(result, qPrintable(log.text()));
    QVERIFY(QFileInfo(root() + QStringLiteral("docs/gone")).isDir());
    // Exactly one row: the two failed deliveries must not have left a half-recorded folder that
    // turns up once the server is back.
    QCOMPARE(fileRows(*m_Fixture, m_Space).filter(QStringLiteral("|gone|GONE-1|")).size(), 1);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    QVERIFY(!log.contains(QStringLiteral("ASSERT")));
    CDBServerState::instance()->resetForTests();
}

void TstSyncCreateFolder::guiRoad()
{
    // The user's own new folder: applied here, then recorded as an outgoing event by the GUI road.
    auto worker = newWorker();
    CEventFolderCreated *event = receivedFolder(m_Space, globalSpaceID(), QStringLiteral("GUI-1"), QString(),
        QStringLiteral("/docs/"), QStringLiteral("mine"));
    // The GUI names the parent by its local database ID and leaves the global parent ID empty, so
    // setLocalParentID is what places this folder in docs.
    event->setGlobalCreatorID(QV2GlobalData()->getGlobalDeviceID());
    event->setCreatorType(6);
    event->setLocalParentID(m_Docs);
    const quint32 eventID = storeEventIn(*m_Fixture, event);
    QSignalSpy refresh(worker.get(), &CFSJobSynchronizer::refreshDBPathInfo);
    // Called without apply, so the references are checked only by the live-object count in
    // cleanup. The test doesn't touch the event after this line, as it no longer controls its
    // lifetime.
    QVERIFY(worker->processGuiCreateDirectoryEvent(event));
    QVERIFY(QFileInfo(root() + QStringLiteral("docs/mine")).isDir());
    QCOMPARE(fileRows(*m_Fixture, m_Space).filter(QStringLiteral("/docs/|mine|GUI-1|1|")).size(), 1);
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    // The space is new for this test, so the one row can only stem from this event.
    QCOMPARE(m_Fixture->db().count(
                 QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(m_Space)),
        qlonglong(1));
    // No history and no refresh of the handler's own on this road.
    QVERIFY(m_History.classTypes.isEmpty());
    QCOMPARE(refresh.count(), 0);
}

void TstSyncCreateFolder::guiParentMissing()
{
    auto worker = newWorker();
    CEventFolderCreated *event = receivedFolder(m_Space, globalSpaceID(), QStringLiteral("GUI-2"), QString(),
        QStringLiteral("/docs/"), QStringLiteral("mine"));
    event->setGlobalCreatorID(QV2GlobalData()->getGlobalDeviceID());
    event->setCreatorType(6);
    // An ID that no row of the small test database has.
    event->setLocalParentID(999999);
    const quint32 eventID = storeEventIn(*m_Fixture, event);
    // Has to stand before the call. QtTest also fails the test if the message never comes, so this
    // checks that the error is reported.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("parent not found in db")));
    QVERIFY(!worker->processGuiCreateDirectoryEvent(event));
    QVERIFY(!QFileInfo::exists(root() + QStringLiteral("docs/mine")));
    // A wrong local parent won't become right by waiting, so the event's row is removed and
    // nothing goes out to other members.
    QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
    QCOMPARE(m_Fixture->db().count(
                 QStringLiteral("SELECT COUNT(*) FROM tbl_eventout WHERE SpaceID = %1").arg(m_Space)),
        qlonglong(0));
}

void TstSyncCreateFolder::faultSweep()
{
    // Every statement of the road fails in turn. Each event ends exactly once; a second delivery
    // of the same event (from its kept row, or again from the log) reaches the state a run without
    // faults reaches: the folder once on disk and once in the database, nothing left behind.
    int faults = 0;
    bool completed = false;
    // n is the number of the statement that fails. If the road had 12 statements, runs 0 to 11
    // would hit a fault, and run 12 would find none left to fail and end the loop. The limit of 60
    // only stops a sweep that never gets there.
    for (int n = 0; n < 60 && !completed; ++n) {
        // A name and ID of their own for each run, otherwise the folder of the run before would
        // turn this one into a known folder.
        const QString name = QStringLiteral("sweep%1").arg(n);
        const QString id = QStringLiteral("SWEEP-%1").arg(n);
        const QString where = QStringLiteral("statement %1").arg(n);
        // Shared pointers, because both the worker's hook and this loop use the values, and fired
        // is read again after the worker is gone.
        auto calls = std::make_shared<int>(0);
        auto fired = std::make_shared<bool>(false);
        {
            auto worker = newWorker();
            SyncTest::failStatementAt(*worker, n, calls, fired);
            CEventFolderCreated *event = receivedFolder(
                m_Space, globalSpaceID(), id, QStringLiteral("DOCS-1"), QStringLiteral("/docs/"), name);
            const quint32 eventID = storeEventIn(*m_Fixture, event);
            QVERIFY2(eventID, qPrintable(where));
            // Not checked when a fault fired: whether the handler can still succeed depends on the
            // statement that was hit. Only a run without a fault has to return true.
            bool result = false;
            QVERIFY2(apply(*worker, event, &result), qPrintable(where));
            if (!*fired) {
                completed = true;
                QVERIFY2(result, qPrintable(where));
            }
            const int status = eventInStatus(*m_Fixture, eventID);
            QVERIFY2(
                status == -1 || status == 1, qPrintable(where + QStringLiteral(" status %1").arg(status)));
            QVERIFY2(!m_Queue->isEventIDKnown(eventID), qPrintable(where));
            // The second delivery is stored as a row of its own, so a kept first row is removed to
            // leave one row for this event.
            if (status == 1)
                QVERIFY(m_Fixture->db().exec(
                    QStringLiteral("DELETE FROM tbl_eventin WHERE ID = %1").arg(eventID)));
        }
        if (*fired) {
            ++faults;
            // The second delivery, without faults.
            auto worker = newWorker();
            CEventFolderCreated *event = receivedFolder(
                m_Space, globalSpaceID(), id, QStringLiteral("DOCS-1"), QStringLiteral("/docs/"), name);
            const quint32 eventID = storeEventIn(*m_Fixture, event);
            bool result = false;
            QVERIFY2(apply(*worker, event, &result), qPrintable(where));
            QVERIFY2(result, qPrintable(where));
            QCOMPARE(eventInStatus(*m_Fixture, eventID), -1);
        }
        // filter() matches parts of names, so sweep1 would also find sweep10. It works because the
        // runs count upwards: sweep1 is checked before sweep10 exists, and sweep10 doesn't match
        // sweep1.
        const QStringList docs = tree(root() + QStringLiteral("docs"));
        QVERIFY2(docs.filter(name).size() == 1 && docs.contains(QStringLiteral("d %1/").arg(name)),
            qPrintable(where + QLatin1Char(' ') + docs.join(QLatin1Char(','))));
        // The separators make this match exact. It is also checked for the last run without a
        // fault, which sets the state that the others must reach.
        QVERIFY2(
            fileRows(*m_Fixture, m_Space).filter(QStringLiteral("|%1|%2|1|4294967295|").arg(name, id)).size()
                == 1,
            qPrintable(where));
        // A fault between the steps must not leave anything behind in the exchange folder.
        QVERIFY2(tree(root() + QStringLiteral(".quorvex/.xchgIn")).isEmpty(), qPrintable(where));
    }
    QVERIFY(completed);
    // Guards the sweep itself: with a hook that never fires, the first run would already count as
    // completed and nothing would have been tested.
    QVERIFY(faults >= 4);
    m_History.classTypes.clear();
}

void TstSyncCreateFolder::withoutFileInfo()
{
    // Nothing in it could ever be applied: refused, and the reference let go.
    auto worker = newWorker();
    // Built by hand, since receivedFolder would fill in the file information that must be absent
    // here. The event isn't stored, so only the result, the rows and the references are checked.
    CEventFolderCreated *event = new CEventFolderCreated();
    event->setSpaceID(m_Space);
    event->setGlobalID(QStringLiteral("NOINFO-1"));
    event->setGlobalCreatorID(QString::fromLatin1(C_OTHER_DEVICE_ID));
    const QStringList rows = fileRows(*m_Fixture, m_Space);
    bool result = true;
    QVERIFY(apply(*worker, event, &result));
    QVERIFY(!result);
    QCOMPARE(fileRows(*m_Fixture, m_Space), rows);
}

void TstSyncCreateFolder::exitSweep()
{
    // Events of every fate through the job loop: each ends exactly once, nothing stays held.
    auto worker = newWorker();
    struct SCase
    {
        QString id;
        QString parent;
        QString path;
        QString name;
        bool applied;
    };
    // The fourth case repeats EXIT-1. By then the folder is known, so the event ends as applied
    // without adding a second row.
    const QList<SCase> cases {
        {QStringLiteral("EXIT-1"), QStringLiteral("DOCS-1"), QStringLiteral("/docs/"), QStringLiteral("one"),
            true},
        {QStringLiteral("EXIT-2"), rootGlobalID(), QStringLiteral("/"), QStringLiteral(".quorvex"), false},
        {QStringLiteral("EXIT-3"), QStringLiteral("NOPE-1"), QStringLiteral("/no/where/"),
            QStringLiteral("x"), false},
        {QStringLiteral("EXIT-1"), QStringLiteral("DOCS-1"), QStringLiteral("/docs/"), QStringLiteral("one"),
            true},
        {QStringLiteral("EXIT-5"), QStringLiteral("DOCS-1"), QStringLiteral("/docs/"), QStringLiteral("five"),
            true},
    };
    QList<quint32> ids;
    for (const SCase &c : cases) {
        CEventFolderCreated *event = receivedFolder(m_Space, globalSpaceID(), c.id, c.parent, c.path, c.name);
        const quint32 eventID = storeEventIn(*m_Fixture, event);
        QVERIFY(eventID);
        // The IDs are kept because the queue takes the events over; the loop further down looks
        // only at the rows and the disk.
        ids.append(eventID);
        m_Queue->onNewEvent(event);
    }
    // All events are queued before the loop starts, so they are worked off in one go, with refused
    // and waiting ones between those that succeed.
    QCOMPARE(worker->startProcessing(), 0);
    for (int i = 0; i < ids.size(); ++i) {
        // The folder whose folders are not known yet waits for them.
        QCOMPARE(eventInStatus(*m_Fixture, ids.at(i)), cases.at(i).id == QLatin1String("EXIT-3") ? 1 : -1);
        QCOMPARE(QFileInfo(root() + QStringLiteral("docs/") + cases.at(i).name).isDir(), cases.at(i).applied);
    }
    // Two rows for five events: EXIT-1 once despite its two deliveries, and EXIT-5. EXIT-2 was
    // refused and EXIT-3 is still waiting.
    QCOMPARE(fileRows(*m_Fixture, m_Space).filter(QStringLiteral("|EXIT-")).size(), 2);
    // The waiting EXIT-3 must not keep its space in the queue as one with jobs.
    QCOMPARE(m_Queue->getSynchronizerJobSpaceCount(), quint32(0));
    m_History.classTypes.clear();
}

// A core application is enough, as even the GUI road is called here without any window. The moc
// file below has to be included because the class with Q_OBJECT is declared in a source file and
// not in a header.
QTEST_GUILESS_MAIN(TstSyncCreateFolder)
#include "tst_synccreatefolder.moc"
