/*
 * Gives a database test a throwaway database on a real server, fills it from short seed
 * descriptions, and makes operations fail one statement at a time. CFixture creates the database
 * and its administrator's connection, and drops the database in its destructor. Seeds name each
 * other by global ID only; CFixture::seed() turns these into row keys while it inserts, so a row
 * must follow those it refers to. The purge helpers build two spaces with like rows, to compare
 * the one that stays with its earlier state. faultSweep() repeats an operation until a run passes
 * without meeting its fault, comparing the tables after each failed run.
 */
#include "DBAPITestSupport.h"

#include "TestSupport.h"
#include "dbapi/CDBConnection.h"
#include "dbapi/CDBFileSystemAPI.h"
#include "dbapi/CDBSchema.h"
#include "dbapi/CDBSpacePurge.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

namespace DBAPITest {

// Bit 0 of the flags marks a folder and is set whatever the caller passes: flags 4 are stored as
// 5. The root row that addSpace() writes carries the same bit.
SSeed dir(const QString &path, const QString &name, const QByteArray &globalId, unsigned int flags)
{
    SSeed s;
    s.kind = SSeed::Dir;
    s.path = path;
    s.name = name;
    s.globalId = globalId;
    s.flags = flags | 1u;
    return s;
}

// The flags are stored as given, so bit 0 has to stay clear for a plain file.
SSeed file(
    const QString &path, const QString &name, const QByteArray &globalId, unsigned int flags, quint64 fsid)
{
    SSeed s;
    s.kind = SSeed::File;
    s.path = path;
    s.name = name;
    s.globalId = globalId;
    s.flags = flags;
    s.fsid = fsid;
    return s;
}

// The file is named by its global ID alone; seed() looks up its row key on insertion, so the file
// must come earlier in the list.
SSeed version(const QByteArray &fileGlobalId, const QByteArray &globalId, int number, unsigned int flags,
    qint64 size, const QByteArray &fingerprint)
{
    SSeed s;
    s.kind = SSeed::Version;
    s.of = fileGlobalId;
    s.globalId = globalId;
    s.number = number;
    s.flags = flags;
    s.size = size;
    s.fingerprint = fingerprint;
    return s;
}

// Both ends are versions, not files. The child's file is not passed, since seed() reads it from
// the child's row.
SSeed parent(const QByteArray &childGlobalId, const QByteArray &parentGlobalId, unsigned int flags,
    const QByteArray &displayParentGlobalId)
{
    SSeed s;
    s.kind = SSeed::Parent;
    s.of = childGlobalId;
    s.parent = parentGlobalId;
    s.flags = flags;
    s.displayParent = displayParentGlobalId;
    return s;
}

// Adds no row: here globalId names an existing version, and seed() updates the file's row to point
// to it.
SSeed current(const QByteArray &fileGlobalId, const QByteArray &versionGlobalId)
{
    SSeed s;
    s.kind = SSeed::Current;
    s.of = fileGlobalId;
    s.globalId = versionGlobalId;
    return s;
}

namespace {

// Runs a prepared statement with named values; the new row's id, or 0.
unsigned int insert(QSqlDatabase db, const QString &text, const QVariantMap &values)
{
    QSqlQuery q(db);
    if (!q.prepare(text)) {
        qWarning() << "seed: prepare failed:" << q.lastError().text() << text;
        return 0;
    }
    // The map's keys carry the leading colon, just as the placeholders stand in the statement.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        q.bindValue(it.key(), it.value());
    if (!q.exec()) {
        qWarning() << "seed: insert failed:" << q.lastError().text() << text;
        return 0;
    }
    return q.lastInsertId().toUInt();
}

} // namespace

// The process ID in the name keeps test programs that run at the same time apart: test "purge" in
// process 4711 works in qvt_purge_4711. A step that fails returns before m_Valid is assigned, so a
// caller asks isValid() before using the fixture.
CFixture::CFixture(const char *testName)
    : m_DataBaseName(
        QStringLiteral("qvt_%1_%2").arg(QLatin1String(testName)).arg(QCoreApplication::applicationPid()))
    , m_AdminName(QStringLiteral("dbapi-admin"))
{
    if (!TestDatabase::useFixtureHome())
        return;
    // The test's database does not exist yet, so the first connection opens on the server's own
    // mysql schema.
    if (!TestDatabase::openFixtureConnection(m_AdminName, QStringLiteral("mysql")).isOpen())
        return;
    // A process that ended without running the destructor can leave a database behind, and process
    // IDs come round again.
    if (!exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_DataBaseName)))
        return;
    for (const QString &statement : CDBSchema::createStatements(m_DataBaseName)) {
        if (!exec(statement))
            return;
    }
    // From now on the test's own connection works in the new database.
    TestDatabase::closeConnection(m_AdminName);
    m_Valid = TestDatabase::openFixtureConnection(m_AdminName, m_DataBaseName).isOpen();
}

