// Name clashes met before an entry is created, renamed or moved into a folder: the target name
// taken in the database, on disk, in both or in neither; which side yields (the incoming entry, or
// a local entry whose own rename is not confirmed yet, or an item the database does not know); the
// clash name with its user name and time; and what a failed rename leaves behind: the database
// and the disk always agree. Real database, real space folders.
#include "ArchiverSupport.h"
#include "EventsAndMessages/IGuardedEmit.h"
#include "IniFile/CGlobalData.h"
#include "OptionsSupport.h"
#include "TestSupport.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "misc/CSpacePathGuard.h"
#include "synchronizer/CSyncOptions.h"
#include "synchronizer/CSynchronizer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace ArchiverTest;
using namespace OptionsTest;

namespace {

// The time stamp of the incoming entry's file record, and its text in a clash name.
const QDateTime cEventTime(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC);
// Two digits each for year, month, day, hour, minute and second in UTC, so 2025-03-04 05:06:07
// becomes 250304050607.
const char *const cEventStamp = "250304050607";
// The test clock ("now"), used where a time is missing.
const QDateTime cNow(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
const char *const cNowStamp = "260101120000";
// The creation time of every seeded entry (1600000000000 ms), as a clash name writes it.
const char *const cSeedStamp = "200913122640";

// The check is given the creator as a device id, while a clash name carries a user name.
// freshSpace() registers each of these ids with a member, and the expected names below hold that
// member's name.
const char *const cRemoteDevice = "DEVICE-REMOTE";
const char *const cSlashDevice = "DEVICE-SLASH";
const char *const cDotsDevice = "DEVICE-DOTS";
const char *const cOwnerDevice = "DEVICE";
const char *const cLongDevice = "DEVICE-LONG";

// Builds the name a test expects, not the one the job computes: clash("report", "user1",
// cEventStamp, ".final.txt") gives report(user1-250304050607).final.txt. The caller splits the
// name itself, and the extension runs from the first dot to the end.
QString clash(const char *base, const char *user, const char *stamp, const char *extension)
{
    // The four texts go into a single arg() call, which replaces the markers in one pass, so a
    // percent sign inside a user name cannot be taken for a later marker.
    return QStringLiteral("%1(%2-%3)%4")
        .arg(QLatin1String(base), QString::fromUtf8(user), QLatin1String(stamp), QLatin1String(extension));
}

} // namespace

// Most tests share one shape: seed rows, put items in the folder, snapshot rows() and disk(), make
// one call() and compare both snapshots with what is expected. The fixture and its database last
// for the whole run, while the synchronizer, the job and the space are made anew by init() before
// each test function or data row.
class TstSyncNameClash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void noClash_data();
    void noClash();
    void incomingEntryYields_data();
    void incomingEntryYields();
    void longNamesStayOneValidName_data();
    void longNamesStayOneValidName();
    void localEntryYields_data();
    void localEntryYields();
    void unknownItemOnDisk_data();
    void unknownItemOnDisk();
    void failedDiskRenameKeepsTheDatabase_data();
    void failedDiskRenameKeepsTheDatabase();
    void unsafeTargetIsRefused_data();
    void unsafeTargetIsRefused();
    void databaseFaultsKeepBothSides();

private:
    // A fresh space with its exchange folders and its members: "owner" (the creator of every seeded
    // entry), "user1", "../evil/x" and "..".
    quint32 freshSpace();
    // The tests append relative names to this by plain concatenation, so it has to end with a
    // separator.
    QString root() const { return m_Fixture->spaceRoot(m_Space); }
    // One text per entry, in the form path|name|folder flag|NameConfirmed. A pending file in the
    // top folder reads "/|report.final.txt|0|1", and the space's own root entry reads "|/|1|0".
    QStringList rows() const { return fileRows(m_Fixture->db(), m_Space); }
    // One text per item in ascending order: "name|f|content" for a file and "name|d" for a folder,
    // with paths relative to the root. Since content is included, a file that was overwritten
    // shows up as a difference too.
    QStringList disk() const { return diskListing(root()); }
    bool seed(const QList<DBAPITest::SSeed> &entries);
    // A count above 0 marks the entry as having a local rename that is not confirmed yet; 0 marks
    // it confirmed. This value decides which side yields to a received entry.
    bool setNameConfirmed(const QString &name, int count);
    bool write(const QString &relative, const QByteArray &data);
    // name and found go in and out: name comes back changed when the incoming entry has to yield,
    // and found is raised when a clash was met. The defaults describe an entry made by user1 at
    // cEventTime in the top folder.
    bool call(QString &name, bool &found, bool isGui, const QString &path = QStringLiteral("/"),
        const char *creator = cRemoteDevice, const QDateTime &time = cEventTime);

