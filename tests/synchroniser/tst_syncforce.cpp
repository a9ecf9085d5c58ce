// Forced folders on real space folders and the real database: a folder the database lacks is
// recorded through a folder-creation event of this device, a folder the disk lacks is created in the
// safe form with its stored FSID, and a folder about to be moved is walked for entries whose path
// would be too long at the target.
#include "ForceSupport.h"
#include "SyncTestSupport.h"

#include "EventsAndMessages/IGuardedEmit.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "synchronizer/CSyncForcedFolders.h"
#include "synchronizer/CSynchronizer.h"
#include "threading/QVAssert.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlError>
#include <QtTest>

#include <memory>
#include <stdexcept>

using namespace ArchiverTest;
using namespace ForceTest;
using DBAPITest::SSeed;

namespace {

// The fixed UTC moment that newWorker gives the worker as its clock. A created event can then be
// compared with an exact time stamp, which the real clock would not allow.
const QDateTime cNow = QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6), Qt::UTC);

// Folder path first, entry name second. The alias also has a practical use: QFETCH is a macro, and
// a type written with a comma between its template arguments would be split into two macro
// arguments.
typedef QList<QPair<QString, QString>> TPairs;

// Works on a copy, so the caller's list keeps its order. Pairs compare by path and then by name,
// and upper case sorts before lower case, so "Sub" comes before "sub". The tests compare sorted
// lists because they make no demand on the order in which a walk finds entries.
TPairs sorted(TPairs list)
{
    std::sort(list.begin(), list.end());
    return list;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// The fixture and the queue are shared by all tests, while each test and each data row gets its
// own space from init and its own worker from newWorker. A test may therefore leave rows and
// folders behind in its space, but anything it changes in the shared queue has to be undone in
// cleanup.
class TstSyncForce : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void forceCreateDirectory_data();
    void forceCreateDirectory();
    void forceCreateUnknownParent();
    void forceCreateUnsafeInput_data();
    void forceCreateUnsafeInput();
    void forceCreateFaultSweep();
    void forceCreateThrows_data();
    void forceCreateThrows();
    void forceParentDir_data();
    void forceParentDir();
    void forceParentDirRefused_data();
    void forceParentDirRefused();
    void checkContentPaths_data();
    void checkContentPaths();

private:
    QString root() const { return m_Fixture->spaceRoot(m_Space); }
    // The worker keeps a plain pointer to m_Queue, so it has to be gone before cleanupTestCase.
    // The tests hold it in a local variable, which ends with the test.
    std::unique_ptr<CForceSynchronizer> newWorker();
    // Changes with m_SpaceCount, so it names the current space only once init has counted up. A
    // data function runs before init and must not use it.
    QString globalSpaceID() const { return QStringLiteral("FORCESPACE%1").arg(m_SpaceCount); }

    std::unique_ptr<CArchiverFixture> m_Fixture;
    std::unique_ptr<CSynchronizer> m_Queue;
    DBAPITest::SSeeded m_Seeded;
    quint32 m_Space = 0;
    int m_SpaceCount = 0;
    // The number of guarded events alive when the test began. Cleanup expects the same number
    // again, so an event that is neither handed on nor deleted fails the test that lost it.
    int m_LiveObjects = 0;
};

void TstSyncForce::initTestCase()
{
    m_Fixture = std::make_unique<CArchiverFixture>("syncforce");
    QVERIFY(m_Fixture->isValid());
    m_Queue = std::make_unique<CSynchronizer>(false);
}

// QtTest runs this before every data row, not just once per test function, so the six rows of
// forceCreateDirectory work in six different spaces.
void TstSyncForce::init()
{
    m_LiveObjects = IGuardedEmit::liveObjects();
    // A space of its own for every test: nothing another test left is in its way.
    ++m_SpaceCount;
    m_Space = SyncTest::addSpace(
        *m_Fixture, QStringLiteral("force%1").arg(m_SpaceCount), globalSpaceID().toLatin1());
    QVERIFY(m_Space);
    // /docs/ is put into the database here and onto the disk below. It is the known parent most
    // tests build on, and DOCS-1 is the parent id they expect in the created events.
    m_Seeded = m_Fixture->db().seed(
        {DBAPITest::dir(QStringLiteral("/"), QStringLiteral("docs"), "DOCS-1")}, m_Space);
    QVERIFY(m_Seeded.fileId("DOCS-1"));
    QVERIFY(m_Fixture->makeFolder(m_Space, QStringLiteral("docs"), QString()));
}