CFixture::~CFixture()
{
    // A purge of a deleted space ends before its database goes.
    CDBSpacePurge::wait(m_DataBaseName, 120000);
    // The fixture's own access object goes before the DROP, as a transaction still open on it
    // could hold locks that keep the DROP waiting.
    m_Api.reset();
    // If the constructor gave up before it opened a connection, there is none by this name and
    // nothing to drop.
    if (QSqlDatabase::contains(m_AdminName)) {
        exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_DataBaseName));
        TestDatabase::closeConnection(m_AdminName);
    }
}

// Made on first use and then shared by all callers. A Qt SQL connection belongs to the thread that
// created it, so other threads take an object of their own from newApi(), as runConcurrently()
// does.
CDBAPI &CFixture::api()
{
    if (!m_Api)
        m_Api = newApi(QStringLiteral("dbapitest"));
    return *m_Api;
}

// The caller owns the object and must destroy it before the fixture, which drops the database
// under it.
std::unique_ptr<CDBAPI> CFixture::newApi(const QString &ownerTag) const
{
    auto api = std::make_unique<CDBAPI>(ownerTag, m_DataBaseName);
    api->initialize();
    return api;
}

QSqlDatabase CFixture::admin() const
{
    // With false, Qt hands out the connection as it is and does not try to open a closed one.
    return QSqlDatabase::database(m_AdminName, false);
}

// Unlike insert(), success does not depend on a new key, so this also suits an UPDATE or DELETE.
// lastId may be null and is written only after the statement succeeded.
bool execBound(QSqlDatabase db, const QString &text, const QVariantMap &values, QVariant *lastId)
{
    QSqlQuery q(db);
    if (!q.prepare(text)) {
        qWarning() << "prepare failed:" << q.lastError().text() << text;
        return false;
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        q.bindValue(it.key(), it.value());
    if (!q.exec()) {
        qWarning() << "exec failed:" << q.lastError().text() << text;
        return false;
    }
    if (lastId)
        *lastId = q.lastInsertId();
    return true;
}

bool CFixture::exec(const QString &statement) const
{
    return TestDatabase::exec(admin(), statement);
}

qlonglong CFixture::count(const QString &statement) const
{
    return TestDatabase::count(admin(), statement);
}

QStringList CFixture::rows(const QString &statement) const
{
    return TestDatabase::rows(admin(), statement);
}

// Empties the tables but keeps the schema. DELETE does not reset the auto-increment counters, so
// row keys differ from test to test and have to be taken from what the seeding returns.
bool CFixture::clear() const
{
    // Nothing of a deleted space is purged any more once the next test seeds its rows.
    CDBSpacePurge::wait(m_DataBaseName, 120000);
    const QStringList tables = rows(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE "
                                                   "TABLE_SCHEMA = '%1'")
                                        .arg(m_DataBaseName));
    // An empty list means that the schema could not be read or has no tables, which counts as
    // failure.
    bool ok = !tables.isEmpty();
    // The call stands before "&& ok" so that the remaining tables are still emptied after one has
    // failed.
    for (const QString &table : tables)
        ok = exec(QStringLiteral("DELETE FROM %1").arg(table)) && ok;
    return ok;
}

unsigned int CFixture::addSpace(const QString &name, const QByteArray &globalId, const QString &root)
{
    const unsigned int spaceId = insert(admin(),
        QStringLiteral("INSERT INTO tbl_space (SpaceName, OriginalName, LocalName, GlobalID, SpaceRoot, "
                       "Deleted, SpaceStatus) VALUES (:name, :name2, :name3, :gid, :root, 0, 0)"),
        {{QStringLiteral(":name"), name}, {QStringLiteral(":name2"), name}, {QStringLiteral(":name3"), name},
            {QStringLiteral(":gid"), globalId}, {QStringLiteral(":root"), root}});
    if (spaceId == 0)
        return 0;
    // Each space needs its root folder: seed() finds it by this empty path and the name '/'. Space
    // "S1" gets a root with the global ID "S1-root".
    const unsigned int rootId = insert(admin(),
        QStringLiteral(
            "INSERT INTO tbl_file (SpaceID, CreatorID, Name, Path, FSID, GlobalID, Created, Flags, "
            "NameConfirmed, Permissions) VALUES (:sid, :creator, '/', '', 0, :gid, :created, 1, 0, 0)"),
        {{QStringLiteral(":sid"), spaceId}, {QStringLiteral(":creator"), QByteArray(32, '0')},
            {QStringLiteral(":gid"), QByteArray(globalId + "-root")},
            {QStringLiteral(":created"), 1600000000000.0}});
    return rootId ? spaceId : 0;
}