    // Shared by every test of the run, which is why the tests work in spaces of their own instead
    // of clearing the database.
    std::unique_ptr<CArchiverFixture> m_Fixture;
    // Declared before m_Job, which keeps a raw pointer to it; members are destroyed in reverse
    // order, so the job goes first even if cleanup() did not run.
    std::unique_ptr<CSynchronizer> m_Synchronizer;
    std::unique_ptr<CClashJobSynchronizer> m_Job;
    // Looked up at the moment of a disk rename, so a test can set it after init() has built the
    // job. While it is empty, the real rename runs.
    CClashJobSynchronizer::TRenameHook m_Hook;
    CTestClock m_Clock {cNow};
    // 0 stands for no space; freshSpace() returns it on failure.
    quint32 m_Space = 0;
    // The folder of a fresh space (its hidden folders).
    QStringList m_EmptyDisk;
    // Counts up over the whole run and is not reset by init(), so space names, global ids and the
    // outside folders of unsafeTargetIsRefused() do not repeat.
    int m_Spaces = 0;
    // The number of live guarded objects before the test's own objects exist; cleanup() expects to
    // come back to it.
    int m_LiveObjects = 0;
};

void TstSyncNameClash::initTestCase()
{
    m_Fixture = std::make_unique<CArchiverFixture>("syncnameclash");
    QVERIFY(m_Fixture->isValid());
}

// A failed check here makes the test framework skip the test function, so a test body can rely on
// m_Space being a real space.
void TstSyncNameClash::init()
{
    // Has to be read before the synchronizer and the job are built, or objects of theirs that
    // outlive cleanup() would be counted as there from the start.
    m_LiveObjects = IGuardedEmit::liveObjects();
    // Set again for each test because unknownItemOnDisk() replaces this global value.
    QV2GlobalData()->setLocalUserName(QStringLiteral("tester"));
    // The hook of failedDiskRenameKeepsTheDatabase() captures local variables by reference. Left
    // in place, it would reach into a finished function at the next test's first rename.
    m_Hook = CClashJobSynchronizer::TRenameHook();
    m_Synchronizer = std::make_unique<CSynchronizer>(false);
    // The job gets a fixed forwarding function instead of m_Hook itself, so assigning m_Hook later
    // takes effect without building a new job.
    m_Job = std::make_unique<CClashJobSynchronizer>(m_Synchronizer.get(),
        [this](CClashJobSynchronizer &job, const QString &source, const QString &target,
            const QString &safePath, bool isDirectory) {
            return m_Hook ? m_Hook(job, source, target, safePath, isDirectory)
                          : job.realRename(source, target, safePath, isDirectory);
        });
    // The job has to work on the fixture's database, because rows() reads the results through the
    // fixture.
    m_Job->setDataBaseName(m_Fixture->dataBaseName());
    m_Job->setClock(m_Clock.clock());
    m_Space = freshSpace();
    QVERIFY(m_Space != 0);
    // Taken after the exchange folders were made, so their entries belong to the baseline.
    // localEntryYields() adds its expected items to this list.
    m_EmptyDisk = disk();
}

void TstSyncNameClash::cleanup()
{
    // The job goes before the synchronizer it points to.
    m_Job.reset();
    m_Synchronizer.reset();
    // Compared after both resets: a guarded object still alive here was leaked by the test that
    // just ran.
    QCOMPARE(IGuardedEmit::liveObjects(), m_LiveObjects);
}

void TstSyncNameClash::cleanupTestCase()
{
    m_Fixture.reset();
}

// Makes a space with a new name and global id, for example clash-1 with GNC1 and then clash-2 with
// GNC2. Any step that fails gives 0, which init() turns into a failed test.
quint32 TstSyncNameClash::freshSpace()
{
    SSpace space;
    space.name = QStringLiteral("clash-%1").arg(++m_Spaces);
    space.globalId = QByteArray("GNC") + QByteArray::number(m_Spaces);
    const quint32 spaceID = m_Fixture->addSpace(space);
    if (!spaceID || !makeExchangeFolders(m_Fixture->spaceRoot(spaceID)))
        return 0;
    // The members are picked for what their names do to a clash name: separators, dots alone, and
    // a hundred letters, which is more than the 64 that longNamesStayOneValidName() expects to be
    // kept.
    DBAPITest::CFixture &db = m_Fixture->db();
    if (!addMember(db, spaceID, QStringLiteral("owner"), cOwnerDevice)
        || !addMember(db, spaceID, QStringLiteral("user1"), cRemoteDevice)
        || !addMember(db, spaceID, QStringLiteral("../evil/x"), cSlashDevice)
        || !addMember(db, spaceID, QStringLiteral(".."), cDotsDevice)
        || !addMember(db, spaceID, QString(100, QLatin1Char('u')), cLongDevice))
        return 0;
    return spaceID;
}

// Seeding counts as done when the helper reports the very space it was asked to fill.
bool TstSyncNameClash::seed(const QList<DBAPITest::SSeed> &entries)
{
    return m_Fixture->db().seed(entries, m_Space).spaceId == m_Space;
}

// The row is picked by space and name without its path, so a test should use the name once per
// space; otherwise entries in other folders are marked as well.
bool TstSyncNameClash::setNameConfirmed(const QString &name, int count)
{
    return DBAPITest::execBound(m_Fixture->db().admin(),
        QStringLiteral("UPDATE tbl_file SET NameConfirmed = :c WHERE SpaceID = :s AND Name = :n"),
        {{QStringLiteral(":c"), count}, {QStringLiteral(":s"), m_Space}, {QStringLiteral(":n"), name}});
}

// Also makes the parent folders: the tests write "docs/in.txt" without creating "docs" first.
// Empty data gives an empty file, as the placeholder case needs.
bool TstSyncNameClash::write(const QString &relative, const QByteArray &data)
{
    return TestSupport::writeFile(root() + relative, data);
}