// Runs after a failed test too. The read-only mark is taken off here and not in checkContentPaths,
// because a failed check there returns at once and would leave the mark in the shared queue. The
// live count can be compared because the test's local worker has already been destroyed.
void TstSyncForce::cleanup()
{
    m_Queue->removeReadOnlySpace(m_Space);
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveObjects);
}

// The reverse of initTestCase: the queue goes while the fixture still exists.
void TstSyncForce::cleanupTestCase()
{
    m_Queue.reset();
    m_Fixture.reset();
}

std::unique_ptr<CForceSynchronizer> TstSyncForce::newWorker()
{
    auto worker = std::make_unique<CForceSynchronizer>(*m_Fixture, m_Queue.get());
    worker->setClock([] { return cNow; });
    return worker;
}

// ---- forceCreateDirectory ------------------------------------------------------------------------

void TstSyncForce::forceCreateDirectory_data()
{
    // The columns from parentPath on hold what the path should be split into: "/docs/new/" gives
    // the parent "/docs/", the name "new" and the parent id DOCS-1.
    QTest::addColumn<int>("syncStatus");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("globalID");
    QTest::addColumn<QString>("parentPath");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentGlobalID");

    const QByteArray id("NEWDIR-1");
    QTest::newRow("status 0") << 0 << true << "/docs/new/" << id << "/docs/"
                              << "new"
                              << "DOCS-1";
    QTest::newRow("status 1") << 1 << true << "/docs/new/" << id << "/docs/"
                              << "new"
                              << "DOCS-1";
    // Status 2 shows that the row's flags depend on the status being exactly 1 and not merely on
    // it being other than 0.
    QTest::newRow("status 2") << 2 << true << "/docs/new/" << id << "/docs/"
                              << "new"
                              << "DOCS-1";
    // Here the handler answers false. The call must pass that answer on, yet the row and the
    // handed over event are expected just as in the successful rows.
    QTest::newRow("handler fails") << 0 << false << "/docs/new/" << id << "/docs/"
                                   << "new"
                                   << "DOCS-1";
    // "<root>" is a mark that the test replaces. The root folder's id contains the space's number,
    // which is not settled until init has run, after this table is built.
    QTest::newRow("below the root") << 1 << true << "/top/" << id << "/"
                                    << "top"
                                    << "<root>";
    // The length is given because the literal would otherwise end at its zero byte: 8 bytes of id,
    // the zero and 4 bytes of tail make 13. The event must carry NEWDIR-1 alone.
    QTest::newRow("id up to its zero byte")
        << 0 << true << "/docs/new/" << QByteArray("NEWDIR-1\0tail", 13) << "/docs/"
        << "new"
        << "DOCS-1";
}