// Needs MariaDB, whose sequence tables supply the numbers: count 3 reads seq_0_to_2 and makes f0,
// f1 and f2. With their dependent rows that is 21 in all: 3 files, 6 versions and 3 in each of
// four other tables. The count must be at least 1.
bool CFixture::seedFileRows(unsigned int spaceId, int count)
{
    if (!exec(QStringLiteral(
            "INSERT INTO tbl_file (SpaceID, Name, Path, Flags) SELECT %1, CONCAT('f', seq), '/', 0 "
            "FROM seq_0_to_%2")
                  .arg(spaceId)
                  .arg(count - 1)))
        return false;
    // The pattern leaves out the root folder, named '/'. It matches every file of the space whose
    // name starts with f, so a second call would add dependent rows to the first call's files too.
    const QString files = QStringLiteral("tbl_file WHERE SpaceID = %1 AND Name LIKE 'f%'").arg(spaceId);
    // Each statement derives its rows from the files on the server, so a large count takes no more
    // statements than a small one.
    for (const char *statement :
        {"INSERT INTO tbl_version (SpaceID, FileID, VersionNo, Flags) SELECT %1, ID, 1, 0 FROM %2",
            "INSERT INTO tbl_version (SpaceID, FileID, VersionNo, Flags) SELECT %1, ID, 2, 0 FROM %2",
            "INSERT INTO tbl_parentversion (SpaceID, FileID, VersionID, ParentID, Flags) SELECT %1, ID, 0, "
            "0, 0 FROM %2",
            "INSERT INTO tbl_filemeta (SpaceID, FileID, Type, Name, Value) SELECT %1, ID, 'T', 'N', 'V' FROM "
            "%2",
            "INSERT INTO tbl_versionmeta (SpaceID, FileID, VersionID, Type, Name, Value) SELECT %1, ID, 0, "
            "'T', 'N', "
            "'V' FROM %2",
            "INSERT INTO tbl_history (SpaceID, CreatorID, Type, CreationTime, Flags, FileID, VersionID) "
            "SELECT %1, "
            "'C', 1, 1600000000000, 0, ID, NULL FROM %2"}) {
        if (!exec(QString::fromLatin1(statement).arg(spaceId).arg(files)))
            return false;
    }
    return true;
}