// Enters through the options object of the job's own context, so the check uses the clock, the
// database and the rename hook that init() gave to this job.
bool TstSyncNameClash::call(
    QString &name, bool &found, bool isGui, const QString &path, const char *creator, const QDateTime &time)
{
    return m_Job->context().options().checkAndHandleNameClash(
        m_Space, root(), QString::fromLatin1(creator), time, path, name, found, isGui);
}

// ---- No clash -----------------------------------------------------------------------------------

void TstSyncNameClash::noClash_data()
{
    // The row with the flag already set shows that the check leaves found alone when there is no
    // clash. A caller can therefore pass one flag through several checks without losing an earlier
    // hit.
    QTest::addColumn<bool>("isGui");
    QTest::addColumn<bool>("foundBefore");
    QTest::newRow("received") << false << false;
    QTest::newRow("received, caller's flag already set") << false << true;
    QTest::newRow("GUI") << true << false;
}

void TstSyncNameClash::noClash()
{
    QFETCH(bool, isGui);
    QFETCH(bool, foundBefore);
    QVERIFY(seed({DBAPITest::file("/", "other.txt", "G-OTHER")}));
    QVERIFY(write(QStringLiteral("other.txt"), "other"));
    // A name that differs only in case is another name.
    QVERIFY(write(QStringLiteral("New.txt"), "case"));
    // The snapshots come after the seeding and the writes, so any later difference is the work of
    // the call.
    const QStringList rowsBefore = rows();
    const QStringList diskBefore = disk();
    // The job emits the collision signal, so the spy watches the job and not the synchronizer.
    QSignalSpy spy(m_Job.get(), &CFSJobSynchronizer::nameCollisionDetected);

    QString name = QStringLiteral("new.txt");
    bool found = foundBefore;
    QVERIFY(call(name, found, isGui));
    QCOMPARE(name, QStringLiteral("new.txt"));
    QCOMPARE(found, foundBefore);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(rows(), rowsBefore);
    QCOMPARE(disk(), diskBefore);
}

// ---- The incoming entry takes the clash name ------------------------------------------------------

void TstSyncNameClash::incomingEntryYields_data()
{
    // With isGui set, the incoming entry yields even to one whose rename is pending. For a
    // received entry that same pending state makes the local side yield, which localEntryYields()
    // covers.
    QTest::addColumn<bool>("isGui");
    // NameConfirmed of the entry in the database: 0 confirmed, above 0 a local rename waits.
    QTest::addColumn<int>("pending");
    // Whether the entry is in the folder too (else in the database only).
    QTest::addColumn<bool>("onDisk");
    QTest::addColumn<QByteArray>("creator");
    QTest::addColumn<QDateTime>("time");
    // Where the first clash name is taken already: "", "database", "disk".
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QString>("expected");

    // The split is at the first dot, not the last: "report.final.txt" gives "report" and
    // ".final.txt", so the bracketed part stands before the whole extension.
    const QString user1 = clash("report", "user1", cEventStamp, ".final.txt");
    QTest::newRow("confirmed, received, database and disk")
        << false << 0 << true << QByteArray(cRemoteDevice) << cEventTime << QString() << user1;
    // A row in the database is enough for a clash, even when nothing of that name is in the
    // folder.
    QTest::newRow("confirmed, received, database only")
        << false << 0 << false << QByteArray(cRemoteDevice) << cEventTime << QString() << user1;
    QTest::newRow("not confirmed, GUI")
        << true << 1 << true << QByteArray(cRemoteDevice) << cEventTime << QString() << user1;
    QTest::newRow("confirmed, GUI") << true << 0 << true << QByteArray(cRemoteDevice) << cEventTime
                                    << QString() << user1;
    // Separators turn into underscores and the dots stay, so "../evil/x" becomes ".._evil_x". The
    // user name comes from another member and must not add a path level to a file name.
    QTest::newRow("user name with separators")
        << false << 0 << true << QByteArray(cSlashDevice) << cEventTime << QString()
        << clash("report", ".._evil_x", cEventStamp, ".final.txt");
    // A user name made of dots alone has its dots replaced too, so ".." becomes "__".
    QTest::newRow("user name of dots") << false << 0 << true << QByteArray(cDotsDevice) << cEventTime
                                       << QString() << clash("report", "__", cEventStamp, ".final.txt");
    // A default QDateTime is invalid and gives no stamp, so the test clock's time is used:
    // 260101120000.
    QTest::newRow("no time stamp: now") << false << 0 << true << QByteArray(cRemoteDevice) << QDateTime()
                                        << QString() << clash("report", "user1", cNowStamp, ".final.txt");
    // When the first choice is taken, a counter starting at 2 follows the stamp:
    // report(user1-250304050607-2).final.txt. This row blocks the first choice by a database
    // entry, the next one by a file, so both places have to be searched.
    QTest::newRow("clash name taken in the database")
        << false << 0 << true << QByteArray(cRemoteDevice) << cEventTime << QStringLiteral("database")
        << clash("report", "user1", "250304050607-2", ".final.txt");
    QTest::newRow("clash name taken on disk")
        << false << 0 << true << QByteArray(cRemoteDevice) << cEventTime << QStringLiteral("disk")
        << clash("report", "user1", "250304050607-2", ".final.txt");
}