void TstSyncForce::forceCreateDirectory()
{
    QFETCH(int, syncStatus);
    QFETCH(bool, answer);
    QFETCH(QString, path);
    QFETCH(QByteArray, globalID);
    QFETCH(QString, parentPath);
    QFETCH(QString, name);
    QFETCH(QString, parentGlobalID);
    if (parentGlobalID == QLatin1String("<root>"))
        parentGlobalID = globalSpaceID() + QStringLiteral("-root");

    QVERIFY(setSyncStatus(*m_Fixture, m_Space, syncStatus));
    auto worker = newWorker();
    worker->answer = answer;
    // The spy has to be connected before the call, since it records nothing that was emitted
    // earlier.
    QSignalSpy started(worker.get(), &CFSJobSynchronizer::eventInStarted);

    QCOMPARE(worker->context().forcedFolders().forceCreateDirectory(m_Space, globalSpaceID(), path, globalID),
        answer);

    // The row: flags 2 only while the space's sync status is 1, this device as creator, waiting.
    const QStringList rows = eventInRows(*m_Fixture, m_Space);
    // Exactly one row, because the space is new to this data row. Its first field is the event's
    // id, which the checks below use to find the stored event and to compare with the one the
    // handler saw.
    QCOMPARE(rows.size(), 1);
    const quint32 eventID = rows.first().section(QLatin1Char('|'), 0, 0).toUInt();
    const QString flags = syncStatus == 1 ? QStringLiteral("2") : QStringLiteral("0");
    // With event id 7 and sync status 1 the row reads "7|2|", the device id and "|1"; with status
    // 0 or 2 the second field is 0.
    QCOMPARE(
        rows.first(), QStringLiteral("%1|%2|%3|1").arg(eventID).arg(flags, QLatin1String(C_TEST_DEVICE_ID)));
    // For the first data row this is "8|/docs/|new|NEWDIR-1|DOCS-1". The leading 8 is the same
    // class type that the handler's event must show below.
    QCOMPARE(storedEvent(*m_Fixture, eventID),
        QStringLiteral("8|%1|%2|NEWDIR-1|%3").arg(parentPath, name, parentGlobalID));

    // The handler was handed the event with its row's id.
    QCOMPARE(worker->handled.size(), 1);
    const SHandledEvent &seen = worker->handled.first();
    QCOMPARE(seen.classTypeID, 8u);
    QCOMPARE(seen.creatorType, 3u);
    QCOMPARE(seen.spaceID, m_Space);
    QCOMPARE(seen.eventID, eventID);
    QCOMPARE(seen.globalSpaceID, globalSpaceID());
    QCOMPARE(seen.globalID, QStringLiteral("NEWDIR-1"));
    QCOMPARE(seen.parentGlobalID, parentGlobalID);
    QCOMPARE(seen.globalUserID, QString::fromLatin1(C_TEST_DEVICE_ID));
    QCOMPARE(seen.globalCreatorID, QString::fromLatin1(C_TEST_DEVICE_ID));
    QCOMPARE(seen.path, parentPath);
    QCOMPARE(seen.name, name);
    QCOMPARE(seen.timeStamp, cNow);

    // Created by this device: announced only in sync status 1.
    if (syncStatus == 1) {
        QCOMPARE(started.count(), 1);
        // The signal's argument is compared with the class type, 8, and not with the row's id.
        QCOMPARE(started.first().first().toUInt(), 8u);
    } else {
        QCOMPARE(started.count(), 0);
    }
    QVERIFY(setSyncStatus(*m_Fixture, m_Space, 0));
}

void TstSyncForce::forceCreateUnknownParent()
{
    auto worker = newWorker();
    QSignalSpy started(worker.get(), &CFSJobSynchronizer::eventInStarted);
    TestSupport::LogCapture log;
    // Only one missing level is made here: /missing/ itself is unknown, and the event that needs
    // the folder waits for the folder's own event.
    CSyncForcedFolders::EForced forced = CSyncForcedFolders::eForcedMade;
    // The result variable starts as eForcedMade, so the comparison below passes only if the call
    // really wrote its answer on this failing road.
    QVERIFY(!worker->context().forcedFolders().forceCreateDirectory(
        m_Space, globalSpaceID(), QStringLiteral("/missing/new/"), "NEWDIR-2", &forced));
    QCOMPARE(forced, CSyncForcedFolders::eForcedAwaitsFolder);
    QVERIFY(log.contains(QStringLiteral("parent directory of directory to force not known yet:")));
    QVERIFY(eventInRows(*m_Fixture, m_Space).isEmpty());
    QVERIFY(worker->handled.isEmpty());
    QCOMPARE(started.count(), 0);
}

// Each row spoils either the path or the id and leaves the other usable, so a refusal can be put
// down to that one value.
void TstSyncForce::forceCreateUnsafeInput_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("globalID");

    QTest::newRow("parent step") << "/docs/../../new/" << QByteArray("NEWDIR-3");
    QTest::newRow("dot name") << "/docs/./" << QByteArray("NEWDIR-3");
    // A zero character within the path leads to a refusal, unlike the id with a zero byte in
    // forceCreateDirectory, which is cut there and accepted.
    QTest::newRow("NUL in path") << QStringLiteral("/docs/a") + QChar(0) + QStringLiteral("b/")
                                 << QByteArray("NEWDIR-3");
    QTest::newRow("empty path") << "" << QByteArray("NEWDIR-3");
    QTest::newRow("empty id") << "/docs/new/" << QByteArray();
    QTest::newRow("id with separator") << "/docs/new/" << QByteArray("../NEWDIR");
    QTest::newRow("id too long") << "/docs/new/" << QByteArray(65, 'a');
}