SSeeded CFixture::seed(const QList<SSeed> &rows, unsigned int spaceId)
{
    SSeeded out;
    // Space ID 0 asks for a new space, numbered by the rows already there: in an empty table the
    // first is "space-0" with global ID "S1", the next "space-1" with "S2".
    out.spaceId = spaceId
        ? spaceId
        : addSpace(QStringLiteral("space-%1").arg(count(QStringLiteral("SELECT COUNT(*) FROM tbl_space"))),
            QByteArray("S")
                + QByteArray::number(
                    qulonglong(count(QStringLiteral("SELECT COUNT(*) FROM tbl_space")) + 1)));
    if (out.spaceId == 0)
        return out;
    out.rootId
        = uint(count(QStringLiteral("SELECT ID FROM tbl_file WHERE SpaceID = %1 AND Path = '' AND Name = '/'")
                         .arg(out.spaceId)));
    // The list is worked off in order, and the maps of keys start empty on each call, even for a
    // space that already has rows. A file "F1", its version "V1" and then current("F1", "V1") is a
    // valid order.
    for (const SSeed &s : rows) {
        switch (s.kind) {
        case SSeed::Dir:
        case SSeed::File: {
            const unsigned int id = insert(admin(),
                QStringLiteral(
                    "INSERT INTO tbl_file (SpaceID, CreatorID, Name, Path, FSID, GlobalID, Created, Flags, "
                    "NameConfirmed, Permissions) VALUES (:sid, :creator, :name, :path, :fsid, :gid, "
                    ":created, :flags, 0, 0)"),
                {{QStringLiteral(":sid"), out.spaceId}, {QStringLiteral(":creator"), QByteArray("DEVICE")},
                    {QStringLiteral(":name"), s.name}, {QStringLiteral(":path"), s.path},
                    {QStringLiteral(":fsid"), s.fsid}, {QStringLiteral(":gid"), s.globalId},
                    {QStringLiteral(":created"), s.created}, {QStringLiteral(":flags"), s.flags}});
            // A failed insert is recorded with key 0 and the loop goes on; the warning from
            // insert() tells which statement it was.
            out.files.insert(s.globalId, id);
            break;
        }
        case SSeed::Version: {
            const unsigned int id = insert(admin(),
                QStringLiteral(
                    "INSERT INTO tbl_version (SpaceID, FileID, CreatorID, GlobalID, Created, Size, "
                    "VersionNo, Flags, AddedToSpace, Fingerprint) VALUES (:sid, :fid, :creator, :gid, "
                    ":created, :size, :no, :flags, :added, :fp)"),
                {{QStringLiteral(":sid"), out.spaceId}, {QStringLiteral(":fid"), out.fileId(s.of)},
                    {QStringLiteral(":creator"), QByteArray("DEVICE")}, {QStringLiteral(":gid"), s.globalId},
                    {QStringLiteral(":created"), s.created}, {QStringLiteral(":size"), s.size},
                    {QStringLiteral(":no"), s.number}, {QStringLiteral(":flags"), s.flags},
                    {QStringLiteral(":added"), s.created}, {QStringLiteral(":fp"), s.fingerprint}});
            out.versions.insert(s.globalId, id);
            break;
        }
        case SSeed::Parent: {
            // The file is read back through the child version, so the link cannot name another
            // file than the version does.
            const unsigned int child = out.versionId(s.of);
            insert(admin(),
                QStringLiteral(
                    "INSERT INTO tbl_parentversion (SpaceID, FileID, VersionID, ParentID, Flags, "
                    "DisplayParentID, ClonedVersionID) VALUES (:sid, :fid, :vid, :pid, :flags, :dpid, 0)"),
                {{QStringLiteral(":sid"), out.spaceId},
                    {QStringLiteral(":fid"),
                        uint(count(
                            QStringLiteral("SELECT FileID FROM tbl_version WHERE ID = %1").arg(child)))},
                    {QStringLiteral(":vid"), child}, {QStringLiteral(":pid"), out.versionId(s.parent)},
                    {QStringLiteral(":flags"), s.flags},
                    {QStringLiteral(":dpid"), out.versionId(s.displayParent)}});
            break;
        }
        case SSeed::Current:
            // One arg() fills both places marked %1, so the two columns get the same version.
            exec(QStringLiteral(
                "UPDATE tbl_file SET CurrentVersionID = %1, CurrentVersionInFSID = %1 WHERE ID = %2")
                     .arg(out.versionId(s.globalId))
                     .arg(out.fileId(s.of)));
            break;
        }
    }
    return out;
}

CTwoSpaceTest::CTwoSpaceTest() = default;

CTwoSpaceTest::~CTwoSpaceTest()
{
    close();
}

// Call close() before opening the same name again: the new fixture is built before the old one is
// destroyed, and the old destructor would drop the database they share.
bool CTwoSpaceTest::openDatabase(const char *testName)
{
    m_Fixture = std::make_unique<CFixture>(testName);
    return m_Fixture->isValid();
}

// Clearing first makes the numbering start over, so a becomes "S1" and b "S2". The result covers
// the two spaces only, not the single seed rows.
bool CTwoSpaceTest::seedSpaces(const QList<SSeed> &a, const QList<SSeed> &b)
{
    if (!m_Fixture->clear())
        return false;
    m_A = m_Fixture->seed(a);
    m_B = m_Fixture->seed(b);
    return m_A.spaceId && m_B.spaceId;
}

// The access object goes first, because the fixture's destructor drops the database. A second call
// finds both empty, so a test may close early and leave the rest to the destructor.
void CTwoSpaceTest::close()
{
    m_Api.reset();
    m_Fixture.reset();
}

// A table listed here needs a SpaceID column, by which spaceRowCount() and spaceRows() select.
// That is why tbl_space, keyed by ID, is read separately.
const char *const cPurgedTables[7] = {"tbl_file", "tbl_version", "tbl_parentversion", "tbl_filemeta",
    "tbl_versionmeta", "tbl_history", "tbl_historymeta"};

bool seedPurgeSpaces(CFixture &fixture, int files, SPurgeSpaces *spaces)
{
    if (!fixture.clear())
        return false;
    spaces->gone = fixture.addSpace(QStringLiteral("gone"), "S1");
    spaces->kept = fixture.addSpace(QStringLiteral("kept"), "S2");
    if (!spaces->gone || !spaces->kept)
        return false;
    if (!fixture.seedFileRows(spaces->gone, files) || !fixture.seedFileRows(spaces->kept, files))
        return false;
    // Taken once both spaces are complete, as the state that the kept space must still have after
    // the other is purged.
    spaces->keptRows = spaceRows(fixture, spaces->kept);
    return true;
}