void TstSyncNameClash::incomingEntryYields()
{
    QFETCH(bool, isGui);
    QFETCH(int, pending);
    QFETCH(bool, onDisk);
    QFETCH(QByteArray, creator);
    QFETCH(QDateTime, time);
    QFETCH(QString, taken);
    QFETCH(QString, expected);

    // The first choice for user1, needed as a literal name so that it can be occupied before the
    // call.
    const QString first = clash("report", "user1", cEventStamp, ".final.txt");
    QList<DBAPITest::SSeed> entries {DBAPITest::file("/", "report.final.txt", "G-REPORT")};
    if (taken == QLatin1String("database"))
        entries << DBAPITest::file("/", first, "G-TAKEN");
    QVERIFY(seed(entries));
    QVERIFY(setNameConfirmed(QStringLiteral("report.final.txt"), pending));
    if (onDisk)
        QVERIFY(write(QStringLiteral("report.final.txt"), "local"));
    if (taken == QLatin1String("disk"))
        QVERIFY(write(first, "taken"));
    const QStringList rowsBefore = rows();
    const QStringList diskBefore = disk();
    QSignalSpy spy(m_Job.get(), &CFSJobSynchronizer::nameCollisionDetected);

    QString name = QStringLiteral("report.final.txt");
    bool found = false;
    // Hands over the device id and the time of the row, since the defaults of call() would hide
    // the odd user names and the missing time.
    QVERIFY(call(name, found, isGui, QStringLiteral("/"), creator.constData(), time));
    QCOMPARE(name, expected);
    QVERIFY(CSpacePathGuard::isSafeName(name));
    QVERIFY(found);
    QCOMPARE(spy.count(), 1);
    // The signal carries the space, the folder path and the name that was asked for, not the clash
    // name that replaced it.
    QCOMPARE(spy.at(0).at(0).toUInt(), m_Space);
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("/"));
    QCOMPARE(spy.at(0).at(2).toString(), QStringLiteral("report.final.txt"));
    // The existing entry is untouched.
    QCOMPARE(rows(), rowsBefore);
    QCOMPARE(disk(), diskBefore);
    // The incoming entry has nothing on disk yet, so yielding changes the returned name and needs
    // no disk rename.
    QCOMPARE(m_Job->renames(), 0);
}

void TstSyncNameClash::longNamesStayOneValidName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("creator");
    // What the clash name must start with and hold.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("marker");

    // The hundred-letter user is expected to be cut to 64 letters.
    const QString user64 = QString(64, QLatin1Char('u'));
    // The name has 244 bytes and "(user1-250304050607)" adds 20, which makes 264. At least 9
    // letters of the base must go to stay within 255, while the bracketed part and ".txt" stay
    // whole.
    QTest::newRow("long name") << QString(240, QLatin1Char('a')) + QStringLiteral(".txt")
                               << QByteArray(cRemoteDevice) << QStringLiteral("aaaa")
                               << QStringLiteral("(user1-250304050607).txt");
    // Even uncut, this name would fit: 10 characters plus 115 for the bracketed part make 125. The
    // cut to 64 letters is thus a limit on the user name itself and does not depend on the room
    // left.
    QTest::newRow("long user name") << QStringLiteral("report.txt") << QByteArray(cLongDevice)
                                    << QStringLiteral("report(")
                                    << QStringLiteral("(%1-250304050607).txt").arg(user64);
    // Here the base is too short to give up enough: 253 plus 20 makes 273 bytes. The extension is
    // shortened instead, and "ab" and the bracketed part are kept.
    QTest::newRow("long extension") << QStringLiteral("ab.") + QString(250, QLatin1Char('e'))
                                    << QByteArray(cRemoteDevice) << QStringLiteral("ab(")
                                    << QStringLiteral("ab(user1-250304050607).eee");
    // In UTF-8 this letter takes two bytes, so the name has 244 bytes in 124 characters. The
    // bracketed part with 64 letters adds 79, making 323, so at least 34 letters must go. Counting
    // characters instead of bytes would miss the limit.
    QTest::newRow("long name of several-byte characters")
        << QString(120, QChar(0x00e9)) + QStringLiteral(".txt") << QByteArray(cLongDevice)
        << QString(QChar(0x00e9)) << QStringLiteral("(%1-250304050607).txt").arg(user64);
}

void TstSyncNameClash::longNamesStayOneValidName()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, creator);
    QFETCH(QString, start);
    QFETCH(QString, marker);

    // The entry is seeded in the database without a file, so the disk stays free for the write at
    // the end.
    QVERIFY(seed({DBAPITest::file("/", name, "G-LONG")}));
    QString asked = name;
    bool found = false;
    QVERIFY(call(asked, found, false, QStringLiteral("/"), creator.constData()));
    QVERIFY(found);
    QVERIFY(asked != name);
    QVERIFY(CSpacePathGuard::isSafeName(asked));
    // The size is measured in the local encoding, since common file systems limit a name to 255
    // bytes, not characters.
    QVERIFY2(asked.toLocal8Bit().size() <= 255, qPrintable(QString::number(asked.toLocal8Bit().size())));
    QVERIFY2(asked.startsWith(start), qPrintable(asked));
    QVERIFY2(asked.contains(marker), qPrintable(asked));
    // The name is usable: the file can be made under it.
    QVERIFY(write(asked, "incoming"));
}