// The refusal must come before anything has an effect: no row written, no handler called, no start
// announced. The log line ties the false result to the input check and not to some later failure.
void TstSyncForce::forceCreateUnsafeInput()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, globalID);

    auto worker = newWorker();
    QSignalSpy started(worker.get(), &CFSJobSynchronizer::eventInStarted);
    TestSupport::LogCapture log;
    QVERIFY(
        !worker->context().forcedFolders().forceCreateDirectory(m_Space, globalSpaceID(), path, globalID));
    QVERIFY(log.contains(QStringLiteral("refusing to force directory")));
    QVERIFY(eventInRows(*m_Fixture, m_Space).isEmpty());
    QVERIFY(worker->handled.isEmpty());
    QCOMPARE(started.count(), 0);
}

void TstSyncForce::forceCreateFaultSweep()
{
    // Every statement of the road fails in turn: no row is left, the handler is never called and
    // the event is let go of; the run that meets no fault goes through.
    int faults = 0;
    // Set by the first run in which no fault fired, which means that n has passed the last
    // statement. If the road had three statements, runs 0, 1 and 2 would fail and run 3 would
    // complete with faults at 3. The limit of 50 ends the loop should a fault fire every time.
    bool completed = false;
    for (int n = 0; n < 50 && !completed; ++n) {
        auto worker = newWorker();
        // Shared pointers let the worker's fault hook and this loop look at the same counter and
        // flag. Both start afresh for each run, as does the worker.
        auto calls = std::make_shared<int>(0);
        auto fired = std::make_shared<bool>(false);
        SyncTest::failStatementAt(*worker, n, calls, fired);
        // Counted again for each run, so that a lost event is reported with the statement that
        // caused it. The check in cleanup could tell only that one was lost somewhere in the
        // sweep.
        const int live = IGuardedEmit::liveObjects();
        TestSupport::LogCapture log;
        const bool result = worker->context().forcedFolders().forceCreateDirectory(
            m_Space, globalSpaceID(), QStringLiteral("/docs/new/"), "NEWDIR-4");
        const QString where = QStringLiteral("statement %1").arg(n);
        if (*fired) {
            ++faults;
            QVERIFY2(!result, qPrintable(where));
            // A fault before the event exists has no event to clean up, and says nothing of one.
            QVERIFY2(!log.contains(QStringLiteral("event pointer is null")), qPrintable(log.text()));
            QVERIFY2(eventInRows(*m_Fixture, m_Space).isEmpty(), qPrintable(where));
            QVERIFY2(worker->handled.isEmpty(), qPrintable(where));
        } else {
            completed = true;
            QVERIFY2(result, qPrintable(where));
            // One row in total also shows that the failed runs before this one left none behind,
            // since they all used the same space.
            QCOMPARE(eventInRows(*m_Fixture, m_Space).size(), 1);
            QCOMPARE(worker->handled.size(), 1);
        }
        QVERIFY2(IGuardedEmit::liveObjects() == live, qPrintable(where));
    }
    // Without this the sweep could use up its 50 runs without ever seeing the road succeed.
    QVERIFY(completed);
    // Look-up of the parent, of its global id and the insert of the row at least.
    QVERIFY(faults >= 3);
}

void TstSyncForce::forceCreateThrows_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("thrown");

    // Before the event exists (the clock) and after its row is written (a receiver of the start).
    for (const char *where : {"clock", "receiver"}) {
        for (const char *thrown : {"std reference", "std pointer", "program exception", "other"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(where, thrown))) << where << thrown;
    }
}

void TstSyncForce::forceCreateThrows()
{
    QFETCH(QString, where);
    QFETCH(QString, thrown);

    // The kinds need different catch clauses: a thrown pointer is not caught by a handler for a
    // reference to std::exception, and an int is caught by neither. The int carries no text, which
    // is why the log is not searched for the message in that case.
    auto raise = [thrown]() {
        if (thrown == QLatin1String("std reference"))
            throw std::runtime_error("injected failure");
        if (thrown == QLatin1String("std pointer"))
            throw new std::runtime_error("injected failure");
        if (thrown == QLatin1String("program exception"))
            qvThrowAssert("injected failure", __FILE__, __LINE__);
        throw 42;
    };
    // Sync status 1 makes the worker announce the written event.
    QVERIFY(setSyncStatus(*m_Fixture, m_Space, 1));
    auto worker = newWorker();
    if (where == QLatin1String("clock"))
        worker->setClock([raise]() -> QDateTime {
            // Throws on every call. The return after it is there for the lambda's declared result
            // type and is not reached.
            raise();
            return cNow;
        });
    else
        QObject::connect(
            worker.get(), &CFSJobSynchronizer::eventInStarted, worker.get(), [raise](quint32) { raise(); },
            Qt::DirectConnection);

    TestSupport::LogCapture log;
    const bool result = worker->context().forcedFolders().forceCreateDirectory(
        m_Space, globalSpaceID(), QStringLiteral("/docs/new/"), "NEWDIR-7");
    QVERIFY(setSyncStatus(*m_Fixture, m_Space, 0));

    // Nothing escapes: no row stays, the handler is never reached and the event is let go (the
    // guarded count is checked in cleanup).
    QVERIFY(!result);
    // In the receiver rows the event's row is already written when the exception comes, so an
    // empty table means that it was taken out again. In the clock rows it was never written.
    QVERIFY2(
        eventInRows(*m_Fixture, m_Space).isEmpty(), qPrintable(eventInRows(*m_Fixture, m_Space).join(',')));
    QVERIFY(worker->handled.isEmpty());
    if (thrown != QLatin1String("other"))
        QVERIFY2(log.contains(QStringLiteral("injected failure")), qPrintable(log.text()));
    QVERIFY2(!log.contains(QStringLiteral("event pointer is null")), qPrintable(log.text()));
}