qlonglong spaceRowCount(const CFixture &fixture, const char *table, unsigned int space)
{
    return fixture.count(
        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SpaceID = %2").arg(QLatin1String(table)).arg(space));
}

QStringList spaceRows(const CFixture &fixture, unsigned int space)
{
    QStringList state;
    for (const char *table : cPurgedTables)
        state << fixture.rows(
            QStringLiteral("SELECT * FROM %1 WHERE SpaceID = %2").arg(QLatin1String(table)).arg(space));
    state << fixture.rows(QStringLiteral("SELECT * FROM tbl_space WHERE ID = %1").arg(space));
    return state;
}

// Runs this same test program again, which has to recognise the flag in its arguments. The
// database name is handed over because a name built in the child would hold the child's own
// process ID. Error output goes straight to the test's, while standard output stays for
// readChildUntil().
bool startPurgeChild(QProcess &child, const QString &flag, const CFixture &fixture, unsigned int space)
{
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(
        QCoreApplication::applicationFilePath(), {flag, fixture.dataBaseName(), QString::number(space)});
    return child.waitForStarted(30000);
}

QByteArray readChildUntil(QProcess &child, const QByteArray &marker)
{
    QByteArray said;
    // The text is gathered across reads, so a marker split between two of them is still found. The
    // 1000 ms bound one wait, not the loop, which ends with the marker or with the child; the
    // caller checks which it was.
    while (!said.contains(marker) && child.state() == QProcess::Running) {
        child.waitForReadyRead(1000);
        said += child.readAllStandardOutput();
    }
    return said;
}

// Run n fails statement n, counted from 0. An operation of three statements fails in runs 0, 1 and
// 2; run 3 never reaches its fault, completes, and leaves faults at 3. The limit must therefore
// exceed the number of statements. The clean run's changes stay in the tables.
SFaultSweep faultSweep(CDBConnection &connection, const std::function<QStringList()> &snapshot,
    const std::function<void()> &operation, const std::function<QString(const CException &)> &afterFault,
    const SFaultPlan &plan)
{
    SFaultSweep sweep;
    // Taken once for all runs: a failed run has to restore this state, so each next run starts
    // from the same rows.
    const QStringList before = snapshot();
    for (int failing = 0; failing < plan.limit; ++failing) {
        int calls = 0;
        bool fired = false;
        connection.setFaultHook([&](const QString &statement, int) {
            // A spared START TRANSACTION returns before the count, so it does not shift the
            // numbers of the statements after it.
            if (plan.spareStart && statement == QLatin1String("START TRANSACTION"))
                return QSqlError();
            // Just one statement fails in each run; later ones pass, so an operation that carries
            // on after the fault is caught by the missing exception.
            if (calls++ != failing)
                return QSqlError();
            fired = true;
            // The code is passed as the native error code, where Qt's drivers put the server's
            // error number.
            return QSqlError(QStringLiteral("injected"), QStringLiteral("injected fault"),
                QSqlError::StatementError, QString::number(plan.code));
        });
        auto e = TestSupport::thrown([&] { operation(); });
        // The hook refers to locals of this turn of the loop, so it must be gone before they are.
        // Removing it here also keeps the checks below from meeting it.
        connection.setFaultHook(CDBConnection::FaultHook());
        // No fault was met, so the operation ran all its statements; an exception now is a failure
        // of its own.
        if (!fired) {
            if (e)
                sweep.problem
                    = QStringLiteral("the run without a fault failed: %1").arg(QLatin1String(e->what()));
            else
                sweep.completed = true;
            return sweep;
        }
        ++sweep.faults;
        QString problem;
        // Only the first problem found is reported. The missing exception is tested first because
        // afterFault needs one to look at.
        if (!e)
            problem = QStringLiteral("was not reported");
        else if (connection.isInTransaction())
            problem = QStringLiteral("left a transaction open");
        else if (snapshot() != before)
            problem = QStringLiteral("changed the tables");
        else if (afterFault)
            problem = afterFault(*e);
        if (!problem.isEmpty()) {
            sweep.problem = QStringLiteral("the fault in statement %1 %2").arg(failing).arg(problem);
            return sweep;
        }
    }
    // Reached when every run up to the limit met its fault, or at once when the limit is 0.
    sweep.problem = QStringLiteral("the operation never completed");
    return sweep;
}

} // namespace DBAPITest