// ---- A local entry with an unconfirmed rename takes the clash name ------------------------------

void TstSyncNameClash::localEntryYields_data()
{
    // What stands in the folder for the local entry: "file", "folder", "placeholder", "nothing".
    QTest::addColumn<QString>("kind");
    // Whether the database keeps the entry's creation time.
    QTest::addColumn<bool>("created");
    // The last field of the renamed entry stays 1: moving it aside does not confirm the rename
    // that was waiting.
    QTest::addColumn<QStringList>("rowsAfter");
    // The items of the folder afterwards, besides those of an empty space.
    QTest::addColumn<QStringList>("diskAfter");

    // The local entry is named after its own creator and creation time, not after those of the
    // incoming entry that pushed it aside.
    const QString file = clash("report", "owner", cSeedStamp, ".final.txt");
    const QString folder = clash("docs", "owner", cSeedStamp, "");
    const QString rootRow = QStringLiteral("|/|1|0");

    QTest::newRow("file") << QStringLiteral("file") << true
                          << QStringList {rootRow, QStringLiteral("/|%1|0|1").arg(file)}
                          << QStringList {file + QStringLiteral("|f|local")};
    // The child's row stores its folder as a path, so it has to change from "/docs/" to the new
    // folder name along with the folder's own row. The child's NameConfirmed stays 0.
    QTest::newRow("folder with content")
        << QStringLiteral("folder") << true
        << QStringList {rootRow, QStringLiteral("/|%1|1|1").arg(folder),
               QStringLiteral("/%1/|in.txt|0|0").arg(folder)}
        << QStringList {folder + QStringLiteral("|d"), folder + QStringLiteral("/in.txt|f|inner")};
    // The placeholder's suffix is not part of the entry's name: the bracketed part goes in after
    // "report" and the suffix stays at the very end.
    QTest::newRow("placeholder") << QStringLiteral("placeholder") << true
                                 << QStringList {rootRow, QStringLiteral("/|%1|0|1").arg(file)}
                                 << QStringList {file + QStringLiteral(".quorvex|f|")};
    // Nothing on disk is no failure: the database row still moves out of the way and the folder
    // stays as it was.
    QTest::newRow("database only") << QStringLiteral("nothing") << true
                                   << QStringList {rootRow, QStringLiteral("/|%1|0|1").arg(file)}
                                   << QStringList();
    const QString undated = clash("report", "owner", cNowStamp, ".final.txt");
    QTest::newRow("no creation time: now")
        << QStringLiteral("file") << false << QStringList {rootRow, QStringLiteral("/|%1|0|1").arg(undated)}
        << QStringList {undated + QStringLiteral("|f|local")};
}

void TstSyncNameClash::localEntryYields()
{
    QFETCH(QString, kind);
    QFETCH(bool, created);
    QFETCH(QStringList, rowsAfter);
    QFETCH(QStringList, diskAfter);

    const bool isFolder = kind == QLatin1String("folder");
    const QString entry = isFolder ? QStringLiteral("docs") : QStringLiteral("report.final.txt");
    if (isFolder)
        QVERIFY(seed({DBAPITest::dir("/", "docs", "G-DOCS"), DBAPITest::file("/docs/", "in.txt", "G-IN")}));
    else
        QVERIFY(seed({DBAPITest::file("/", "report.final.txt", "G-REPORT")}));
    // This is what turns the case around: with 0 the received entry would have taken the clash
    // name.
    QVERIFY(setNameConfirmed(entry, 1));
    if (!created)
        QVERIFY(m_Fixture->db().exec(QStringLiteral(
            "UPDATE tbl_file SET Created = NULL WHERE SpaceID = %1 AND Name = 'report.final.txt'")
                                         .arg(m_Space)));
    // The kind "nothing" matches no branch, so the folder stays empty.
    if (kind == QLatin1String("file"))
        QVERIFY(write(entry, "local"));
    else if (isFolder)
        QVERIFY(write(QStringLiteral("docs/in.txt"), "inner"));
    else if (kind == QLatin1String("placeholder"))
        QVERIFY(write(entry + QStringLiteral(".quorvex"), QByteArray()));
    QSignalSpy spy(m_Job.get(), &CFSJobSynchronizer::nameCollisionDetected);

    QString name = entry;
    bool found = false;
    QVERIFY(call(name, found, false));
    // The call opened its own transaction here, so it must also have ended it.
    QVERIFY(!m_Job->context().dataBase()->dbConnection().isInTransaction());
    // The incoming entry keeps its name; the local one moved out of its way on both sides.
    QCOMPARE(name, entry);
    QVERIFY(found);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(rows(), rowsAfter);
    // Both lists are sorted in themselves, but joined they are not, hence the sort before
    // comparing with the ordered listing.
    QStringList expected = m_EmptyDisk + diskAfter;
    std::sort(expected.begin(), expected.end());
    QCOMPARE(disk(), expected);
}

// ---- An item the database does not know ---------------------------------------------------------