// ---- forceParentDirInFS ----------------------------------------------------------------------------

void TstSyncForce::forceParentDir_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("plain") << "";
    QTest::newRow("trailing separator") << "/";
}

// The folder is known to the database but not made on the disk, which is the state this call has
// to mend. A trailing separator on the path must make no difference to the result.
void TstSyncForce::forceParentDir()
{
    QFETCH(QString, suffix);
    const DBAPITest::SSeeded seeded = m_Fixture->db().seed(
        {DBAPITest::dir(QStringLiteral("/docs/"), QStringLiteral("new"), "NEWDIR-5")}, m_Space);
    const quint32 dirID = seeded.fileId("NEWDIR-5");
    QVERIFY(dirID);
    const QString folder = root() + QStringLiteral("docs/new");

    auto worker = newWorker();
    QVERIFY(worker->context().forcedFolders().forceParentDirInFS(m_Space, dirID, root(), folder + suffix));

    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(!QFileInfo(folder).isSymLink());
    // Read from the folder now on the disk. The database must hold this same value, or the row
    // would point to something other than the folder just made.
    const quint64 fsid = fsId(folder);
    QVERIFY(fsid);
    QCOMPARE(storedFSID(*m_Fixture, dirID), fsid);
    // Nothing is left at the safe place.
    QVERIFY(!QFileInfo::exists(root() + QStringLiteral(".quorvex/.xchgIn/%1").arg(dirID)));
}

void TstSyncForce::forceParentDirRefused_data()
{
    // The logged column is a piece of text the log must contain, in two rows just the folder's
    // path. The notCreated column is a path that must not exist afterwards; empty skips that
    // check, as for the folder that was there from the start.
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("notCreated");

    // 300 characters are more than the 255 bytes that common file systems allow for one name.
    const QString tooLong(300, QLatin1Char('x'));
    QTest::newRow("name too long") << "docs/" + tooLong << ""
                                   << "path too long"
                                   << "";
    // Only /gone/new/ is seeded, and /gone/ is never made on the disk. The call must not create
    // the missing parent on the way.
    QTest::newRow("parent missing on disk") << "gone/new"
                                            << ""
                                            << "gone/new"
                                            << "gone";
    QTest::newRow("outside the space") << "../outside-force/new"
                                       << ""
                                       << "refusing to force directory outside"
                                       << "../outside-force";
    QTest::newRow("space unavailable") << "docs/new"
                                       << "unavailable"
                                       << "space root unavailable"
                                       << "docs/new";
    QTest::newRow("unknown folder") << "docs/new"
                                    << "unknown"
                                    << "could not retrieve timestamps"
                                    << "docs/new";
    QTest::newRow("already on disk") << "docs/new"
                                     << "exists"
                                     << "docs/new"
                                     << "";
}