void TstSyncNameClash::unknownItemOnDisk_data()
{
    QTest::addColumn<bool>("isGui");
    // "file", "folder", "link" (a link to a place that does not exist).
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("localUser");
    QTest::addColumn<QString>("userText");
    // The time in the clash name: the item's creation (or modification) time, any 12 digits here;
    // a link to nowhere has neither, so "now" stands in.
    QTest::addColumn<QString>("stamp");

    // A fresh file's creation time is the real time of the run, which the test clock does not
    // control, so the digits are matched by form alone.
    const QString any = QStringLiteral("\\d{12}");
    QTest::newRow("file, received") << false << QStringLiteral("file") << QStringLiteral("tester")
                                    << QStringLiteral("tester") << any;
    QTest::newRow("folder, received")
        << false << QStringLiteral("folder") << QStringLiteral("tester") << QStringLiteral("tester") << any;
    // The link still occupies the name although its target does not exist, so an existence check
    // that follows links would overlook it.
    QTest::newRow("dangling link, received: no time, now")
        << false << QStringLiteral("link") << QStringLiteral("tester") << QStringLiteral("tester")
        << QString::fromLatin1(cNowStamp);
    QTest::newRow("file, local user with a separator")
        << false << QStringLiteral("file") << QStringLiteral("a/b") << QStringLiteral("a_b") << any;
    QTest::newRow("file, GUI") << true << QStringLiteral("file") << QStringLiteral("tester")
                               << QStringLiteral("tester") << any;
}

void TstSyncNameClash::unknownItemOnDisk()
{
    QFETCH(bool, isGui);
    QFETCH(QString, kind);
    QFETCH(QString, localUser);
    QFETCH(QString, userText);
    QFETCH(QString, stamp);

    // Replaces the "tester" set by init(); the next init() puts it back.
    QV2GlobalData()->setLocalUserName(localUser);
    const QString entry
        = kind == QLatin1String("folder") ? QStringLiteral("docs") : QStringLiteral("report.final.txt");
    if (kind == QLatin1String("file"))
        QVERIFY(write(entry, "unknown"));
    else if (kind == QLatin1String("folder"))
        QVERIFY(write(QStringLiteral("docs/in.txt"), "inner"));
    else
        QVERIFY(QFile::link(m_Fixture->tempPath(QStringLiteral("nowhere")), root() + entry));
    // Nothing was seeded, so the database has no row for this item. The later comparison also
    // shows that moving it aside does not add one.
    const QStringList rowsBefore = rows();
    const QStringList diskBefore = disk();
    QSignalSpy spy(m_Job.get(), &CFSJobSynchronizer::nameCollisionDetected);

    QString name = entry;
    bool found = false;
    QVERIFY(call(name, found, isGui));
    QVERIFY(found);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(rows(), rowsBefore);

    // The clash name carries the local user's name and the item's creation time (12 digits).
    const QString base = kind == QLatin1String("folder") ? QStringLiteral("docs") : QStringLiteral("report");
    const QString extension = kind == QLatin1String("folder") ? QString() : QStringLiteral(".final.txt");
    // The names are escaped because they contain dots and could contain brackets, while stamp goes
    // in as it is, since it may itself be a pattern. The anchors make the whole name match, so a
    // counter or other leftover text would fail.
    const QRegularExpression pattern(
        QStringLiteral("\\A%1\\(%2-%3\\)%4\\z")
            .arg(QRegularExpression::escape(base), QRegularExpression::escape(userText), stamp,
                QRegularExpression::escape(extension)));
    if (isGui) {
        // The GUI's own entry takes the clash name; the item stays.
        QVERIFY2(pattern.match(name).hasMatch(), qPrintable(name));
        QCOMPARE(disk(), diskBefore);
        return;
    }
    QCOMPARE(name, entry);
    // A line of the listing can name something inside a folder, as in
    // "docs(tester-...)/in.txt|f|inner". Cutting at the first slash and then at the first bar
    // leaves the top item's name, so a renamed folder is found either way.
    QStringList renamed;
    for (const QString &line : disk()) {
        const QString first = line.section(QLatin1Char('/'), 0, 0).section(QLatin1Char('|'), 0, 0);
        if (pattern.match(first).hasMatch())
            renamed << line;
    }
    QVERIFY2(!renamed.isEmpty(), qPrintable(disk().join(QLatin1Char(','))));
    const QString clashName = renamed.first().section(QLatin1Char('|'), 0, 0).section(QLatin1Char('/'), 0, 0);
    // The clash name holds a time unknown beforehand, so the expected listing is the old one with
    // the entry's name swapped for the name found.
    QStringList expected = diskBefore;
    for (QString &line : expected) {
        // The bar or slash after the name keeps other items that merely begin with the same
        // letters from being changed.
        if (line.startsWith(entry + QLatin1Char('|')) || line.startsWith(entry + QLatin1Char('/')))
            line = clashName + line.mid(entry.size());
    }
    // The new name can sort elsewhere than the old one: "report(" comes before "report.".
    std::sort(expected.begin(), expected.end());
    QCOMPARE(disk(), expected);
}

// ---- A disk rename that fails leaves the database as it was -------------------------------------

void TstSyncNameClash::failedDiskRenameKeepsTheDatabase_data()
{
    // "file", "folder": a local entry with an unconfirmed rename yields; "unknown": an item the
    // database does not know yields.
    QTest::addColumn<QString>("kind");
    // "file appears", "folder appears" (empty), "full folder appears": the clash name is taken
    // between its choice and the rename; "refused": the disk step fails.
    QTest::addColumn<QString>("fault");
    // Whether the caller has a transaction open (and commits it whatever the answer): the database
    // rename is then undone by a rename back, else by a rollback.
    QTest::addColumn<bool>("callerTransaction");

    // Each fault runs with and without a caller's transaction, as the way of undoing the database
    // rename differs between the two.
    for (const bool caller : {false, true}) {
        const QString suffix = caller ? QStringLiteral(", in the caller's transaction") : QString();
        auto row = [&](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QLatin1String(name) + suffix));
        };
        // A plain POSIX rename would silently replace a file that has appeared at the target, so
        // the disk step has to refuse that itself.
        row("file, a file appears") << QStringLiteral("file") << QStringLiteral("file appears") << caller;
        row("file, disk refuses") << QStringLiteral("file") << QStringLiteral("refused") << caller;
        // An empty folder is the tricky case: a POSIX rename of a folder onto an empty one
        // succeeds and would swallow it. A folder with content makes that rename fail by itself.
        row("folder, an empty folder appears")
            << QStringLiteral("folder") << QStringLiteral("folder appears") << caller;
        row("folder, a full folder appears")
            << QStringLiteral("folder") << QStringLiteral("full folder appears") << caller;
        row("unknown file, a file appears")
            << QStringLiteral("unknown") << QStringLiteral("file appears") << caller;
        row("unknown file, an empty folder appears")
            << QStringLiteral("unknown") << QStringLiteral("folder appears") << caller;
    }
}

void TstSyncNameClash::failedDiskRenameKeepsTheDatabase()
{
    QFETCH(QString, kind);
    QFETCH(QString, fault);
    QFETCH(bool, callerTransaction);

    const bool isFolder = kind == QLatin1String("folder");
    const QString entry = isFolder ? QStringLiteral("docs") : QStringLiteral("report.final.txt");
    if (isFolder) {
        QVERIFY(seed({DBAPITest::dir("/", "docs", "G-DOCS"), DBAPITest::file("/docs/", "in.txt", "G-IN")}));
        QVERIFY(write(QStringLiteral("docs/in.txt"), "inner"));
    } else {
        if (kind == QLatin1String("file"))
            QVERIFY(seed({DBAPITest::file("/", "report.final.txt", "G-REPORT")}));
        QVERIFY(write(entry, "local"));
    }
    // An unknown item has no row that could be marked.
    if (kind != QLatin1String("unknown"))
        QVERIFY(setNameConfirmed(entry, 1));
    const QStringList rowsBefore = rows();
    const QStringList diskBefore = disk();

    QString appeared;
    // Runs after the clash name was chosen and found free, but before the disk is touched, which
    // is the gap in which another program could take the name.
    m_Hook = [&](CClashJobSynchronizer &job, const QString &source, const QString &target,
                 const QString &safePath, bool isDirectory) {
        appeared = target;
        // Fails without touching the disk, so this case tests the undoing of the database step
        // alone.
        if (fault == QLatin1String("refused"))
            return false;
        if (fault == QLatin1String("file appears"))
            TestSupport::writeFile(target, "intruder");
        else if (fault == QLatin1String("folder appears"))
            QDir().mkpath(target);
        else
            TestSupport::writeFile(target + QStringLiteral("/mine.txt"), "intruder");
        // The real rename then meets the item just made and must fail by its own checks.
        return job.realRename(source, target, safePath, isDirectory);
    };

    QString name = entry;
    bool found = false;
    // The job's own connection, since a transaction opened on another one would not enclose the
    // statements of the call.
    CDBConnection &connection = m_Job->context().dataBase()->dbConnection();
    if (callerTransaction)
        QVERIFY(connection.startTransaction());
    // The test also fails if this warning does not appear, so the failure has to be logged.
    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QStringLiteral("rename (file|dir) in fs to handle nameclash failed")));
    QVERIFY(!call(name, found, false));
    // On failure the call must end a transaction it opened itself, yet leave the caller's open, as
    // that one is not its to roll back.
    QCOMPARE(connection.isInTransaction(), callerTransaction);
    // The commit makes permanent whatever the call left in the transaction. A database rename that
    // was not undone would therefore show up in rows() below.
    if (callerTransaction)
        QVERIFY(connection.commitTransaction());
    // The clash was met even though it could not be resolved, so found is set while the name stays
    // unchanged.
    QVERIFY(found);
    QCOMPARE(name, entry);
    // One attempt was made: a failed rename is not tried again under another clash name.
    QCOMPARE(m_Job->renames(), 1);
    QCOMPARE(rows(), rowsBefore);

    // The entry is where it was and what appeared is intact; nothing is left in the exchange folder.
    QStringList expected = diskBefore;
    // The hook gets an absolute target, while the listing uses paths relative to the root.
    const QString intruder = QDir(root()).relativeFilePath(appeared);
    if (fault == QLatin1String("file appears"))
        expected << intruder + QStringLiteral("|f|intruder");
    else if (fault == QLatin1String("folder appears"))
        expected << intruder + QStringLiteral("|d");
    else if (fault == QLatin1String("full folder appears"))
        expected << intruder + QStringLiteral("|d") << intruder + QStringLiteral("/mine.txt|f|intruder");
    std::sort(expected.begin(), expected.end());
    QCOMPARE(disk(), expected);
}