void TstSyncForce::forceParentDirRefused()
{
    QFETCH(QString, relative);
    QFETCH(QString, setup);
    QFETCH(QString, logged);
    QFETCH(QString, notCreated);

    // Both folders are seeded for every row. The relative path decides which one is used:
    // "gone/new" takes GONE-1, all others take NEWDIR-6, even where the path on disk does not
    // match that folder's.
    const DBAPITest::SSeeded seeded = m_Fixture->db().seed(
        {DBAPITest::dir(QStringLiteral("/gone/"), QStringLiteral("new"), "GONE-1"),
            DBAPITest::dir(QStringLiteral("/docs/"), QStringLiteral("new"), "NEWDIR-6")},
        m_Space);
    quint32 dirID = seeded.fileId(relative.startsWith(QLatin1String("gone")) ? "GONE-1" : "NEWDIR-6");
    QVERIFY(dirID);
    // Moves the id well past the rows just seeded, so that no folder is found under it.
    if (setup == QLatin1String("unknown"))
        dirID += 1000;
    if (setup == QLatin1String("exists"))
        QVERIFY(QDir().mkpath(root() + relative));
    // Renaming this folder away makes the space root count as unavailable. It is put back straight
    // after the call, before the first check that could end the test.
    const QString marker = root() + QStringLiteral(".quorvex");
    if (setup == QLatin1String("unavailable"))
        QVERIFY(QDir().rename(marker, marker + QStringLiteral("-away")));

    auto worker = newWorker();
    TestSupport::LogCapture log;
    const bool result
        = worker->context().forcedFolders().forceParentDirInFS(m_Space, dirID, root(), root() + relative);
    if (setup == QLatin1String("unavailable"))
        QVERIFY(QDir().rename(marker + QStringLiteral("-away"), marker));

    QVERIFY(!result);
    QVERIFY2(log.contains(logged), qPrintable(log.text()));
    // The path is cleaned first because one row steps out of the space with "..".
    if (!notCreated.isEmpty())
        QVERIFY(!QFileInfo::exists(QDir::cleanPath(root() + notCreated)));
    if (relative.startsWith(QLatin1String("docs/x"))) {
        // The check's own line is the only one.
        QVERIFY2(!log.contains(QStringLiteral("failed to")), qPrintable(log.text()));
        QVERIFY(!QFileInfo::exists(root() + relative));
    }
    // Zero means that no FSID was stored: a refusal may not leave one, not even when the folder
    // already exists on the disk.
    QCOMPARE(storedFSID(*m_Fixture, dirID), quint64(0));
    QVERIFY(!QFileInfo::exists(root() + QStringLiteral(".quorvex/.xchgIn/%1").arg(dirID)));
}

// ---- checkFSDirContentPaths ------------------------------------------------------------------------

void TstSyncForce::checkContentPaths_data()
{
    QTest::addColumn<bool>("longTarget");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("result");
    QTest::addColumn<TPairs>("dirs");
    QTest::addColumn<TPairs>("files");
    QTest::addColumn<QStringList>("created");
    QTest::addColumn<QStringList>("modified");

    const QString src = QStringLiteral("/src/");
    // Below a target name too long for the file system every entry is too long. Only the outermost
    // folders are listed; /src/Sub/ is a folder of its own beside /src/sub/, not inside it.
    const TPairs dirs {{src, QStringLiteral("Sub")}, {src, QStringLiteral("sub")}};
    const TPairs files {{src, QStringLiteral(".DS_Store")}, {src, QStringLiteral("a.txt")},
        {src, QStringLiteral("b.txt")}, {src, QStringLiteral("c.txt")}, {src, QStringLiteral("d.txt")}};
    // Unknown files, and a known file whose size differs from its version in the folder, below
    // listed folders too; not the filtered file, not the one whose version has no time stamp, not
    // what lies behind a link.
    const QStringList created {QStringLiteral("src/b.txt"), QStringLiteral("src/sub/deep/f.txt")};
    const QStringList modified {QStringLiteral("src/c.txt"), QStringLiteral("src/sub/g.txt")};

    // With a short target the walk has nothing to report, although the same unknown and changed
    // files lie in the folder. They are listed only when their paths would not fit.
    QTest::newRow("nothing too long")
        << false << false << true << TPairs() << TPairs() << QStringList() << QStringList();
    QTest::newRow("too long") << true << false << false << dirs << files << created << modified;
    // In a read-only space the entries that are too long are still listed, but the call answers
    // true and reports no created or modified files.
    QTest::newRow("read-only space") << true << true << true << dirs << files << QStringList()
                                     << QStringList();
}

void TstSyncForce::checkContentPaths()
{
    QFETCH(bool, longTarget);
    QFETCH(bool, readOnly);
    QFETCH(bool, result);
    QFETCH(TPairs, dirs);
    QFETCH(TPairs, files);
    QFETCH(QStringList, created);
    QFETCH(QStringList, modified);

    // The folder on disk.
    const QByteArray four("1234");
    // Every file on the disk holds four bytes, so a recorded size of 4 matches and a recorded size
    // of 9 counts as a change.
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("src"), QStringLiteral("a.txt"), four));
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("src"), QStringLiteral("b.txt"), four));
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("src"), QStringLiteral("c.txt"), four));
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("src"), QStringLiteral("d.txt"), four));
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("src"), QStringLiteral(".DS_Store"), four));
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("src/sub/deep"), QStringLiteral("f.txt"), four));
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("src/sub"), QStringLiteral("g.txt"), four));
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("src/Sub"), QStringLiteral("h.txt"), four));
    QVERIFY(m_Fixture->writeFile(m_Space, QStringLiteral("elsewhere"), QStringLiteral("z.txt"), four));
    // The link leads to a folder with a file the database does not know. If the walk followed it,
    // z.txt would turn up among the created files.
    QVERIFY(QFile::link(root() + QStringLiteral("elsewhere"), root() + QStringLiteral("src/link")));

    // The database: a.txt and h.txt as recorded, c.txt and g.txt with other sizes, d.txt with
    // another size but no time stamp on its version.
    QList<SSeed> rows {DBAPITest::dir(QStringLiteral("/"), QStringLiteral("src"), "SRC"),
        DBAPITest::dir(QStringLiteral("/src/"), QStringLiteral("sub"), "SUB"),
        DBAPITest::dir(QStringLiteral("/src/"), QStringLiteral("Sub"), "SUB2"),
        DBAPITest::dir(QStringLiteral("/src/sub/"), QStringLiteral("deep"), "DEEP")};
    // The files the database knows, with the size recorded in their version. c.txt has 9 here
    // against 4 bytes on the disk and must be reported as modified; d.txt has the same difference
    // but no time stamp and must not be. b.txt and f.txt are left out on purpose and so come up as
    // created.
    const struct
    {
        const char *path;
        const char *name;
        const char *id;
        qint64 size;
        bool stamped;
    } known[] = {{"/src/", "a.txt", "FA", 4, true}, {"/src/", "c.txt", "FC", 9, true},
        {"/src/", "d.txt", "FD", 9, false}, {"/src/sub/", "g.txt", "FG", 9, true},
        {"/src/Sub/", "h.txt", "FH", 4, true}};
    for (const auto &k : known) {
        const QByteArray id(k.id);
        rows << DBAPITest::file(QString::fromLatin1(k.path), QString::fromLatin1(k.name), id);
        SSeed version = DBAPITest::version(id, id + "-V1", 1, 0, k.size);
        if (!k.stamped)
            version.created = 0;
        // The version has to be named as the file's current one as well, which ties the recorded
        // size to the file.
        rows << version << DBAPITest::current(id, id + "-V1");
    }
    const DBAPITest::SSeeded seeded = m_Fixture->db().seed(rows, m_Space);
    QVERIFY(seeded.fileId("FH"));

    if (readOnly)
        m_Queue->addReadOnlySpace(m_Space);
    // The target is only a path to measure against and is not created here. Its 300 characters
    // make the name too long by itself, so every entry below it is too long as well.
    const QString target = root() + (longTarget ? QString(300, QLatin1Char('t')) : QStringLiteral("dst"));

    // The lists come cleared.
    TPairs gotDirs {{QStringLiteral("stale"), QStringLiteral("stale")}};
    TPairs gotFiles = gotDirs;
    QStringList gotCreated {QStringLiteral("stale")};
    QStringList gotModified = gotCreated;
    auto worker = newWorker();
    QCOMPARE(worker->context().forcedFolders().checkFSDirContentPaths(m_Space, root(),
                 root() + QStringLiteral("src"), target, gotDirs, gotFiles, gotCreated, gotModified),
        result);

    // The data table holds paths relative to the space, because the root is not known until init
    // has made the space. The call reports full paths, so the root is put in front before sorting.
    auto absolute = [this](QStringList list) {
        for (QString &path : list)
            path = root() + path;
        return sorted(list);
    };
    QCOMPARE(sorted(gotDirs), sorted(dirs));
    QCOMPARE(sorted(gotFiles), sorted(files));
    QCOMPARE(sorted(gotCreated), absolute(created));
    QCOMPARE(sorted(gotModified), absolute(modified));
}

QTEST_GUILESS_MAIN(TstSyncForce)
#include "tst_syncforce.moc"