// ---- Untrusted targets ---------------------------------------------------------------------------

void TstSyncNameClash::unsafeTargetIsRefused_data()
{
    // In every row the space holds a pending "report.final.txt", so a check that let the bad
    // target through would have something to rename.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("emptyRoot");

    QTest::newRow("name ..") << QStringLiteral("/") << QStringLiteral("..") << false;
    QTest::newRow("name with a separator")
        << QStringLiteral("/") << QStringLiteral("a/report.final.txt") << false;
    QTest::newRow("empty name") << QStringLiteral("/") << QString() << false;
    QTest::newRow("path up and out") << QStringLiteral("/../../") << QStringLiteral("report.final.txt")
                                     << false;
    // The path has no ".." in it and looks harmless as text. It can be refused only by following
    // the link that the test puts at "out".
    QTest::newRow("path through a link out of the space")
        << QStringLiteral("/out/") << QStringLiteral("report.final.txt") << false;
    QTest::newRow("no space root") << QStringLiteral("/") << QStringLiteral("report.final.txt") << true;
}

void TstSyncNameClash::unsafeTargetIsRefused()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(bool, emptyRoot);

    // Outside the space: a folder holding the name the event asks for.
    const QString outside = m_Fixture->tempPath(QStringLiteral("outside-%1/").arg(m_Spaces));
    QVERIFY(TestSupport::writeFile(outside + QStringLiteral("report.final.txt"), "outside"));
    QVERIFY(QFile::link(outside, root() + QStringLiteral("out")));
    QVERIFY(seed({DBAPITest::file("/", "report.final.txt", "G-REPORT")}));
    QVERIFY(setNameConfirmed(QStringLiteral("report.final.txt"), 1));
    QVERIFY(write(QStringLiteral("report.final.txt"), "local"));
    const QStringList rowsBefore = rows();
    const QStringList diskBefore = disk();
    // Watched as well, because a rename through the link or the upward path would change this
    // folder and leave the space's own listing alone.
    const QStringList outsideBefore = diskListing(outside);
    QSignalSpy spy(m_Job.get(), &CFSJobSynchronizer::nameCollisionDetected);

    QString asked = name;
    bool found = false;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("unsafe target")));
    // Calls the check directly because call() passes root() and has no way to give an empty one.
    QVERIFY(!m_Job->context().options().checkAndHandleNameClash(m_Space, emptyRoot ? QString() : root(),
        QString::fromLatin1(cRemoteDevice), cEventTime, path, asked, found, false));
    QCOMPARE(asked, name);
    // A refused target is not reported as a clash: no flag, no signal and no rename, unlike a
    // rename that fails later.
    QVERIFY(!found);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(m_Job->renames(), 0);
    QCOMPARE(rows(), rowsBefore);
    QCOMPARE(disk(), diskBefore);
    QCOMPARE(diskListing(outside), outsideBefore);
}

// ---- Database faults -------------------------------------------------------------------------------

void TstSyncNameClash::databaseFaultsKeepBothSides()
{
    // A folder with content takes the longest way, as the rows of its children have to be renamed
    // too and so can fail halfway.
    QVERIFY(seed({DBAPITest::dir("/", "docs", "G-DOCS"), DBAPITest::file("/docs/", "in.txt", "G-IN")}));
    QVERIFY(setNameConfirmed(QStringLiteral("docs"), 1));
    QVERIFY(write(QStringLiteral("docs/in.txt"), "inner"));

    // Every statement of the road in turn fails: each failed run keeps the rows and the folder as
    // they were; the run without a fault moves the folder aside on both sides.
    int faults = 0;
    // The state compared between runs joins rows and disk items in one list, so a change on either
    // side alone is noticed.
    const QString problem = faultSweep(
        m_Job->context().dataBase()->dbConnection(), [this] { return rows() + disk(); },
        [this] {
            // Fresh variables for each run, so that a failed run cannot pass a changed name on to
            // the next.
            QString name = QStringLiteral("docs");
            bool found = false;
            // Success also requires the name to be kept: an incoming entry that yielded instead
            // would count as a failed run.
            return call(name, found, false) && name == QLatin1String("docs");
        },
        faults);
    // An empty text means that the sweep found nothing wrong; otherwise it says what went wrong.
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The look-ups, the transaction, the renames of the folder and of its content and the commit.
    QVERIFY2(faults >= 8, qPrintable(QString::number(faults)));
    // The last run had no fault, so its result stands: the folder, its child's path and the file
    // on disk all carry the new name.
    const QString folder = clash("docs", "owner", cSeedStamp, "");
    QCOMPARE(rows(),
        QStringList({QStringLiteral("|/|1|0"), QStringLiteral("/|%1|1|1").arg(folder),
            QStringLiteral("/%1/|in.txt|0|0").arg(folder)}));
    QVERIFY(disk().contains(folder + QStringLiteral("/in.txt|f|inner")));
}

// Runs the tests with a core application and no window system, which is enough for the database,
// the files and the signals used here.
QTEST_GUILESS_MAIN(TstSyncNameClash)
#include "tst_syncnameclash.moc"
